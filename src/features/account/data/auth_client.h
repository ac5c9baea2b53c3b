#pragma once

#include "core/network/api_client.h"

#include <QJsonObject>

#include <memory>
#include <optional>

namespace tovrin {

// The account calls of the server, through the account client, without the bearer token.
// Calls whose reply is ignored still need a JSON object back.
class AuthClient {
public:
    static inline const QString kRefreshPath = QStringLiteral("/api/v1/tovrin/auth/refresh");
    static inline const QString kSignOutPath = QStringLiteral("/api/v1/tovrin/auth/sign-out");
    static inline const QString kSignUpRequestPath = QStringLiteral("/api/v1/tovrin/auth/sign-up/request");
    static inline const QString kSignUpCheckCodePath = QStringLiteral("/api/v1/tovrin/auth/sign-up/check-code");
    static inline const QString kSignUpVerifyPath = QStringLiteral("/api/v1/tovrin/auth/sign-up/verify");
    static inline const QString kSignInPath = QStringLiteral("/api/v1/tovrin/auth/sign-in");
    static inline const QString kPasswordForgotPath = QStringLiteral("/api/v1/tovrin/auth/password/forgot");
    static inline const QString kPasswordCheckCodePath = QStringLiteral("/api/v1/tovrin/auth/password/check-code");
    static inline const QString kPasswordResetPath = QStringLiteral("/api/v1/tovrin/auth/password/reset");

    explicit AuthClient(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

    // The session reply for the refresh token.
    QCoro::Task<QJsonObject> refresh(QString refreshToken);
    // The reply body is ignored.
    QCoro::Task<void> signOut(QString refreshToken);

    QCoro::Task<void> requestSignUpCode(QString email);
    QCoro::Task<void> checkSignUpCode(QString code, QString email);
    // The session reply.
    QCoro::Task<QJsonObject> completeSignUp(QString code, QString email, QString password);
    // The session reply.
    QCoro::Task<QJsonObject> signIn(QString email, QString password);
    QCoro::Task<void> requestPasswordReset(QString email);
    QCoro::Task<void> checkResetCode(QString code, QString email);
    // The session reply.
    QCoro::Task<QJsonObject> resetPassword(QString code, QString email, QString newPassword);

private:
    // POSTs `body` (members in the given order) and gives the reply object.
    QCoro::Task<QJsonObject> call(QString path, QList<QPair<QString, QString>> body, bool authenticated = false);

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
