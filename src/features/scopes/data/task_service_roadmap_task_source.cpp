/*
 * Turns a project's tasks, tag links and tags, read through the task service, into the reduced
 * list the roadmap rules work on. Three reads feed one result: the tasks are narrowed field by
 * field, then the links are resolved against the tags to give names per task. Nothing is kept
 * between calls.
 */
#include "features/scopes/data/task_service_roadmap_task_source.h"

#include <algorithm>

namespace tovrin {

RoadmapTask roadmapTaskOf(const Task &task) {
    return {.id = task.id(),
            .key = task.key(),
            .title = task.title(),
            .scopePhaseId = task.scopePhaseId(),
            .status = task.status()};
}

QList<RoadmapTask> roadmapTasksOf(const QList<Task> &tasks) {
    QList<RoadmapTask> out;
    out.reserve(tasks.size());
    for (const Task &task : tasks)
        out.append(roadmapTaskOf(task));
    return out;
}

QCoro::Task<RoadmapTaskList> TaskServiceRoadmapTaskSource::tasksOf(QString projectId) {
    auto readTasks = m_tasks->fetchByProject(projectId);
    const QList<Task> tasks = co_await readTasks;
    // The reads run one after another, not as one snapshot, so links and tags can come from
    // slightly different states.
    auto readLinks = m_tasks->fetchTaskTags(projectId);
    const TaskTagLinks links = co_await readLinks;
    auto readTags = m_tasks->fetchTags(projectId);
    const QList<TaskTag> tags = co_await readTags;

    RoadmapTaskList out;
    out.tasks = roadmapTasksOf(tasks);

    // Each task's tag names in the tags' own order; a link to a tag read after it was deleted
    // is skipped.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < tags.size(); ++i)
        position.insert(tags[i].id(), i);
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        QList<qsizetype> carried;
        for (const QString &tagId : it.value()) {
            if (const auto found = position.constFind(tagId); found != position.cend())
                carried.append(*found);
        }
        // A task left without a known tag gets no entry at all, so readers of the map must expect
        // a missing key.
        if (carried.isEmpty())
            continue;
        // Sorting indexes restores the tag order. With tags bug, ui, api and links to api and bug,
        // 2 and 0 become 0 and 2, giving bug, api.
        std::sort(carried.begin(), carried.end());
        QStringList &names = out.tagNamesByTask[it.key()];
        for (const qsizetype i : carried)
            names.append(tags[i].name());
    }
    co_return out;
}

} // namespace tovrin
