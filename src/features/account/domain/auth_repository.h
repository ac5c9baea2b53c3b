#pragma once

#include "features/account/domain/auth_session.h"

#include <QCoro/QCoroTask>

namespace tovrin {

// The account calls of the server; none sends the bearer token. Failures are ApiFailure values;
// a session reply without its required texts is an AuthSessionFormatError.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;
    // A new session for the refresh token.
    virtual QCoro::Task<AuthSession> refresh(QString refreshToken) = 0;
    // Revokes the refresh token on the server.
    virtual QCoro::Task<void> signOut(QString refreshToken) = 0;

    virtual QCoro::Task<void> requestSignUpCode(QString email) = 0;
    virtual QCoro::Task<void> checkSignUpCode(QString code, QString email) = 0;
    virtual QCoro::Task<AuthSession> completeSignUp(QString code, QString email, QString password) = 0;
    virtual QCoro::Task<AuthSession> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<void> requestPasswordReset(QString email) = 0;
    virtual QCoro::Task<void> checkResetCode(QString code, QString email) = 0;
    virtual QCoro::Task<AuthSession> resetPassword(QString code, QString email, QString newPassword) = 0;
};

} // namespace tovrin
