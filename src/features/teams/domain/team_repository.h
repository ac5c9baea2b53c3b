/*
 * Declares the sharing calls as an abstract interface of QCoro tasks, which TeamService awaits and
 * turns into outcomes. A call that yields void reports success just by finishing, and failure by
 * throwing.
 */
#pragma once

#include "features/teams/domain/team_entities.h"

#include <QCoro/QCoroTask>

namespace tovrin {

// The sharing calls of the maker's server; failures are thrown (ApiFailure, ApiFormatError).
class TeamRepository {
public:
    // Lets an implementation be destroyed through a pointer to this interface.
    virtual ~TeamRepository() = default;

    // Nothing when the reply carries no memberships list.
    virtual QCoro::Task<std::optional<ProjectRoles>> memberships() = 0;
    virtual QCoro::Task<QList<WaitingInvite>> waitingInvites() = 0;
    virtual QCoro::Task<AcceptedInvite> acceptWaitingInvite(QString inviteId) = 0;
    virtual QCoro::Task<AcceptedInvite> acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel) = 0;
    virtual QCoro::Task<InviteRecipient> inviteRecipient(QString token) = 0;
    virtual QCoro::Task<InvitePreview> previewInvite(QString token) = 0;
    virtual QCoro::Task<ProjectTeam> fetchTeam(QString projectId) = 0;
    virtual QCoro::Task<void> invite(QString email, QString projectId, QString projectName, ProjectRole role) = 0;
    // The invitation comes first here, while removeMember() and transferOwnership() begin with the
    // project. The ids are all plain strings, so swapped arguments still compile.
    virtual QCoro::Task<void> revokeInvite(QString inviteId, QString projectId) = 0;
    virtual QCoro::Task<void> removeMember(QString projectId, QString userId) = 0;
    virtual QCoro::Task<void> transferOwnership(QString projectId, QString userId) = 0;
    virtual QCoro::Task<void> changeRole(QString projectId, ProjectRole role, QString userId) = 0;
};

} // namespace tovrin
