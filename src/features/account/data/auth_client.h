#pragma once

#include "core/network/api_client.h"

#include <QJsonObject>

#include <memory>
#include <optional>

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

public:
    // The profile calls: through the main client, with the bearer token. Each "profile" reply
    // is the account's profile as the server sent it.
    QCoro::Task<QJsonObject> profile();
    // A name of none sends JSON null, which removes the name.
    QCoro::Task<QJsonObject> updateProfile(std::optional<QString> displayName);
    // The reply's content is ignored.
    QCoro::Task<void> requestSecondaryEmail(QString email, QString label);
    QCoro::Task<QJsonObject> confirmSecondaryEmail(QString code, QString email, QString label);
    QCoro::Task<QJsonObject> makePrimaryEmail(QString email);
    QCoro::Task<QJsonObject> updateEmailLabel(QString email, QString label);
    QCoro::Task<QJsonObject> removeSecondaryEmail(QString email);
    QCoro::Task<QJsonObject> setProjectEmail(QString email, QString projectId);
};

} // namespace tovrin
