#pragma once

#include "core/platform/credential_store.h"

#include <qt6keychain/keychain.h>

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

    explicit KeychainCredentialStore(QString service = kDefaultService, BackendProbe probe = systemHasKeyring,
                                     LockedProbe locked = lockedEntryExists);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Throws the error that matches a finished job's outcome; returns for NoError.
    // EntryNotFound is handled by the callers before this.
    static void throwIfFailed(QKeychain::Error error, const QString &errorText);

private:
    QCoro::Task<void> ensureBackend();
    // Throws CredentialStoreLocked when a locked collection holds `key`.
    QCoro::Task<void> throwIfLocked(QString key);

    QString m_service;
    BackendProbe m_probe;
    LockedProbe m_locked;
    std::optional<bool> m_backendPresent;
};

} // namespace tovrin
