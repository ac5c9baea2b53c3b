/*
 * Describes the versions of a project, identified by id and kept apart by name and build number.
 * The column list is the shared source of the column descriptions, VersionRecord and
 * VersionsCompanion, and insert adds a typed way to fill the companion. Only the project, the name
 * and the two timestamps are needed besides the id; the remaining columns are nullable or have a
 * default. Deleting a project deletes its versions through the cascade.
 */
#pragma once

#include "core/db/table.h"

// versions: one version of a project; two NULL build numbers never collide in the unique key.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_VERSIONS_COLUMNS(C) \
    C(id,           "id",            Text,      NotNull,   noDefault(),             noConstraint(),                                            noBounds()) \
    C(projectId,    "project_id",    Text,      NotNull,   noDefault(),             constraint("REFERENCES projects (id) ON DELETE CASCADE"),  noBounds()) \
    C(name,         "name",          Text,      NotNull,   noDefault(),             noConstraint(),                                            lengthBetween(1, 40)) \
    C(buildNumber,  "build_number",  Integer,   Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(notes,        "notes",         Text,      Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(status,       "status",        Text,      NotNull,   defaultText("planned"),  noConstraint(),                                            noBounds()) \
    C(targetDate,   "target_date",   DateTime,  Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(releasedAt,   "released_at",   DateTime,  Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(releaseUrl,   "release_url",   Text,      Nullable,  noDefault(),             noConstraint(),                                            noBounds()) \
    C(sortOrder,    "sort_order",    Integer,   NotNull,   defaultInteger(0),       noConstraint(),                                            noBounds()) \
    C(createdAt,    "created_at",    DateTime,  NotNull,   noDefault(),             noConstraint(),                                            noBounds()) \
    C(updatedAt,    "updated_at",    DateTime,  NotNull,   noDefault(),             noConstraint(),                                            noBounds())

namespace tovrin::db {

// Needed before the struct, whose aliases name both types ahead of the macros that receive the
// column list.
struct VersionRecord;
struct VersionsCompanion;

// Within one project, "1.0" with build 7 and "1.0" with build 8 can both exist, and a second "1.0"
// with build 7 collides. Two rows "1.0" without a build number are both accepted, so code that
// wants a single such row has to look for it before inserting.
struct Versions {
    using Record = VersionRecord;
    using Companion = VersionsCompanion;
    static constexpr const char *kSqlName = "versions";
    static constexpr const char *kRecordName = "VersionRecord";
    static constexpr const char *kCompanionName = "VersionsCompanion";
    // The id stays the same when the name or build number is edited, so it is the value to hold on
    // to when referring to a version.
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "project_id,name,build_number";
    TOVRIN_TABLE_COLUMNS(TOVRIN_VERSIONS_COLUMNS)
};

// The macros from here on take the same list as the struct above; giving one of them another list
// would let the record or companion drift from the described columns.
TOVRIN_TABLE_RECORD(Versions, VersionRecord, TOVRIN_VERSIONS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(VersionRecord)
TOVRIN_TABLE_COMPANION(Versions, VersionsCompanion, TOVRIN_VERSIONS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static VersionsCompanion insert(QString id,
                                    QString projectId,
                                    QString name,
                                    QDateTime createdAt,
                                    QDateTime updatedAt,
                                    Value<std::optional<qint64>> buildNumber = {},
                                    Value<std::optional<QString>> notes = {},
                                    Value<QString> status = {},
                                    Value<std::optional<QDateTime>> targetDate = {},
                                    Value<std::optional<QDateTime>> releasedAt = {},
                                    Value<std::optional<QString>> releaseUrl = {},
                                    Value<qint64> sortOrder = {}) {
        // This body is a macro argument, and braces do not shield commas from the preprocessor, so
        // the commas between initialisers split it into several arguments; the macro has to accept
        // a variable number. An absent status falls to the column default "planned" and an absent
        // sortOrder to 0. Neither can be given as null, unlike buildNumber or notes, whose Value
        // holds a std::optional.
        return {.id = std::move(id),
                .projectId = std::move(projectId),
                .name = std::move(name),
                .buildNumber = std::move(buildNumber),
                .notes = std::move(notes),
                .status = std::move(status),
                .targetDate = std::move(targetDate),
                .releasedAt = std::move(releasedAt),
                .releaseUrl = std::move(releaseUrl),
                .sortOrder = std::move(sortOrder),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using VersionsTable = TableDescription<Versions>;

} // namespace tovrin::db
