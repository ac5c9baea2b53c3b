#pragma once

#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <QString>

#include "core/db/sql_value.h"

namespace tovrin::db {

class Connection;

// Removing user data locally without handing the removal to the sync as deletions. Both run
// inside the caller's transaction (AppDatabase::forgetProject / clearUserData open it) and rely on
// foreign keys being on, so that the cascades reach every row under a project.

// Removes the project and everything under it, and every registry row filed under it before or
// by the delete, so none of it is pushed as a deletion.
void forgetProject(Connection &db, const QString &projectId);
// The project's records that this device changed and the account does not have (not pushed yet,
// or refused), each as {kind, clientId, data} or {kind, clientId, deleted: true}: what only this
// device knows of it.
QJsonArray unsyncedRecordsOfProject(Connection &db, const QString &projectId);
// Moves a task, with its subtree, under `parentId` (the top level when null) at `path` (the path
// its new place gives it), last among its new siblings. The triggers file the move as a change of
// this device, pushed like any edit.
void liftTask(Connection &db, const QString &taskId, const SqlValue &parentId, const QString &path);
// liftTask for tasks of one project moving to the same place, in one pass, in the order given.
void liftTasks(Connection &db, const QStringList &taskIds, const SqlValue &parentId, const QString &path);
// A task's path and depth, and its subtree's, follow the parent it stands under (the top level
// when it has none): a row written back whole may carry the path of a place it no longer stands.
void followParent(Connection &db, const QString &taskId);
// Whether `parentId` is the task itself or stands under it here: a task put under it would stand
// under itself.
bool standsUnder(Connection &db, const QString &parentId, const QString &taskId);
// Removes all user data and the whole registry, and resets the sync position.
void clearUserData(Connection &db);

// The tables the streams are told of after each operation, whether or not rows changed.
const QSet<QString> &forgetProjectTables();
const QSet<QString> &clearUserDataTables();

} // namespace tovrin::db
