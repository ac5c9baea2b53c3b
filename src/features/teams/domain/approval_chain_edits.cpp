/*
 * Holds the list edits of an approval chain and the rules for building a single step. Every edit
 * copies the list it is given and returns the changed copy, so the caller's steps stay as they
 * were if the edit is refused or the new list is not accepted. The step rules keep no state
 * either, and build() relies on shownCount() for a people step.
 */
#include "features/teams/domain/approval_chain_edits.h"

#include "features/teams/domain/release_approval_usecases.h"

#include <algorithm>

namespace tovrin {

QList<ApprovalStage> ApprovalChainEdits::added(const QList<ApprovalStage> &stages, const ApprovalStage &stage) {
    QList<ApprovalStage> next = stages;
    next.append(stage);
    return next;
}

std::optional<QList<ApprovalStage>> ApprovalChainEdits::replaced(const QList<ApprovalStage> &stages, int position,
                                                                 const ApprovalStage &stage) {
    // A step that cannot be edited here keeps what the server said.
    if (position < 0 || position >= stages.size() || stages[position].isReadOnly())
        return std::nullopt;
    QList<ApprovalStage> next = stages;
    next[position] = stage;
    return next;
}

std::optional<QList<ApprovalStage>> ApprovalChainEdits::moved(const QList<ApprovalStage> &stages, int position, int delta) {
    const int target = position + delta;
    if (position < 0 || position >= stages.size() || target < 0 || target >= stages.size() || delta == 0)
        return std::nullopt;
    QList<ApprovalStage> next = stages;
    const ApprovalStage stage = next.takeAt(position);
    // takeAt has already closed the gap, so target is the step's final place: moving A by 2 in [A,
    // B, C] leaves [B, C], and inserting at 2 gives [B, C, A].
    next.insert(target, stage);
    return next;
}

std::optional<QList<ApprovalStage>> ApprovalChainEdits::removed(const QList<ApprovalStage> &stages, int position) {
    // Only the place is checked, so a read-only step can be removed, though not replaced.
    if (position < 0 || position >= stages.size())
        return std::nullopt;
    QList<ApprovalStage> next = stages;
    next.removeAt(position);
    return next;
}

int StageEditorRules::upperBound(StageKind kind, int chosenCount, int memberCount) {
    return std::max(1, kind == StageKind::people ? chosenCount : memberCount);
}

// The inner max keeps the upper limit from falling below 1, which std::clamp does not allow: (5,
// 3) gives 3 and (2, 0) gives 1.
int StageEditorRules::shownCount(int required, int upperBound) { return std::clamp(required, 1, std::max(1, upperBound)); }

QStringList StageEditorRules::toggled(const QStringList &chosen, const QString &userId) {
    QStringList next = chosen;
    if (next.removeAll(userId) == 0)
        next.append(userId);
    return next;
}

ApprovalStage StageEditorRules::build(int position, const QString &name, StageKind kind, ProjectRole role, const QStringList &chosen,
                                      int required) {
    ApprovalStage stage;
    stage.index = position;
    stage.name = ReleaseApprovalUsecases::stageName(ReleaseApprovalUsecases::clipped(name, ReleaseApprovalUsecases::kMaxStageName), position);
    stage.kind = kind;
    if (kind == StageKind::people) {
        // With nobody chosen this still gives 1.
        stage.required = shownCount(required, int(chosen.size()));
        stage.userIds = chosen;
    } else {
        stage.required = required;
        stage.minimumRole = role;
    }
    return stage;
}

} // namespace tovrin
