#include "features/account/data/local_session_store.h"

#include "core/platform/credential_store.h"
#include "core/utils/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tovrin {

LocalSessionStore::LocalSessionStore(std::shared_ptr<DeviceStorageService> storage, std::function<QDateTime()> now)
    : m_storage(std::move(storage)),
      m_now(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); })) {}

QCoro::Task<std::optional<AuthSession>> LocalSessionStore::read() {
    if (m_unstored) {
        // QCoro's co_return moves from a non-const lvalue it is given: hand it a copy, or the
        // first read would leave an empty session (no address, no tokens) for every later one.
        std::optional<AuthSession> kept = m_unstored;
        co_return kept;
    }
    auto reading = m_storage->read(kKey);
    const std::optional<QString> text = co_await reading;
    if (!text)
        co_return std::nullopt;
    QString problem;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        problem = QStringLiteral("not JSON (") + parseError.errorString() + QLatin1Char(')');
    } else if (!document.isObject()) {
        problem = QStringLiteral("not a JSON object");
    } else {
        try {
            co_return AuthSession::fromStored(document.object(), m_now());
        } catch (const AuthSessionFormatError &e) {
            problem = QString::fromStdString(e.what());
        }
    }
    // The text holds the tokens: only what is wrong with it goes into the log.
    AppLogger::warn(QStringLiteral("auth: stored session unreadable, discarding — ") + problem);
    auto removing = m_storage->remove(kKey);
    co_await removing;
    co_return std::nullopt;
}

QCoro::Task<void> LocalSessionStore::write(AuthSession session) {
    std::optional<QString> refusal;
    try {
        auto writing = m_storage->write(kKey, QString::fromUtf8(session.toStoredText()));
        co_await writing;
        m_unstored.reset();
        co_return;
    } catch (const CredentialStoreError &e) {
        refusal = QString::fromUtf8(e.what());
    }
    AppLogger::warn(QStringLiteral("auth: the keyring would not store the session, so this sign-in is kept in memory only — ") + *refusal);
    m_unstored = std::move(session);
    // An older session left in the keyring must not come back at the next start.
    try {
        auto removing = m_storage->remove(kKey);
        co_await removing;
    } catch (const CredentialStoreError &) {
    }
}

QCoro::Task<void> LocalSessionStore::clear() {
    m_unstored.reset();
    auto removing = m_storage->remove(kKey);
    co_await removing;
}

QCoro::Task<QStringList> LocalSessionStore::readOwedRevocations() {
    auto reading = m_storage->read(kOwedKey);
    const std::optional<QString> text = co_await reading;
    QStringList tokens;
    if (!text)
        co_return tokens;
    for (const QJsonValue &value : QJsonDocument::fromJson(text->toUtf8()).array()) {
        if (value.isString() && !value.toString().isEmpty())
            tokens.append(value.toString());
    }
    co_return tokens;
}

QCoro::Task<void> LocalSessionStore::writeOwedRevocations(QStringList tokens) {
    if (tokens.isEmpty()) {
        auto removing = m_storage->remove(kOwedKey);
        co_await removing;
        co_return;
    }
    const QString noKeyring = QStringLiteral("No keyring to keep the sign-outs still owed.");
    if (m_storage->isMemoryOnly())
        throw CredentialStoreUnavailable(noKeyring);
    auto writing = m_storage->write(kOwedKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tokens)).toJson(
                                                  QJsonDocument::Compact)));
    co_await writing;
    // Kept in memory only, the list would be gone with the program: not kept at all.
    if (m_storage->isMemoryOnly())
        throw CredentialStoreUnavailable(noKeyring);
}

bool LocalSessionStore::remembered() const { return !m_unstored && !m_storage->isMemoryOnly(); }

} // namespace tovrin
