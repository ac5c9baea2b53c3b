#pragma once

#include "core/db/query_stream.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

template <class T>
using TaskStream = std::shared_ptr<db::QueryStream<T>>;

// Which task carries which tags: task id to tag ids. A task without tags is absent.
using TaskTagLinks = QHash<QString, QSet<QString>>;

// The store of tasks, task tags and the links between them. It keeps the path model as stored
// and nothing else: numbering, validation, the nesting limit and the done cascade belong to the
// task service. No operation catches; a refused write or a bad row reaches the caller.
class TaskRepository {
public:
    virtual ~TaskRepository() = default;

    // A parent that names no task fails the insert (its reference); one of another project fails
    // it too, checked in the same transaction.
    virtual QCoro::Task<void> create(Task task) = 0;
    // Writes only the patch's columns; false when the task is gone.
    virtual QCoro::Task<bool> patch(TaskPatch patch) = 0;
    // Several patches in one transaction: all of them are written or none. Tasks that are gone
    // are skipped.
    virtual QCoro::Task<void> patchAll(QList<TaskPatch> patches) = 0;
    virtual QCoro::Task<std::optional<Task>> findById(QString id) = 0;
    // By path, then sort order.
    virtual QCoro::Task<QList<Task>> fetchByProject(QString projectId) = 0;
    // The tasks below the given one (not the task itself), by path, then sort order. The done
    // cascade reads only these, so a toggle in a large project does not map every row.
    virtual QCoro::Task<QList<Task>> fetchDescendants(Task task);
    // By path, then sort order.
    virtual TaskStream<QList<Task>> watchByProject(QString projectId) = 0;
    virtual TaskStream<QList<Task>> watchAll() = 0;
    // Tasks finished in [from, to).
    virtual TaskStream<QList<Task>> watchFinishedBetween(QDateTime from, QDateTime to) = 0;
    // Open tasks with a due or reminder time, earliest first, as fetchSchedulable.
    virtual TaskStream<QList<Task>> watchSchedulable() = 0;
    // The one task with this key: the project key compared upper-cased, the suffix lower-cased.
    // Nothing when no task or several tasks match (a key without suffix whose number two
    // devices both reserved).
    virtual QCoro::Task<std::optional<Task>> findByKey(QString projectKey, qint64 number,
                                                       std::optional<QString> suffix) = 0;
    // Open tasks with a due or reminder time, by the reminder time where set, else the due time.
    virtual QCoro::Task<QList<Task>> fetchSchedulable() = 0;
    // Tasks of all projects whose title contains the trimmed query, at most kSearchLimit.
    virtual QCoro::Task<QList<Task>> search(QString query) = 0;
    // Moves the task and its subtree under the new parent (or to the top level when no id is
    // given or it names no task), in one transaction. Both rows are read inside it and the move
    // is checked there against them as they are then: false, writing nothing, when the task is
    // gone, the parent belongs to another project, or the move would nest the task inside itself
    // or past the nesting limit. Only the moved task gets a new update time.
    virtual QCoro::Task<bool> moveSubtree(QString taskId, std::optional<QString> newParentId) = 0;
    // The subtree, its tag links and attachment rows go with the task.
    virtual QCoro::Task<void> deleteTask(QString id) = 0;

    // The key of the project, or nothing when it does not exist.
    virtual QCoro::Task<std::optional<QString>> findProjectKey(QString projectId) = 0;
    // The number the project's next task would get, without reserving it; nothing when the
    // project does not exist.
    virtual QCoro::Task<std::optional<qint64>> peekNextTaskNumber(QString projectId) = 0;

    // By sort order, then name.
    virtual QCoro::Task<QList<TaskTag>> fetchTags(QString projectId) = 0;
    // By sort order, then name.
    virtual TaskStream<QList<TaskTag>> watchTags(QString projectId) = 0;
    // Inserts the tag unless the project already has that name; returns the project's tag of
    // that name either way.
    virtual QCoro::Task<TaskTag> createTag(QString id, QString projectId, QString name, quint32 colorValue) = 0;
    // False, writing nothing, when another tag of the project already has the name; checked in
    // the same transaction as the write, so a tag added meanwhile cannot fail it.
    virtual QCoro::Task<bool> renameTag(QString id, QString name) = 0;
    virtual QCoro::Task<void> deleteTag(QString id) = 0;
    // The tag at position i gets sort order i.
    virtual QCoro::Task<void> reorderTags(QStringList ids) = 0;
    // Replaces the task's links in one transaction.
    virtual QCoro::Task<void> setTaskTags(QString taskId, QSet<QString> tagIds) = 0;
    // Adds or removes the one link; the task's other links stay as they are.
    virtual QCoro::Task<void> setTaskTag(QString taskId, QString tagId, bool linked) = 0;
    virtual QCoro::Task<TaskTagLinks> fetchTaskTags(QString projectId) = 0;
    virtual TaskStream<TaskTagLinks> watchTaskTags(QString projectId) = 0;

    static constexpr int kSearchLimit = 50;
};

} // namespace tovrin
