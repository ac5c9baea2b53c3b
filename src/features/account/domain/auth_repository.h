#pragma once

#include "features/account/domain/auth_session.h"

#include <QCoro/QCoroTask>

namespace tovrin {

// The account calls that the session needs; both go without the bearer token.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;
    // A new session for the refresh token; throws ApiFailure or AuthSessionFormatError.
    virtual QCoro::Task<AuthSession> refresh(QString refreshToken) = 0;
    // Revokes the refresh token on the server.
    virtual QCoro::Task<void> signOut(QString refreshToken) = 0;
};

} // namespace tovrin
