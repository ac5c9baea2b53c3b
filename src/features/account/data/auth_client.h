#pragma once

#include "core/network/api_client.h"

#include <QJsonObject>

#include <memory>

namespace tovrin {

// The account calls of the server, through the account client, without the bearer token.
class AuthClient {
public:
    static inline const QString kRefreshPath = QStringLiteral("/api/v1/tovrin/auth/refresh");
    static inline const QString kSignOutPath = QStringLiteral("/api/v1/tovrin/auth/sign-out");

    explicit AuthClient(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

    // The session reply for the refresh token.
    QCoro::Task<QJsonObject> refresh(QString refreshToken);
    // The reply body is ignored.
    QCoro::Task<void> signOut(QString refreshToken);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace tovrin
