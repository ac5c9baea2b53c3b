/*
 * Describes the task rows, which form a tree inside a project through parent_id. The column list
 * is the one source for the column descriptions, TaskRecord and TasksCompanion, and TasksTable
 * wraps the table struct for the rest of the program. Deletions spread through the references:
 * removing a project or a parent task takes the tasks under it along, level by level, while
 * removing a scope phase only empties scope_phase_id and leaves the task in place. That last rule
 * needs scope_phase_id to stay nullable.
 */
#pragma once

#include "core/db/table.h"

// tasks: one task of a project's task tree. parent_id carries its reference in place of a NULL keyword.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_TASKS_COLUMNS(C) \
    C(id,               "id",                 Text,      NotNull,   noDefault(),        noConstraint(),                                                 noBounds()) \
    C(projectId,        "project_id",         Text,      NotNull,   noDefault(),        constraint("REFERENCES projects (id) ON DELETE CASCADE"),       noBounds()) \
    C(number,           "number",             Integer,   NotNull,   noDefault(),        noConstraint(),                                                 noBounds()) \
    C(keySuffix,        "key_suffix",         Text,      NotNull,   noDefault(),        noConstraint(),                                                 lengthBetween(3, 3)) \
    C(title,            "title",              Text,      NotNull,   noDefault(),        noConstraint(),                                                 lengthBetween(1, 500)) \
    C(notes,            "notes",              Text,      Nullable,  noDefault(),        noConstraint(),                                                 noBounds()) \
    C(status,           "status",             Text,      NotNull,   noDefault(),        noConstraint(),                                                 noBounds()) \
    C(priority,         "priority",           Text,      NotNull,   noDefault(),        noConstraint(),                                                 noBounds()) \
    C(parentId,         "parent_id",          Text,      Nullable,  noDefault(),        fullConstraint("REFERENCES tasks (id) ON DELETE CASCADE"),      noBounds()) \
    C(scopePhaseId,     "scope_phase_id",     Text,      Nullable,  noDefault(),        constraint("REFERENCES scope_phases (id) ON DELETE SET NULL"),  noBounds()) \
    C(path,             "path",               Text,      NotNull,   noDefault(),        noConstraint(),                                                 noBounds()) \
    C(depth,            "depth",              Integer,   NotNull,   defaultInteger(0),  noConstraint(),                                                 noBounds()) \
    C(sortOrder,        "sort_order",         Integer,   NotNull,   defaultInteger(0),  noConstraint(),                                                 noBounds()) \
    C(dueDate,          "due_date",           DateTime,  Nullable,  noDefault(),        noConstraint(),                                                 noBounds()) \
    C(remindAt,         "remind_at",          DateTime,  Nullable,  noDefault(),        noConstraint(),                                                 noBounds()) \
    C(estimateMinutes,  "estimate_minutes",   Integer,   Nullable,  noDefault(),        noConstraint(),                                                 noBounds()) \
    C(completedAt,      "completed_at",       DateTime,  Nullable,  noDefault(),        noConstraint(),                                                 noBounds()) \
    C(completedByName,  "completed_by_name",  Text,      Nullable,  noDefault(),        noConstraint(),                                                 noBounds()) \
    C(createdAt,        "created_at",         DateTime,  NotNull,   noDefault(),        noConstraint(),                                                 noBounds()) \
    C(updatedAt,        "updated_at",         DateTime,  NotNull,   noDefault(),        noConstraint(),                                                 noBounds())

namespace tovrin::db {

// An alias may name an incomplete type, so these two declarations are enough for the struct below,
// which has to exist before the record and companion macros are given its name.
struct TaskRecord;
struct TasksCompanion;

// Besides the id, a task is unique by project, number and suffix taken together. In one project,
// number 12 with suffix "abc" and number 12 with suffix "abd" can both exist; a second 12 with
// "abc" collides. The number alone is therefore not a safe way to look up a task, even within its
// project.
struct Tasks {
    using Record = TaskRecord;
    using Companion = TasksCompanion;
    // Other column lists name this table inside plain constraint text: task_attachments,
    // task_labels and this table's own parent_id all say "REFERENCES tasks (id)". A rename here
    // must be made in those strings as well, since the compiler does not connect them.
    static constexpr const char *kSqlName = "tasks";
    static constexpr const char *kRecordName = "TaskRecord";
    static constexpr const char *kCompanionName = "TasksCompanion";
    // A single-column key, which is what lets parent_id and the other tables point at a task with
    // one value.
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "project_id,number,key_suffix";
    // The list is passed by name, without its parentheses, so it is not expanded yet; the
    // receiving macro can then supply its own C and decide what each column line turns into.
    TOVRIN_TABLE_COLUMNS(TOVRIN_TASKS_COLUMNS)
};

// A new column in the list reaches the record from here without further edits, but insert below
// must be extended by hand: a required column goes among the plain parameters, an optional one
// after them, since no parameter without a default may follow one that has it.
TOVRIN_TABLE_RECORD(Tasks, TaskRecord, TOVRIN_TASKS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(TaskRecord)
TOVRIN_TABLE_COMPANION(Tasks, TasksCompanion, TOVRIN_TASKS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static TasksCompanion insert(QString id,
                                 QString projectId,
                                 qint64 number,
                                 QString keySuffix,
                                 QString title,
                                 QString status,
                                 QString priority,
                                 QString path,
                                 QDateTime createdAt,
                                 QDateTime updatedAt,
                                 Value<std::optional<QString>> notes = {},
                                 Value<std::optional<QString>> parentId = {},
                                 Value<std::optional<QString>> scopePhaseId = {},
                                 Value<qint64> depth = {},
                                 Value<qint64> sortOrder = {},
                                 Value<std::optional<QDateTime>> dueDate = {},
                                 Value<std::optional<QDateTime>> remindAt = {},
                                 Value<std::optional<qint64>> estimateMinutes = {},
                                 Value<std::optional<QDateTime>> completedAt = {},
                                 Value<std::optional<QString>> completedByName = {}) {
        // The initialisers follow the column list, not the parameter list: notes comes fifth after
        // title here, though it is the first optional parameter. Leaving a member out would still
        // compile and leave it absent. For nullable columns, Value around std::optional keeps two
        // cases apart, a column not given and a column given as null. depth is not worked out from
        // parentId or path: a caller adding a child has to pass it, or it stays absent and the
        // column's default is 0.
        return {.id = std::move(id),
                .projectId = std::move(projectId),
                .number = std::move(number),
                .keySuffix = std::move(keySuffix),
                .title = std::move(title),
                .notes = std::move(notes),
                .status = std::move(status),
                .priority = std::move(priority),
                .parentId = std::move(parentId),
                .scopePhaseId = std::move(scopePhaseId),
                .path = std::move(path),
                .depth = std::move(depth),
                .sortOrder = std::move(sortOrder),
                .dueDate = std::move(dueDate),
                .remindAt = std::move(remindAt),
                .estimateMinutes = std::move(estimateMinutes),
                .completedAt = std::move(completedAt),
                .completedByName = std::move(completedByName),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using TasksTable = TableDescription<Tasks>;

} // namespace tovrin::db
