#include "features/account/data/auth_client.h"

namespace tovrin {

QCoro::Task<QJsonObject> AuthClient::refresh(QString refreshToken) {
    auto calling = m_client->post(kRefreshPath, false, QJsonObject{{QStringLiteral("refreshToken"), refreshToken}});
    co_return co_await calling;
}

QCoro::Task<void> AuthClient::signOut(QString refreshToken) {
    auto calling =
        m_client->post<void>(kSignOutPath, false, QJsonObject{{QStringLiteral("refreshToken"), refreshToken}});
    co_await calling;
}

} // namespace tovrin
