#include "features/account/data/auth_api_repository.h"

namespace tovrin {

AuthApiRepository::AuthApiRepository(std::shared_ptr<AuthClient> client, std::function<QDateTime()> now)
    : m_client(std::move(client)),
      m_now(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); })) {}

QCoro::Task<AuthSession> AuthApiRepository::refresh(QString refreshToken) {
    auto calling = m_client->refresh(std::move(refreshToken));
    const QJsonObject reply = co_await calling;
    co_return AuthSession::fromResponse(reply, m_now());
}

QCoro::Task<void> AuthApiRepository::signOut(QString refreshToken) {
    auto calling = m_client->signOut(std::move(refreshToken));
    co_await calling;
}

} // namespace tovrin
