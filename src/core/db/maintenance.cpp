#include "core/db/maintenance.h"

#include "core/db/connection.h"
#include "core/db/sql_value.h"
#include "core/db/statement.h"
#include "core/db/sync_table_map.h"
#include "core/db/sync_triggers.h"
#include "core/db/table_schema.h"
#include "core/db/tables/all_tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace tovrin::db {

namespace {

// Every record of the project: those filed under it, and the user's own records that name it
// (time blocks, focus sessions), which are filed under no project.
QList<std::pair<QString, QString>> recordsOfProject(Connection &db, const QString &projectId) {
    QList<std::pair<QString, QString>> keys;
    {
        const auto statement = db.cached(QStringLiteral("SELECT kind, client_id FROM sync_registry WHERE project_id = ?"));
        statement->bind(1, projectId);
        while (statement->step())
            keys.append({textFromSql(statement->value(0)).value_or(QString()),
                         textFromSql(statement->value(1)).value_or(QString())});
        statement->reset();
    }
    for (const SyncedTable &t : SyncTriggers::syncedTables()) {
        const TableSchema *schema = tableSchema(t.table);
        if (!t.projectExpression.isEmpty() || !schema || !schema->columnNames().contains(QStringLiteral("project_id")))
            continue;
        const auto statement =
            db.cached(QStringLiteral("SELECT %1 FROM %2 WHERE project_id = ?").arg(t.keyExpression, t.table));
        statement->bind(1, projectId);
        while (statement->step())
            keys.append({t.kind, textFromSql(statement->value(0)).value_or(QString())});
        statement->reset();
    }
    return keys;
}

QJsonValue jsonOf(const SqlValue &v) {
    if (const auto *i = std::get_if<qint64>(&v))
        return QJsonValue(*i);
    if (const auto *d = std::get_if<double>(&v))
        return std::isfinite(*d) ? QJsonValue(*d) : QJsonValue();
    if (const auto *s = std::get_if<QString>(&v))
        return QJsonValue(*s);
    if (const auto *b = std::get_if<QByteArray>(&v))
        return QJsonValue(QString::fromLatin1(b->toBase64()));
    return QJsonValue();
}

} // namespace

QJsonArray unsyncedRecordsOfProject(Connection &db, const QString &projectId) {
    QJsonArray out;
    // Changes the account refused are settled in the registry but are still the user's own.
    const auto registry = db.cached(QStringLiteral(
        "SELECT r.deleted_at IS NOT NULL FROM sync_registry r WHERE r.kind = ?1 AND r.client_id = ?2 AND "
        "(r.synced_rev < r.rev OR EXISTS (SELECT 1 FROM sync_held h WHERE h.kind = ?1 AND h.client_id = ?2 "
        "AND h.direction = 'out'))"));
    for (const auto &[kind, clientId] : recordsOfProject(db, projectId)) {
        registry->reset();
        registry->bindAll({kind, clientId});
        if (!registry->step())
            continue;
        const bool deleted = integerFromSql(registry->value(0)).value_or(0) != 0;
        QJsonObject record{{QStringLiteral("kind"), kind}, {QStringLiteral("clientId"), clientId}};
        const auto table = SyncTableMap::tableFor(kind);
        const auto keys = table ? SyncTableMap::keyValues(*table, clientId) : std::nullopt;
        if (deleted) {
            record.insert(QStringLiteral("deleted"), true);
            out.append(record);
            continue;
        }
        QJsonObject data;
        if (keys) {
            Statement row(db.handle(), QStringLiteral("SELECT * FROM %1 WHERE %2")
                                           .arg(quoteIdentifier(*table), *SyncTableMap::whereClause(*table)));
            for (int i = 0; i < keys->size(); ++i)
                row.bind(i + 1, (*keys)[i]);
            if (row.step())
                for (int i = 0; i < row.columnCount(); ++i)
                    data.insert(row.columnName(i), jsonOf(row.value(i)));
        }
        record.insert(QStringLiteral("data"), data);
        out.append(record);
    }
    registry->reset();
    return out;
}

void forgetProject(Connection &db, const QString &projectId) {
    // The keys are read before the delete, whose triggers turn them into tombstones that must
    // not be pushed: the user's own time blocks and focus sessions among them, whose tombstones
    // would delete the user's history on every device.
    const QList<std::pair<QString, QString>> keys = recordsOfProject(db, projectId);
    db.execute(QStringLiteral("DELETE FROM projects WHERE id = ?"), {projectId});
    // One prepared statement for every key: preparing it per key was most of the cost of
    // forgetting a large project.
    const auto forgetKey = db.cached(QStringLiteral("DELETE FROM sync_registry WHERE kind = ? AND client_id = ?"));
    const auto forgetHeld = db.cached(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ?"));
    for (const auto &[kind, clientId] : std::as_const(keys)) {
        forgetKey->reset();
        forgetKey->bindAll({kind, clientId});
        forgetKey->run();
        forgetHeld->reset();
        forgetHeld->bindAll({kind, clientId});
        forgetHeld->run();
    }
    db.execute(QStringLiteral("DELETE FROM sync_registry WHERE project_id = ?"), {projectId});
    // Pulled records of the project still waiting to be written would wait for ever.
    db.execute(QStringLiteral("DELETE FROM sync_held WHERE direction = 'in' AND ((kind = 'project' AND client_id = ?) OR "
                              "CASE WHEN json_valid(record) THEN json_extract(record, '$.projectId') END = ?)"),
               {projectId, projectId});
}

namespace {

// A task's depth from its path: the number of ancestors the path names.
QString depthOf(const QString &path) { return QStringLiteral("(length(%1) - length(replace(%1, '/', '')) - 1)").arg(path); }

// The subtrees of the tasks `ids` (a JSON list), which stand at `path`, take paths and depths that
// follow them.
void placeSubtrees(Connection &c, const QString &ids, const QString &path) {
    // Bounded: a cycle of parents that pulled data made must not run for ever.
    c.execute(QStringLiteral("WITH RECURSIVE sub(id, path, level) AS ("
                             "SELECT t.id, ?1 || t.parent_id || '/', 1 FROM tasks AS t WHERE t.parent_id IN (SELECT value FROM json_each(?2)) "
                             "UNION SELECT t.id, sub.path || sub.id || '/', sub.level + 1 FROM tasks AS t JOIN sub ON t.parent_id = sub.id "
                             "WHERE sub.level < 64) "
                             "UPDATE tasks SET path = (SELECT path FROM sub WHERE sub.id = tasks.id), "
                             "depth = %1 WHERE id IN (SELECT id FROM sub) AND path IS NOT (SELECT path FROM sub WHERE sub.id = tasks.id)")
                  .arg(depthOf(QStringLiteral("(SELECT path FROM sub WHERE sub.id = tasks.id)"))),
              {path, ids});
}

} // namespace

void liftTask(Connection &c, const QString &taskId, const SqlValue &parentId, const QString &path) {
    liftTasks(c, {taskId}, parentId, path);
}

void liftTasks(Connection &c, const QStringList &taskIds, const SqlValue &parentId, const QString &path) {
    if (taskIds.isEmpty())
        return;
    // The ids travel as one JSON list, so any number of them binds as one value.
    const QString ids = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(taskIds)).toJson(QJsonDocument::Compact));
    const QString now = QString::number(currentStoredTime().toSecsSinceEpoch());
    // Read once: every task moved lands after the siblings already there, in the order given.
    const qint64 after =
        integerFromSql(c.scalar(QStringLiteral("SELECT COALESCE(MAX(s.sort_order), -1) + 1 FROM tasks AS s WHERE s.project_id = "
                                               "(SELECT project_id FROM tasks WHERE id = json_extract(?2, '$[0]')) AND s.parent_id IS ?1 "
                                               "AND s.id NOT IN (SELECT value FROM json_each(?2))"),
                                {parentId, ids}))
            .value_or(0);
    c.execute(QStringLiteral("UPDATE tasks SET parent_id = ?1, path = ?2, depth = %1, updated_at = %2, sort_order = ?3 + lifted.n "
                             "FROM (SELECT value AS id, key AS n FROM json_each(?4)) AS lifted WHERE tasks.id = lifted.id")
                  .arg(depthOf(QStringLiteral("?2")), now),
              {parentId, path, after, ids});
    placeSubtrees(c, ids, path);
}

void followParent(Connection &c, const QString &taskId) {
    const std::optional<QString> path = textFromSql(c.scalar(
        QStringLiteral("SELECT CASE WHEN t.parent_id IS NULL THEN '/' ELSE p.path || p.id || '/' END FROM tasks AS t "
                       "LEFT JOIN tasks AS p ON p.id = t.parent_id WHERE t.id = ?"),
        {taskId}));
    if (!path)
        return;
    c.execute(QStringLiteral("UPDATE tasks SET path = ?1, depth = %1 WHERE id = ?2 AND (path IS NOT ?1 OR depth IS NOT %1)").arg(depthOf(QStringLiteral("?1"))),
              {*path, taskId});
    placeSubtrees(c, QString::fromUtf8(QJsonDocument(QJsonArray{taskId}).toJson(QJsonDocument::Compact)), *path);
}

bool standsUnder(Connection &c, const QString &parentId, const QString &taskId) {
    return !isNull(c.scalar(QStringLiteral("SELECT 1 FROM tasks WHERE id = ?1 AND instr(path || id || '/', '/' || ?2 || '/') > 0"),
                            {parentId, taskId}));
}

void clearUserData(Connection &db) {
    db.execute(QStringLiteral("DELETE FROM repo_connections"));
    db.execute(QStringLiteral("DELETE FROM project_tag_catalog"));
    db.execute(QStringLiteral("DELETE FROM projects"));
    db.execute(QStringLiteral("DELETE FROM sync_registry"));
    db.execute(QStringLiteral("DELETE FROM sync_held"));
    db.execute(QStringLiteral("UPDATE sync_state SET owner_id = NULL, cursor_updated_at = NULL, cursor_id = NULL, "
                              "last_synced_at = NULL, claimed_at = NULL WHERE id = 1"));
}

const QSet<QString> &forgetProjectTables() {
    static const QSet<QString> tables = {
        QStringLiteral("projects"),       QStringLiteral("project_tags"),    QStringLiteral("tasks"),
        QStringLiteral("checklist_items"), QStringLiteral("labels"),          QStringLiteral("task_labels"),
        QStringLiteral("time_blocks"),     QStringLiteral("work_sessions"),   QStringLiteral("repo_connections"),
        QStringLiteral("commit_links"),    QStringLiteral("project_scopes"),  QStringLiteral("scope_phases"),
        QStringLiteral("versions"),        QStringLiteral("release_notes"),   QStringLiteral("task_attachments"),
        QStringLiteral("sync_registry"),  QStringLiteral("sync_held"),
    };
    return tables;
}

const QSet<QString> &clearUserDataTables() {
    static const QSet<QString> tables =
        forgetProjectTables() + QSet<QString>{QStringLiteral("project_tag_catalog"), QStringLiteral("sync_state")};
    return tables;
}

} // namespace tovrin::db
