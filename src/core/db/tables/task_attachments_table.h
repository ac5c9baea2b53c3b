/*
 * Describes the rows that tie files to tasks. One column list is passed to the macros for the
 * column descriptions, the record and the companion, so a column changed there changes for all of
 * them; insert alone repeats the columns by hand. The cascade on task_id removes a task's rows
 * together with the task, but it works on rows only: whatever relative_path points to is not
 * touched by it.
 */
#pragma once

#include "core/db/table.h"

// task_attachments: one file attached to a task on this device; never synced.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_TASK_ATTACHMENTS_COLUMNS(C) \
    C(id,            "id",             Text,      NotNull,  noDefault(),  noConstraint(),                                         noBounds()) \
    C(taskId,        "task_id",        Text,      NotNull,  noDefault(),  constraint("REFERENCES tasks (id) ON DELETE CASCADE"),  noBounds()) \
    C(fileName,      "file_name",      Text,      NotNull,  noDefault(),  noConstraint(),                                         lengthBetween(1, 255)) \
    C(relativePath,  "relative_path",  Text,      NotNull,  noDefault(),  noConstraint(),                                         noBounds()) \
    C(sizeBytes,     "size_bytes",     Integer,   NotNull,  noDefault(),  noConstraint(),                                         noBounds()) \
    C(createdAt,     "created_at",     DateTime,  NotNull,  noDefault(),  noConstraint(),                                         noBounds())

namespace tovrin::db {

// Declared ahead because the table struct names both types in its aliases, above the macros that
// are given those names.
struct TaskAttachmentRecord;
struct TaskAttachmentsCompanion;

struct TaskAttachments {
    using Record = TaskAttachmentRecord;
    using Companion = TaskAttachmentsCompanion;
    static constexpr const char *kSqlName = "task_attachments";
    // Plain text, kept equal to the struct's name by hand: renaming the struct does not change it.
    static constexpr const char *kRecordName = "TaskAttachmentRecord";
    static constexpr const char *kCompanionName = "TaskAttachmentsCompanion";
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_TASK_ATTACHMENTS_COLUMNS)
};

TOVRIN_TABLE_RECORD(TaskAttachments, TaskAttachmentRecord, TOVRIN_TASK_ATTACHMENTS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(TaskAttachmentRecord)
TOVRIN_TABLE_COMPANION(TaskAttachments, TaskAttachmentsCompanion, TOVRIN_TASK_ATTACHMENTS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static TaskAttachmentsCompanion insert(QString id,
                                           QString taskId,
                                           QString fileName,
                                           QString relativePath,
                                           qint64 sizeBytes,
                                           QDateTime createdAt) {
        // Designated initialisers must follow the order of the members, so a column moved in the
        // list has to move here too. The first four parameters are all QString, so a caller that
        // swaps two of them gets no compile error.
        return {.id = std::move(id),
                .taskId = std::move(taskId),
                .fileName = std::move(fileName),
                .relativePath = std::move(relativePath),
                .sizeBytes = std::move(sizeBytes),
                .createdAt = std::move(createdAt)};
    })

using TaskAttachmentsTable = TableDescription<TaskAttachments>;

} // namespace tovrin::db
