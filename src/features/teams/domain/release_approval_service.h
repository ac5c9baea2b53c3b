#pragma once

#include "features/teams/domain/release_approval_repository.h"

#include <functional>
#include <memory>

namespace tovrin {

// Release approvals for their callers: never throws; each call gives a value or one sentence.
class ReleaseApprovalService {
public:
    static inline const QString kChainFailed = QStringLiteral("Could not load the approval steps.");
    static inline const QString kSaveChainFailed = QStringLiteral("Could not save the approval steps.");
    static inline const QString kReleasesFailed = QStringLiteral("Could not load this project’s releases.");
    static inline const QString kReleaseFailed = QStringLiteral("Could not open that release.");
    static inline const QString kCancelFailed = QStringLiteral("Could not withdraw that release.");
    static inline const QString kDecideFailed = QStringLiteral("Could not record that decision.");
    static inline const QString kRequestFailed = QStringLiteral("Could not put that version up for approval.");

    explicit ReleaseApprovalService(std::shared_ptr<ReleaseApprovalRepository> repository)
        : m_repository(std::move(repository)) {}

    // Empty on any failure, silently.
    QCoro::Task<QList<ReleaseApproval>> pending();
    QCoro::Task<ReleaseOutcome<ApprovalChain>> loadChain(QString projectId);
    QCoro::Task<ReleaseOutcome<QList<ApprovalStage>>> saveChain(QString projectId, QList<ApprovalStage> stages);
    QCoro::Task<ReleaseOutcome<QList<ReleaseApproval>>> loadReleases(QString projectId);
    QCoro::Task<ReleaseOutcome<ReleaseApproval>> loadRelease(QString approvalId);
    QCoro::Task<ReleaseResult> cancel(QString approvalId);
    // A rejection's reason is checked first; a refusal is returned without a call.
    QCoro::Task<ReleaseOutcome<ReleaseApproval>> decide(QString approvalId, std::optional<QString> reason, ApprovalVerdict verdict);
    // The notes are checked first (a refusal is returned without a call) and sent trimmed.
    QCoro::Task<ReleaseOutcome<ReleaseApproval>> request(QString projectId, QString projectName, QString releaseNotes,
                                                         QString versionId, QString versionName);

private:
    template <class T>
    QCoro::Task<ReleaseOutcome<T>> outcome(std::function<QCoro::Task<T>(ReleaseApprovalRepository &)> call, QString fallback);

    std::shared_ptr<ReleaseApprovalRepository> m_repository;
};

} // namespace tovrin
