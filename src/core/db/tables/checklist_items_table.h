#pragma once

#include "core/db/table.h"

// checklist_items: one checklist line of a task; written only by plain SQL (the sync), so it has no partial row.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_CHECKLIST_ITEMS_COLUMNS(C) \
    C(id,         "id",          Text,      NotNull,  noDefault(),            noConstraint(),                                         noBounds()) \
    C(taskId,     "task_id",     Text,      NotNull,  noDefault(),            constraint("REFERENCES tasks (id) ON DELETE CASCADE"),  noBounds()) \
    C(title,      "title",       Text,      NotNull,  noDefault(),            noConstraint(),                                         lengthBetween(1, 300)) \
    C(isDone,     "is_done",     Boolean,   NotNull,  defaultBoolean(false),  noConstraint(),                                         noBounds()) \
    C(sortOrder,  "sort_order",  Integer,   NotNull,  defaultInteger(0),      noConstraint(),                                         noBounds()) \
    C(createdAt,  "created_at",  DateTime,  NotNull,  noDefault(),            noConstraint(),                                         noBounds())

namespace tovrin::db {

struct ChecklistItemRecord;

struct ChecklistItems {
    using Record = ChecklistItemRecord;
    static constexpr const char *kSqlName = "checklist_items";
    static constexpr const char *kRecordName = "ChecklistItemRecord";
    static constexpr const char *kCompanionName = nullptr;
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_CHECKLIST_ITEMS_COLUMNS)
};

TOVRIN_TABLE_RECORD(ChecklistItems, ChecklistItemRecord, TOVRIN_CHECKLIST_ITEMS_COLUMNS)

using ChecklistItemsTable = TableDescription<ChecklistItems>;

} // namespace tovrin::db
