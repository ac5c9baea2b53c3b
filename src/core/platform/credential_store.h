#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovrin {

// The operating system's protected storage for secrets, by key.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The text stored under `key`, or nothing.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing key is no error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The store refused or failed an operation. Never carries the value.
class CredentialStoreError : public std::runtime_error {
public:
    explicit CredentialStoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// There is no protected storage on this system (no keyring service running).
class CredentialStoreUnavailable : public CredentialStoreError {
public:
    using CredentialStoreError::CredentialStoreError;
};

// The keyring did not answer within the store's limit (its daemon stopped or hangs): told as a
// locked one is, never waited on for minutes.
class CredentialStoreNoAnswer : public CredentialStoreError {
public:
    using CredentialStoreError::CredentialStoreError;
};

// The keyring holds the value but is locked: it can be neither read nor deleted until the user
// unlocks it.
class CredentialStoreLocked : public CredentialStoreError {
public:
    using CredentialStoreError::CredentialStoreError;
};

} // namespace tovrin
