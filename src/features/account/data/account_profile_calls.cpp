// The profile and e-mail calls of AuthClient.
#include "features/account/data/auth_client.h"

namespace tovrin {
namespace {

// One path serves both directions: a GET reads the profile and a POST changes it.
const QString kMePath = QStringLiteral("/api/v1/tovrin/auth/me");
// Ends in a slash, so the action names are appended bare: "request" gives
// "/api/v1/tovrin/auth/me/emails/request".
const QString kEmailsPath = QStringLiteral("/api/v1/tovrin/auth/me/emails/");

} // namespace

QCoro::Task<QJsonObject> AuthClient::profile() {
    auto calling = m_client->get(kMePath);
    co_return co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::updateProfile(std::optional<QString> displayName) {
    // The member is always sent, as null when there is no name. An empty string is not the same
    // thing: it goes out as an empty JSON string.
    const QJsonValue name = displayName ? QJsonValue(*displayName) : QJsonValue(QJsonValue::Null);
    auto calling = m_client->post(kMePath, true, QJsonObject({{QStringLiteral("displayName"), name}}));
    co_return co_await calling;
}

QCoro::Task<void> AuthClient::requestSecondaryEmail(QString email, QString label) {
    auto calling = m_client->post<void>(kEmailsPath + QStringLiteral("request"), true,
                                        QJsonObject({{QStringLiteral("email"), email}, {QStringLiteral("label"), label}}));
    co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::confirmSecondaryEmail(QString code, QString email, QString label) {
    // Uses call instead of a QJsonObject to keep the members as written: email, label, code. A
    // QJsonObject would sort them to code, email, label. call also throws when the reply is not an
    // object.
    auto calling = call(kEmailsPath + QStringLiteral("confirm"),
                        {{QStringLiteral("email"), email}, {QStringLiteral("label"), label}, {QStringLiteral("code"), code}}, true);
    co_return co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::makePrimaryEmail(QString email) {
    auto calling = m_client->post(kEmailsPath + QStringLiteral("primary"), true, QJsonObject({{QStringLiteral("email"), email}}));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::updateEmailLabel(QString email, QString label) {
    // A plain QJsonObject will do here, as email and label are already in its sorted order.
    auto calling = m_client->post(kEmailsPath + QStringLiteral("label"), true,
                                  QJsonObject({{QStringLiteral("email"), email}, {QStringLiteral("label"), label}}));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::removeSecondaryEmail(QString email) {
    auto calling = m_client->post(kEmailsPath + QStringLiteral("remove"), true, QJsonObject({{QStringLiteral("email"), email}}));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> AuthClient::setProjectEmail(QString email, QString projectId) {
    // The order counts here too: projectId goes before email, which a QJsonObject would turn
    // round. The method's own parameters are in the opposite order to the body.
    auto calling = call(kEmailsPath + QStringLiteral("project"),
                        {{QStringLiteral("projectId"), projectId}, {QStringLiteral("email"), email}}, true);
    co_return co_await calling;
}

} // namespace tovrin
