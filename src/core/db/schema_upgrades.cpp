#include "core/db/schema_upgrades.h"

#include "core/db/app_database.h"
#include "core/db/indexes.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tovrin::db {

namespace {

// The version that brought each table; the five first tables were there from the start.
const QHash<QString, int> &tableSince() {
    static const QHash<QString, int> since = {
        {QStringLiteral("time_blocks"), 2},      {QStringLiteral("work_sessions"), 3},
        {QStringLiteral("project_tags"), 5},     {QStringLiteral("repo_connections"), 6},
        {QStringLiteral("commit_links"), 6},     {QStringLiteral("sync_registry"), 7},
        {QStringLiteral("sync_state"), 7},       {QStringLiteral("project_scopes"), 8},
        {QStringLiteral("scope_phases"), 8},     {QStringLiteral("versions"), 8},
        {QStringLiteral("release_notes"), 8},    {QStringLiteral("task_attachments"), 10},
        {QStringLiteral("project_tag_catalog"), 11}, {QStringLiteral("sync_held"), 22},
    };
    return since;
}

// The version that brought each column added to a table after the table itself.
const QHash<QString, int> &columnSince() {
    static const QHash<QString, int> since = {
        {QStringLiteral("tasks.scope_phase_id"), 8},      {QStringLiteral("labels.sort_order"), 9},
        {QStringLiteral("repo_connections.tracked_branch"), 13}, {QStringLiteral("commit_links.branch"), 13},
        {QStringLiteral("versions.build_number"), 14},    {QStringLiteral("tasks.key_suffix"), 15},
        {QStringLiteral("tasks.remind_at"), 17},          {QStringLiteral("sync_registry.project_id"), 18},
        {QStringLiteral("tasks.completed_by_name"), 19},  {QStringLiteral("scope_phases.deadline"), 21},
        {QStringLiteral("sync_registry.account_values"), 25}, {QStringLiteral("sync_registry.base_values"), 26},
        {QStringLiteral("sync_held.base"), 26},                {QStringLiteral("sync_held.account_id"), 26},
        {QStringLiteral("sync_registry.refused_turn"), 27}, {QStringLiteral("sync_held.restored"), 28},
        {QStringLiteral("sync_registry.pulled_rev"), 28}, {QStringLiteral("sync_held.taken_with"), 29},
    };
    return since;
}

const TableSchema &schemaFor(QStringView table) {
    const TableSchema *schema = tableSchema(table);
    Q_ASSERT(schema);
    return *schema;
}

bool exists(Connection &db, const QString &table) { return AppDatabase::tableNames(db).contains(table); }

bool lacks(Connection &db, const QString &table, const QString &column) {
    return !AppDatabase::columnNames(db, table).contains(column);
}

void create(Connection &db, const QString &table) { db.exec(schemaFor(table).createTableSql(table)); }

void addColumn(Connection &db, const QString &table, const QString &column) {
    const TableSchema &schema = schemaFor(table);
    db.exec(schema.addColumnSql(table, schema.indexOf(column)));
}

void addColumnIfMissing(Connection &db, const QString &table, const QString &column) {
    if (exists(db, table) && lacks(db, table, column))
        addColumn(db, table, column);
}

void execAll(Connection &db, const QStringList &statements) {
    for (const QString &statement : statements)
        db.exec(statement);
}

// A file must hold every table and column its version had; what a later version brought may
// already be there.
void checkMatchesVersion(Connection &db, int version) {
    const QSet<QString> tables = AppDatabase::tableNames(db);
    for (const TableSchema *schema : allTableSchemas()) {
        const QString &table = schema->sqlName();
        if (tableSince().value(table, 1) > version)
            continue;
        if (!tables.contains(table))
            throw DbError(QStringLiteral("the file claims schema version %1 but has no table \"%2\"")
                              .arg(version)
                              .arg(table));
        const QSet<QString> columns = AppDatabase::columnNames(db, table);
        for (const QString &column : schema->columnSqlNames()) {
            if (columnSince().value(table + u'.' + column, 1) <= version && !columns.contains(column))
                throw DbError(QStringLiteral("the file claims schema version %1 but its table \"%2\" has no column \"%3\"")
                                  .arg(version)
                                  .arg(table, column));
        }
    }
}

// Released on success; rolled back to its start when an exception leaves the scope.
class Savepoint {
public:
    Savepoint(Connection &db, QString name) : m_db(db), m_name(std::move(name)) {
        m_db.exec(QStringLiteral("SAVEPOINT ") + m_name);
    }
    ~Savepoint() {
        if (m_released)
            return;
        try {
            m_db.exec(QStringLiteral("ROLLBACK TO ") + m_name);
            m_db.exec(QStringLiteral("RELEASE ") + m_name);
        } catch (const DbError &) {
            // The open's transaction rolls back anyway.
        }
    }
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    void release() {
        m_db.exec(QStringLiteral("RELEASE ") + m_name);
        m_released = true;
    }

private:
    Connection &m_db;
    QString m_name;
    bool m_released = false;
};

// Renames without checking or rewriting what other tables' triggers and views say about the
// table: while the old table is gone, a trigger that names it would otherwise fail the rename.
class LegacyAlterTable {
public:
    explicit LegacyAlterTable(Connection &db) : m_db(db) {
        m_was = integerFromSql(m_db.scalar(QStringLiteral("PRAGMA legacy_alter_table"))).value_or(0);
        m_db.exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    }
    ~LegacyAlterTable() {
        try {
            m_db.exec(QStringLiteral("PRAGMA legacy_alter_table = %1").arg(m_was ? u"ON" : u"OFF"));
        } catch (const DbError &) {
        }
    }
    LegacyAlterTable(const LegacyAlterTable &) = delete;
    LegacyAlterTable &operator=(const LegacyAlterTable &) = delete;

private:
    Connection &m_db;
    qint64 m_was = 0;
};

// Gives a table its current definition: a copy under "tmp_for_copy_" + table takes every row,
// each current column from `expressions`, or from the old column of the same name, or its
// default when it is new or the old table lacks it; the copy then replaces the table, and the
// old table's indexes and triggers are made again.
void rebuild(Connection &db, const QString &table, const QHash<QString, QString> &expressions = {},
             const QSet<QString> &newColumns = {}) {
    const TableSchema &schema = schemaFor(table);
    const QString copy = QStringLiteral("tmp_for_copy_") + table;
    Savepoint savepoint(db, QStringLiteral("rebuild_") + table);

    QStringList remake;
    {
        Statement stored(db.handle(), QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                                                     "('index', 'trigger') AND sql IS NOT NULL "
                                                     "ORDER BY type = 'trigger', name"));
        stored.bind(1, table);
        while (stored.step())
            remake.append(textFromSql(stored.value(0)).value_or(QString()));
    }
    const QSet<QString> oldColumns = AppDatabase::columnNames(db, table);

    QStringList targets, sources;
    for (const QString &column : schema.columnSqlNames()) {
        if (expressions.contains(column)) {
            targets << quoteIdentifier(column);
            sources << expressions.value(column);
        } else if (!newColumns.contains(column) && oldColumns.contains(column)) {
            targets << quoteIdentifier(column);
            sources << quoteIdentifier(column);
        }
    }

    // The copy must start empty, whatever an interrupted rebuild of an older program left.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(copy));
    db.exec(schema.createTableSql(copy));
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                .arg(quoteIdentifier(copy), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                     quoteIdentifier(table)));
    db.exec(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    {
        LegacyAlterTable legacy(db);
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(copy), quoteIdentifier(table)));
    }
    execAll(db, remake);
    savepoint.release();
}

// Assignments that an older program left on a tag that no longer exists can be neither shown nor
// synced. They go, and where the registry knows them they are filed as deleted, as the delete
// trigger of that time would have done.
void removeDanglingAssignments(Connection &db) {
    const QSet<QString> tables = AppDatabase::tableNames(db);
    if (!tables.contains(QStringLiteral("task_labels")) || !tables.contains(QStringLiteral("labels")))
        return;
    const QString dangling = QStringLiteral("task_labels.label_id NOT IN (SELECT id FROM labels)");
    if (tables.contains(QStringLiteral("sync_registry"))) {
        db.execute(QStringLiteral("UPDATE sync_registry SET rev = rev + 1, local_updated_at = %1, deleted_at = %1 "
                                  "WHERE kind = 'taskLabel' AND deleted_at IS NULL AND client_id IN "
                                  "(SELECT task_id || '/' || label_id FROM task_labels WHERE %2)")
                       .arg(SyncTriggers::now(), dangling));
    }
    db.execute(QStringLiteral("DELETE FROM task_labels WHERE ") + dangling);
}

void step2(Connection &db) { create(db, QStringLiteral("time_blocks")); }

void step3(Connection &db) { create(db, QStringLiteral("work_sessions")); }

void step4(Connection &db) {
    renameTaskTag(db, QStringLiteral("office"), QStringLiteral("bug"));
    renameTaskTag(db, QStringLiteral("business"), QStringLiteral("feature"));
    renameTaskTag(db, QStringLiteral("solo"), QStringLiteral("story"));
}

void step5(Connection &db) { create(db, QStringLiteral("project_tags")); }

void step6(Connection &db) {
    create(db, QStringLiteral("repo_connections"));
    create(db, QStringLiteral("commit_links"));
}

void step7(Connection &db) {
    create(db, QStringLiteral("sync_registry"));
    create(db, QStringLiteral("sync_state"));
    execAll(db, SyncTriggers::backfill(AppDatabase::tableNames(db)));
}

void step8(Connection &db) {
    for (const auto *table : {"project_scopes", "scope_phases", "versions", "release_notes"})
        create(db, QString::fromLatin1(table));
    // Tested, so that a step that ran once cannot stop every later open.
    addColumnIfMissing(db, QStringLiteral("tasks"), QStringLiteral("scope_phase_id"));
}

void step9(Connection &db) { addColumnIfMissing(db, QStringLiteral("labels"), QStringLiteral("sort_order")); }

void step10(Connection &db) { create(db, QStringLiteral("task_attachments")); }

void step11(Connection &db) {
    create(db, QStringLiteral("project_tag_catalog"));
    if (exists(db, QStringLiteral("project_tags"))) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO project_tag_catalog (id, name, color_value, sort_order, "
                                  "created_at) SELECT name, name, 0, 0, %1 FROM (SELECT DISTINCT name FROM "
                                  "project_tags)")
                       .arg(SyncTriggers::now()));
    }
}

void step12(Connection &db) {
    const QSet<QString> tables = AppDatabase::tableNames(db);
    const QString catalog = QStringLiteral("project_tag_catalog");
    const QString registry = QStringLiteral("sync_registry");
    if (!tables.contains(catalog) || !tables.contains(registry))
        return;
    // The back-fill names the registry's project column, which files of versions 7 to 11 do not
    // have yet; step 18 would add it the same way.
    if (lacks(db, registry, QStringLiteral("project_id")))
        addColumn(db, registry, QStringLiteral("project_id"));
    execAll(db, SyncTriggers::backfill({catalog}));
}

void step13(Connection &db) {
    addColumnIfMissing(db, QStringLiteral("repo_connections"), QStringLiteral("tracked_branch"));
    addColumnIfMissing(db, QStringLiteral("commit_links"), QStringLiteral("branch"));
}

void step14(Connection &db) { addColumnIfMissing(db, QStringLiteral("versions"), QStringLiteral("build_number")); }

void step15(Connection &db) {
    const QString tasks = QStringLiteral("tasks");
    if (!exists(db, tasks) || !lacks(db, tasks, QStringLiteral("key_suffix")))
        return;
    rebuild(db, tasks, {{QStringLiteral("key_suffix"), QStringLiteral("substr(lower(replace(id, '-', '')) || '000', 1, 3)")}},
            {QStringLiteral("remind_at"), QStringLiteral("completed_by_name")});
}

void step16(Connection &db) {
    if (exists(db, QStringLiteral("versions")))
        rebuild(db, QStringLiteral("versions"));
}

void step17(Connection &db) { addColumnIfMissing(db, QStringLiteral("tasks"), QStringLiteral("remind_at")); }

void step18(Connection &db) {
    const QSet<QString> tables = AppDatabase::tableNames(db);
    const QString registry = QStringLiteral("sync_registry");
    if (tables.contains(registry) && lacks(db, registry, QStringLiteral("project_id")))
        addColumn(db, registry, QStringLiteral("project_id"));
    execAll(db, SyncTriggers::backfillProjectIds(tables));
    if (tables.contains(registry))
        db.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = 0"));
}

void step19(Connection &db) { addColumnIfMissing(db, QStringLiteral("tasks"), QStringLiteral("completed_by_name")); }

void step20(Connection &db) {
    if (exists(db, QStringLiteral("sync_registry")))
        db.execute(QStringLiteral("UPDATE sync_registry SET project_id = NULL, synced_rev = 0 WHERE kind IN (?, ?)"),
                   {QStringLiteral("timeBlock"), QStringLiteral("workSession")});
}

void step21(Connection &db) { addColumnIfMissing(db, QStringLiteral("scope_phases"), QStringLiteral("deadline")); }

void step22(Connection &db) { create(db, QStringLiteral("sync_held")); }

// Commit links no longer go with their repository link: the reference that deleted them goes.
void step23(Connection &db) {
    if (exists(db, QStringLiteral("commit_links")))
        rebuild(db, QStringLiteral("commit_links"));
}

// Indexes under the columns that refer to a parent row, so deleting the parent finds its
// dependants without scanning.
void step24(Connection &db) {
    static const QSet<QString> added = {QStringLiteral("tasks_parent_idx"), QStringLiteral("tasks_scope_phase_idx"),
                                        QStringLiteral("task_labels_label_idx"),
                                        QStringLiteral("task_attachments_task_idx"),
                                        QStringLiteral("release_notes_scope_phase_idx")};
    const QSet<QString> tables = AppDatabase::tableNames(db);
    for (const IndexDescription &index : allIndexes()) {
        if (added.contains(index.name) && tables.contains(index.table))
            db.exec(QString(index.createSql).replace(QStringLiteral("CREATE INDEX "),
                                                     QStringLiteral("CREATE INDEX IF NOT EXISTS ")));
    }
}

void step25(Connection &db) { addColumnIfMissing(db, QStringLiteral("sync_registry"), QStringLiteral("account_values")); }

// What a pending change started from, what a replaced change started from, and the account a
// kept entry belongs to. Changes already pending and entries already kept have none.
void step26(Connection &db) {
    addColumnIfMissing(db, QStringLiteral("sync_registry"), QStringLiteral("base_values"));
    addColumnIfMissing(db, QStringLiteral("sync_held"), QStringLiteral("base"));
    addColumnIfMissing(db, QStringLiteral("sync_held"), QStringLiteral("account_id"));
}

// Where a refused change waits in the push order. Changes pending before have never been refused.
void step27(Connection &db) { addColumnIfMissing(db, QStringLiteral("sync_registry"), QStringLiteral("refused_turn")); }

// The revision a pull wrote: none is known for the rows already there, which read as this
// device's own, as they did before. And whether the account's copy came back over a refused
// change: it did where the entry keeps a refused copy, or where the row holds, settled, another
// revision than the refused one.
void step28(Connection &db) {
    addColumnIfMissing(db, QStringLiteral("sync_registry"), QStringLiteral("pulled_rev"));
    if (!exists(db, QStringLiteral("sync_held")) || !lacks(db, QStringLiteral("sync_held"), QStringLiteral("restored")))
        return;
    addColumn(db, QStringLiteral("sync_held"), QStringLiteral("restored"));
    db.exec(QStringLiteral("UPDATE sync_held SET restored = 1 WHERE direction = 'out' AND status = 'forbidden' AND (record IS NOT NULL OR "
                           "EXISTS (SELECT 1 FROM sync_registry AS r WHERE r.kind = sync_held.kind AND r.client_id = sync_held.client_id "
                           "AND r.rev <> sync_held.rev AND r.synced_rev = r.rev))"));
}

// What a deletion took with a replaced row: unknown for the entries already there.
void step29(Connection &db) { addColumnIfMissing(db, QStringLiteral("sync_held"), QStringLiteral("taken_with")); }

using Step = void (*)(Connection &);

// Step N sits at index N - 2.
constexpr Step kSteps[] = {step2,  step3,  step4,  step5,  step6,  step7,  step8,  step9,  step10, step11,
                           step12, step13, step14, step15, step16, step17, step18, step19, step20, step21,
                           step22, step23, step24, step25, step26, step27, step28, step29};

} // namespace

void renameTaskTag(Connection &db, const QString &oldName, const QString &newName) {
    // A project that already has a tag with the new name keeps its old tag here (unique key).
    db.execute(QStringLiteral("UPDATE OR IGNORE labels SET name = ? WHERE name = ?"), {newName, oldName});
    db.execute(QStringLiteral("INSERT OR IGNORE INTO task_labels (task_id, label_id) SELECT task_labels.task_id, "
                              "replacement.id FROM task_labels JOIN labels AS old ON old.id = task_labels.label_id "
                              "JOIN labels AS replacement ON replacement.project_id = old.project_id AND "
                              "replacement.name = ? WHERE old.name = ?"),
               {newName, oldName});
    // Foreign keys are off during an upgrade, so deleting the tag would not take its assignments.
    db.execute(QStringLiteral("DELETE FROM task_labels WHERE label_id IN (SELECT id FROM labels WHERE name = ?)"),
               {oldName});
    db.execute(QStringLiteral("DELETE FROM labels WHERE name = ?"), {oldName});
}

void upgradeSchema(Connection &db, int fromVersion) { upgradeSchema(db, fromVersion, {}); }

void upgradeSchema(Connection &db, int fromVersion, const std::function<void(int step)> &afterStep) {
    checkMatchesVersion(db, fromVersion);
    removeDanglingAssignments(db);
    for (int step = std::max(fromVersion + 1, 2); step <= AppDatabase::schemaVersion; ++step) {
        kSteps[step - 2](db);
        if (afterStep)
            afterStep(step);
    }
}

} // namespace tovrin::db
