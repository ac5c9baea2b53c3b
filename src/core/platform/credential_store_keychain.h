#pragma once

#include "core/platform/credential_store.h"

#include <qt6keychain/keychain.h>

#include <chrono>
#include <functional>

namespace tovrin {

// Protected storage through QtKeychain (Secret Service or KWallet here, Credential Manager on
// Windows). Never falls back to a plain file.
class KeychainCredentialStore : public CredentialStore {
public:
    static inline const QString kDefaultService = QStringLiteral("com.brelo.tovrin");

    // Whether the system has a keyring service at all. QtKeychain reports a missing Secret
    // Service only as an unknown error, so the store asks the session bus itself first, once,
    // without blocking the event loop.
    using BackendProbe = std::function<QCoro::Task<bool>()>;
    static QCoro::Task<bool> systemHasKeyring();
    // Whether a locked collection holds the entry: QtKeychain reports such an entry as not found.
    using LockedProbe = std::function<QCoro::Task<bool>(QString service, QString key)>;
    static QCoro::Task<bool> lockedEntryExists(QString service, QString key);
    // The same question, given `limit` to be answered in instead of the usual short one.
    static LockedProbe lockedEntryProbe(std::chrono::milliseconds limit);

    // How long a read may go unanswered before it fails with CredentialStoreNoAnswer: a start
    // is never held up for minutes. Writes and removals have no limit of their own: a locked
    // keyring answers them once the user typed its password into its unlock prompt, however long
    // that takes (a stopped one fails them when D-Bus gives up on the call). Once a call failed
    // only when D-Bus gave up on it, the keyring is taken as not answering: that call is not
    // asked again, and every later one has this limit until one is answered.
    static constexpr std::chrono::milliseconds kAnswerLimit{5000};
    // A call that failed only after this long was not answered: D-Bus gives up after 25 s.
    static constexpr qint64 kBusGivesUpMs = 20000;

    explicit KeychainCredentialStore(QString service = kDefaultService, BackendProbe probe = systemHasKeyring,
                                     LockedProbe locked = lockedEntryExists,
                                     std::chrono::milliseconds answerLimit = kAnswerLimit);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Throws the error that matches a finished job's outcome; returns for NoError.
    // EntryNotFound is handled by the callers before this.
    static void throwIfFailed(QKeychain::Error error, const QString &errorText);

private:
    QCoro::Task<void> ensureBackend();
    // Runs the job; with `bounded`, throws CredentialStoreNoAnswer when it has not finished
    // within the limit.
    QCoro::Task<void> run(QKeychain::Job *job, bool bounded);
    // Throws CredentialStoreLocked when a locked collection holds `key`.
    QCoro::Task<void> throwIfLocked(QString key);

    QString m_service;
    BackendProbe m_probe;
    LockedProbe m_locked;
    std::chrono::milliseconds m_answerLimit;
    std::optional<bool> m_backendPresent;
    bool m_unanswered = false;
};

} // namespace tovrin
