/*
 * Defines the scope_phases table from one column list, expanded into column descriptions, a record
 * and a companion. It forms the third level below projects and project_scopes: deleting a project
 * cascades to its scopes and from there to their phases. release_notes refers to a phase as well,
 * but that link is set to null when the phase goes, so the notes remain. insert() builds the
 * companion for a new phase from five required values and up to six optional ones.
 */
#pragma once

#include "core/db/table.h"

// scope_phases: one phase of a roadmap scope.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_SCOPE_PHASES_COLUMNS(C) \
    C(id,          "id",           Text,      NotNull,   noDefault(),             noConstraint(),                                                  noBounds()) \
    C(scopeId,     "scope_id",     Text,      NotNull,   noDefault(),             constraint("REFERENCES project_scopes (id) ON DELETE CASCADE"),  noBounds()) \
    C(name,        "name",         Text,      NotNull,   noDefault(),             noConstraint(),                                                  lengthBetween(1, 80)) \
    C(goal,        "goal",         Text,      Nullable,  noDefault(),             noConstraint(),                                                  noBounds()) \
    C(status,      "status",       Text,      NotNull,   defaultText("planned"),  noConstraint(),                                                  noBounds()) \
    C(deadline,    "deadline",     DateTime,  Nullable,  noDefault(),             noConstraint(),                                                  noBounds()) \
    C(finishedAt,  "finished_at",  DateTime,  Nullable,  noDefault(),             noConstraint(),                                                  noBounds()) \
    C(versionId,   "version_id",   Text,      Nullable,  noDefault(),             noConstraint(),                                                  noBounds()) \
    C(sortOrder,   "sort_order",   Integer,   NotNull,   defaultInteger(0),       noConstraint(),                                                  noBounds()) \
    C(createdAt,   "created_at",   DateTime,  NotNull,   noDefault(),             noConstraint(),                                                  noBounds()) \
    C(updatedAt,   "updated_at",   DateTime,  NotNull,   noDefault(),             noConstraint(),                                                  noBounds())

namespace tovrin::db {

// Declared ahead for the aliases below, since the defining macros take the description struct as
// their first argument.
struct ScopePhaseRecord;
struct ScopePhasesCompanion;

struct ScopePhases {
    using Record = ScopePhaseRecord;
    using Companion = ScopePhasesCompanion;
    // release_notes names this table in a REFERENCES clause, so a rename has to reach that text
    // too.
    static constexpr const char *kSqlName = "scope_phases";
    static constexpr const char *kRecordName = "ScopePhaseRecord";
    static constexpr const char *kCompanionName = "ScopePhasesCompanion";
    // Both the foreign key from release_notes and lookups by primary key rely on this single
    // column; the name of a phase is not part of it.
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    // version_id has no constraint, unlike scope_id, so the schema neither checks that the version
    // exists nor clears the value when it is deleted. Adding a reference to versions would break
    // the parents-first creation order, because versions is listed after this table.
    TOVRIN_TABLE_COLUMNS(TOVRIN_SCOPE_PHASES_COLUMNS)
};

// A changed type or nullability in the list changes the fields of both the record and the
// companion, so the parameter types of insert() have to be adjusted along with it.
TOVRIN_TABLE_RECORD(ScopePhases, ScopePhaseRecord, TOVRIN_SCOPE_PHASES_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(ScopePhaseRecord)
TOVRIN_TABLE_COMPANION(ScopePhases, ScopePhasesCompanion, TOVRIN_SCOPE_PHASES_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static ScopePhasesCompanion insert(QString id,
                                       QString scopeId,
                                       QString name,
                                       QDateTime createdAt,
                                       QDateTime updatedAt,
                                       Value<std::optional<QString>> goal = {},
                                       Value<QString> status = {},
                                       Value<std::optional<QDateTime>> deadline = {},
                                       Value<std::optional<QDateTime>> finishedAt = {},
                                       Value<std::optional<QString>> versionId = {},
                                       Value<qint64> sortOrder = {}) {
        // The nullable fields goal, deadline, finishedAt and versionId can be left out or given
        // explicitly as null. An omitted status becomes "planned" and an omitted sortOrder 0, so
        // phases added without a position all share 0 and need another column to break the tie
        // when sorted. createdAt and updatedAt come last to match the column list.
        return {.id = std::move(id),
                .scopeId = std::move(scopeId),
                .name = std::move(name),
                .goal = std::move(goal),
                .status = std::move(status),
                .deadline = std::move(deadline),
                .finishedAt = std::move(finishedAt),
                .versionId = std::move(versionId),
                .sortOrder = std::move(sortOrder),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using ScopePhasesTable = TableDescription<ScopePhases>;

} // namespace tovrin::db
