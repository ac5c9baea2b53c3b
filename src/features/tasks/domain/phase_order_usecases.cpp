/*
 * Guards the rule that a subtask may not ship in a later phase than the task it belongs to, where
 * "later" means further down the phase list passed in. The checks turn phase ids into list
 * positions, compare a task with its parent or its descendants, and return a sentence for the user
 * on a conflict or nothing when there is none. A task without a phase, or with one missing from
 * the list, takes no part in a comparison. The overloads for Task convert to TaskPlacement and
 * forward, so each rule is written once.
 */
#include "features/tasks/domain/phase_order_usecases.h"

#include <QHash>

namespace tovrin {

namespace {

using Positions = QHash<QString, qsizetype>;

Positions positionsOf(const QList<PhaseRef> &phases) {
    Positions positions;
    positions.reserve(phases.size());
    // Ids are expected to be unique; for a repeated id the later position would replace the
    // earlier one.
    for (qsizetype i = 0; i < phases.size(); ++i)
        positions.insert(phases[i].id, i);
    return positions;
}

// The position of the placement's phase, when it has one in the list.
std::optional<qsizetype> positionOf(const TaskPlacement &task, const Positions &positions) {
    if (!task.phaseId)
        return std::nullopt;
    const auto it = positions.constFind(*task.phaseId);
    if (it == positions.cend())
        return std::nullopt;
    return *it;
}

// The result points into `tasks`, so it is valid only while that list lives unchanged. The first
// match wins when an id occurs twice.
const TaskPlacement *findById(const QList<TaskPlacement> &tasks, const QString &id) {
    for (const TaskPlacement &t : tasks)
        if (t.id == id)
            return &t;
    return nullptr;
}

QString parentSentence(const TaskPlacement &task, const TaskPlacement &parent, const PhaseRef &parentPhase) {
    return task.key + QStringLiteral(" sits under ") + parent.key + QStringLiteral(", which ships in ") +
           parentPhase.label() + QStringLiteral(". A subtask cannot ship later than the task it belongs to.");
}

QString descendantSentence(const TaskPlacement &descendant, const TaskPlacement &task,
                           const PhaseRef &descendantPhase) {
    return descendant.key + QStringLiteral(" is under ") + task.key + QStringLiteral(" and ships in ") +
           descendantPhase.label() +
           QStringLiteral(", which is later. Move it first, or choose a phase no earlier than that one.");
}

} // namespace

TaskPlacement TaskPlacement::of(const Task &task) {
    // Designated initialisers have to follow the order in which the fields are declared.
    return {.id = task.id(),
            .key = task.key(),
            .parentId = task.parentId(),
            .path = task.path(),
            .phaseId = task.scopePhaseId()};
}

QList<TaskPlacement> TaskPlacement::of(const QList<Task> &tasks) {
    QList<TaskPlacement> placements;
    placements.reserve(tasks.size());
    for (const Task &t : tasks)
        placements.append(of(t));
    return placements;
}

QList<PhaseRef> PhaseOrderUsecases::allowedUnder(const std::optional<TaskPlacement> &parent,
                                                 const QList<PhaseRef> &phases) {
    if (!parent)
        return phases;
    const std::optional<qsizetype> position = positionOf(*parent, positionsOf(phases));
    if (!position)
        return phases;
    // The parent's own phase is still allowed, hence the + 1: with the parent in the second of
    // three phases, position 1, the first two are offered.
    return phases.first(*position + 1);
}

QList<PhaseRef> PhaseOrderUsecases::allowedUnder(const std::optional<Task> &parent, const QList<PhaseRef> &phases) {
    return allowedUnder(parent ? std::optional<TaskPlacement>(TaskPlacement::of(*parent)) : std::nullopt, phases);
}

std::optional<QString> PhaseOrderUsecases::refusal(const std::optional<QString> &phaseId, const QList<PhaseRef> &phases,
                                                   const QString &taskId, const QList<TaskPlacement> &tasks) {
    // Taking a task out of its phase is never refused. A target phase or a task that is not in the
    // lists gives no refusal either.
    if (!phaseId)
        return std::nullopt;
    const Positions positions = positionsOf(phases);
    const auto target = positions.constFind(*phaseId);
    if (target == positions.cend())
        return std::nullopt;
    const TaskPlacement *task = findById(tasks, taskId);
    if (!task)
        return std::nullopt;

    if (task->parentId) {
        if (const TaskPlacement *parent = findById(tasks, *task->parentId)) {
            const std::optional<qsizetype> parentPosition = positionOf(*parent, positions);
            // Equal positions pass. With phases Alpha, Beta, Gamma and the parent in Alpha, a move
            // to Beta compares 0 < 1 and is refused.
            if (parentPosition && *parentPosition < *target)
                return parentSentence(*task, *parent, phases[*parentPosition]);
        }
    }

    // The slashes on both sides keep "t1" from matching inside "/t12/". A path has to list the
    // ancestors with a slash after the last one, and not the task itself, or the task's present
    // phase would be held against the target.
    const QString needle = u'/' + task->id + u'/';
    for (const TaskPlacement &descendant : tasks) {
        if (!descendant.path.contains(needle))
            continue;
        const std::optional<qsizetype> position = positionOf(descendant, positions);
        // Descendants at any depth are compared, and the first conflict in list order is reported,
        // which need not be the one in the latest phase.
        if (position && *position > *target)
            return descendantSentence(descendant, *task, phases[*position]);
    }
    return std::nullopt;
}

std::optional<QString> PhaseOrderUsecases::refusal(const std::optional<QString> &phaseId, const QList<PhaseRef> &phases,
                                                   const QString &taskId, const QList<Task> &tasks) {
    // The temporary placements live until the call returns, and the result is a string of its own,
    // so no pointer into them gets out.
    return refusal(phaseId, phases, taskId, TaskPlacement::of(tasks));
}

std::optional<QString> PhaseOrderUsecases::moveConfirmation(const QList<TaskPlacement> &tasks,
                                                            const QList<PhaseRef> &phases) {
    // Serves both as the set of phases that count and as the source of their names. The
    // destination is not a parameter, so tasks already in it are counted too if `phases` contains
    // it.
    QHash<QString, QString> labels;
    labels.reserve(phases.size());
    for (const PhaseRef &phase : phases)
        labels.insert(phase.id, phase.label());

    QList<const TaskPlacement *> placed;
    for (const TaskPlacement &t : tasks)
        if (t.phaseId && labels.contains(*t.phaseId))
            placed.append(&t);

    if (placed.isEmpty())
        return std::nullopt;
    // A single task is named together with its phase; for more, the sentence gives just their
    // number, as they may sit in different phases.
    if (placed.size() == 1)
        return placed.first()->key + QStringLiteral(" is in ") + labels.value(*placed.first()->phaseId) +
               QStringLiteral(". A task can only be in one phase, so it will move out of that one.");
    return QString::number(placed.size()) +
           QStringLiteral(" of these are already in another phase. A task can only be in one phase, so they will "
                          "move out of the ones they are in.");
}

std::optional<QString> PhaseOrderUsecases::moveConfirmation(const QList<Task> &tasks, const QList<PhaseRef> &phases) {
    return moveConfirmation(TaskPlacement::of(tasks), phases);
}

std::optional<QString> PhaseOrderUsecases::validatePhaseOrder(const QList<PhaseRef> &phases,
                                                              const QList<TaskPlacement> &tasks) {
    // Checks all the tasks against one phase order, for instance a new one: a parent in Alpha with
    // a subtask in Beta fails under Alpha, Beta (0 < 1) and passes under Beta, Alpha.
    const Positions positions = positionsOf(phases);
    QHash<QString, const TaskPlacement *> byId;
    byId.reserve(tasks.size());
    // The first of two rows with one id, as a search through the list would find.
    for (const TaskPlacement &t : tasks)
        if (!byId.contains(t.id))
            byId.insert(t.id, &t);

    for (const TaskPlacement &task : tasks) {
        if (!task.parentId)
            continue;
        const std::optional<qsizetype> position = positionOf(task, positions);
        if (!position)
            continue;
        // value() yields a null pointer for an unknown id, so a task whose parent is not in the
        // list is skipped.
        const TaskPlacement *parent = byId.value(*task.parentId);
        if (!parent)
            continue;
        const std::optional<qsizetype> parentPosition = positionOf(*parent, positions);
        if (parentPosition && *parentPosition < *position)
            return parentSentence(task, *parent, phases[*parentPosition]);
    }
    return std::nullopt;
}

std::optional<QString> PhaseOrderUsecases::validatePhaseOrder(const QList<PhaseRef> &phases,
                                                              const QList<Task> &tasks) {
    return validatePhaseOrder(phases, TaskPlacement::of(tasks));
}

std::optional<QString> PhaseOrderUsecases::nestRefusal(const QString &taskId,
                                                       const std::optional<QString> &newParentId,
                                                       const QList<PhaseRef> &phases,
                                                       const QList<TaskPlacement> &tasks) {
    // Moving a task to the top level leaves it without a parent to compare with, so nothing can be
    // refused.
    if (!newParentId)
        return std::nullopt;
    const TaskPlacement *task = findById(tasks, taskId);
    const TaskPlacement *parent = findById(tasks, *newParentId);
    if (!task || !parent)
        return std::nullopt;
    const Positions positions = positionsOf(phases);
    const std::optional<qsizetype> position = positionOf(*task, positions);
    const std::optional<qsizetype> parentPosition = positionOf(*parent, positions);
    // Only the moved task is compared with the new parent. If its descendants are already no later
    // than the task, they are no later than that parent either.
    if (position && parentPosition && *parentPosition < *position)
        return parentSentence(*task, *parent, phases[*parentPosition]);
    return std::nullopt;
}

std::optional<QString> PhaseOrderUsecases::nestRefusal(const QString &taskId,
                                                       const std::optional<QString> &newParentId,
                                                       const QList<PhaseRef> &phases, const QList<Task> &tasks) {
    return nestRefusal(taskId, newParentId, phases, TaskPlacement::of(tasks));
}

} // namespace tovrin
