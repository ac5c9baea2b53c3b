/*
 * Default subtree lookup: it reads the whole project's tasks and lets TaskUsecases::descendantsOf
 * pick those below the given one.
 */
#include "features/tasks/domain/task_repository.h"

#include "features/tasks/domain/task_usecases.h"

namespace tovrin {

QCoro::Task<QList<Task>> TaskRepository::fetchDescendants(Task task) {
    auto read = fetchByProject(task.projectId());
    const QList<Task> tasks = co_await read;
    co_return TaskUsecases::descendantsOf(task, tasks);
}

} // namespace tovrin
