#pragma once

#include "core/db/connection.h"

#include <QString>

#include <functional>

namespace tovrin::db {

// Brings a file of schema version 1 to 21 to the current tables: runs every step numbered above
// `fromVersion`, in order, up to step 22. It is AppDatabase's upgrade callback and runs inside
// the open's transaction, with the sync triggers dropped and foreign keys off; a failure throws
// and the open rolls everything back.
//
// Before the first step the file is checked against what its version claims (the tables and
// columns that version had); a file that does not match fails with a DbError naming what is
// missing.
void upgradeSchema(Connection &db, int fromVersion);

// As above; `afterStep` runs after each step with its number (tests stop an upgrade part-way).
void upgradeSchema(Connection &db, int fromVersion, const std::function<void(int step)> &afterStep);

// Renames the task tag `oldName` to `newName` in every project. Where a project already has a tag
// `newName`, the tasks carrying the old tag get that tag instead and the old tag goes; no
// assignment is left pointing at a deleted tag.
void renameTaskTag(Connection &db, const QString &oldName, const QString &newName);

} // namespace tovrin::db
