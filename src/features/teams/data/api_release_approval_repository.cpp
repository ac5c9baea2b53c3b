/*
 * Implements the release approval repository on top of the client. Each method starts the client
 * call, awaits it and passes the reply to the ReleaseApprovalReplies function for the expected
 * result; cancel alone has nothing to convert. Values going the other way, such as stages and
 * verdicts, are turned into their wire form here, so the client handles only strings and bytes. No
 * exception is caught, so a failed call or conversion reaches the caller through the awaited task.
 */
#include "features/teams/data/api_release_approval_repository.h"

namespace tovrin {

QCoro::Task<QList<ReleaseApproval>> ApiReleaseApprovalRepository::pending() {
    auto calling = m_client->pending();
    co_return ReleaseApprovalReplies::approvals(co_await calling);
}

QCoro::Task<ApprovalChain> ApiReleaseApprovalRepository::fetchChain(QString projectId) {
    auto calling = m_client->fetchChain(std::move(projectId));
    co_return ReleaseApprovalReplies::chain(co_await calling);
}

// Stages go out through chainBody, and the result is read from the server's reply, not from the
// list passed in. Callers should use the returned stages as the saved chain.
QCoro::Task<QList<ApprovalStage>> ApiReleaseApprovalRepository::saveChain(QString projectId, QList<ApprovalStage> stages) {
    auto calling = m_client->saveChain(std::move(projectId), ReleaseApprovalReplies::chainBody(stages));
    co_return ReleaseApprovalReplies::stages(co_await calling);
}

QCoro::Task<QList<ReleaseApproval>> ApiReleaseApprovalRepository::fetchReleases(QString projectId) {
    auto calling = m_client->fetchReleases(std::move(projectId));
    co_return ReleaseApprovalReplies::approvals(co_await calling);
}

QCoro::Task<ReleaseApproval> ApiReleaseApprovalRepository::fetchRelease(QString approvalId) {
    auto calling = m_client->fetchRelease(std::move(approvalId));
    co_return ReleaseApprovalReplies::approval(co_await calling);
}

QCoro::Task<void> ApiReleaseApprovalRepository::cancel(QString approvalId) {
    auto calling = m_client->cancel(std::move(approvalId));
    co_await calling;
}

// The reason stays optional all the way to the client, which omits the member from the body when
// there is none.
QCoro::Task<ReleaseApproval> ApiReleaseApprovalRepository::decide(QString approvalId, std::optional<QString> reason,
                                                                  ApprovalVerdict verdict) {
    auto calling = m_client->decide(std::move(approvalId), ReleaseApprovalReplies::verdictName(verdict), std::move(reason));
    co_return ReleaseApprovalReplies::approval(co_await calling);
}

QCoro::Task<ReleaseApproval> ApiReleaseApprovalRepository::request(QString projectId, QString projectName, QString releaseNotes,
                                                                   QString versionId, QString versionName) {
    auto calling = m_client->request(std::move(projectId), std::move(projectName), std::move(releaseNotes), std::move(versionId),
                                     std::move(versionName));
    co_return ReleaseApprovalReplies::approval(co_await calling);
}

} // namespace tovrin
