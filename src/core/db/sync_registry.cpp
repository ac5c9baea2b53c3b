#include "core/db/sync_registry.h"

#include "core/db/connection.h"

namespace tovrin::db {

qint64 pendingCount(Connection &db) { return integerFromSql(db.scalar(kPendingCountSql)).value_or(0); }

} // namespace tovrin::db
