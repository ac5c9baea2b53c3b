/*
 * Declares the network-backed side of the team interface: memberships, invites, members and roles.
 * Methods take plain ids, tokens and domain roles and return tasks of domain types, so callers
 * never see the JSON exchanged with the server. The class keeps no team data between calls, and a
 * change made through one method shows up only when another one fetches again.
 */
#pragma once

#include "features/teams/data/team_client.h"
#include "features/teams/domain/team_repository.h"

namespace tovrin {

// The one TeamRepository: TeamClient's replies read by TeamReplies.
class ApiTeamRepository : public TeamRepository {
public:
    explicit ApiTeamRepository(std::shared_ptr<TeamClient> client) : m_client(std::move(client)) {}

    QCoro::Task<std::optional<ProjectRoles>> memberships() override;
    QCoro::Task<QList<WaitingInvite>> waitingInvites() override;
    QCoro::Task<AcceptedInvite> acceptWaitingInvite(QString inviteId) override;
    QCoro::Task<AcceptedInvite> acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel) override;
    QCoro::Task<InviteRecipient> inviteRecipient(QString token) override;
    QCoro::Task<InvitePreview> previewInvite(QString token) override;
    QCoro::Task<ProjectTeam> fetchTeam(QString projectId) override;
    QCoro::Task<void> invite(QString email, QString projectId, QString projectName, ProjectRole role) override;
    QCoro::Task<void> revokeInvite(QString inviteId, QString projectId) override;
    QCoro::Task<void> removeMember(QString projectId, QString userId) override;
    QCoro::Task<void> transferOwnership(QString projectId, QString userId) override;
    QCoro::Task<void> changeRole(QString projectId, ProjectRole role, QString userId) override;

private:
    // The only member, shared with whoever else holds the client; the methods use it without a
    // null check, so it must be set.
    std::shared_ptr<TeamClient> m_client;
};

} // namespace tovrin
