/*
 * Turns the exceptions of the approval repository into results a page can show. Most methods wrap
 * one repository call in a lambda and pass it with a fixed fallback sentence to outcome(), which
 * awaits it and returns either the value or an error sentence. decide() and request() look at the
 * user's text first and may answer before the repository is reached. pending() goes its own way:
 * it logs a failure and returns an empty list.
 */
#include "features/teams/domain/release_approval_service.h"

#include "core/network/api_failure.h"
#include "core/utils/app_logger.h"
#include "features/teams/domain/release_approval_usecases.h"

namespace tovrin {

// Both parameters are taken by value, so the callable with its captures and the fallback live in
// the coroutine frame until the awaited call ends. References would dangle once the caller's
// temporaries are gone.
template <class T>
QCoro::Task<ReleaseOutcome<T>> ReleaseApprovalService::outcome(std::function<QCoro::Task<T>(ReleaseApprovalRepository &)> call,
                                                               QString fallback) {
    std::exception_ptr failure;
    try {
        // Starting the call belongs inside the try too: an implementation may throw before it
        // hands back a task.
        auto calling = call(*m_repository);
        // Awaited on its own line: GCC 12 mishandles co_await inside a braced initializer.
        T value = co_await calling;
        co_return ReleaseOutcome<T>{std::move(value), std::nullopt};
    } catch (...) {
        // Only the exception pointer leaves the handler; the sentence is built from it after the
        // catch block has ended.
        failure = std::current_exception();
    }
    co_return ReleaseOutcome<T>{std::nullopt, ApiFailureMessage::forError(failure, fallback)};
}

// An empty list means either no requests or a failed read. The result does not tell them apart;
// only the log line does.
QCoro::Task<QList<ReleaseApproval>> ReleaseApprovalService::pending() {
    try {
        auto calling = m_repository->pending();
        co_return co_await calling;
    } catch (...) {
        AppLogger::info(QStringLiteral("Pending approvals not read: ") + AppLogger::describe(std::current_exception()));
    }
    co_return QList<ReleaseApproval>{};
}

QCoro::Task<ReleaseOutcome<ApprovalChain>> ReleaseApprovalService::loadChain(QString projectId) {
    auto calling = outcome<ApprovalChain>([=](ReleaseApprovalRepository &r) { return r.fetchChain(projectId); }, kChainFailed);
    co_return co_await calling;
}

// On success the value is the list the repository returned, which need not equal the one passed
// in.
QCoro::Task<ReleaseOutcome<QList<ApprovalStage>>> ReleaseApprovalService::saveChain(QString projectId, QList<ApprovalStage> stages) {
    auto calling = outcome<QList<ApprovalStage>>(
        [=](ReleaseApprovalRepository &r) { return r.saveChain(projectId, stages); }, kSaveChainFailed);
    co_return co_await calling;
}

QCoro::Task<ReleaseOutcome<QList<ReleaseApproval>>> ReleaseApprovalService::loadReleases(QString projectId) {
    auto calling = outcome<QList<ReleaseApproval>>(
        [=](ReleaseApprovalRepository &r) { return r.fetchReleases(projectId); }, kReleasesFailed);
    co_return co_await calling;
}

QCoro::Task<ReleaseOutcome<ReleaseApproval>> ReleaseApprovalService::loadRelease(QString approvalId) {
    auto calling = outcome<ReleaseApproval>([=](ReleaseApprovalRepository &r) { return r.fetchRelease(approvalId); }, kReleaseFailed);
    co_return co_await calling;
}

QCoro::Task<ReleaseResult> ReleaseApprovalService::cancel(QString approvalId) {
    // The repository's cancel yields void, but outcome() needs a value to store, so this lambda is
    // a coroutine that adds an empty ReleaseDone. It reads approvalId from its own closure, which
    // outcome() keeps alive in its frame while the call runs.
    auto calling = outcome<ReleaseDone>(
        [=](ReleaseApprovalRepository &r) -> QCoro::Task<ReleaseDone> {
            auto cancelling = r.cancel(approvalId);
            co_await cancelling;
            co_return ReleaseDone{};
        },
        kCancelFailed);
    co_return co_await calling;
}

QCoro::Task<ReleaseOutcome<ReleaseApproval>> ReleaseApprovalService::decide(QString approvalId, std::optional<QString> reason,
                                                                            ApprovalVerdict verdict) {
    // An approval skips this block: its reason is optional and goes out exactly as given.
    if (verdict == ApprovalVerdict::reject) {
        if (const std::optional<QString> refusal = ReleaseApprovalUsecases::validateReason(reason))
            co_return ReleaseOutcome<ReleaseApproval>{std::nullopt, refusal};
        // Dereferencing is valid here because validateReason() refuses a missing reason just as it
        // does a blank one.
        reason = reason->trimmed();
    }
    auto calling = outcome<ReleaseApproval>([=](ReleaseApprovalRepository &r) { return r.decide(approvalId, reason, verdict); },
                                            kDecideFailed);
    co_return co_await calling;
}

QCoro::Task<ReleaseOutcome<ReleaseApproval>> ReleaseApprovalService::request(QString projectId, QString projectName,
                                                                             QString releaseNotes, QString versionId,
                                                                             QString versionName) {
    if (const std::optional<QString> refusal = ReleaseApprovalUsecases::validateReleaseNotes(releaseNotes))
        co_return ReleaseOutcome<ReleaseApproval>{std::nullopt, refusal};
    // The check also measures the trimmed text, so the length that was accepted is the length that
    // is sent.
    const QString notes = releaseNotes.trimmed();
    auto calling = outcome<ReleaseApproval>(
        [=](ReleaseApprovalRepository &r) { return r.request(projectId, projectName, notes, versionId, versionName); },
        kRequestFailed);
    co_return co_await calling;
}

} // namespace tovrin
