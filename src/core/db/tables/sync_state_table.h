/*
 * Describes the one-row sync position: a single column list feeds both the column descriptions and
 * SyncStateRecord, and there is no companion or insert form, because rows are written by SQL
 * alone.
 */
#pragma once

#include "core/db/table.h"

// sync_state: the single sync-position row (id 1); written only by SQL.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_SYNC_STATE_COLUMNS(C) \
    C(id,               "id",                 Integer,   NotNull,   defaultInteger(1),  noConstraint(),  noBounds()) \
    C(ownerId,          "owner_id",           Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(cursorUpdatedAt,  "cursor_updated_at",  Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(cursorId,         "cursor_id",          Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(lastSyncedAt,     "last_synced_at",     DateTime,  Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(claimedAt,        "claimed_at",         DateTime,  Nullable,  noDefault(),        noConstraint(),  noBounds())

namespace tovrin::db {

struct SyncStateRecord;

struct SyncState {
    using Record = SyncStateRecord;
    static constexpr const char *kSqlName = "sync_state";
    static constexpr const char *kRecordName = "SyncStateRecord";
    // Null because this table has no companion struct; code that takes this name from a table
    // description must allow for null.
    static constexpr const char *kCompanionName = nullptr;
    // The id column defaults to 1, so a second insert that leaves the id out collides on this key
    // instead of adding another position.
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_SYNC_STATE_COLUMNS)
};

TOVRIN_TABLE_RECORD(SyncState, SyncStateRecord, TOVRIN_SYNC_STATE_COLUMNS)

using SyncStateTable = TableDescription<SyncState>;

} // namespace tovrin::db
