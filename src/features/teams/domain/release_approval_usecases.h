#pragma once

#include "features/teams/domain/release_approval.h"

#include <optional>

namespace tovrin {

// The approval pages' texts and checks.
class ReleaseApprovalUsecases {
public:
    static constexpr int kMaxReleaseNotes = 20000;
    static constexpr int kMaxReason = 1000;
    static constexpr int kMaxStages = 8;
    static constexpr int kMaxStageName = 60;

    static inline const QString kNotesMissing = QStringLiteral("Add release notes before requesting approval.");
    static inline const QString kNotesTooLong = QStringLiteral("Release notes must be at most 20,000 characters.");
    static inline const QString kReasonMissing = QStringLiteral("Say why you are rejecting this release");
    static inline const QString kReasonTooLong = QStringLiteral("Keep the reason to at most 1,000 characters.");

    // One line on the request's state.
    static QString summary(const ReleaseApproval &request);
    static QString waitingOn(const QList<ApprovalPerson> &people);
    // Nothing for nobody.
    static std::optional<QString> overlapNote(const QList<ApprovalPerson> &people);
    // "1 of 2 approvals" for an open request needing more than one.
    static std::optional<QString> countLabel(const ReleaseApproval &request);
    // "Step 1 of 3" for a pending request of more than one step that names its current one.
    static std::optional<QString> stepLabel(const ReleaseApproval &request);
    static QString stageName(const QString &name, int index);
    static QString describe(const ApprovalStage &stage);
    // Nothing when acceptable.
    static std::optional<QString> validateReleaseNotes(const QString &notes);
    static std::optional<QString> validateReason(const std::optional<QString> &reason);
    // "A", "A and B", "A, B and C".
    static QString join(const QStringList &names);
    // Limits count characters as a person sees them: a pair of UTF-16 halves is one.
    static qsizetype characterCount(const QString &text);
    // The first `limit` characters; a pair is never cut in half.
    static QString clipped(const QString &text, qsizetype limit);

    ReleaseApprovalUsecases() = delete;
};

} // namespace tovrin
