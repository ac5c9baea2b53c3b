#pragma once

#include "features/scopes/domain/roadmap_task_source.h"
#include "features/tasks/domain/task_service.h"

#include <memory>

namespace tovrin {

// What the roadmap rules read of a task.
RoadmapTask roadmapTaskOf(const Task &task);
QList<RoadmapTask> roadmapTasksOf(const QList<Task> &tasks);

// The roadmap's view of a project's tasks, read through the task service: its order (tree path,
// then sort order), its keys and its tag order, and its refusal of rows it cannot read.
class TaskServiceRoadmapTaskSource final : public RoadmapTaskSource {
public:
    explicit TaskServiceRoadmapTaskSource(std::shared_ptr<TaskService> tasks) : m_tasks(std::move(tasks)) {}
    QCoro::Task<RoadmapTaskList> tasksOf(QString projectId) override;

private:
    std::shared_ptr<TaskService> m_tasks;
};

} // namespace tovrin
