#pragma once

#include "core/network/api_client.h"

#include <memory>

namespace tovrin {

// The HTTP side of sharing, through the main client. Every argument that stands in a path is
// percent-encoded as one segment; the preview is asked without the access token.
class TeamClient {
public:
    explicit TeamClient(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QJsonObject> memberships();
    QCoro::Task<QJsonObject> waitingInvites();
    QCoro::Task<QJsonObject> acceptWaitingInvite(QString inviteId);
    QCoro::Task<QJsonObject> acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel);
    QCoro::Task<QJsonObject> inviteRecipient(QString token);
    QCoro::Task<QJsonObject> previewInvite(QString token);
    QCoro::Task<QJsonObject> fetchTeam(QString projectId);
    QCoro::Task<void> invite(QString email, QString projectId, QString projectName, QString roleName);
    QCoro::Task<void> revokeInvite(QString inviteId, QString projectId);
    QCoro::Task<void> removeMember(QString projectId, QString userId);
    QCoro::Task<void> transferOwnership(QString projectId, QString userId);
    QCoro::Task<void> changeRole(QString projectId, QString roleName, QString userId);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace tovrin
