/*
 * Offers the server's account calls as the AuthRepository interface, giving parsed sessions in
 * place of JSON and taking the current time from a clock that can be replaced.
 */
#pragma once

#include "features/account/data/auth_client.h"
#include "features/account/domain/auth_repository.h"

#include <functional>

namespace tovrin {

// Forwards every call to its AuthClient and reads session replies.
class AuthApiRepository : public AuthRepository {
public:
    // Leaving out the clock selects the system's local time.
    explicit AuthApiRepository(std::shared_ptr<AuthClient> client, std::function<QDateTime()> now = {});

    QCoro::Task<AuthSession> refresh(QString refreshToken) override;
    QCoro::Task<void> signOut(QString refreshToken) override;
    QCoro::Task<void> requestSignUpCode(QString email) override;
    QCoro::Task<void> checkSignUpCode(QString code, QString email) override;
    QCoro::Task<AuthSession> completeSignUp(QString code, QString email, QString password) override;
    QCoro::Task<AuthSession> signIn(QString email, QString password) override;
    QCoro::Task<void> requestPasswordReset(QString email) override;
    QCoro::Task<void> checkResetCode(QString code, QString email) override;
    QCoro::Task<AuthSession> resetPassword(QString code, QString email, QString newPassword) override;

private:
    std::shared_ptr<AuthClient> m_client;
    // Holds a callable function from construction on, and is read once for each session reply,
    // after it has arrived.
    std::function<QDateTime()> m_now;
};

} // namespace tovrin
