#pragma once

#include "core/db/sql_value.h"
#include "features/tasks/domain/roadmap_phase_source.h"
#include "features/tasks/domain/task_clock.h"
#include "features/tasks/domain/task_key_reserver.h"
#include "features/tasks/domain/task_repository.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tovrin {

// A change the task rules refused, with the sentence to show; nothing was written.
class TaskRefusal : public std::runtime_error {
public:
    explicit TaskRefusal(const QString &sentence) : std::runtime_error(sentence.toStdString()), m_sentence(sentence) {}
    const QString &sentence() const { return m_sentence; }

private:
    QString m_sentence;
};

// The one entry to task data for the whole program. It adds what the repository does not know:
// ids, numbers and unique key suffixes, title checks, the nesting limit, the phase-order rule,
// update times and the done cascade. It keeps no state; database failures reach the caller.
class TaskService {
public:
    using IdGenerator = std::function<QString()>;
    // A random UUID v4 text.
    static QString newId();

    TaskService(std::shared_ptr<TaskRepository> repository, std::shared_ptr<TaskKeyReserver> keys,
                std::shared_ptr<RoadmapPhaseSource> phases, IdGenerator newId = &TaskService::newId,
                TaskClock clock = &db::currentStoredTime);

    const std::shared_ptr<TaskRepository> &repository() const { return m_repository; }

    TaskStream<QList<Task>> watchAll();
    TaskStream<QList<Task>> watchFinishedBetween(QDateTime from, QDateTime to);
    // Both by path, then sort order.
    QCoro::Task<QList<Task>> fetchByProject(QString projectId);
    TaskStream<QList<Task>> watchByProject(QString projectId);
    QCoro::Task<TaskTagLinks> fetchTaskTags(QString projectId);
    TaskStream<TaskTagLinks> watchTaskTags(QString projectId);
    // Both by sort order, then name.
    QCoro::Task<QList<TaskTag>> fetchTags(QString projectId);
    TaskStream<QList<TaskTag>> watchTags(QString projectId);
    // Open tasks with a due or reminder time, earliest first.
    QCoro::Task<QList<Task>> schedulableTasks();
    // The same, again after every change: what reminders follow, so a write to a task that cannot
    // remind does not hand them every task of every project.
    TaskStream<QList<Task>> watchSchedulable();
    QCoro::Task<std::optional<Task>> findByKey(QString projectKey, qint64 number, std::optional<QString> suffix);
    // Title matches (at most 50); a typed key that names exactly one task puts that task first.
    // A blank query reads nothing and finds nothing.
    QCoro::Task<QList<Task>> search(QString query);

    // A new todo task at the end of its siblings, numbered from the project's counter. Nothing
    // when the parent is already at the deepest level or belongs to another project (no number
    // is spent then) or when the project vanished after its number was reserved. Throws
    // TaskRefusal for an invalid title and for a phase later than the parent's, before a number
    // is reserved; a parent id that names no task fails the insert.
    QCoro::Task<std::optional<Task>> create(std::optional<QString> parentId, QString projectId,
                                            std::optional<QString> scopePhaseId, QString title);
    // Writes the trimmed title; throws TaskRefusal for an invalid one.
    QCoro::Task<void> rename(QString taskId, QString title);
    // Trimmed; an empty text clears the notes.
    QCoro::Task<void> setNotes(QString taskId, std::optional<QString> notes);
    // Writes nothing when the time is the stored one.
    QCoro::Task<void> setReminder(QString taskId, std::optional<QDateTime> remindAt);
    // Nothing clears the phase. Throws TaskRefusal when the phase-order rule refuses it.
    QCoro::Task<void> assignToPhase(QString taskId, std::optional<QString> phaseId);
    // Done stamps the task with the time and the closer, and every open descendant with the
    // same, in one transaction; descendants already done keep their stamps. Any other status
    // changes the task alone and clears its stamp.
    QCoro::Task<void> setStatus(QString taskId, TaskStatus status, std::optional<QString> closedBy = std::nullopt);
    // The writes that would mark these tasks done, as setStatus does (each with its open
    // descendants, without a closer), for a caller that writes them in its own transaction.
    // Tasks gone or done are left out, and each task is written once.
    QCoro::Task<QList<TaskPatch>> planClosing(QStringList taskIds);
    // Done becomes todo; anything else becomes done.
    QCoro::Task<void> toggleDone(QString taskId, std::optional<QString> closedBy);
    // Moves the task with its subtree under the new parent; an id that names no task means the
    // top level. False, writing nothing, when the task is gone, the parent belongs to another
    // project, or the move would nest it inside itself or past the nesting limit; these are
    // checked again inside the write. Throws TaskRefusal when the task would ship in a later
    // phase than its new parent.
    QCoro::Task<bool> move(QString taskId, std::optional<QString> newParentId);
    // Its subtree goes with it.
    QCoro::Task<void> deleteTask(QString taskId);
    QCoro::Task<void> setTaskTags(QString taskId, QSet<QString> tagIds);
    // Adds or removes one tag, leaving the others: a tag another device added meanwhile stays.
    QCoro::Task<void> setTaskTag(QString taskId, QString tagId, bool linked);

    // Nothing for an invalid name; the project's existing tag when it already has that name.
    QCoro::Task<std::optional<TaskTag>> createTag(quint32 colorValue, QString name, QString projectId);
    // False for an invalid name or one another tag of the project has; true without a write when
    // the name normalises to the tag's own.
    QCoro::Task<bool> renameTag(TaskTag tag, QString name);
    QCoro::Task<void> deleteTag(QString tagId);
    QCoro::Task<void> reorderTags(QStringList ids);

private:
    std::shared_ptr<TaskRepository> m_repository;
    std::shared_ptr<TaskKeyReserver> m_keys;
    std::shared_ptr<RoadmapPhaseSource> m_phases;
    IdGenerator m_newId;
    TaskClock m_clock;
};

} // namespace tovrin
