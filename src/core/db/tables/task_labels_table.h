#pragma once

#include "core/db/table.h"

// task_labels: one task tag carried by one task, by the tag's id.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_TASK_LABELS_COLUMNS(C) \
    C(taskId,   "task_id",   Text,  NotNull,  noDefault(),  constraint("REFERENCES tasks (id) ON DELETE CASCADE"),   noBounds()) \
    C(labelId,  "label_id",  Text,  NotNull,  noDefault(),  constraint("REFERENCES labels (id) ON DELETE CASCADE"),  noBounds())

namespace tovrin::db {

struct TaskLabelRecord;
struct TaskLabelsCompanion;

struct TaskLabels {
    using Record = TaskLabelRecord;
    using Companion = TaskLabelsCompanion;
    static constexpr const char *kSqlName = "task_labels";
    static constexpr const char *kRecordName = "TaskLabelRecord";
    static constexpr const char *kCompanionName = "TaskLabelsCompanion";
    static constexpr const char *kPrimaryKey = "task_id,label_id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_TASK_LABELS_COLUMNS)
};

TOVRIN_TABLE_RECORD(TaskLabels, TaskLabelRecord, TOVRIN_TASK_LABELS_COLUMNS)
TOVRIN_TABLE_COMPANION(TaskLabels, TaskLabelsCompanion, TOVRIN_TASK_LABELS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static TaskLabelsCompanion insert(QString taskId,
                                      QString labelId) {
        return {.taskId = std::move(taskId),
                .labelId = std::move(labelId)};
    })

using TaskLabelsTable = TableDescription<TaskLabels>;

} // namespace tovrin::db
