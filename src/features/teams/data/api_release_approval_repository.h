/*
 * Declares the bridge between the domain's approval interface and the network client. Callers work
 * with approvals, chains and stages and await a task for each operation, while JSON and raw bytes
 * stay behind this class. The client is its only state, so nothing is cached and each call goes to
 * the client again.
 */
#pragma once

#include "features/teams/data/release_approval_client.h"
#include "features/teams/domain/release_approval_repository.h"

namespace tovrin {

// The one ReleaseApprovalRepository: the client's replies read by ReleaseApprovalReplies.
class ApiReleaseApprovalRepository : public ReleaseApprovalRepository {
public:
    explicit ApiReleaseApprovalRepository(std::shared_ptr<ReleaseApprovalClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QList<ReleaseApproval>> pending() override;
    QCoro::Task<ApprovalChain> fetchChain(QString projectId) override;
    QCoro::Task<QList<ApprovalStage>> saveChain(QString projectId, QList<ApprovalStage> stages) override;
    QCoro::Task<QList<ReleaseApproval>> fetchReleases(QString projectId) override;
    QCoro::Task<ReleaseApproval> fetchRelease(QString approvalId) override;
    QCoro::Task<void> cancel(QString approvalId) override;
    QCoro::Task<ReleaseApproval> decide(QString approvalId, std::optional<QString> reason, ApprovalVerdict verdict) override;
    QCoro::Task<ReleaseApproval> request(QString projectId, QString projectName, QString releaseNotes, QString versionId,
                                         QString versionName) override;

private:
    // Shared ownership keeps the client alive for at least as long as this repository.
    std::shared_ptr<ReleaseApprovalClient> m_client;
};

} // namespace tovrin
