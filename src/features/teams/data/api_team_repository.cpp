/*
 * Implements the team repository by forwarding each operation to the client and converting what
 * comes back. Reads and invite acceptance pass the reply through the matching TeamReplies
 * function, whereas invite, revocation, removal, ownership transfer and role change only wait for
 * completion. Those five return no new team data, so a caller that shows the team has to fetch it
 * again. Errors are not caught here and surface when the caller awaits the task.
 */
#include "features/teams/data/api_team_repository.h"

namespace tovrin {

// The optional comes from TeamReplies::memberships, so callers must handle a missing result
// separately from a set of roles.
QCoro::Task<std::optional<ProjectRoles>> ApiTeamRepository::memberships() {
    auto calling = m_client->memberships();
    co_return TeamReplies::memberships(co_await calling);
}

QCoro::Task<QList<WaitingInvite>> ApiTeamRepository::waitingInvites() {
    auto calling = m_client->waitingInvites();
    co_return TeamReplies::waitingInvites(co_await calling);
}

// Accepts by invite id, while acceptInvite below takes a token; both replies are read by the same
// function and give the same result type.
QCoro::Task<AcceptedInvite> ApiTeamRepository::acceptWaitingInvite(QString inviteId) {
    auto calling = m_client->acceptWaitingInvite(std::move(inviteId));
    co_return TeamReplies::accepted(co_await calling);
}

QCoro::Task<AcceptedInvite> ApiTeamRepository::acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel) {
    auto calling = m_client->acceptInvite(std::move(token), addSecondaryEmail, std::move(emailLabel));
    co_return TeamReplies::accepted(co_await calling);
}

QCoro::Task<InviteRecipient> ApiTeamRepository::inviteRecipient(QString token) {
    auto calling = m_client->inviteRecipient(std::move(token));
    co_return TeamReplies::recipient(co_await calling);
}

QCoro::Task<InvitePreview> ApiTeamRepository::previewInvite(QString token) {
    auto calling = m_client->previewInvite(std::move(token));
    co_return TeamReplies::preview(co_await calling);
}

QCoro::Task<ProjectTeam> ApiTeamRepository::fetchTeam(QString projectId) {
    auto calling = m_client->fetchTeam(std::move(projectId));
    co_return TeamReplies::team(co_await calling);
}

// The client takes the role as text, so ProjectRoleText::name converts it here, as it does in
// changeRole.
QCoro::Task<void> ApiTeamRepository::invite(QString email, QString projectId, QString projectName, ProjectRole role) {
    auto calling = m_client->invite(std::move(email), std::move(projectId), std::move(projectName), ProjectRoleText::name(role));
    co_await calling;
}

QCoro::Task<void> ApiTeamRepository::revokeInvite(QString inviteId, QString projectId) {
    auto calling = m_client->revokeInvite(std::move(inviteId), std::move(projectId));
    co_await calling;
}

QCoro::Task<void> ApiTeamRepository::removeMember(QString projectId, QString userId) {
    auto calling = m_client->removeMember(std::move(projectId), std::move(userId));
    co_await calling;
}

QCoro::Task<void> ApiTeamRepository::transferOwnership(QString projectId, QString userId) {
    auto calling = m_client->transferOwnership(std::move(projectId), std::move(userId));
    co_await calling;
}

QCoro::Task<void> ApiTeamRepository::changeRole(QString projectId, ProjectRole role, QString userId) {
    auto calling = m_client->changeRole(std::move(projectId), ProjectRoleText::name(role), std::move(userId));
    co_await calling;
}

} // namespace tovrin
