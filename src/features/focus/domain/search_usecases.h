#pragma once

#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QString>

namespace tovrin {

// Matching and ranking of projects and tasks against a typed query. The query is always taken
// trimmed and compared without regard to case; an empty query matches nothing.
class SearchUsecases {
public:
    static constexpr qsizetype kTaskLimit = 50;

    // The name contains the query, or the key begins with it.
    static bool matchesProject(const Project &project, const QString &query);
    // The title or the task key contains the query.
    static bool matchesTask(const Task &task, const QString &query);
    // 0 the key, or project key "-" number, is the query; 1 the title is it; 2 the title begins with it; 3 the key does; 4 else.
    static int taskRank(const Task &task, const QString &query);
    // By rank, open before done, then the latest update first; the first 50.
    static QList<Task> rankTasks(const QList<Task> &tasks, const QString &query);
};

} // namespace tovrin
