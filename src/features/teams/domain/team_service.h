/*
 * Declares the coroutines through which callers reach a TeamRepository for memberships,
 * invitations, members and roles. Calls that bring data back are typed as TeamOutcome and plain
 * commands as TeamResult. The two private helpers follow the same split, each taking a repository
 * call and a fallback sentence. The repository is the only state an instance holds.
 */
#pragma once

#include "features/teams/domain/team_repository.h"

#include <functional>
#include <memory>

namespace tovrin {

// Sharing for its callers: never throws; each call gives a value or one sentence to show.
class TeamService {
public:
    static inline const QString kAcceptFailed = QStringLiteral("Could not accept that invitation.");
    static inline const QString kRecipientFailed = QStringLiteral("Could not read the invited email.");
    static inline const QString kPreviewFailed = QStringLiteral("Could not open that invitation.");
    static inline const QString kTeamFailed = QStringLiteral("Could not load the team.");
    static inline const QString kInviteFailed = QStringLiteral("Could not send that invitation.");
    static inline const QString kRevokeFailed = QStringLiteral("Could not withdraw that invitation.");
    static inline const QString kRemoveFailed = QStringLiteral("Could not remove them from the project.");
    static inline const QString kTransferFailed = QStringLiteral("Could not hand the project on.");
    static inline const QString kRoleFailed = QStringLiteral("Could not change that role.");

    explicit TeamService(std::shared_ptr<TeamRepository> repository) : m_repository(std::move(repository)) {}

    // Nothing on any failure, and for a reply without its list.
    QCoro::Task<std::optional<ProjectRoles>> memberships();
    // Empty on any failure.
    QCoro::Task<QList<WaitingInvite>> waitingInvites();
    // Strings are taken by value here and below: a coroutine keeps its own copy of such a
    // parameter across a suspension, while a reference could dangle once the caller's expression
    // ended.
    QCoro::Task<TeamOutcome<AcceptedInvite>> acceptWaitingInvite(QString inviteId);
    QCoro::Task<TeamOutcome<AcceptedInvite>> acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel);
    QCoro::Task<TeamOutcome<InviteRecipient>> inviteRecipient(QString token);
    QCoro::Task<TeamOutcome<InvitePreview>> previewInvite(QString token);
    QCoro::Task<TeamOutcome<ProjectTeam>> loadTeam(QString projectId);
    // The address is sent trimmed.
    QCoro::Task<TeamResult> invite(QString email, QString projectId, QString projectName, ProjectRole role);
    QCoro::Task<TeamResult> revoke(QString inviteId, QString projectId);
    QCoro::Task<TeamResult> removeMember(QString projectId, QString userId);
    QCoro::Task<TeamResult> transferOwnership(QString projectId, QString userId);
    QCoro::Task<TeamResult> changeRole(QString projectId, ProjectRole role, QString userId);

private:
    // T cannot be deduced from a lambda through std::function, so a call has to name it, as in
    // outcome<ProjectTeam>(...). The function is held by value so that its captures last as long
    // as the coroutine's frame.
    template <class T>
    QCoro::Task<TeamOutcome<T>> outcome(std::function<QCoro::Task<T>(TeamRepository &)> call, QString fallback);
    QCoro::Task<TeamResult> done(std::function<QCoro::Task<void>(TeamRepository &)> call, QString fallback);

    std::shared_ptr<TeamRepository> m_repository;
};

} // namespace tovrin
