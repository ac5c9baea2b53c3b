#pragma once

#include "features/teams/domain/release_approval.h"

#include <QCoro/QCoroTask>

namespace tovrin {

// The approval calls of the maker's server; failures are thrown (ApiFailure, ApiFormatError).
class ReleaseApprovalRepository {
public:
    virtual ~ReleaseApprovalRepository() = default;

    virtual QCoro::Task<QList<ReleaseApproval>> pending() = 0;
    virtual QCoro::Task<ApprovalChain> fetchChain(QString projectId) = 0;
    virtual QCoro::Task<QList<ApprovalStage>> saveChain(QString projectId, QList<ApprovalStage> stages) = 0;
    // In reply order: the first request of a version is its latest.
    virtual QCoro::Task<QList<ReleaseApproval>> fetchReleases(QString projectId) = 0;
    virtual QCoro::Task<ReleaseApproval> fetchRelease(QString approvalId) = 0;
    virtual QCoro::Task<void> cancel(QString approvalId) = 0;
    virtual QCoro::Task<ReleaseApproval> decide(QString approvalId, std::optional<QString> reason, ApprovalVerdict verdict) = 0;
    virtual QCoro::Task<ReleaseApproval> request(QString projectId, QString projectName, QString releaseNotes, QString versionId,
                                                 QString versionName) = 0;
};

} // namespace tovrin
