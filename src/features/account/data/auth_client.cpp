/*
 * Sends the account requests that need no bearer token and holds the shared helper for bodies
 * whose member order matters. Most methods list their members as pairs and pass them to call,
 * which writes the JSON text by hand, posts it and insists on an object in reply. The methods that
 * give a session return that object unparsed, and the rest drop it.
 */
#include "features/account/data/auth_client.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tovrin {

namespace {

// A JSON string literal for `text`, escaped by Qt's writer.
QByteArray jsonString(const QString &text) {
    // The text is wrapped in an array so that Qt's document writer does the escaping, and the
    // brackets are then cut off: a"b becomes ["a\"b"] and then "a\"b", with the quotes kept.
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

// The server reads these bodies in a fixed member order, which QJsonObject would sort away.
QByteArray orderedBody(const QList<QPair<QString, QString>> &members) {
    QByteArray body = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            body += ',';
        // Names and values are both written as JSON strings, so the pairs email, x and code, 12
        // give {"email":"x","code":"12"}, where the code is text and not a number.
        body += jsonString(members[i].first) + ':' + jsonString(members[i].second);
    }
    body += '}';
    return body;
}

} // namespace

QCoro::Task<QJsonObject> AuthClient::call(QString path, QList<QPair<QString, QString>> body, bool authenticated) {
    auto sending = m_client->send(ApiRequest{"POST", std::move(path), {}, orderedBody(body), authenticated, true});
    const QJsonValue reply = co_await sending;
    // An array, a plain value or null throws here, also for the callers that ignore the content of
    // the reply.
    if (!reply.isObject())
        throw ApiFormatError(QStringLiteral("The server's reply is not a JSON object."));
    co_return reply.toObject();
}

QCoro::Task<QJsonObject> AuthClient::refresh(QString refreshToken) {
    auto calling = call(kRefreshPath, {{QStringLiteral("refreshToken"), refreshToken}});
    co_return co_await calling;
}

QCoro::Task<void> AuthClient::signOut(QString refreshToken) {
    // Does not go through call, so that method's check for an object is not applied; with a single
    // member there is no order to keep.
    auto calling =
        m_client->post<void>(kSignOutPath, false, QJsonObject{{QStringLiteral("refreshToken"), refreshToken}});
    co_await calling;
}

QCoro::Task<void> AuthClient::requestSignUpCode(QString email) {
    auto calling = call(kSignUpRequestPath, {{QStringLiteral("email"), email}});
    co_await calling;
}

QCoro::Task<void> AuthClient::checkSignUpCode(QString code, QString email) {
    auto calling = call(kSignUpCheckCodePath, {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}});
    co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::completeSignUp(QString code, QString email, QString password) {
    // The body order is email, code, password, although the parameters begin with the code.
    auto calling = call(kSignUpVerifyPath, {{QStringLiteral("email"), email},
                                            {QStringLiteral("code"), code},
                                            {QStringLiteral("password"), password}});
    co_return co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::signIn(QString email, QString password) {
    auto calling = call(kSignInPath, {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    co_return co_await calling;
}

QCoro::Task<void> AuthClient::requestPasswordReset(QString email) {
    auto calling = call(kPasswordForgotPath, {{QStringLiteral("email"), email}});
    co_await calling;
}

QCoro::Task<void> AuthClient::checkResetCode(QString code, QString email) {
    auto calling = call(kPasswordCheckCodePath, {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}});
    co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::resetPassword(QString code, QString email, QString newPassword) {
    // Sent as email, code, newPassword; sorting the names would put the code first.
    auto calling = call(kPasswordResetPath, {{QStringLiteral("email"), email},
                                             {QStringLiteral("code"), code},
                                             {QStringLiteral("newPassword"), newPassword}});
    co_return co_await calling;
}

} // namespace tovrin
