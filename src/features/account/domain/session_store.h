#pragma once

#include "features/account/domain/auth_session.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tovrin {

// Where the one session of this device is kept.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    // Unreadable data reads as nothing (and is discarded).
    virtual QCoro::Task<std::optional<AuthSession>> read() = 0;
    // Replaces any stored session.
    virtual QCoro::Task<void> write(AuthSession session) = 0;
    virtual QCoro::Task<void> clear() = 0;
    // False when the session lives in memory only and is gone when Tovrin closes.
    virtual bool remembered() const { return true; }
    // Refresh tokens this device let go of that the account has not ended yet, kept where the
    // session is (the keyring) under a key of their own until it has. Nothing by default.
    virtual QCoro::Task<QStringList> readOwedRevocations() { co_return QStringList(); }
    // An empty list removes the key. Throws when the list cannot be kept.
    virtual QCoro::Task<void> writeOwedRevocations(QStringList tokens);
};

inline QCoro::Task<void> SessionStore::writeOwedRevocations(QStringList) {
    throw std::runtime_error("this store keeps no revocations");
    co_return;
}

} // namespace tovrin
