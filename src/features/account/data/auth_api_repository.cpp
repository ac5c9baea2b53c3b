/*
 * Puts the account calls of AuthClient behind the AuthRepository interface. The calls that open or
 * renew a session parse the reply into an AuthSession together with the current time; the others
 * just wait for the client to finish. Errors are not caught, so for a call without a result,
 * returning normally is the sign of success.
 */
#include "features/account/data/auth_api_repository.h"

namespace tovrin {

// An empty function is replaced by the system clock, so m_now can be called later without a check.
// A caller may pass a fixed clock to get repeatable sessions.
AuthApiRepository::AuthApiRepository(std::shared_ptr<AuthClient> client, std::function<QDateTime()> now)
    : m_client(std::move(client)),
      m_now(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); })) {}

QCoro::Task<AuthSession> AuthApiRepository::refresh(QString refreshToken) {
    auto calling = m_client->refresh(std::move(refreshToken));
    const QJsonObject reply = co_await calling;
    // The clock is read after the await, so the session is stamped with the arrival of the reply:
    // sent at 12:00:00 and answered at 12:00:05, it gets 12:00:05.
    co_return AuthSession::fromResponse(reply, m_now());
}

QCoro::Task<void> AuthApiRepository::signOut(QString refreshToken) {
    auto calling = m_client->signOut(std::move(refreshToken));
    co_await calling;
}

QCoro::Task<void> AuthApiRepository::requestSignUpCode(QString email) {
    auto calling = m_client->requestSignUpCode(std::move(email));
    co_await calling;
}

QCoro::Task<void> AuthApiRepository::checkSignUpCode(QString code, QString email) {
    auto calling = m_client->checkSignUpCode(std::move(code), std::move(email));
    // A refused code has no return value to show it; it can reach the caller just as an exception.
    co_await calling;
}

QCoro::Task<AuthSession> AuthApiRepository::completeSignUp(QString code, QString email, QString password) {
    auto calling = m_client->completeSignUp(std::move(code), std::move(email), std::move(password));
    const QJsonObject reply = co_await calling;
    co_return AuthSession::fromResponse(reply, m_now());
}

QCoro::Task<AuthSession> AuthApiRepository::signIn(QString email, QString password) {
    auto calling = m_client->signIn(std::move(email), std::move(password));
    const QJsonObject reply = co_await calling;
    co_return AuthSession::fromResponse(reply, m_now());
}

QCoro::Task<void> AuthApiRepository::requestPasswordReset(QString email) {
    auto calling = m_client->requestPasswordReset(std::move(email));
    co_await calling;
}

QCoro::Task<void> AuthApiRepository::checkResetCode(QString code, QString email) {
    auto calling = m_client->checkResetCode(std::move(code), std::move(email));
    co_await calling;
}

QCoro::Task<AuthSession> AuthApiRepository::resetPassword(QString code, QString email, QString newPassword) {
    auto calling = m_client->resetPassword(std::move(code), std::move(email), std::move(newPassword));
    const QJsonObject reply = co_await calling;
    co_return AuthSession::fromResponse(reply, m_now());
}

} // namespace tovrin
