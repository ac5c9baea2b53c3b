/*
 * Runs the team calls for their callers and turns thrown failures into results. Calls that bring
 * back a value go through outcome(), calls that yield void through done(); both get a lambda for
 * the repository and a fallback sentence. memberships() and waitingInvites() have no sentence to
 * show: they log the failure and return nothing or an empty list.
 */
#include "features/teams/domain/team_service.h"

#include "core/network/api_failure.h"
#include "core/utils/app_logger.h"

namespace tovrin {

// The callable and the fallback are parameters by value, so they stay in the coroutine frame,
// captured ids included, until the repository has answered.
template <class T>
QCoro::Task<TeamOutcome<T>> TeamService::outcome(std::function<QCoro::Task<T>(TeamRepository &)> call, QString fallback) {
    std::exception_ptr failure;
    try {
        auto calling = call(*m_repository);
        // Awaited on its own line: GCC 12 mishandles co_await inside a braced initializer.
        T value = co_await calling;
        co_return TeamOutcome<T>{std::move(value), std::nullopt};
    } catch (...) {
        // Keeps the exception beyond the handler; the sentence is made from it after the catch
        // block.
        failure = std::current_exception();
    }
    co_return TeamOutcome<T>{std::nullopt, ApiFailureMessage::forError(failure, fallback)};
}

// Apart from outcome() because a void result cannot be stored in a variable or in an optional.
QCoro::Task<TeamResult> TeamService::done(std::function<QCoro::Task<void>(TeamRepository &)> call, QString fallback) {
    std::exception_ptr failure;
    try {
        auto calling = call(*m_repository);
        co_await calling;
        // Success has neither value nor error, so callers have to test ok(); testing the value
        // would make a success look like a failure.
        co_return TeamResult{};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return TeamResult{std::nullopt, ApiFailureMessage::forError(failure, fallback)};
}

// nullopt comes from two sources: a call that failed, and a reply the repository found to hold no
// memberships list. Only the first is logged here. An empty ProjectRoles is passed on as an
// answer.
QCoro::Task<std::optional<ProjectRoles>> TeamService::memberships() {
    try {
        auto calling = m_repository->memberships();
        co_return co_await calling;
    } catch (...) {
        AppLogger::info(QStringLiteral("Memberships not read: ") + AppLogger::describe(std::current_exception()));
    }
    co_return std::nullopt;
}

// Unlike memberships(), a failure here looks the same as having no invitations.
QCoro::Task<QList<WaitingInvite>> TeamService::waitingInvites() {
    try {
        auto calling = m_repository->waitingInvites();
        co_return co_await calling;
    } catch (...) {
        AppLogger::info(QStringLiteral("Waiting invitations not read: ") + AppLogger::describe(std::current_exception()));
    }
    co_return QList<WaitingInvite>{};
}

QCoro::Task<TeamOutcome<AcceptedInvite>> TeamService::acceptWaitingInvite(QString inviteId) {
    // The lambda is no coroutine itself: it copies the id, starts the repository call and returns
    // its task for outcome() to await.
    auto calling = outcome<AcceptedInvite>([=](TeamRepository &r) { return r.acceptWaitingInvite(inviteId); }, kAcceptFailed);
    co_return co_await calling;
}

// Shares its fallback sentence with acceptWaitingInvite(), so a failed acceptance by either way
// can read the same.
QCoro::Task<TeamOutcome<AcceptedInvite>> TeamService::acceptInvite(QString token, bool addSecondaryEmail, QString emailLabel) {
    auto calling = outcome<AcceptedInvite>(
        [=](TeamRepository &r) { return r.acceptInvite(token, addSecondaryEmail, emailLabel); }, kAcceptFailed);
    co_return co_await calling;
}

QCoro::Task<TeamOutcome<InviteRecipient>> TeamService::inviteRecipient(QString token) {
    auto calling = outcome<InviteRecipient>([=](TeamRepository &r) { return r.inviteRecipient(token); }, kRecipientFailed);
    co_return co_await calling;
}

// ok() says only that the call went through. A preview with state unknown is still a value, so
// callers have to look at the state as well.
QCoro::Task<TeamOutcome<InvitePreview>> TeamService::previewInvite(QString token) {
    auto calling = outcome<InvitePreview>([=](TeamRepository &r) { return r.previewInvite(token); }, kPreviewFailed);
    co_return co_await calling;
}

QCoro::Task<TeamOutcome<ProjectTeam>> TeamService::loadTeam(QString projectId) {
    auto calling = outcome<ProjectTeam>([=](TeamRepository &r) { return r.fetchTeam(projectId); }, kTeamFailed);
    co_return co_await calling;
}

QCoro::Task<TeamResult> TeamService::invite(QString email, QString projectId, QString projectName, ProjectRole role) {
    // Blanks typed around the address are removed before it is sent; the project name goes out as
    // given.
    auto calling = done([=](TeamRepository &r) { return r.invite(email.trimmed(), projectId, projectName, role); }, kInviteFailed);
    co_return co_await calling;
}

QCoro::Task<TeamResult> TeamService::revoke(QString inviteId, QString projectId) {
    // The invitation id comes first, in the order the repository expects; both ids are strings, so
    // the compiler would not notice a swap.
    auto calling = done([=](TeamRepository &r) { return r.revokeInvite(inviteId, projectId); }, kRevokeFailed);
    co_return co_await calling;
}

QCoro::Task<TeamResult> TeamService::removeMember(QString projectId, QString userId) {
    auto calling = done([=](TeamRepository &r) { return r.removeMember(projectId, userId); }, kRemoveFailed);
    co_return co_await calling;
}

QCoro::Task<TeamResult> TeamService::transferOwnership(QString projectId, QString userId) {
    auto calling = done([=](TeamRepository &r) { return r.transferOwnership(projectId, userId); }, kTransferFailed);
    co_return co_await calling;
}

QCoro::Task<TeamResult> TeamService::changeRole(QString projectId, ProjectRole role, QString userId) {
    // The role stands between the two ids, the project before it and the member after it; keep
    // this order when changing the call.
    auto calling = done([=](TeamRepository &r) { return r.changeRole(projectId, role, userId); }, kRoleFailed);
    co_return co_await calling;
}

} // namespace tovrin
