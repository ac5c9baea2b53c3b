#pragma once

#include "core/db/table.h"

// sync_registry: one change-registry row per synced record; written only by triggers and the sync's SQL.
// account_values: a JSON object of the columns this device shows differently from the account (a
// project's key moved aside here only; references emptied on pull, under "emptied_here"); pushes
// send the account's values for them.
// base_values: a JSON object of the row as it was before the first local change since it was
// last settled with the account (filed by the update trigger); what a pending change started from.
// refused_turn: when the account last refused this pending change sent alone, as a number that
// grows with every refusal; pending changes are read never-refused first, then those refused
// longest ago, so that refused changes never hold back the ones behind them. Cleared when settled,
// and by the triggers at a new local change: an edit goes back among the changes never refused.
// pulled_rev: the revision the last pull wrote here; cleared when the account takes a push from
// here. A revision equal to it came from the account, not from a change made on this device.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_SYNC_REGISTRY_COLUMNS(C) \
    C(kind,            "kind",              Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(clientId,        "client_id",         Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(projectId,       "project_id",        Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(rev,             "rev",               Integer,   NotNull,   defaultInteger(1),  noConstraint(),  noBounds()) \
    C(localUpdatedAt,  "local_updated_at",  DateTime,  NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(deletedAt,       "deleted_at",        DateTime,  Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(syncedRev,       "synced_rev",        Integer,   NotNull,   defaultInteger(0),  noConstraint(),  noBounds()) \
    C(accountValues,   "account_values",    Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(baseValues,      "base_values",       Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(refusedTurn,     "refused_turn",      Integer,   Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(pulledRev,       "pulled_rev",        Integer,   Nullable,  noDefault(),        noConstraint(),  noBounds())

namespace tovrin::db {

struct SyncRegistryRecord;

struct SyncRegistry {
    using Record = SyncRegistryRecord;
    static constexpr const char *kSqlName = "sync_registry";
    static constexpr const char *kRecordName = "SyncRegistryRecord";
    static constexpr const char *kCompanionName = nullptr;
    static constexpr const char *kPrimaryKey = "kind,client_id";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_SYNC_REGISTRY_COLUMNS)
};

TOVRIN_TABLE_RECORD(SyncRegistry, SyncRegistryRecord, TOVRIN_SYNC_REGISTRY_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(SyncRegistryRecord)

using SyncRegistryTable = TableDescription<SyncRegistry>;

} // namespace tovrin::db
