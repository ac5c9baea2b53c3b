#pragma once

#include <QString>

namespace tovrin::db {

class Connection;

// A registry row is pending while the server has not accepted its latest revision.
inline const QString kPendingCountSql =
    QStringLiteral("SELECT COUNT(*) AS c FROM sync_registry WHERE synced_rev < rev");

// The number of pending registry rows.
qint64 pendingCount(Connection &db);

} // namespace tovrin::db
