/*
 * Keeps the list of sign-outs in a small JSON file and tests sessions against it. Each operation
 * reads the file afresh, and those that change the list write it back whole, so the file is the
 * shared state between calls. An unreadable file is told apart from a missing one: missing means
 * no sign-outs, unreadable means every session is covered. Only in that second case does
 * m_admitted matter, which lets one account through until keyringReplaced() starts a new file.
 */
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

// Said once a run per note: it is read before every use of the session.
void warnOnce(const QString &path, const QString &what) {
    // Keyed by path alone, so after the first warning a different failure of the same file is not
    // logged again.
    static QStringList told;
    if (told.contains(path))
        return;
    told << path;
    AppLogger::warn(what);
}

// Nothing when the note is there but cannot be read (no access, empty, damaged): what it names
// is unknown, so it must be taken as naming every session.
std::optional<std::vector<Note>> readNotes(const QString &path) {
    QFile file(path);
    // An empty list, not nullopt: without a file nothing has been signed out here.
    if (!file.exists())
        return std::vector<Note>{};
    if (!file.open(QIODevice::ReadOnly)) {
        warnOnce(path, QStringLiteral("auth: the sign-outs made here could not be read — ") + file.errorString());
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonValue listed = document.object().value(SignedOutHere::kListKey);
    // An empty file ends up here too, since empty text does not parse as JSON.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !listed.isArray()) {
        warnOnce(path, QStringLiteral("auth: the sign-outs made here are unreadable; no session kept in the keyring is "
                                      "used until someone signs in"));
        return std::nullopt;
    }
    std::vector<Note> notes;
    for (const QJsonValue &value : listed.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString userId = entry.value(SignedOutHere::kUserKey).toString();
        if (!userId.isEmpty())
            notes.push_back({userId, entry.value(SignedOutHere::kDigestKey).toString()});
    }
    return notes;
}

void writeNotes(const QString &folder, const QString &path, std::vector<Note> notes) {
    // The newest are at the end, so the front is cut: with 33 notes and a limit of 32, the first
    // one goes.
    if (notes.size() > std::size_t(SignedOutHere::kKept))
        notes.erase(notes.begin(), notes.end() - SignedOutHere::kKept);
    QJsonArray list;
    for (const Note &note : notes)
        list.append(QJsonObject{{SignedOutHere::kUserKey, note.userId}, {SignedOutHere::kDigestKey, note.digest}});
    if (!QDir().mkpath(folder))
        throw SignedOutHereError("the configuration folder could not be created");
    // QSaveFile puts the new content in place only at commit(), so a failed write leaves the
    // earlier notes as they were.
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
    const std::optional<std::vector<Note>> notes = readNotes(filePath());
    // With nothing admitted every session is covered; otherwise only sessions of the admitted
    // account pass.
    if (!notes)
        return !m_admitted || *m_admitted != session.userId;
    // A digest is 64 hex characters and never empty, so a note of the account alone can match only
    // through the user id below.
    const QString own = digest(session.refreshToken);
    return std::any_of(notes->begin(), notes->end(), [&](const Note &note) {
        return note.digest == own || (note.digest.isEmpty() && note.userId == session.userId);
    });
}

bool SignedOutHere::note(const QString &userId, const std::optional<QString> &refreshToken) {
    if (userId.isEmpty() && !refreshToken)
        return false;
    std::optional<std::vector<Note>> notes = readNotes(filePath());
    if (!notes) {
        // Kept as it is: it already names every session, this one included.
        m_admitted.reset();
        return false;
    }
    const Note added{userId, refreshToken ? digest(*refreshToken) : QString()};
    // Both parts must be equal: a note of the account alone and one with a digest can stand side
    // by side for the same user.
    if (std::any_of(notes->begin(), notes->end(),
                    [&](const Note &note) { return note.userId == added.userId && note.digest == added.digest; }))
        return false;
    notes->push_back(added);
    writeNotes(m_folder, filePath(), std::move(*notes));
    return true;
}

// Needs the same arguments as the note() call it takes back. Without a token it removes only the
// note of the account alone, and the file is rewritten only when something was removed.
void SignedOutHere::withdraw(const QString &userId, const std::optional<QString> &refreshToken) {
    std::optional<std::vector<Note>> notes = readNotes(filePath());
    if (!notes)
        return;
    const QString own = refreshToken ? digest(*refreshToken) : QString();
    if (std::erase_if(*notes, [&](const Note &note) { return note.userId == userId && note.digest == own; }) > 0)
        writeNotes(m_folder, filePath(), std::move(*notes));
}

void SignedOutHere::signedIn(const QString &userId) {
    std::optional<std::vector<Note>> notes = readNotes(filePath());
    if (!notes) {
        // The keyring may still hold the session the note named: only this run's sign-in is let
        // through until the keyring holds this one instead (keyringReplaced).
        m_admitted = userId;
        return;
    }
    // Notes with a digest stay, so an older session they name is still covered after the account
    // signs in again.
    const auto whole = [&](const Note &note) { return note.digest.isEmpty() && note.userId == userId; };
    if (std::none_of(notes->begin(), notes->end(), whole))
        return;
    std::erase_if(*notes, whole);
    writeNotes(m_folder, filePath(), std::move(*notes));
}

// Does nothing while the file is readable or missing. The file is written before m_admitted is
// cleared: if writing throws, the account signed in during this run is still let through.
void SignedOutHere::keyringReplaced() {
    if (readNotes(filePath()))
        return;
    // Whatever the unreadable note named is no longer in the keyring.
    writeNotes(m_folder, filePath(), {});
    m_admitted.reset();
}

} // namespace tovrin
