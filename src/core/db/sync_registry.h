#pragma once

#include <QString>

namespace tovrin::db {

class Connection;

// The number of pending registry rows: those whose latest revision the server has not accepted.
qint64 pendingCount(Connection &db);

} // namespace tovrin::db
