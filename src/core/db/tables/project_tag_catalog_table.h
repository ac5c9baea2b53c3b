#pragma once

#include "core/db/table.h"

// project_tag_catalog: one tag of the catalog from which every project's tags are chosen.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_PROJECT_TAG_CATALOG_COLUMNS(C) \
    C(id,          "id",           Text,      NotNull,  noDefault(),        noConstraint(),  noBounds()) \
    C(name,        "name",         Text,      NotNull,  noDefault(),        noConstraint(),  lengthBetween(1, 40)) \
    C(colorValue,  "color_value",  Integer,   NotNull,  noDefault(),        noConstraint(),  noBounds()) \
    C(sortOrder,   "sort_order",   Integer,   NotNull,  defaultInteger(0),  noConstraint(),  noBounds()) \
    C(createdAt,   "created_at",   DateTime,  NotNull,  noDefault(),        noConstraint(),  noBounds())

namespace tovrin::db {

struct ProjectTagCatalogRecord;
struct ProjectTagCatalogCompanion;

struct ProjectTagCatalog {
    using Record = ProjectTagCatalogRecord;
    using Companion = ProjectTagCatalogCompanion;
    static constexpr const char *kSqlName = "project_tag_catalog";
    static constexpr const char *kRecordName = "ProjectTagCatalogRecord";
    static constexpr const char *kCompanionName = "ProjectTagCatalogCompanion";
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "name";
    TOVRIN_TABLE_COLUMNS(TOVRIN_PROJECT_TAG_CATALOG_COLUMNS)
};

TOVRIN_TABLE_RECORD(ProjectTagCatalog, ProjectTagCatalogRecord, TOVRIN_PROJECT_TAG_CATALOG_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(ProjectTagCatalogRecord)
TOVRIN_TABLE_COMPANION(ProjectTagCatalog, ProjectTagCatalogCompanion, TOVRIN_PROJECT_TAG_CATALOG_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static ProjectTagCatalogCompanion insert(QString id,
                                             QString name,
                                             qint64 colorValue,
                                             QDateTime createdAt,
                                             Value<qint64> sortOrder = {}) {
        return {.id = std::move(id),
                .name = std::move(name),
                .colorValue = std::move(colorValue),
                .sortOrder = std::move(sortOrder),
                .createdAt = std::move(createdAt)};
    })

using ProjectTagCatalogTable = TableDescription<ProjectTagCatalog>;

} // namespace tovrin::db
