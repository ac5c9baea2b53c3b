/*
 * Declares the attachment repository that works on the SQL database, which it shares ownership of.
 * Changes and the project-wide list are awaited tasks, while the list for one task is a stream
 * that follows the table.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/tasks/domain/task_attachment_repository.h"

namespace tovrin {

class SqlTaskAttachmentRepository : public TaskAttachmentRepository {
public:
    explicit SqlTaskAttachmentRepository(std::shared_ptr<db::AppDatabase> db);

    QCoro::Task<void> add(TaskAttachment attachment) override;
    QCoro::Task<void> remove(QString id) override;
    QCoro::Task<QList<TaskAttachment>> fetchAllWithTasks(QString projectId) override;
    std::shared_ptr<db::QueryStream<QList<TaskAttachment>>> watchForTask(QString taskId) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
