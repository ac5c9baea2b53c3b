/*
 * Defines the project_scopes table from a single column list, expanded into column descriptions, a
 * record and a companion. It sits in the middle of a chain of cascading foreign keys: a scope goes
 * with its project, and the rows of scope_phases go with their scope. New rows are built through
 * insert(), which takes the required values first and the optional ones after them.
 */
#pragma once

#include "core/db/table.h"

// project_scopes: one scope (delivery horizon) of a project's roadmap.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_PROJECT_SCOPES_COLUMNS(C) \
    C(id,                "id",                  Text,      NotNull,   noDefault(),             noConstraint(),                                            noBounds()) \
    C(projectId,         "project_id",          Text,      NotNull,   noDefault(),             constraint("REFERENCES projects (id) ON DELETE CASCADE"),  noBounds()) \
    C(name,              "name",                Text,      NotNull,   noDefault(),             noConstraint(),                                            lengthBetween(1, 60)) \
    C(description,       "description",         Text,      Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(status,            "status",              Text,      NotNull,   defaultText("planned"),  noConstraint(),                                            noBounds()) \
    C(defaultVersionId,  "default_version_id",  Text,      Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(sortOrder,         "sort_order",          Integer,   NotNull,   defaultInteger(0),       noConstraint(),                                            noBounds()) \
    C(createdAt,         "created_at",          DateTime,  NotNull,   noDefault(),             noConstraint(),                                            noBounds()) \
    C(updatedAt,         "updated_at",          DateTime,  NotNull,   noDefault(),             noConstraint(),                                            noBounds())

namespace tovrin::db {

// Declared ahead so that the description struct can alias them before the macros further down
// define them.
struct ProjectScopeRecord;
struct ProjectScopesCompanion;

struct ProjectScopes {
    using Record = ProjectScopeRecord;
    using Companion = ProjectScopesCompanion;
    // The REFERENCES clause of scope_phases repeats this name as text, so a rename has to be made
    // in both places.
    static constexpr const char *kSqlName = "project_scopes";
    static constexpr const char *kRecordName = "ProjectScopeRecord";
    static constexpr const char *kCompanionName = "ProjectScopesCompanion";
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    // Expands the list inside the struct. default_version_id carries no constraint, so the schema
    // does not clear it when a version is deleted, and code that follows it has to expect an id
    // with no matching row. A reference to versions would also go against the parents-first
    // creation order, in which versions comes after this table.
    TOVRIN_TABLE_COLUMNS(TOVRIN_PROJECT_SCOPES_COLUMNS)
};

TOVRIN_TABLE_RECORD(ProjectScopes, ProjectScopeRecord, TOVRIN_PROJECT_SCOPES_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(ProjectScopeRecord)
TOVRIN_TABLE_COMPANION(ProjectScopes, ProjectScopesCompanion, TOVRIN_PROJECT_SCOPES_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static ProjectScopesCompanion insert(QString id,
                                         QString projectId,
                                         QString name,
                                         QDateTime createdAt,
                                         QDateTime updatedAt,
                                         Value<std::optional<QString>> description = {},
                                         Value<QString> status = {},
                                         Value<std::optional<QString>> defaultVersionId = {},
                                         Value<qint64> sortOrder = {}) {
        // description and defaultVersionId wrap an optional inside Value, which keeps "not given"
        // apart from "given as null". status and sortOrder cannot be null; when they are left out,
        // the column defaults "planned" and 0 apply. The initializers follow the column list, as
        // C++ demands, and not the parameter order.
        return {.id = std::move(id),
                .projectId = std::move(projectId),
                .name = std::move(name),
                .description = std::move(description),
                .status = std::move(status),
                .defaultVersionId = std::move(defaultVersionId),
                .sortOrder = std::move(sortOrder),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using ProjectScopesTable = TableDescription<ProjectScopes>;

} // namespace tovrin::db
