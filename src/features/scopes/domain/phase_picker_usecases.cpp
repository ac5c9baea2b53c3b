/*
 * Works out what the phase task picker shows from values passed in, without storage or shared
 * state. One rule gives the starting selection, one narrows the task list, and one labels the
 * phase a task already sits in.
 */
#include "features/scopes/domain/phase_picker_usecases.h"

namespace tovrin {

QSet<QString> PhasePickerUsecases::initialSelection(const QString &phaseId, const QList<RoadmapTask> &tasks) {
    QSet<QString> selected;
    // An empty optional never equals a string, so a task without a phase is not selected even when
    // phaseId is empty.
    for (const RoadmapTask &task : tasks)
        if (task.scopePhaseId == phaseId)
            selected.insert(task.id);
    return selected;
}

QList<RoadmapTask> PhasePickerUsecases::candidates(const QString &search, PhaseTaskStatusFilter filter,
                                                   const QList<RoadmapTask> &tasks, bool withoutPhaseOnly) {
    // A search of spaces alone trims to nothing and so filters nothing out.
    const QString needle = search.trimmed().toLower();
    QList<RoadmapTask> kept;
    for (const RoadmapTask &task : tasks) {
        if ((filter == PhaseTaskStatusFilter::open && task.isDone()) ||
            (filter == PhaseTaskStatusFilter::closed && !task.isDone()))
            continue;
        if (withoutPhaseOnly && task.scopePhaseId)
            continue;
        // The task is dropped only when both title and key miss: " Ab-1 " becomes "ab-1" and keeps
        // a task with key AB-12.
        if (!needle.isEmpty() && !task.title.toLower().contains(needle) && !task.key.toLower().contains(needle))
            continue;
        kept.append(task);
    }
    return kept;
}

std::optional<QString> PhasePickerUsecases::currentPhaseLabel(const QList<PhaseRef> &phases, const RoadmapTask &task) {
    if (!task.scopePhaseId)
        return std::nullopt;
    for (const PhaseRef &phase : phases)
        if (phase.id == *task.scopePhaseId)
            return phase.pickerLabel();
    return std::nullopt;
}

} // namespace tovrin
