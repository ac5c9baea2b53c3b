#pragma once

#include "features/tasks/domain/task.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// Pure rules of the task tree: titles, the path model, the nesting limit, the display order and
// the done cascade. They never touch storage.
class TaskUsecases {
public:
    // Five levels below the top: depths 0 to 5.
    static constexpr qint64 kMaxDepth = 5;
    static constexpr qsizetype kMaxTitleLength = 500;

    // On the trimmed title: "A title is required", "At most 500 characters", or nothing.
    static std::optional<QString> validateTitle(const QString &title);

    // The number of non-empty segments of the path: "/" gives 0, "/a/b/" gives 2.
    static qint64 depthOfPath(const QString &path);
    // The path of the task's children: its path, its id, "/".
    static QString childPathOf(const Task &task);
    // Whether the path holds "/" + ancestorId + "/".
    static bool isDescendantPath(const QString &path, const QString &ancestorId);
    // Every task of the list below the task, all levels, in list order; never the task itself.
    static QList<Task> descendantsOf(const Task &task, const QList<Task> &tasks);
    static bool hasChildren(const QString &taskId, const QList<Task> &tasks);
    // 0 without descendants, else the largest depth of a descendant below the task's own.
    static qint64 subtreeHeight(const Task &task, const QList<Task> &tasks);

    // Whether a new task may go under the parent (or to the top level without one).
    static bool canCreateUnder(const std::optional<Task> &parent);
    // Whether the task with a subtree of that height may go under the new parent (or to the
    // top level): never under itself or its own subtree, never past the nesting limit.
    static bool canMove(const std::optional<Task> &newParent, qint64 subtreeHeight, const Task &task);

    // The number of tasks not done.
    static qsizetype openCount(const QList<Task> &tasks);
    // The tasks that no collapsed task hides: descendants of a collapsed task drop out, the
    // collapsed task itself stays.
    static QList<Task> outsideCollapsedSubtrees(const QList<Task> &tasks, const QSet<QString> &collapsedTaskIds);
    // Every task right after its parent and before the parent's next sibling; siblings by sort
    // order, then creation time. Tasks whose parent is not in the list come last, in the order
    // given.
    static QList<Task> flattenForDisplay(const QList<Task> &tasks);

    // The writes of a status change, the task first: its new status with the update time
    // `now`, stamped with `now` and `closedBy` when done, unstamped otherwise. Only when the
    // status is done, each descendant not yet done follows, done with the same stamp; done
    // descendants keep their own. Reopening a task changes the task alone. Each write names only
    // the status and its stamp.
    static QList<TaskPatch> planStatusChange(const Task &task, TaskStatus status, const QList<Task> &tasks,
                                        const QDateTime &now, const std::optional<QString> &closedBy);

    TaskUsecases() = delete;
};

} // namespace tovrin
