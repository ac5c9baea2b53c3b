#pragma once

#include "core/db/table.h"

// sync_held: records the sync could not settle normally, kept so that nothing is lost silently.
// Direction "in": a pulled record not written yet (status "waiting", retried every cycle) or
// refused for its content ("refused"), with the record's JSON. Direction "out": a local change
// the server refused ("forbidden") or that was quarantined ("quarantined") at revision `rev`, or
// that lost to another device's ("replaced", with `base`: the values it started from, when known).
// account_id: the account that owned the local data when the entry was noted; a sign-in to that
// account keeps it, a sign-in to another drops it. Null for an entry kept by an older version: it
// takes the owner's account when the owner changes (unknown owner: the account signing in).
// restored: for "forbidden", the account's copy has come back over the refused change (the refused
// copy, when it differed, is in `record`); it comes back once, whatever revision it came at.
// taken_with: for "replaced" by the account's deletion, the rows that deletion took with the row
// here (a JSON list of {kind, id, data}, parents first), so that applying mine again brings them back.
// Written only by the sync's SQL.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_SYNC_HELD_COLUMNS(C) \
    C(kind,       "kind",       Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(clientId,   "client_id",  Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(direction,  "direction",  Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(status,     "status",     Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(reason,     "reason",     Text,      NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(rev,        "rev",        Integer,   NotNull,   defaultInteger(0),  noConstraint(),  noBounds()) \
    C(record,     "record",     Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(notedAt,    "noted_at",   DateTime,  NotNull,   noDefault(),        noConstraint(),  noBounds()) \
    C(base,       "base",       Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(accountId,  "account_id", Text,      Nullable,  noDefault(),        noConstraint(),  noBounds()) \
    C(restored,   "restored",   Integer,   NotNull,   defaultInteger(0),  noConstraint(),  noBounds()) \
    C(takenWith,  "taken_with", Text,      Nullable,  noDefault(),        noConstraint(),  noBounds())

namespace tovrin::db {

struct SyncHeldRecord;

struct SyncHeld {
    using Record = SyncHeldRecord;
    static constexpr const char *kSqlName = "sync_held";
    static constexpr const char *kRecordName = "SyncHeldRecord";
    static constexpr const char *kCompanionName = nullptr;
    static constexpr const char *kPrimaryKey = "kind,client_id,direction";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_SYNC_HELD_COLUMNS)
};

TOVRIN_TABLE_RECORD(SyncHeld, SyncHeldRecord, TOVRIN_SYNC_HELD_COLUMNS)

using SyncHeldTable = TableDescription<SyncHeld>;

} // namespace tovrin::db
