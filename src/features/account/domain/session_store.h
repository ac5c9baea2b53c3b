#pragma once

#include "features/account/domain/auth_session.h"

#include <QCoro/QCoroTask>

#include <optional>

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
};

} // namespace tovrin
