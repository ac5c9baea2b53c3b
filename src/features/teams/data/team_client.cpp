/*
 * Turns each sharing action into one request on the shared client and gives back the reply's JSON
 * object, or nothing where the caller needs no reply. Fixed paths are built by base(), while paths
 * holding an id or a token come from ApiEndpoints. The two bodies with several members are written
 * as bytes in a set order. Nothing is caught here, so a failed call reaches the caller through its
 * co_await.
 */
#include "features/teams/data/team_client.h"

#include "core/network/api_endpoints.h"
#include "features/teams/data/ordered_body.h"
#include "features/teams/domain/json_fields.h"

namespace tovrin {
namespace {

// Appends the path as it stands, with no percent-encoding, so it suits fixed paths only.
QString base(const char *path) { return ApiEndpoints::kBasePath + QLatin1String(path); }

} // namespace

QCoro::Task<QJsonObject> TeamClient::memberships() {
    auto calling = m_client->get(base("/memberships"));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> TeamClient::waitingInvites() {
    auto calling = m_client->get(base("/invites"));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> TeamClient::acceptWaitingInvite(QString inviteId) {
    auto calling = m_client->post(ApiEndpoints::acceptPendingInvite(inviteId));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> TeamClient::acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel) {
    // Key order as the server documents it.
    const QByteArray body = JsonFields::ordered({{QStringLiteral("token"), token},
                                                 {QStringLiteral("addSecondaryEmail"), addSecondaryEmail},
                                                 {QStringLiteral("emailLabel"), emailLabel}});
    // Sent as ready bytes: a QJsonObject would put addSecondaryEmail and emailLabel before token.
    auto calling = sendOrderedBody(*m_client, "POST", base("/invites/accept"), body);
    co_return co_await calling;
}

QCoro::Task<QJsonObject> TeamClient::inviteRecipient(QString token) {
    auto calling = m_client->get(ApiEndpoints::inviteRecipient(token));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> TeamClient::previewInvite(QString token) {
    // The false is what leaves the access token out of this request.
    auto calling = m_client->get(ApiEndpoints::invitePreview(token), false);
    co_return co_await calling;
}

QCoro::Task<QJsonObject> TeamClient::fetchTeam(QString projectId) {
    auto calling = m_client->get(ApiEndpoints::projectMembers(projectId));
    co_return co_await calling;
}

QCoro::Task<void> TeamClient::invite(QString email, QString projectId, QString projectName, QString roleName) {
    const QByteArray body = JsonFields::ordered(
        {{QStringLiteral("email"), email}, {QStringLiteral("role"), roleName}, {QStringLiteral("projectName"), projectName}});
    auto calling = sendOrderedBodyIgnoringReply(*m_client, "POST", ApiEndpoints::projectInvites(projectId), body);
    co_await calling;
}

QCoro::Task<void> TeamClient::revokeInvite(QString inviteId, QString projectId) {
    // The endpoint takes the project first, this method the invite first; both are QString, so a
    // swap would still compile.
    auto calling = m_client->remove<void>(ApiEndpoints::projectInvite(projectId, inviteId));
    co_await calling;
}

QCoro::Task<void> TeamClient::removeMember(QString projectId, QString userId) {
    auto calling = m_client->remove<void>(ApiEndpoints::projectMember(projectId, userId));
    co_await calling;
}

QCoro::Task<void> TeamClient::transferOwnership(QString projectId, QString userId) {
    auto calling = m_client->post<void>(ApiEndpoints::projectTransfer(projectId, userId));
    co_await calling;
}

QCoro::Task<void> TeamClient::changeRole(QString projectId, QString roleName, QString userId) {
    // With a single member there is no order to keep, so a plain QJsonObject will do.
    auto calling = m_client->patch<void>(ApiEndpoints::projectMember(projectId, userId),
                                         QJsonObject{{QStringLiteral("role"), roleName}});
    co_await calling;
}

} // namespace tovrin
