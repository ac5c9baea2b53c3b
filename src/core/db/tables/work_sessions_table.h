/*
 * Describes the work_sessions table through one column list and expands it into the typed forms
 * that other code uses. The definition struct, the full-row record and the partial-row companion
 * take their columns from the same list, so a column changed there changes in all three.
 * WorkSessions ties them together through its aliases and is what TableDescription is built on.
 */
#pragma once

#include "core/db/table.h"

// work_sessions: one focus session tracked against a project; task_id deliberately has no reference.
// Columns in column order: field, SQL name, type, nullability, default, constraint, bounds.
#define TOVRIN_WORK_SESSIONS_COLUMNS(C) \
    C(id,         "id",          Text,      NotNull,   noDefault(),  noConstraint(),                                            noBounds()) \
    C(projectId,  "project_id",  Text,      NotNull,   noDefault(),  constraint("REFERENCES projects (id) ON DELETE CASCADE"),  noBounds()) \
    C(taskId,     "task_id",     Text,      Nullable,  noDefault(),  noConstraint(),                                            noBounds()) \
    C(startedAt,  "started_at",  DateTime,  NotNull,   noDefault(),  noConstraint(),                                            noBounds()) \
    C(endedAt,    "ended_at",    DateTime,  Nullable,  noDefault(),  noConstraint(),                                            notBefore("started_at"))

namespace tovrin::db {

// Declared ahead because WorkSessions names both types, while the macros that define them take
// WorkSessions as an argument and so come after it.
struct WorkSessionRecord;
struct WorkSessionsCompanion;

struct WorkSessions {
    using Record = WorkSessionRecord;
    using Companion = WorkSessionsCompanion;
    static constexpr const char *kSqlName = "work_sessions";
    static constexpr const char *kRecordName = "WorkSessionRecord";
    static constexpr const char *kCompanionName = "WorkSessionsCompanion";
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_WORK_SESSIONS_COLUMNS)
};

TOVRIN_TABLE_RECORD(WorkSessions, WorkSessionRecord, TOVRIN_WORK_SESSIONS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(WorkSessionRecord)
TOVRIN_TABLE_COMPANION(WorkSessions, WorkSessionsCompanion, TOVRIN_WORK_SESSIONS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static WorkSessionsCompanion insert(QString id,
                                        QString projectId,
                                        QDateTime startedAt,
                                        Value<std::optional<QString>> taskId = {},
                                        Value<std::optional<QDateTime>> endedAt = {}) {
        // Designated initialisers must follow the order in which the fields are declared, so this
        // list keeps the column order although the parameters put startedAt before taskId. A new
        // column has to be added to this function by hand.
        return {.id = std::move(id),
                .projectId = std::move(projectId),
                .taskId = std::move(taskId),
                .startedAt = std::move(startedAt),
                .endedAt = std::move(endedAt)};
    })

using WorkSessionsTable = TableDescription<WorkSessions>;

} // namespace tovrin::db
