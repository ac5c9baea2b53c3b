#pragma once

#include "core/db/query_stream.h"
#include "features/tasks/domain/task_attachment.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

// The rows of attached files. Rows with equal creation times keep no further order.
class TaskAttachmentRepository {
public:
    virtual ~TaskAttachmentRepository() = default;

    virtual QCoro::Task<void> add(TaskAttachment attachment) = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
    // The attachments of all tasks of the project, newest first.
    virtual QCoro::Task<QList<TaskAttachment>> fetchAllWithTasks(QString projectId) = 0;
    // The task's attachments, oldest first, again after every change of the table.
    virtual std::shared_ptr<db::QueryStream<QList<TaskAttachment>>> watchForTask(QString taskId) = 0;
};

} // namespace tovrin
