#include "core/db/sync_registry.h"

#include "core/db/connection.h"
#include "core/db/db_errors.h"
#include "core/db/statement.h"

namespace tovrin::db {

qint64 pendingCount(Connection &db) {
    // SQLite orders any text above every number, so a revision that is no number would count as
    // pending and the status would say a change waits; the same pass finds it and fails the read.
    Statement counting(db.handle(), QStringLiteral(
        "SELECT COALESCE(SUM(synced_rev < rev), 0), "
        "COALESCE(SUM(typeof(rev) NOT IN ('integer', 'real') OR typeof(synced_rev) NOT IN ('integer', 'real')), 0) "
        "FROM sync_registry"));
    if (!counting.step())
        return 0;
    if (integerFromSql(counting.value(1)).value_or(0) > 0)
        throw UnreadableValueError(QStringLiteral("sync_registry.rev: a revision that is no number"));
    return integerFromSql(counting.value(0)).value_or(0);
}

} // namespace tovrin::db
