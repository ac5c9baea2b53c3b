/*
 * Describes the planned blocks of a project, with the limits on their minutes and weekdays written
 * in the column list itself. That list feeds the column descriptions, TimeBlockRecord and
 * TimeBlocksCompanion, so they stay in step. A block stays within one day: 1380 to 1440 runs from
 * 23:00 to midnight, but 1380 to 60 breaks the rule that the end comes after the start. Deleting
 * the project deletes its blocks.
 */
#pragma once

#include "core/db/table.h"

// time_blocks: one block of planned time for one project in the week planner.
// Columns in column order: field, SQL name, type, nullability, default, constraint, bounds.
// Minutes after local midnight, the end after the start; one bit per weekday, Monday first.
#define TOVRIN_TIME_BLOCKS_COLUMNS(C) \
    C(id,               "id",                Text,      NotNull,   noDefault(),          noConstraint(),                                            noBounds()) \
    C(projectId,        "project_id",        Text,      NotNull,   noDefault(),          constraint("REFERENCES projects (id) ON DELETE CASCADE"),  noBounds()) \
    C(title,            "title",             Text,      Nullable,  noDefault(),          noConstraint(),                                            noBounds()) \
    C(startMinute,      "start_minute",      Integer,   NotNull,   noDefault(),          noConstraint(),                                            valueBetween(0, 1440)) \
    C(endMinute,        "end_minute",        Integer,   NotNull,   noDefault(),          noConstraint(),                                            valueBetween(0, 1440).after("start_minute")) \
    C(weekdayMask,      "weekday_mask",      Integer,   NotNull,   noDefault(),          noConstraint(),                                            valueBetween(1, 127)) \
    C(startsOn,         "starts_on",         DateTime,  NotNull,   noDefault(),          noConstraint(),                                            noBounds()) \
    C(endsOn,           "ends_on",           DateTime,  Nullable,  noDefault(),          noConstraint(),                                            noBounds()) \
    C(reminderOffsets,  "reminder_offsets",  Text,      NotNull,   defaultText("10,0"),  noConstraint(),                                            noBounds()) \
    C(createdAt,        "created_at",        DateTime,  NotNull,   noDefault(),          noConstraint(),                                            noBounds()) \
    C(updatedAt,        "updated_at",        DateTime,  NotNull,   noDefault(),          noConstraint(),                                            noBounds())

namespace tovrin::db {

// Both types are only named by the struct's aliases, so declaring them is enough until the macros
// below.
struct TimeBlockRecord;
struct TimeBlocksCompanion;

// The bounds work together. A start of 1440 is within its own range, but no end up to 1440 can
// come after it, so the latest usable start is 1439. A weekday mask of 21 is 1 + 4 + 16, three
// days; 127 has all seven bits set, and 0, a block on no day, is out of range.
struct TimeBlocks {
    using Record = TimeBlockRecord;
    using Companion = TimeBlocksCompanion;
    static constexpr const char *kSqlName = "time_blocks";
    static constexpr const char *kRecordName = "TimeBlockRecord";
    static constexpr const char *kCompanionName = "TimeBlocksCompanion";
    // Only the id is a key here, so nothing in this description keeps two blocks of one project
    // from overlapping or being equal.
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_TIME_BLOCKS_COLUMNS)
};

TOVRIN_TABLE_RECORD(TimeBlocks, TimeBlockRecord, TOVRIN_TIME_BLOCKS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(TimeBlockRecord)
TOVRIN_TABLE_COMPANION(TimeBlocks, TimeBlocksCompanion, TOVRIN_TIME_BLOCKS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static TimeBlocksCompanion insert(QString id,
                                      QString projectId,
                                      qint64 startMinute,
                                      qint64 endMinute,
                                      qint64 weekdayMask,
                                      QDateTime startsOn,
                                      QDateTime createdAt,
                                      QDateTime updatedAt,
                                      Value<std::optional<QString>> title = {},
                                      Value<std::optional<QDateTime>> endsOn = {},
                                      Value<QString> reminderOffsets = {}) {
        // insert compares nothing itself: startMinute, endMinute and weekdayMask are all qint64,
        // so swapped arguments compile and pass through here unchanged. reminderOffsets is a Value
        // without std::optional because its column cannot be null; left absent, it has the column
        // default "10,0". title and endsOn can also be given as null.
        return {.id = std::move(id),
                .projectId = std::move(projectId),
                .title = std::move(title),
                .startMinute = std::move(startMinute),
                .endMinute = std::move(endMinute),
                .weekdayMask = std::move(weekdayMask),
                .startsOn = std::move(startsOn),
                .endsOn = std::move(endsOn),
                .reminderOffsets = std::move(reminderOffsets),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using TimeBlocksTable = TableDescription<TimeBlocks>;

} // namespace tovrin::db
