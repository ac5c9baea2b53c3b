/*
 * Works out what the project page reads from one state: the listed rows, the open count, single
 * tasks and a task's tags. Results are computed anew on each call from the state's fields, with
 * the tree rules left to TaskUsecases and TagUsecases.
 */
#include "features/tasks/presentation/task_tree_state.h"

#include "features/tasks/domain/tag_usecases.h"
#include "features/tasks/domain/task_usecases.h"

namespace tovrin {

QList<Task> TaskTreeState::visible() const {
    // Nothing to leave out: share the list instead of copying thousands of tasks.
    if (showDone && !unfiledOnly && !phaseFilter)
        return TaskUsecases::outsideCollapsedSubtrees(TagUsecases::filterTree(tagFilter, tagIdsByTask, tasks),
                                                      collapsedTaskIds);
    QList<Task> rows;
    rows.reserve(tasks.size());
    for (const Task &task : tasks) {
        // With done tasks hidden, a done task stays listed while its id is in either set.
        if (!showDone && task.isDone() && !leavingTaskIds.contains(task.id()) && !reopeningTaskIds.contains(task.id()))
            continue;
        // The unfiled filter wins over a phase filter. A task without a phase never equals a set
        // phase filter, so it drops out there.
        if (unfiledOnly) {
            if (task.scopePhaseId())
                continue;
        } else if (phaseFilter && task.scopePhaseId() != phaseFilter) {
            continue;
        }
        rows.append(task);
    }
    // The tag filter sees only the rows kept above; collapsing comes last.
    rows = TagUsecases::filterTree(tagFilter, tagIdsByTask, rows);
    return TaskUsecases::outsideCollapsedSubtrees(rows, collapsedTaskIds);
}

qsizetype TaskTreeState::openCount() const { return TaskUsecases::openCount(tasks); }

std::optional<Task> TaskTreeState::taskById(const QString &id) const {
    for (const Task &task : tasks)
        if (task.id() == id)
            return task;
    return std::nullopt;
}

std::optional<Task> TaskTreeState::draggingTask() const {
    return draggingTaskId ? taskById(*draggingTaskId) : std::nullopt;
}

bool TaskTreeState::hasChildren(const QString &taskId) const { return TaskUsecases::hasChildren(taskId, tasks); }

QList<TaskTag> TaskTreeState::tagsFor(const QString &taskId) const {
    QList<TaskTag> result;
    const auto links = tagIdsByTask.constFind(taskId);
    if (links == tagIdsByTask.cend())
        return result;
    // Walking the tags, not the links, keeps the tag list's order and skips linked ids that have
    // no tag.
    for (const TaskTag &tag : tags)
        if (links->contains(tag.id()))
            result.append(tag);
    return result;
}

} // namespace tovrin
