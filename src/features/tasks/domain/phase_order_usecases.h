#pragma once

#include "core/enums/roadmap_enums.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// One phase of a project's roadmap, in roadmap order: scope by scope, each scope's phases in
// their own order. An earlier phase ships earlier.
struct PhaseRef {
    QString id{};
    QString phaseName{};
    QString scopeName{};
    // Finished phases take no new tasks: the composer and the filter bar leave them out.
    DeliveryStatus status = DeliveryStatus::planned;

    bool isOpen() const { return status != DeliveryStatus::finished; }
    // "Scope · Phase": messages, composer and filter bars.
    QString label() const { return scopeName + QStringLiteral(" · ") + phaseName; }
    // "Scope • Phase": the text export and the export sheet.
    QString pickerLabel() const { return scopeName + QStringLiteral(" • ") + phaseName; }

    bool operator==(const PhaseRef &) const = default;
};

// What the phase-order rule reads of a task: where it hangs and where it ships. Callers that
// ask about a tree that does not exist yet (a drop that would nest a task elsewhere) build
// these directly.
struct TaskPlacement {
    QString id{};
    // For the rule's sentences.
    QString key{};
    std::optional<QString> parentId{};
    // The path model's path; descendants are found by it.
    QString path = QStringLiteral("/");
    std::optional<QString> phaseId{};

    static TaskPlacement of(const Task &task);
    static QList<TaskPlacement> of(const QList<Task> &tasks);

    bool operator==(const TaskPlacement &) const = default;
};

// The rule that a subtask never ships in a later phase than its parent. Each check returns the
// sentence to show, or nothing. Positions are indices in the phases given; a task without a
// phase, or with one not in the list, takes no part.
class PhaseOrderUsecases {
public:
    // The phases a new subtask of the parent may take: up to and including the parent's phase;
    // all of them without a parent or when the parent's phase is not in the list.
    static QList<PhaseRef> allowedUnder(const std::optional<TaskPlacement> &parent, const QList<PhaseRef> &phases);
    static QList<PhaseRef> allowedUnder(const std::optional<Task> &parent, const QList<PhaseRef> &phases);

    // Why the task may not go into the phase: its parent ships earlier, or one of its
    // descendants (any level) ships later. Clearing the phase is always allowed.
    static std::optional<QString> refusal(const std::optional<QString> &phaseId, const QList<PhaseRef> &phases,
                                          const QString &taskId, const QList<TaskPlacement> &tasks);
    static std::optional<QString> refusal(const std::optional<QString> &phaseId, const QList<PhaseRef> &phases,
                                          const QString &taskId, const QList<Task> &tasks);

    // A warning when some of the tasks already sit in one of the phases, as a new phase takes
    // them out of it.
    static std::optional<QString> moveConfirmation(const QList<TaskPlacement> &tasks, const QList<PhaseRef> &phases);
    static std::optional<QString> moveConfirmation(const QList<Task> &tasks, const QList<PhaseRef> &phases);

    // The first subtask, in list order, that the proposed order of phases would make ship after
    // its parent.
    static std::optional<QString> validatePhaseOrder(const QList<PhaseRef> &phases, const QList<TaskPlacement> &tasks);
    static std::optional<QString> validatePhaseOrder(const QList<PhaseRef> &phases, const QList<Task> &tasks);

    // Why the task (with its subtree) may not be nested under the new parent: the task would
    // ship after it. Only that one parent link changes, so the rest of the tree is not tested
    // again; the top level is always allowed. Same sentence as the parent test of refusal.
    static std::optional<QString> nestRefusal(const QString &taskId, const std::optional<QString> &newParentId,
                                              const QList<PhaseRef> &phases, const QList<TaskPlacement> &tasks);
    static std::optional<QString> nestRefusal(const QString &taskId, const std::optional<QString> &newParentId,
                                              const QList<PhaseRef> &phases, const QList<Task> &tasks);

    PhaseOrderUsecases() = delete;
};

} // namespace tovrin
