/*
 * Defines the labels table from one column list that yields its column descriptions, its record
 * and its companion. Each label belongs to a project through a cascading foreign key, and
 * task_labels comes later in the creation order. The insert form covers five of the six columns
 * and leaves sort_order to its default.
 */
#pragma once

#include "core/db/table.h"

// labels: one task tag of one project.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_LABELS_COLUMNS(C) \
    C(id,          "id",           Text,      NotNull,  noDefault(),        noConstraint(),                                            noBounds()) \
    C(projectId,   "project_id",   Text,      NotNull,  noDefault(),        constraint("REFERENCES projects (id) ON DELETE CASCADE"),  noBounds()) \
    C(name,        "name",         Text,      NotNull,  noDefault(),        noConstraint(),                                            lengthBetween(1, 40)) \
    C(colorValue,  "color_value",  Integer,   NotNull,  noDefault(),        noConstraint(),                                            noBounds()) \
    C(sortOrder,   "sort_order",   Integer,   NotNull,  defaultInteger(0),  noConstraint(),                                            noBounds()) \
    C(createdAt,   "created_at",   DateTime,  NotNull,  noDefault(),        noConstraint(),                                            noBounds())

namespace tovrin::db {

struct LabelRecord;
struct LabelsCompanion;

struct Labels {
    using Record = LabelRecord;
    using Companion = LabelsCompanion;
    static constexpr const char *kSqlName = "labels";
    static constexpr const char *kRecordName = "LabelRecord";
    static constexpr const char *kCompanionName = "LabelsCompanion";
    // The id identifies a label, while the unique key below pairs the name with the project. Two
    // projects may therefore each have a label with the same name, but one project may not have it
    // twice.
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "project_id,name";
    TOVRIN_TABLE_COLUMNS(TOVRIN_LABELS_COLUMNS)
};

TOVRIN_TABLE_RECORD(Labels, LabelRecord, TOVRIN_LABELS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(LabelRecord)
TOVRIN_TABLE_COMPANION(Labels, LabelsCompanion, TOVRIN_LABELS_COLUMNS,
    // Insert form: exactly the required columns; a new row takes every default.
    static LabelsCompanion insert(QString id,
                                  QString projectId,
                                  QString name,
                                  qint64 colorValue,
                                  QDateTime createdAt) {
        // sortOrder is not named here, so it keeps its absent state and the row gets the column
        // default of 0. A caller that wants another position sets the field on the returned
        // companion before writing it. The remaining initializers have to stay in column order.
        return {.id = std::move(id),
                .projectId = std::move(projectId),
                .name = std::move(name),
                .colorValue = std::move(colorValue),
                .createdAt = std::move(createdAt)};
    })

using LabelsTable = TableDescription<Labels>;

} // namespace tovrin::db
