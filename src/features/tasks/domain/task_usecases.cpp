/*
 * Holds the task rules as pure functions over values and lists the caller has already read.
 * Nesting rests on each task's path, the ids of its ancestors between slashes: depth, descendants,
 * hiding and the move check are all worked out from it or from the stored depth. Display order
 * instead follows parent ids and sort order. Status changes are returned as patches for the caller
 * to write.
 */
#include "features/tasks/domain/task_usecases.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tovrin {

// Length is measured after trimming, in UTF-16 units, so an emoji outside the basic plane counts
// as two. The limit is also written out in the sentence, which must change along with
// kMaxTitleLength.
std::optional<QString> TaskUsecases::validateTitle(const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A title is required");
    if (trimmed.size() > kMaxTitleLength)
        return QStringLiteral("At most 500 characters");
    return std::nullopt;
}

// Counts where non-empty segments begin, so "/" gives 0, "/a/b/" gives 2, and a doubled slash adds
// nothing.
qint64 TaskUsecases::depthOfPath(const QString &path) {
    qint64 depth = 0;
    bool inSegment = false;
    for (const QChar c : path) {
        if (c == u'/') {
            inSegment = false;
        } else if (!inSegment) {
            inSegment = true;
            ++depth;
        }
    }
    return depth;
}

QString TaskUsecases::childPathOf(const Task &task) { return task.path() + task.id() + u'/'; }

// The slash on each side makes whole ids match: "a1" is not found in "/a12/". A path leaves out
// the task's own id, so no task is its own descendant.
bool TaskUsecases::isDescendantPath(const QString &path, const QString &ancestorId) {
    return path.contains(u'/' + ancestorId + u'/');
}

QList<Task> TaskUsecases::descendantsOf(const Task &task, const QList<Task> &tasks) {
    const QString needle = u'/' + task.id() + u'/';
    QList<Task> result;
    for (const Task &t : tasks)
        if (t.path().contains(needle))
            result.append(t);
    return result;
}

bool TaskUsecases::hasChildren(const QString &taskId, const QList<Task> &tasks) {
    return std::ranges::any_of(tasks, [&](const Task &t) { return t.parentId() == taskId; });
}

// Levels below the task: 0 for a leaf, 2 for a task at depth 1 whose deepest descendant is at
// depth 3.
qint64 TaskUsecases::subtreeHeight(const Task &task, const QList<Task> &tasks) {
    qint64 height = 0;
    for (const Task &d : descendantsOf(task, tasks))
        height = std::max(height, d.depth() - task.depth());
    return height;
}

bool TaskUsecases::canCreateUnder(const std::optional<Task> &parent) {
    return !parent || parent->depth() + 1 <= kMaxDepth;
}

bool TaskUsecases::canMove(const std::optional<Task> &newParent, qint64 subtreeHeight, const Task &task) {
    // At the top level the subtree can only keep its depth or rise, so the limit needs no check.
    if (!newParent)
        return true;
    if (newParent->id() == task.id())
        return false;
    if (isDescendantPath(newParent->path(), task.id()))
        return false;
    // The deepest row decides: a parent at depth 2 and a subtree of height 1 put that row at depth
    // 4.
    return newParent->depth() + 1 + subtreeHeight <= kMaxDepth;
}

qsizetype TaskUsecases::openCount(const QList<Task> &tasks) {
    return std::ranges::count_if(tasks, [](const Task &t) { return !t.isDone(); });
}

QList<Task> TaskUsecases::outsideCollapsedSubtrees(const QList<Task> &tasks, const QSet<QString> &collapsedTaskIds) {
    if (collapsedTaskIds.isEmpty())
        return tasks;
    QStringList needles;
    needles.reserve(collapsedTaskIds.size());
    for (const QString &id : collapsedTaskIds)
        needles.append(u'/' + id + u'/');
    QList<Task> result;
    for (const Task &t : tasks) {
        // A collapsed task stays in the list, since its own id is not in its path; only the rows
        // beneath it go.
        const bool hidden =
            std::ranges::any_of(needles, [&](const QString &needle) { return t.path().contains(needle); });
        if (!hidden)
            result.append(t);
    }
    return result;
}

QList<Task> TaskUsecases::flattenForDisplay(const QList<Task> &tasks) {
    // Children by parent id, as indices into the list; the top level is keyed by a null text,
    // which no id equals.
    QHash<QString, std::vector<qsizetype>> groups;
    std::vector<qsizetype> topLevel;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const std::optional<QString> &parent = tasks[i].parentId();
        if (parent)
            groups[*parent].push_back(i);
        else
            topLevel.push_back(i);
    }
    const auto bySiblingOrder = [&](qsizetype a, qsizetype b) {
        const Task &ta = tasks[a];
        const Task &tb = tasks[b];
        // Siblings with the same sort order fall back to creation time, oldest first.
        if (ta.sortOrder() != tb.sortOrder())
            return ta.sortOrder() < tb.sortOrder();
        return ta.createdAt() < tb.createdAt();
    };
    std::ranges::sort(topLevel, bySiblingOrder);
    for (auto &group : groups)
        std::ranges::sort(group, bySiblingOrder);

    QList<Task> result;
    result.reserve(tasks.size());
    std::vector<bool> visited(size_t(tasks.size()), false);
    // Depth first without recursion: the stack holds the rest of each open group, reversed.
    std::vector<qsizetype> stack(topLevel.rbegin(), topLevel.rend());
    while (!stack.empty()) {
        const qsizetype i = stack.back();
        stack.pop_back();
        // Two rows with one id share a group; each row is listed once all the same.
        if (visited[size_t(i)])
            continue;
        visited[size_t(i)] = true;
        result.append(tasks[i]);
        const auto children = groups.constFind(tasks[i].id());
        // Pushed in reverse so that the first child is popped next: with A, B on top and A's
        // children A1, A2, the order is A, A1, A2, B.
        if (children != groups.cend())
            stack.insert(stack.end(), children->rbegin(), children->rend());
    }
    // Rows not reached from the top level, such as one whose parent is not in the list, follow at
    // the end in their given order, so no row is lost.
    if (result.size() < tasks.size()) {
        for (qsizetype i = 0; i < tasks.size(); ++i)
            if (!visited[size_t(i)])
                result.append(tasks[i]);
    }
    return result;
}

QList<TaskPatch> TaskUsecases::planStatusChange(const Task &task, TaskStatus status, const QList<Task> &tasks,
                                                const QDateTime &now, const std::optional<QString> &closedBy) {
    const bool done = status == TaskStatus::done;
    const std::optional<QDateTime> stamp = done ? std::optional<QDateTime>(now) : std::nullopt;
    const std::optional<QString> closer = done ? closedBy : std::nullopt;
    // The task itself is always written, even if it already has this status. Reopening puts empty
    // values in both stamp fields.
    QList<TaskPatch> writes{{task.id(), {.status = status, .completedAt = stamp, .completedByName = closer}, now}};
    if (!done)
        return writes;
    for (const Task &d : descendantsOf(task, tasks))
        if (!d.isDone())
            writes.append({d.id(), {.status = TaskStatus::done, .completedAt = stamp, .completedByName = closer}, now});
    return writes;
}

} // namespace tovrin
