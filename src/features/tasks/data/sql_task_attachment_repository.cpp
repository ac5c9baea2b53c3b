/*
 * Stores and lists the attachment records of tasks; it handles rows only and touches no file on
 * disk. Writes and reads run as jobs on the shared database and are awaited, while the watch hands
 * back a stream. Both list queries go through one mapper.
 */
#include "features/tasks/data/sql_task_attachment_repository.h"

#include "core/db/writes.h"

namespace tovrin {

namespace {

QList<TaskAttachment> selectAttachments(db::Connection &c, const QString &sql, const QString &arg) {
    return db::selectMapped<db::TaskAttachments>(
        c, sql, {arg}, [](const db::TaskAttachmentRecord &record) { return TaskAttachment::fromRecord(record); });
}

// Selecting a.* keeps the columns of a joined table away from the record mapper. The trailing
// space lets callers append their JOIN or WHERE directly.
const QString kColumns = QStringLiteral("SELECT a.* FROM task_attachments a ");

} // namespace

SqlTaskAttachmentRepository::SqlTaskAttachmentRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<void> SqlTaskAttachmentRepository::add(TaskAttachment attachment) {
    auto job = m_db->write([attachment](db::Connection &c) { db::insert(c, attachment.toCompanion()); });
    co_await job;
}

QCoro::Task<void> SqlTaskAttachmentRepository::remove(QString id) {
    auto job = m_db->write([id](db::Connection &c) { db::deleteWhere<db::TaskAttachments>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

QCoro::Task<QList<TaskAttachment>> SqlTaskAttachmentRepository::fetchAllWithTasks(QString projectId) {
    // The project is found through the task, so an attachment without a task row is left out.
    // Newest come first.
    auto job = m_db->read([projectId](db::Connection &c) {
        return selectAttachments(c,
                                 kColumns + QStringLiteral("JOIN tasks ON tasks.id = a.task_id WHERE tasks.project_id = ? "
                                                           "ORDER BY a.created_at DESC"),
                                 projectId);
    });
    co_return co_await job;
}

std::shared_ptr<db::QueryStream<QList<TaskAttachment>>> SqlTaskAttachmentRepository::watchForTask(QString taskId) {
    // Oldest come first here, the reverse of the project-wide list.
    return m_db->watch({QStringLiteral("task_attachments")}, [taskId](db::Connection &c) {
        return selectAttachments(c, kColumns + QStringLiteral("WHERE a.task_id = ? ORDER BY a.created_at"), taskId);
    });
}

} // namespace tovrin
