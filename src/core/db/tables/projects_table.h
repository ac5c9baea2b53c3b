/*
 * Defines the projects table, the root that project_tags, project_scopes and labels refer to with
 * cascading foreign keys, which is why it comes first in the creation order. One column list feeds
 * the column descriptions, the record and the companion. insert() turns the required values and
 * any optional ones into a companion ready for writing.
 */
#pragma once

#include "core/db/table.h"

// projects: one project of the developer.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_PROJECTS_COLUMNS(C) \
    C(id,              "id",                Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(key,             "key",               Text,      NotNull,   noDefault(),        noConstraint(),  lengthBetween(2, 6)) \
    C(name,            "name",              Text,      NotNull,   noDefault(),        noConstraint(),  lengthBetween(1, 120)) \
    C(description,     "description",       Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(colorValue,      "color_value",       Integer,   NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(status,          "status",            Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(targetDate,      "target_date",       DateTime,  Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(nextTaskNumber,  "next_task_number",  Integer,   NotNull,   defaultInteger(1),  noConstraint(),  noBounds()) \
    C(sortOrder,       "sort_order",        Integer,   NotNull,   defaultInteger(0),  noConstraint(),  noBounds()) \
    C(createdAt,       "created_at",        DateTime,  NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(updatedAt,       "updated_at",        DateTime,  NotNull,   noDefault(),        noConstraint(),  noBounds())

namespace tovrin::db {

// The description struct below needs these names for its aliases before the macros have defined
// the types.
struct ProjectRecord;
struct ProjectsCompanion;

struct Projects {
    using Record = ProjectRecord;
    using Companion = ProjectsCompanion;
    // Other tables repeat this name as text in their REFERENCES clauses, so changing it here alone
    // would leave those foreign keys pointing at a table that does not exist.
    static constexpr const char *kSqlName = "projects";
    static constexpr const char *kRecordName = "ProjectRecord";
    static constexpr const char *kCompanionName = "ProjectsCompanion";
    // Child tables refer to id, so key can change without touching their project_id columns. key
    // is still unique across the table and bounded to 2 to 6 characters, so a second project with
    // the same key conflicts even under a new id.
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "key";
    TOVRIN_TABLE_COLUMNS(TOVRIN_PROJECTS_COLUMNS)
};

// The record and the companion come from the same list as the schema, which keeps field names and
// types in step with the columns. Only the insert() argument has to be kept in step by hand.
TOVRIN_TABLE_RECORD(Projects, ProjectRecord, TOVRIN_PROJECTS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(ProjectRecord)
TOVRIN_TABLE_COMPANION(Projects, ProjectsCompanion, TOVRIN_PROJECTS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static ProjectsCompanion insert(QString id,
                                    QString key,
                                    QString name,
                                    qint64 colorValue,
                                    QString status,
                                    QDateTime createdAt,
                                    QDateTime updatedAt,
                                    Value<std::optional<QString>> description = {},
                                    Value<std::optional<QDateTime>> targetDate = {},
                                    Value<qint64> nextTaskNumber = {},
                                    Value<qint64> sortOrder = {}) {
        // status has no column default here, unlike in project_scopes, so it is a required
        // parameter. If nextTaskNumber and sortOrder are left out, they stay absent and the row
        // starts with 1 and 0. description and targetDate have to keep their places between the
        // required fields, because the initializers must follow column order.
        return {.id = std::move(id),
                .key = std::move(key),
                .name = std::move(name),
                .description = std::move(description),
                .colorValue = std::move(colorValue),
                .status = std::move(status),
                .targetDate = std::move(targetDate),
                .nextTaskNumber = std::move(nextTaskNumber),
                .sortOrder = std::move(sortOrder),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using ProjectsTable = TableDescription<Projects>;

} // namespace tovrin::db
