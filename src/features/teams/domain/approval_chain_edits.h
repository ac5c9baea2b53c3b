#pragma once

#include "features/teams/domain/release_approval.h"

#include <optional>

namespace tovrin {

// The edits of the approval steps page. Each works on the steps as shown, by their place in the
// list, and gives the whole new list to send, or nothing when the edit changes nothing.
class ApprovalChainEdits {
public:
    static QList<ApprovalStage> added(const QList<ApprovalStage> &stages, const ApprovalStage &stage);
    static std::optional<QList<ApprovalStage>> replaced(const QList<ApprovalStage> &stages, int position, const ApprovalStage &stage);
    // `delta` -1 moves the step earlier, +1 later.
    static std::optional<QList<ApprovalStage>> moved(const QList<ApprovalStage> &stages, int position, int delta);
    static std::optional<QList<ApprovalStage>> removed(const QList<ApprovalStage> &stages, int position);

    ApprovalChainEdits() = delete;
};

// The rules of the step editor: the count it shows and offers, and the step it saves.
class StageEditorRules {
public:
    // The most approvals the buttons offer: the chosen people of a people step, the project's
    // members for a role step; never below 1.
    static int upperBound(StageKind kind, int chosenCount, int memberCount);
    static int shownCount(int required, int upperBound);
    // A chosen id goes (every copy of it); another is appended.
    static QStringList toggled(const QStringList &chosen, const QString &userId);
    // The step the sheet closes with, at the position it was opened for. A people step's count is
    // kept within its chosen people; a role step's is kept as it was set.
    static ApprovalStage build(int position, const QString &name, StageKind kind, ProjectRole role, const QStringList &chosen,
                               int required);

    StageEditorRules() = delete;
};

} // namespace tovrin
