/*
 * Generates the SQL that keeps sync_registry in step with the synced tables: triggers for later
 * changes and back-fills for rows already there. The table descriptions are built once and shared;
 * the builders turn their key and project expressions into SQL over a row alias such as new or
 * old. The triggers keep one registry row per kind and client id and raise its rev with each
 * change, so a row is pending while synced_rev is below rev. Apart from tablesWithTriggers, which
 * queries the connection, the methods just return text for the caller to run.
 */
#include "core/db/sync_triggers.h"

#include "core/db/connection.h"
#include "core/db/sql_value.h"
#include "core/db/statement.h"
#include "core/db/tables/all_tables.h"

#include <QRegularExpression>

namespace tovrin::db {

namespace {

// The VALUES and SELECT lists of the triggers and of backfill are positional and follow this
// order, so a change here has to be made in each of them.
const QString kRegistryColumns =
    QStringLiteral("(kind, client_id, project_id, rev, local_updated_at, deleted_at, synced_rev)");

// Derives the kind from the table name and the key from the table's schema. A table without a
// schema ends up with no key columns and trips the assertion, because its rows could not be given
// a client id.
SyncedTable synced(const char *table, const char *projectExpression = "", const char *needsTable = "") {
    SyncedTable t;
    t.table = QString::fromLatin1(table);
    t.kind = SyncTriggers::kindFor(t.table);
    if (const TableSchema *schema = tableSchema(t.table))
        t.keyColumns = schema->primaryKey();
    Q_ASSERT(!t.keyColumns.isEmpty());
    t.keyExpression = t.keyColumns.join(QStringLiteral(" || '/' || "));
    t.projectExpression = QString::fromLatin1(projectExpression);
    t.needsTable = QString::fromLatin1(needsTable);
    return t;
}

QString kindLiteral(const SyncedTable &t) { return quoteTextLiteral(t.kind); }

// Files the row as it was before the first change since it was settled; a value JSON cannot
// hold is kept as null rather than failing the edit. Empty without the registry.
QString baseFiling(const SyncedTable &t, const QSet<QString> &tables, const QString &key, const QString &condition) {
    QStringList before;
    // Each column adds a name and value pair for json_object. The arg call applies to the CASE
    // text alone and fills both of its %1 markers with the quoted column name.
    if (const TableSchema *schema = tableSchema(t.table))
        for (const QString &column : schema->columnSqlNames())
            before << quoteTextLiteral(column) + QStringLiteral(", CASE typeof(old.%1) WHEN 'blob' THEN NULL ELSE old.%1 END")
                                                     .arg(quoteIdentifier(column));
    if (before.isEmpty() || !tables.contains(QStringLiteral("sync_registry")))
        return {};
    // This has to run before the upsert that raises rev. With rev 3 and synced_rev 3 the old
    // values are stored; the upsert then makes rev 4, so a second edit finds 3 >= 4 false and
    // leaves the first base in place.
    return QStringLiteral("  UPDATE sync_registry SET base_values = json_object(%1)\n"
                          "  WHERE kind = %2 AND client_id = %3 AND synced_rev >= rev%4;\n")
        .arg(before.join(QStringLiteral(", ")), kindLiteral(t), key, condition);
}

// Gives names such as "sync_tasks_insert". tablesWithTriggers searches for the "sync_" prefix and
// dropAll rebuilds the same names, so triggers already in a database are found only while this
// form stays unchanged.
QString triggerName(QStringView table, QStringView event) {
    return QStringLiteral("sync_") + table.toString() + u'_' + event.toString();
}

} // namespace

const QList<SyncedTable> &SyncTriggers::syncedTables() {
    // The second argument is the project lookup. A table without its own project_id reads it from
    // a parent row, and the third argument names that parent table.
    static const QList<SyncedTable> all = {
        synced("projects", "{row}.id"),
        synced("project_tags", "{row}.project_id"),
        synced("project_tag_catalog"),
        synced("tasks", "{row}.project_id"),
        synced("checklist_items", "(SELECT project_id FROM tasks WHERE tasks.id = {row}.task_id)", "tasks"),
        synced("labels", "{row}.project_id"),
        synced("task_labels", "(SELECT project_id FROM tasks WHERE tasks.id = {row}.task_id)", "tasks"),
        synced("time_blocks"),
        synced("work_sessions"),
        synced("repo_connections", "{row}.project_id"),
        synced("commit_links", "(SELECT project_id FROM tasks WHERE tasks.id = {row}.task_id)", "tasks"),
        synced("project_scopes", "{row}.project_id"),
        synced("scope_phases", "(SELECT project_id FROM project_scopes WHERE project_scopes.id = {row}.scope_id)",
               "project_scopes"),
        synced("versions", "{row}.project_id"),
        synced("release_notes", "(SELECT project_id FROM versions WHERE versions.id = {row}.version_id)", "versions"),
    };
    return all;
}

// The pointer leads into the static list, which does not change once built, so callers may hold on
// to it.
const SyncedTable *SyncTriggers::syncedTable(QStringView table) {
    for (const SyncedTable &t : syncedTables())
        if (t.table == table)
            return &t;
    return nullptr;
}

// Drops one final "s", then joins the words with each one after the first capitalised:
// "release_notes" becomes "releaseNote". The result is stored in sync_registry.kind, so another
// rule would no longer match the rows already filed.
QString SyncTriggers::kindFor(QStringView table) {
    QStringView rest = table;
    if (rest.endsWith(u's'))
        rest.chop(1);
    const auto words = rest.split(u'_');
    QString kind;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView word = words.at(i);
        if (i == 0 || word.isEmpty())
            kind += word;
        else
            kind += word.left(1).toString().toUpper() + word.mid(1).toString();
    }
    return kind;
}

QString SyncTriggers::projectExpression(QStringView table, QStringView alias, const QSet<QString> &tables) {
    const SyncedTable *t = syncedTable(table);
    // A lookup in a table the database lacks would make the SQL containing it fail, so such a
    // record is filed without a project instead.
    if (!t || t->projectExpression.isEmpty() || (!t->needsTable.isEmpty() && !tables.contains(t->needsTable)))
        return QStringLiteral("NULL");
    // Works on a copy, as replace changes the string in place. For checklist_items and the alias
    // new, the lookup ends in "tasks.id = new.task_id".
    QString expression = t->projectExpression;
    return expression.replace(QStringLiteral("{row}"), alias.toString());
}

QString SyncTriggers::qualified(QStringView expression, QStringView alias) {
    // With the alias new, "project_id || '/' || name" becomes "new.project_id || '/' || new.name";
    // the quoted "/" has no letters and stays as it is. Only names of lowercase letters and
    // underscores match, so a key column with a digit or capital would be left without its alias.
    static const QRegularExpression word(QStringLiteral("\\b([a-z_]+)\\b"));
    return expression.toString().replace(word, alias.toString() + QStringLiteral(".\\1"));
}

// strftime returns text, and the cast turns it into a whole number of Unix seconds.
QString SyncTriggers::now() { return QStringLiteral("CAST(strftime('%s','now') AS INTEGER)"); }

QString SyncTriggers::insertTrigger(const SyncedTable &t, const QSet<QString> &tables) {
    // A new key starts at rev 1 with synced_rev 0 and is therefore pending. A key already filed at
    // rev 4 and synced_rev 4 goes to rev 5, which makes it pending again.
    return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH ROW BEGIN\n"
                          "  -- Clears the tombstone: a key created again after a delete would otherwise reach\n"
                          "  -- another device and be deleted there at once.\n"
                          "  INSERT INTO sync_registry %3\n"
                          "  VALUES (%4, %5, %6, 1, %7, NULL, 0)\n"
                          "  ON CONFLICT(kind, client_id) DO UPDATE SET project_id = excluded.project_id,\n"
                          "    rev = rev + 1, local_updated_at = %7, deleted_at = NULL, refused_turn = NULL;\n"
                          "END")
        .arg(triggerName(t.table, u"insert"), t.table, kRegistryColumns, kindLiteral(t),
             qualified(t.keyExpression, u"new"), projectExpression(t.table, u"new", tables), now());
}

QString SyncTriggers::updateTrigger(const SyncedTable &t, const QSet<QString> &tables) {
    const QString oldKey = qualified(t.keyExpression, u"old");
    const QString newKey = qualified(t.keyExpression, u"new");
    // The base is filed only when the key is unchanged. After a key change, the registry row under
    // the new key stands for another record, and the old values are not its starting point.
    const QString base = baseFiling(t, tables, newKey, QStringLiteral(" AND %1 IS %2").arg(oldKey, newKey));
    // The base comes first because both upserts raise rev. Changing a tag's key from "p1/a" to
    // "p1/b" marks "p1/a" deleted and files "p1/b" as live; with an unchanged key the first insert
    // selects no row. The markers are filled in one pass, so a percent sign inside an argument is
    // not taken for another marker.
    return QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 FOR EACH ROW BEGIN\n"
                          "%10"
                          "  -- A changed key leaves a tombstone under the old key, so that other devices\n"
                          "  -- drop the record they know by that key instead of keeping a duplicate.\n"
                          "  INSERT INTO sync_registry %3\n"
                          "  SELECT %4, %5, %6, 1, %7, %7, 0 WHERE %5 IS NOT %8\n"
                          "  ON CONFLICT(kind, client_id) DO UPDATE SET\n"
                          "    rev = rev + 1, local_updated_at = %7, deleted_at = %7, refused_turn = NULL;\n"
                          "  INSERT INTO sync_registry %3\n"
                          "  VALUES (%4, %8, %9, 1, %7, NULL, 0)\n"
                          "  ON CONFLICT(kind, client_id) DO UPDATE SET project_id = excluded.project_id,\n"
                          "    rev = rev + 1, local_updated_at = %7, deleted_at = NULL, refused_turn = NULL;\n"
                          "END")
        .arg(triggerName(t.table, u"update"), t.table, kRegistryColumns, kindLiteral(t), oldKey,
             projectExpression(t.table, u"old", tables), now(), newKey, projectExpression(t.table, u"new", tables), base);
}

QString SyncTriggers::deleteTrigger(const SyncedTable &t, const QSet<QString> &tables) {
    // A project's deletion keeps what it started from, as an edit does: a task number reserved
    // on another device is told from a change by it. Other rows go without, as a deleted
    // project's thousands of tasks would each pay for it.
    const QString oldKey = qualified(t.keyExpression, u"old");
    // No key condition is needed here, since a delete has just the old key.
    const QString base = t.table == QStringLiteral("projects") ? baseFiling(t, tables, oldKey, QString()) : QString();
    // The project lookup in VALUES counts only when the key was not filed before; it may be NULL
    // if the parent row is already gone.
    return QStringLiteral(
               "CREATE TRIGGER %1 AFTER DELETE ON %2 FOR EACH ROW BEGIN\n"
               "%8"
               "  -- Leaves project_id alone: a cascade removes the parent first, so a child's project\n"
               "  -- lookup finds nothing here, and a tombstone without its project would never reach\n"
               "  -- the project's other members. The row has its project from its insert.\n"
               "  INSERT INTO sync_registry %3\n"
               "  VALUES (%4, %5, %6, 1, %7, %7, 0)\n"
               "  ON CONFLICT(kind, client_id) DO UPDATE SET\n"
               "    rev = rev + 1, local_updated_at = %7, deleted_at = %7, refused_turn = NULL;\n"
               "END")
        .arg(triggerName(t.table, u"delete"), t.table, kRegistryColumns, kindLiteral(t), oldKey,
             projectExpression(t.table, u"old", tables), now(), base);
}

QStringList SyncTriggers::createAll(const QSet<QString> &tables) { return createFor(tables, tables); }

// `which` selects the tables that get triggers, while `tables` also decides which project lookups
// and base filings are possible, so passing a reduced set as `tables` would weaken the triggers.
// The statements have no IF NOT EXISTS: triggers of the same names have to be dropped first.
QStringList SyncTriggers::createFor(const QSet<QString> &which, const QSet<QString> &tables) {
    QStringList out;
    for (const SyncedTable &t : syncedTables()) {
        if (!which.contains(t.table) || !tables.contains(t.table))
            continue;
        out << insertTrigger(t, tables) << updateTrigger(t, tables) << deleteTrigger(t, tables);
    }
    return out;
}

QSet<QString> SyncTriggers::tablesWithTriggers(Connection &db) {
    QSet<QString> out;
    // An underscore is a wildcard in LIKE, so it is escaped to match the literal "sync_" prefix.
    const auto statement = db.cached(QStringLiteral("SELECT DISTINCT tbl_name FROM sqlite_master "
                                                    "WHERE type = 'trigger' AND name LIKE 'sync\\_%' ESCAPE '\\'"));
    while (statement->step())
        out.insert(textFromSql(statement->value(0)).value_or(QString()));
    statement->reset();
    return out;
}

QStringList SyncTriggers::dropAll() {
    QStringList out;
    for (const SyncedTable &t : syncedTables())
        for (const auto event : {u"insert", u"update", u"delete"})
            out << QStringLiteral("DROP TRIGGER IF EXISTS ") + triggerName(t.table, event);
    return out;
}

QStringList SyncTriggers::backfill(const QSet<QString> &tables) {
    QStringList out;
    for (const SyncedTable &t : syncedTables()) {
        if (!tables.contains(t.table))
            continue;
        // Rows are filed as pending, with rev 1 and synced_rev 0. OR IGNORE leaves a key that is
        // already filed untouched, along with its revisions. The table name serves as the row
        // alias, because there is no new or old outside a trigger.
        out << QStringLiteral("INSERT OR IGNORE INTO sync_registry %1 SELECT %2, %3, %4, 1, %5, NULL, 0 FROM %6")
                   .arg(kRegistryColumns, kindLiteral(t), t.keyExpression, projectExpression(t.table, t.table, tables),
                        now(), t.table);
    }
    return out;
}

QStringList SyncTriggers::backfillProjectIds(const QSet<QString> &tables) {
    QStringList out;
    if (!tables.contains(QStringLiteral("sync_registry")))
        return out;
    for (const SyncedTable &t : syncedTables()) {
        if (!tables.contains(t.table))
            continue;
        const QString project = projectExpression(t.table, t.table, tables);
        // Skipped before the clearing below, which would otherwise wipe project ids that this pass
        // has no way to fill in again.
        if (project == QLatin1String("NULL"))
            continue;
        // Cleared first (a record that is gone has no project), then filled from the table's side,
        // so each record finds its registry row through the registry's key; a lookup from the
        // registry's side cannot use an index for composite keys.
        out << QStringLiteral("UPDATE sync_registry SET project_id = NULL WHERE kind = %1").arg(kindLiteral(t));
        // The inner query computes each record's client id just as the triggers do, so the two
        // sides match. rev stays as it is, so refilling does not make settled records pending.
        out << QStringLiteral("UPDATE sync_registry SET project_id = src.project_id "
                              "FROM (SELECT %3 AS client_id, %1 AS project_id FROM %2) AS src "
                              "WHERE sync_registry.kind = %4 AND sync_registry.client_id = src.client_id")
                   .arg(project, t.table, t.keyExpression, kindLiteral(t));
    }
    return out;
}

} // namespace tovrin::db
