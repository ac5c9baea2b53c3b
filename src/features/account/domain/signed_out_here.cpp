#include "features/account/domain/signed_out_here.h"

#include "core/utils/app_logger.h"
#include "features/account/domain/auth_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace tovrin {
namespace {

struct Note {
    QString userId;
    // Empty: every session of the account.
    QString digest;
};

std::vector<Note> readNotes(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        AppLogger::warn(QStringLiteral("auth: the sign-outs made here could not be read — ") + file.errorString());
        return {};
    }
    std::vector<Note> notes;
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).object().value(SignedOutHere::kListKey).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString userId = entry.value(SignedOutHere::kUserKey).toString();
        if (!userId.isEmpty())
            notes.push_back({userId, entry.value(SignedOutHere::kDigestKey).toString()});
    }
    return notes;
}

void writeNotes(const QString &folder, const QString &path, std::vector<Note> notes) {
    if (notes.size() > std::size_t(SignedOutHere::kKept))
        notes.erase(notes.begin(), notes.end() - SignedOutHere::kKept);
    QJsonArray list;
    for (const Note &note : notes)
        list.append(QJsonObject{{SignedOutHere::kUserKey, note.userId}, {SignedOutHere::kDigestKey, note.digest}});
    if (!QDir().mkpath(folder))
        throw SignedOutHereError("the configuration folder could not be created");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{SignedOutHere::kListKey, list}}).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        throw SignedOutHereError(("the sign-out could not be noted: " + file.errorString()).toStdString());
}

} // namespace

SignedOutHere::SignedOutHere(QString folder)
    : m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : std::move(folder)) {}

QString SignedOutHere::filePath() const { return QDir(m_folder).filePath(kFileName); }

QString SignedOutHere::digest(const QString &refreshToken) {
    return QString::fromLatin1(QCryptographicHash::hash(refreshToken.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool SignedOutHere::covers(const AuthSession &session) const {
    const std::vector<Note> notes = readNotes(filePath());
    if (notes.empty())
        return false;
    const QString own = digest(session.refreshToken);
    return std::any_of(notes.begin(), notes.end(), [&](const Note &note) {
        return note.digest == own || (note.digest.isEmpty() && note.userId == session.userId);
    });
}

bool SignedOutHere::note(const QString &userId, const std::optional<QString> &refreshToken) {
    if (userId.isEmpty() && !refreshToken)
        return false;
    std::vector<Note> notes = readNotes(filePath());
    const Note added{userId, refreshToken ? digest(*refreshToken) : QString()};
    if (std::any_of(notes.begin(), notes.end(),
                    [&](const Note &note) { return note.userId == added.userId && note.digest == added.digest; }))
        return false;
    notes.push_back(added);
    writeNotes(m_folder, filePath(), std::move(notes));
    return true;
}

void SignedOutHere::withdraw(const QString &userId, const std::optional<QString> &refreshToken) {
    std::vector<Note> notes = readNotes(filePath());
    const QString own = refreshToken ? digest(*refreshToken) : QString();
    if (std::erase_if(notes, [&](const Note &note) { return note.userId == userId && note.digest == own; }) > 0)
        writeNotes(m_folder, filePath(), std::move(notes));
}

void SignedOutHere::signedIn(const QString &userId) {
    std::vector<Note> notes = readNotes(filePath());
    const auto whole = [&](const Note &note) { return note.digest.isEmpty() && note.userId == userId; };
    if (std::none_of(notes.begin(), notes.end(), whole))
        return;
    std::erase_if(notes, whole);
    writeNotes(m_folder, filePath(), std::move(notes));
}

} // namespace tovrin
