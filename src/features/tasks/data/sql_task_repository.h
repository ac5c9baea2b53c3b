/*
 * Puts the task repository interface on a database: tasks and their tree, lookups by id or key,
 * and the tags of a project with their links to tasks. Reads and writes done once are QCoro
 * coroutines whose result arrives when they are awaited, while the watch methods return a
 * TaskStream of lists or tag links. The methods share two pieces of state, the database handle and
 * the clock, both handed in at construction.
 */
#pragma once

#include "core/db/app_database.h"
#include "core/db/sql_value.h"
#include "features/tasks/domain/task_clock.h"
#include "features/tasks/domain/task_repository.h"

#include <memory>

namespace tovrin {

// TaskRepository on the application's database. Every read joins the task's project for its
// key; every value is bound.
class SqlTaskRepository : public TaskRepository {
public:
    // The clock stamps the update time of a moved task.
    explicit SqlTaskRepository(std::shared_ptr<db::AppDatabase> db, TaskClock clock = &db::currentStoredTime);

    // Coroutine parameters are taken by value, here and below: a coroutine can suspend after the
    // caller's expression has ended, and a reference to a temporary would then dangle.
    QCoro::Task<void> create(Task task) override;
    QCoro::Task<bool> patch(TaskPatch patch) override;
    QCoro::Task<void> patchAll(QList<TaskPatch> patches) override;
    QCoro::Task<std::optional<Task>> findById(QString id) override;
    QCoro::Task<QList<Task>> fetchByProject(QString projectId) override;
    QCoro::Task<QList<Task>> fetchDescendants(Task task) override;
    TaskStream<QList<Task>> watchByProject(QString projectId) override;
    TaskStream<QList<Task>> watchAll() override;
    TaskStream<QList<Task>> watchFinishedBetween(QDateTime from, QDateTime to) override;
    TaskStream<QList<Task>> watchSchedulable() override;
    QCoro::Task<std::optional<Task>> findByKey(QString projectKey, qint64 number,
                                               std::optional<QString> suffix) override;
    QCoro::Task<QList<Task>> fetchSchedulable() override;
    QCoro::Task<QList<Task>> search(QString query) override;
    QCoro::Task<bool> moveSubtree(QString taskId, std::optional<QString> newParentId) override;
    QCoro::Task<void> deleteTask(QString id) override;
    QCoro::Task<std::optional<QString>> findProjectKey(QString projectId) override;
    QCoro::Task<std::optional<qint64>> peekNextTaskNumber(QString projectId) override;

    QCoro::Task<QList<TaskTag>> fetchTags(QString projectId) override;
    TaskStream<QList<TaskTag>> watchTags(QString projectId) override;
    QCoro::Task<TaskTag> createTag(QString id, QString projectId, QString name, quint32 colorValue) override;
    QCoro::Task<bool> renameTag(QString id, QString name) override;
    QCoro::Task<void> deleteTag(QString id) override;
    QCoro::Task<void> reorderTags(QStringList ids) override;
    QCoro::Task<void> setTaskTags(QString taskId, QSet<QString> tagIds) override;
    QCoro::Task<void> setTaskTag(QString taskId, QString tagId, bool linked) override;
    QCoro::Task<TaskTagLinks> fetchTaskTags(QString projectId) override;
    TaskStream<TaskTagLinks> watchTaskTags(QString projectId) override;


private:
    // Shared ownership keeps the database object alive for as long as this repository exists,
    // whoever else lets go of it.
    std::shared_ptr<db::AppDatabase> m_db;
    TaskClock m_clock;
};

} // namespace tovrin
