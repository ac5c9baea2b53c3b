#pragma once

#include "core/db/tables/task_attachments_table.h"

#include <QDateTime>
#include <QString>

namespace tovrin {

// One file attached to a task on this device: an immutable value. The copy lies under the
// application support directory at `relativePath`.
class TaskAttachment {
public:
    struct Fields {
        // Random UUID v4 text; also the stored copy's base name.
        QString id{};
        QString taskId{};
        // Shown and used when sharing: the task key, "-" and the chosen file's name.
        QString fileName{};
        // "attachments/<task id>/<stored name>", "/"-separated.
        QString relativePath{};
        qint64 sizeBytes = 0;
        QDateTime createdAt{};
    };

    TaskAttachment() = default;
    explicit TaskAttachment(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &taskId() const { return m_f.taskId; }
    const QString &fileName() const { return m_f.fileName; }
    const QString &relativePath() const { return m_f.relativePath; }
    qint64 sizeBytes() const { return m_f.sizeBytes; }
    const QDateTime &createdAt() const { return m_f.createdAt; }
    const Fields &fields() const { return m_f; }

    // The file name's extension, lower-cased; empty when it has none.
    QString extension() const;
    bool isImage() const;

    static TaskAttachment fromRecord(const db::TaskAttachmentRecord &record);
    db::TaskAttachmentsCompanion toCompanion() const;

private:
    Fields m_f;
};

// Attachments are the same attachment when their ids are.
inline bool operator==(const TaskAttachment &a, const TaskAttachment &b) { return a.id() == b.id(); }

} // namespace tovrin
