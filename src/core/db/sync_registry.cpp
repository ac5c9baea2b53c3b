#include "core/db/sync_registry.h"

#include "core/db/connection.h"

namespace tovrin::db {

qint64 pendingCount(Connection &db) {
    return integerFromSql(db.scalar(QStringLiteral("SELECT COUNT(*) AS c FROM sync_registry WHERE synced_rev < rev")))
        .value_or(0);
}

} // namespace tovrin::db
