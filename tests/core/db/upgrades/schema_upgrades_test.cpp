/*
 * Opens files of schema versions 1 to 20 with today's upgrade code and checks that they reach the
 * current schema with their data intact. install() copies a fixture to the test's path and records
 * its contents, openUpgrading() opens that copy and notes the steps that run, and the tests
 * compare the result with the earlier record. Errors of an open are expected from the first use
 * through touch(), not from openUpgrading() itself. The parameterised tests cover complete,
 * interrupted and rejected upgrades, while the focused ones follow single steps. install() has to
 * come before the open, and a connection opened by hand is closed before the upgrade starts.
 */
#include "../app_db_fixture.h"

#include "core/db/schema_upgrades.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace tovrin::db;
using namespace tovrin::db::test;

namespace {

// Files written by the older programs (make_fixtures.py beside this file made them once).
QString fixture(const QString &name) {
    return QStringLiteral(TOVRIN_SOURCE_DIR "/tests/core/db/upgrades/fixtures/") + name;
}
// Pads the version to two digits with zeros, so 5 gives "v05.sqlite" and 12 gives "v12.sqlite".
QString fixtureOf(int version) { return fixture(QStringLiteral("v%1.sqlite").arg(version, 2, 10, QLatin1Char('0'))); }

// A value with its storage class, so that 1 and '1' differ in a failure message.
QString show(const SqlValue &v) {
    // The case numbers follow the order of the alternatives in SqlValue: null, integer, double,
    // text, bytes. Reordering the variant would make std::get throw here.
    switch (v.index()) {
    case 0: return QStringLiteral("NULL");
    case 1: return QString::number(std::get<qint64>(v));
    case 2: return QString::number(std::get<double>(v)) + u'f';
    // The suffix tells a real from an integer: the double 1.0 shows as "1f", the integer 1 as "1".
    case 3: return u'\'' + std::get<QString>(v) + u'\'';
    default: return QStringLiteral("x'") + QString::fromLatin1(std::get<QByteArray>(v).toHex()) + u'\'';
    }
}

using Row = QMap<QString, QString>;         // column → shown value
using TableRows = QMap<QString, Row>;       // primary key text ("a/b") → row
using Snapshot = QMap<QString, TableRows>;  // table → rows

// Throws for a table that today's schema does not know. As snapshot() calls this for each table in
// a file, a leftover or renamed table stops the test and is not skipped in silence.
const TableSchema &schemaFor(const QString &table) {
    if (const TableSchema *schema = tableSchema(table))
        return *schema;
    throw std::logic_error("unknown table");
}

// Reads a whole database into nested maps of shown values, so two states can be compared with ==
// and a failure can name the table, row and column. Works on old files too, since it takes the
// columns from the query and not from today's schema.
Snapshot snapshot(Connection &c) {
    Snapshot out;
    for (const QString &table : AppDatabase::tableNames(c)) {
        Statement s(c.handle(), QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        // Positions are collected in the order of the primary key, not of the SELECT, so a
        // task_labels row is keyed "task/label" however its columns are laid out. A key column
        // that an old file lacks is passed over.
        QList<int> keyColumns;
        for (const QString &column : schemaFor(table).primaryKey())
            for (int i = 0; i < s.columnCount(); ++i)
                if (s.columnName(i) == column)
                    keyColumns << i;
        // The entry is created before the first row is read, so an empty table still appears in
        // the snapshot.
        TableRows &rows = out[table];
        while (s.step()) {
            Row row;
            for (int i = 0; i < s.columnCount(); ++i)
                row.insert(s.columnName(i), show(s.value(i)));
            QStringList key;
            for (int i : keyColumns)
                key << textFromSql(s.value(i)).value_or(QString());
            rows.insert(key.join(u'/'), row);
        }
    }
    return out;
}

// Names beginning with sqlite_ belong to SQLite, such as the automatic indexes behind unique keys,
// and would blur a comparison of the indexes that the schema creates itself.
QSet<QString> entityNames(Connection &c, const QString &type) {
    QSet<QString> out;
    Statement s(c.handle(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'"));
    s.bind(1, type);
    while (s.step())
        out.insert(textFromSql(s.value(0)).value_or(QString()));
    return out;
}

// Returns the full CREATE TRIGGER statements. Each contains the trigger's name, so two triggers
// cannot fall together in the set.
QSet<QString> triggerTexts(Connection &c) {
    QSet<QString> out;
    Statement s(c.handle(), QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger'"));
    while (s.step())
        out.insert(textFromSql(s.value(0)).value_or(QString()));
    return out;
}

QList<QList<SqlValue>> allRows(Connection &c, const QString &sql) {
    QList<QList<SqlValue>> out;
    Statement s(c.handle(), sql);
    while (s.step())
        out.append(s.values());
    return out;
}

QSet<QString> allTableNames() {
    QSet<QString> out;
    for (const TableSchema *schema : allTableSchemas())
        out.insert(schema->sqlName());
    return out;
}

// Task ids as they occur in the fixtures, with mixed case, hyphens and lengths down to one
// character, so that the derivation of key suffixes meets its edge cases.
const QString T1 = QStringLiteral("0F-3A7B2C-0001");
const QString T2 = QStringLiteral("x");
const QString T3 = QStringLiteral("b7e1c2d4-5a6b-4c7d-8e9f-000000000003");
const QString T4 = QStringLiteral("9D2E-0004");
const QString T5 = QStringLiteral("ab");
const QString T6 = QStringLiteral("C0FFEE-0006");

// What every fixture's task tags are after the upgrade: the three early names renamed, p2's
// "office" merged into the "bug" it already had, and no assignment on a deleted tag.
const QMap<QString, QString> kLabelNames = {
    {QStringLiteral("l1"), QStringLiteral("bug")},   {QStringLiteral("l2"), QStringLiteral("feature")},
    {QStringLiteral("l3"), QStringLiteral("story")}, {QStringLiteral("l4"), QStringLiteral("urgent")},
    {QStringLiteral("l6"), QStringLiteral("bug")},   {QStringLiteral("l7"), QStringLiteral("story")},
    {QStringLiteral("l8"), QStringLiteral("design")},
};
// The l6 entry of T4 stands for its former assignment to l5. T6 had both l5 and l6 and ends with a
// single l6.
const QSet<QString> kAssignments = {T1 + QStringLiteral("/l1"), T2 + QStringLiteral("/l2"), T3 + QStringLiteral("/l3"), T1 + QStringLiteral("/l4"),
                                    T4 + QStringLiteral("/l6"), T6 + QStringLiteral("/l6"), T6 + QStringLiteral("/l7")};
// The assignments to the merged tag l5. Their rows disappear in the upgrade, but a registry entry
// that the file already had for them must stay as a filed deletion.
const QSet<QString> kDanglingAssignments = {T4 + QStringLiteral("/l5"), T6 + QStringLiteral("/l5")};

// Repeats the rule of the rebuild: lower case, no hyphens, padded with zeros, first three
// characters. "9D2E-0004" gives "9d2", "x" gives "x00" and "ab" gives "ab0".
QString keySuffixOf(const QString &id) { return (id.toLower().remove(u'-') + QStringLiteral("000")).left(3); }

// Catalog tags that no registry row files after the upgrade: the set-up's default tags are
// added without triggers, unless the catalog fill of step 11 brought them from project tags.
QSet<QString> unfiledCatalogTags(int version) {
    // Files this old bring no project tags to fill the catalog from, so all three default tags
    // come from the set-up and none is filed.
    if (version < 5)
        return {QStringLiteral("business"), QStringLiteral("solo"), QStringLiteral("office")};
    // Here the fill has already added "solo" from the project tags, with triggers in place, so
    // just the other two arrive unfiled.
    if (version < 11)
        return {QStringLiteral("business"), QStringLiteral("office")};
    return {};
}

// Holds the state of one upgrade: what the file contained, the version the upgrade found and the
// steps it ran. stepsRun grows over several opens, so a test that wants the steps of a later open
// has to clear it first.
class SchemaUpgradeTest : public AppDbFixture {
protected:
    // Copies a fixture to the test's file; returns its contents as read before any open.
    Snapshot install(const QString &fixtureFile) {
        EXPECT_TRUE(QFile::exists(fixtureFile)) << fixtureFile.toStdString();
        EXPECT_TRUE(QFile::copy(fixtureFile, path()));
        // QFile::copy carries the permissions of the source over to the copy. A fixture from a
        // read-only source tree would otherwise give a file that the upgrade cannot write.
        QFile(path()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // A plain connection runs no upgrade, so the snapshot shows the file as the older program
        // left it. It closes when this function returns, before the test opens the database.
        Connection raw = Connection::open(path());
        before = snapshot(raw);
        indexesBefore = entityNames(raw, QStringLiteral("index"));
        return before;
    }

    // Opens with the real upgrade, recording the steps it runs; `failAfter` stops it there.
    std::unique_ptr<AppDatabase> openUpgrading(int failAfter = 0) {
        AppDatabase::Options options;
        // The hook keeps a pointer to this fixture object, so the database must not outlive the
        // test. It stores the version it was given, which later proves that the version was read
        // correctly from the file.
        options.upgrade = [this, failAfter](Connection &c, int fromVersion) {
            foundVersion = fromVersion;
            upgradeSchema(c, fromVersion, [this, failAfter](int step) {
                stepsRun.append(step);
                // The step is recorded before the throw, so the failing step is the last entry in
                // stepsRun. The default of 0 matches no step, since the first one possible here is
                // 2.
                if (step == failAfter)
                    throw std::runtime_error("power cut");
            });
        };
        return open(std::move(options));
    }

    // What every upgraded file must be, whatever its version.
    static void expectCurrentSchema(AppDatabase &db) {
        EXPECT_EQ(count(db, QStringLiteral("PRAGMA user_version")), AppDatabase::schemaVersion);
        const auto [tables, columns, triggers] = read(db, [](Connection &c) {
            QMap<QString, QSet<QString>> cols;
            for (const QString &t : AppDatabase::tableNames(c))
                cols.insert(t, AppDatabase::columnNames(c, t));
            return std::tuple(AppDatabase::tableNames(c), cols, triggerTexts(c));
        });
        // Comparing whole sets catches a table that is missing as well as one that an upgrade step
        // forgot to drop.
        EXPECT_EQ(tables, allTableNames());
        for (const TableSchema *schema : allTableSchemas())
            EXPECT_EQ(columns.value(schema->sqlName()), schema->columnNames()) << schema->sqlName().toStdString();
        // The next check compares the file with createAll(), and both would shrink together if a
        // trigger were lost from that list. The fixed number catches this, and has to be raised
        // when a trigger is added.
        EXPECT_EQ(triggers.size(), 45);
        const QStringList current = SyncTriggers::createAll(allTableNames());
        // Compares full statements, so a trigger with the right name but the body of an older
        // version fails.
        EXPECT_EQ(triggers, QSet<QString>(current.begin(), current.end())) << "the triggers have today's text";
        EXPECT_EQ(read(db, [](Connection &c) { return allRows(c, QStringLiteral("PRAGMA integrity_check")); }),
                  (QList<QList<SqlValue>>{{QStringLiteral("ok")}}));
        // Returns one row for each broken reference, so an empty result means that no row points
        // to a missing parent. SQLite does not look for these by itself after tables are rebuilt
        // with enforcement switched off.
        EXPECT_EQ(read(db, [](Connection &c) { return allRows(c, QStringLiteral("PRAGMA foreign_key_check")); }),
                  QList<QList<SqlValue>>());
    }

    Snapshot before;
    QSet<QString> indexesBefore;
    // Stays 0 when the upgrade hook was never called, which no real fixture version equals.
    int foundVersion = 0;
    QList<int> stepsRun;
};

// Every version.

class UpgradeFromEveryVersion : public SchemaUpgradeTest, public ::testing::WithParamInterface<int> {};

// Goes from the coarse to the fine: steps, schema, indexes, old rows, tags, key suffixes, catalog
// and registry, then a second open. The expectations depend on the starting version wherever a
// step fills or resets something that newer files already contain.
TEST_P(UpgradeFromEveryVersion, EndsAtTheCurrentSchemaWithEveryRowKept) {
    const int version = GetParam();
    install(fixtureOf(version));
    auto db = openUpgrading();
    touch(*db);

    EXPECT_EQ(foundVersion, version);
    // Each step above the file's version must run once and in ascending order. A version 20 file,
    // for example, needs 21 to 29.
    QList<int> dueSteps;
    for (int step = version + 1; step <= AppDatabase::schemaVersion; ++step)
        dueSteps << step;
    EXPECT_EQ(stepsRun, dueSteps);

    expectCurrentSchema(*db);
    // A set union, so a file that already had one of these indexes passes too. An index that was
    // lost in a table rebuild makes the comparison fail.
    const QSet<QString> parentLookups = {QStringLiteral("tasks_parent_idx"), QStringLiteral("tasks_scope_phase_idx"),
                                         QStringLiteral("task_labels_label_idx"),
                                         QStringLiteral("task_attachments_task_idx"),
                                         QStringLiteral("release_notes_scope_phase_idx")};
    EXPECT_EQ(read(*db, [](Connection &c) { return entityNames(c, QStringLiteral("index")); }),
              indexesBefore + parentLookups)
        << "the upgrade keeps the indexes the file had and adds only the parent lookups";

    const Snapshot after = read(*db, [](Connection &c) { return snapshot(c); });

    // Every old value of every old row is still there; the tag rename and the registry are
    // checked on their own below.
    for (auto table = before.cbegin(); table != before.cend(); ++table) {
        // These two tables change by design, through the merge of a tag and through new filings,
        // so a plain comparison would fail. Both are checked separately further down.
        if (table.key() == u"sync_registry" || table.key() == u"task_labels")
            continue;
        for (auto row = table->cbegin(); row != table->cend(); ++row) {
            const bool renamedTag = table.key() == u"labels";
            // l5 is the tag merged into l6. It is absent from kLabelNames and may vanish; all
            // other tags must still be there.
            if (renamedTag && !kLabelNames.contains(row.key()))
                continue;
            // By value: a reference taken through a copy of the table would outlive that copy.
            const TableRows rowsAfter = after.value(table.key());
            ASSERT_TRUE(rowsAfter.contains(row.key())) << table.key().toStdString() << " " << row.key().toStdString();
            const Row now = rowsAfter.value(row.key());
            // Walks the columns that the old file had. Columns added by the upgrade are not looked
            // at here, so a new column needs a check of its own.
            for (auto value = row->cbegin(); value != row->cend(); ++value) {
                if (renamedTag && value.key() == u"name")
                    continue;
                EXPECT_EQ(now.value(value.key()), value.value())
                    << table.key().toStdString() << " " << row.key().toStdString() << "." << value.key().toStdString();
            }
        }
        // Equal sizes rule out added rows, which the loop above cannot see. The labels are exempt
        // because the merge removes one, and the catalog because it gains tags.
        if (table.key() != u"labels" && table.key() != u"project_tag_catalog" && table.key() != u"sync_state") {
            EXPECT_EQ(after[table.key()].size(), table->size()) << table.key().toStdString();
        }
    }

    // Task tags and their assignments.
    QMap<QString, QString> labelNames;
    // mid(1).chopped(1) strips the quotes that show() puts around text, so the shown value 'bug'
    // becomes plain bug and can be compared with kLabelNames.
    for (auto row = after[QStringLiteral("labels")].cbegin(); row != after[QStringLiteral("labels")].cend(); ++row)
        labelNames.insert(row.key(), row->value(QStringLiteral("name")).mid(1).chopped(1));
    EXPECT_EQ(labelNames, kLabelNames);
    const auto assignments = after[QStringLiteral("task_labels")].keys();
    EXPECT_EQ(QSet<QString>(assignments.begin(), assignments.end()), kAssignments);

    // Key suffixes: derived from the id by the rebuild, or as the file had them.
    for (auto row = after[QStringLiteral("tasks")].cbegin(); row != after[QStringLiteral("tasks")].cend(); ++row)
        EXPECT_EQ(row->value(QStringLiteral("key_suffix")), u'\'' + keySuffixOf(row.key()) + u'\'');

    // The catalog: the file's own, or the fill from project tags plus the default tags.
    QSet<QString> catalog;
    for (const QString &id : after[QStringLiteral("project_tag_catalog")].keys())
        catalog.insert(id);
    // With no project tags to fill from, the catalog holds exactly the default tags. Later files
    // add "frontend" and "ops/infra" from their project tags.
    if (version < 5) {
        EXPECT_EQ(catalog, (QSet<QString>{QStringLiteral("business"), QStringLiteral("solo"), QStringLiteral("office")}));
    } else {
        EXPECT_EQ(catalog, (QSet<QString>{QStringLiteral("business"), QStringLiteral("solo"), QStringLiteral("office"),
                                          QStringLiteral("frontend"), QStringLiteral("ops/infra")}));
    }
    if (version >= 5 && version < 11) {
        // "solo" is both a project tag and a default tag. The fill writes it first with colour 0,
        // and the default tags added later must leave that row alone.
        EXPECT_EQ(after[QStringLiteral("project_tag_catalog")][QStringLiteral("solo")].value(QStringLiteral("color_value")),
                  QStringLiteral("0"))
            << "a tag filled from project tags keeps its colour; the default tags never recolour";
    }

    // The registry. Rows the file had keep their revision and times; the records it did not
    // file yet are filed as new; every live record is filed under its project.
    const TableRows &registryBefore = before.value(QStringLiteral("sync_registry"));
    // operator[] on a const QMap returns a copy, and binding it to a const reference keeps that
    // copy alive until the end of the test. Implicit sharing makes it cheap.
    const TableRows &registry = after[QStringLiteral("sync_registry")];
    // Collects the registry keys of records that exist now. Later checks use it to tell live
    // entries from tombstones and to find entries that belong to nothing.
    QSet<QString> liveKeys;
    for (const SyncedTable &t : SyncTriggers::syncedTables()) {
        for (auto row = after[t.table].cbegin(); row != after[t.table].cend(); ++row) {
            // Registry keys have the form kind/id, and a compound id adds another part: the
            // assignment of tag l2 to task x is "taskLabel/x/l2".
            const QString key = t.kind + u'/' + row.key();
            if (t.kind == u"projectTagCatalog" && unfiledCatalogTags(version).contains(row.key())) {
                EXPECT_FALSE(registry.contains(key)) << key.toStdString();
                // Skipping the tag also keeps it out of liveKeys, so the size comparison for the
                // oldest files still works out.
                continue;
            }
            liveKeys.insert(key);
            ASSERT_TRUE(registry.contains(key)) << key.toStdString();
            const Row &filed = registry[key];
            EXPECT_EQ(filed.value(QStringLiteral("deleted_at")), QStringLiteral("NULL")) << key.toStdString();
            // Asks the database for the record's project with the same expression that the
            // triggers use, so the stored project_id is measured against the rule in force and not
            // against a list in this test.
            const QString projectSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                           .arg(SyncTriggers::projectExpression(t.table, t.table, allTableNames()),
                                                t.table, t.keyExpression);
            // The result goes through show() because the registry snapshot holds shown values; a
            // record without a project then compares as the text NULL on both sides.
            const QString project = show(read(*db, [projectSql, id = row.key()](Connection &c) {
                return c.scalar(projectSql, {id});
            }));
            EXPECT_EQ(filed.value(QStringLiteral("project_id")), project) << key.toStdString();
            // A record that was not filed before must look new: first revision and nothing synced
            // yet, so that it is still due to be sent.
            if (!registryBefore.contains(key)) {
                EXPECT_EQ(filed.value(QStringLiteral("rev")), QStringLiteral("1")) << key.toStdString();
                EXPECT_EQ(filed.value(QStringLiteral("synced_rev")), QStringLiteral("0")) << key.toStdString();
            }
        }
    }
    for (auto row = registryBefore.cbegin(); row != registryBefore.cend(); ++row) {
        ASSERT_TRUE(registry.contains(row.key())) << row.key().toStdString();
        const Row &filed = registry[row.key()];
        const QString kind = row->value(QStringLiteral("kind"));
        // Drops the kind in front, so "taskLabel/9D2E-0004/l5" becomes "9D2E-0004/l5", the form
        // used in kDanglingAssignments.
        const bool dangling = kDanglingAssignments.contains(row.key().section(u'/', 1, -1));
        // Two booleans are compared, so this demands both directions: the time stays the same for
        // ordinary entries and has to change for the removed assignments.
        EXPECT_EQ(filed.value(QStringLiteral("local_updated_at")) == row->value(QStringLiteral("local_updated_at")),
                  !dangling)
            << row.key().toStdString();
        if (dangling) {
            EXPECT_EQ(filed.value(QStringLiteral("rev")), QStringLiteral("2")) << "the removal is filed as a deletion";
            EXPECT_NE(filed.value(QStringLiteral("deleted_at")), QStringLiteral("NULL"));
        } else {
            EXPECT_EQ(filed.value(QStringLiteral("rev")), row->value(QStringLiteral("rev"))) << row.key().toStdString();
            EXPECT_EQ(filed.value(QStringLiteral("deleted_at")), row->value(QStringLiteral("deleted_at")))
                << row.key().toStdString();
        }
        // Files before version 18 have all their entries reset to unsynced. Versions 18 and 19
        // reset just time blocks and work sessions: in a version 19 file a timeBlock falls back to
        // 0, while a task keeps its number. The kinds carry quotes because they are shown values.
        const bool pushedAgain =
            version < 18 || (version < 20 && (kind == u"'timeBlock'" || kind == u"'workSession'"));
        EXPECT_EQ(filed.value(QStringLiteral("synced_rev")),
                  pushedAgain ? QStringLiteral("0") : row->value(QStringLiteral("synced_rev")))
            << row.key().toStdString();
        if (!liveKeys.contains(row.key())) {
            // A tombstone: its project stays, unless the refill of version 18 found no record.
            EXPECT_EQ(filed.value(QStringLiteral("project_id")),
                      version < 18 ? QStringLiteral("NULL") : row->value(QStringLiteral("project_id")))
                << row.key().toStdString();
        }
    }
    for (const QString &key : registry.keys())
        EXPECT_TRUE(liveKeys.contains(key) || registryBefore.contains(key)) << "nothing else is filed: " << key.toStdString();
    // For files this old the registry may hold the live records and nothing else, so a tombstone
    // would be wrong here.
    if (version < 7) {
        EXPECT_EQ(registry.size(), liveKeys.size());
    }

    // A second open changes nothing.
    db.reset();
    // The first database is closed by now, so this is a real second open. Work that repeats at
    // each open, such as adding default tags, would show up as a changed row or revision.
    db = openUpgrading();
    EXPECT_EQ(read(*db, [](Connection &c) { return snapshot(c); }), after);
}

// The upper end of Range is exclusive, so this runs versions 1 to 20. A fixture for a further
// version needs the bound raised as well.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFromEveryVersion, ::testing::Range(1, 21),
                         [](const ::testing::TestParamInfo<int> &info) { return "v" + std::to_string(info.param); });

// Focused cases.

TEST_F(SchemaUpgradeTest, EarlyTaskTagsAreRenamedAndMergedIntoATagTheProjectAlreadyHad) {
    install(fixtureOf(1));
    // Makes sure that the fixture really contains the clash; without "office" beside "bug" in p2
    // the merge would go untested.
    ASSERT_EQ(before[QStringLiteral("labels")][QStringLiteral("l5")].value(QStringLiteral("name")),
              QStringLiteral("'office'"));
    auto db = openUpgrading();
    const auto tags = read(*db, [](Connection &c) {
        return allRows(c, QStringLiteral("SELECT project_id, name, id FROM labels ORDER BY project_id, name, id"));
    });
    const auto str = [](const char *s) { return SqlValue(QString::fromUtf8(s)); };
    EXPECT_EQ(tags, (QList<QList<SqlValue>>{
                        {str("p1"), str("bug"), str("l1")},
                        {str("p1"), str("feature"), str("l2")},
                        {str("p1"), str("story"), str("l3")},
                        {str("p1"), str("urgent"), str("l4")},
                        {str("p2"), str("bug"), str("l6")},
                        {str("p2"), str("story"), str("l7")},
                        {str("p3"), str("design"), str("l8")},
                    }));
    // T4 carried only p2's "office": it now carries p2's "bug"; T6 carried both and keeps one.
    const auto carried = read(*db, [](Connection &c) {
        // Sorted by task, T4 comes before T6 because '9' sorts before 'C'. The expected rows are
        // thus l6 for T4, then l6 and l7 for T6.
        return allRows(c, QStringLiteral("SELECT label_id FROM task_labels WHERE task_id IN ('9D2E-0004', 'C0FFEE-0006') "
                                         "ORDER BY task_id, label_id"));
    });
    EXPECT_EQ(carried, (QList<QList<SqlValue>>{{str("l6")}, {str("l6")}, {str("l7")}}));
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM task_labels WHERE label_id NOT IN (SELECT id FROM labels)")), 0);
}

// Calls the rename directly on two small tables without references or triggers, so moving the
// assignments has to be the work of renameTaskTag itself and not of a cascade.
TEST_F(SchemaUpgradeTest, RenameTaskTagMovesAssignmentsWhenTheNewNameIsTaken) {
    Connection c = Connection::open(path());
    c.exec(QStringLiteral("CREATE TABLE labels (id TEXT PRIMARY KEY, project_id TEXT, name TEXT, UNIQUE (project_id, name));"
                          "CREATE TABLE task_labels (task_id TEXT, label_id TEXT, PRIMARY KEY (task_id, label_id));"
                          "INSERT INTO labels VALUES ('a', 'p1', 'office'), ('b', 'p1', 'bug'), ('c', 'p2', 'office');"
                          "INSERT INTO task_labels VALUES ('t1', 'a'), ('t2', 'a'), ('t2', 'b'), ('t3', 'c');"));
    // In p1 the name "bug" is taken by b: t1 moves from a to b, t2 already has b and keeps one
    // row, and a is deleted. In p2 the name is free, so c is renamed in place and t3 stays on it.
    renameTaskTag(c, QStringLiteral("office"), QStringLiteral("bug"));
    EXPECT_EQ(allRows(c, QStringLiteral("SELECT id, project_id, name FROM labels ORDER BY id")),
              (QList<QList<SqlValue>>{{QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("bug")},
                                      {QStringLiteral("c"), QStringLiteral("p2"), QStringLiteral("bug")}}));
    EXPECT_EQ(allRows(c, QStringLiteral("SELECT task_id, label_id FROM task_labels ORDER BY task_id, label_id")),
              (QList<QList<SqlValue>>{{QStringLiteral("t1"), QStringLiteral("b")},
                                      {QStringLiteral("t2"), QStringLiteral("b")},
                                      {QStringLiteral("t3"), QStringLiteral("c")}}));
}

TEST_F(SchemaUpgradeTest, AssignmentsLeftOnADeletedTagAreRemovedAndFiledAsDeleted) {
    install(fixtureOf(19));
    // The premise of the test: the file has to arrive with an assignment to the deleted tag, or
    // its removal would prove nothing.
    ASSERT_TRUE(before[QStringLiteral("task_labels")].contains(T4 + QStringLiteral("/l5")));
    auto db = openUpgrading();
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM task_labels WHERE label_id = 'l5'")), 0);
    // Two tombstones are expected, for T4 and T6. Revision 2 against a synced revision of 0 marks
    // the deletions as still to be sent to the other devices.
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = 'taskLabel' AND client_id "
                                        "LIKE '%/l5' AND deleted_at IS NOT NULL AND rev = 2 AND synced_rev = 0")),
              2);
}

TEST_F(SchemaUpgradeTest, TasksRebuildDerivesKeySuffixesAndKeepsIndexesAndUniqueKey) {
    install(fixtureOf(14));
    auto db = openUpgrading();
    const auto suffixes = read(*db, [](Connection &c) {
        QMap<QString, QString> out;
        Statement s(c.handle(), QStringLiteral("SELECT id, key_suffix FROM tasks"));
        while (s.step())
            out.insert(*textFromSql(s.value(0)), *textFromSql(s.value(1)));
        return out;
    });
    // "0F-3A7B2C-0001" loses its hyphens and capitals to become "0f3a7b2c0001", of which the first
    // three characters stay. The one- and two-character ids below show the padding with zeros.
    EXPECT_EQ(suffixes.value(T1), QStringLiteral("0f3"));
    EXPECT_EQ(suffixes.value(T2), QStringLiteral("x00"));
    EXPECT_EQ(suffixes.value(T5), QStringLiteral("ab0"));
    EXPECT_EQ(suffixes.value(T3), QStringLiteral("b7e"));
    // The fixture holds six tasks, so a count of 6 covers all of them.
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks WHERE remind_at IS NULL AND completed_by_name IS "
                                        "NULL")),
              6)
        << "the rebuild brings the two new columns empty";
    // Dropping a table drops its indexes too, so a rebuild has to create them again. The line
    // after this checks that no temporary copy table was left behind.
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = 'tasks' AND name IN "
                                        "('tasks_project_idx', 'tasks_path_idx')")),
              2);
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tmp_for_copy_%'")), 0);
    // The unique key now holds the suffix: the same number with another suffix is allowed.
    exec(*db, QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                             "created_at, updated_at) VALUES ('n1', 'p1', 1, 'zzz', 'T', 'todo', 'none', '/', 0, 0)"));
    // The id n2 is new while project, number and suffix repeat n1, so only the unique key can be
    // the reason for the error.
    EXPECT_THROW(exec(*db, QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, "
                                          "priority, path, created_at, updated_at) VALUES ('n2', 'p1', 1, 'zzz', "
                                          "'T', 'todo', 'none', '/', 0, 0)")),
                 SqliteError);
}

TEST_F(SchemaUpgradeTest, VersionsRebuildTakesTheBuildNumberIntoItsUniqueKey) {
    install(fixtureOf(15));
    auto db = openUpgrading();
    // The file already has a version "1.0" in its rows. A second one with another build number is
    // accepted only if the build number is part of the unique key.
    exec(*db, QStringLiteral("INSERT INTO versions (id, project_id, name, build_number, created_at, updated_at) "
                             "VALUES ('v9', 'p1', '1.0', 11, 0, 0)"));
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM versions WHERE name = '1.0'")), 2);
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'versions_project_idx'")), 1);
}

TEST_F(SchemaUpgradeTest, Version12FileThatAlreadyHasTrackedBranchKeepsIt) {
    install(fixture(QStringLiteral("v12-tracked-branch.sqlite")));
    // The column's position, type, null rule and default are all compared, so dropping the column
    // and adding it again, or rebuilding the table in another order, would be noticed.
    const QString info = QStringLiteral("SELECT cid, type, \"notnull\", dflt_value FROM pragma_table_info('repo_connections') "
                                        "WHERE name = 'tracked_branch'");
    QList<QList<SqlValue>> columnBefore;
    {
        Connection raw = Connection::open(path());
        columnBefore = allRows(raw, info);
    }
    // A file without the column would make the later comparison pass on two empty lists.
    ASSERT_EQ(columnBefore.size(), 1);
    auto db = openUpgrading();
    expectCurrentSchema(*db);
    EXPECT_EQ(read(*db, [info](Connection &c) { return allRows(c, info); }), columnBefore);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT tracked_branch FROM repo_connections WHERE id = 'r1'")),
              SqlValue(QStringLiteral("develop")));
}

TEST_F(SchemaUpgradeTest, Version20FileOnlyGainsThePhaseDeadlineTheHeldSyncRecordsTheAccountAndBaseValuesAndThePushOrder) {
    install(fixtureOf(20));
    QList<QList<SqlValue>> tablesBefore;
    // Leaves out the tables and indexes that steps 21 to 29 are meant to change. What remains must
    // keep its exact SQL text, so a new step that touches another table has to be reflected in
    // this list.
    const QString tableSql = QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type IN ('table', 'index') "
                                            "AND name NOT IN ('scope_phases', 'sync_registry') AND tbl_name NOT IN ('sync_held', 'commit_links') "
                                            "AND name NOT IN ('tasks_parent_idx', 'tasks_scope_phase_idx', "
                                            "'task_labels_label_idx', 'task_attachments_task_idx', "
                                            "'release_notes_scope_phase_idx') "
                                            "ORDER BY name");
    {
        Connection raw = Connection::open(path());
        tablesBefore = allRows(raw, tableSql);
    }
    auto db = openUpgrading();
    // The steps run at the first use of the database, so stepsRun has to be read after this call.
    touch(*db);
    EXPECT_EQ(stepsRun, (QList<int>{21, 22, 23, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(read(*db, [tableSql](Connection &c) { return allRows(c, tableSql); }), tablesBefore);
    EXPECT_TRUE(read(*db, [](Connection &c) { return AppDatabase::columnNames(c, QStringLiteral("scope_phases")); })
                    .contains(QStringLiteral("deadline")));
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    // The columns added for the account and base values must start out null: the upgrade has no
    // source for them and must not invent one.
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE account_values IS NOT NULL")), 0);
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE base_values IS NOT NULL")), 0)
        << "a change pending before the upgrade has no known start";
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('sync_held') WHERE name = 'base'")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('sync_held') WHERE name = 'account_id'")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE refused_turn IS NOT NULL")), 0)
        << "a change pending before the upgrade was never refused";
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE pulled_rev IS NOT NULL")), 0)
        << "a revision settled before the upgrade is not known to be pulled: it reads as this device's own";
    EXPECT_GT(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry")), 0) << "the registry keeps its rows";
}

// A file of the version before: its refusals that keep my refused copy had the account's copy come
// back over them; one without a copy may not have, and nothing else is marked.
TEST_F(SchemaUpgradeTest, RefusalsThatKeepACopyAreMarkedAsTheAccountsBack) {
    install(fixtureOf(20));
    // Brings the file to the current schema first. The temporary database is destroyed at the end
    // of this statement, which frees the file for the raw connection below.
    touch(*openUpgrading());
    {
        Connection raw = Connection::open(path());
        raw.exec(QStringLiteral("ALTER TABLE sync_held DROP COLUMN restored"));
        // Of the four rows just 'a' meets all conditions. 'b' has no record, 'c' was replaced and
        // not forbidden, and 'd' is an incoming change.
        raw.exec(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at) VALUES "
                                "('task', 'a', 'out', 'forbidden', 'r', 3, '{\"title\":\"mine\"}', 1), "
                                "('task', 'b', 'out', 'forbidden', 'r', 3, NULL, 1), "
                                "('task', 'c', 'out', 'replaced', 'r', 3, '{\"title\":\"mine\"}', 1), "
                                "('task', 'd', 'in', 'waiting', 'r', 3, '{}', 1)"));
        // Together with the dropped column this turns the file back into one of version 27, so
        // that steps 28 and 29 are due again.
        raw.exec(QStringLiteral("PRAGMA user_version = 27"));
    }
    // The list still holds 21 to 29 from the first open.
    stepsRun.clear();
    auto db = openUpgrading();
    touch(*db);
    EXPECT_EQ(stepsRun, (QList<int>{28, 29}));
    expectCurrentSchema(*db);
    EXPECT_EQ(read(*db, [](Connection &c) { return allRows(c, QStringLiteral("SELECT client_id FROM sync_held WHERE restored = 1")); }),
              (QList<QList<SqlValue>>{{QStringLiteral("a")}}));
}

// Older files delete a repository link's commit links with it; after the upgrade they stay, with
// their indexes and sync triggers, and still go with their task.
TEST_F(SchemaUpgradeTest, CommitLinksOutliveTheirRepositoryLinkAfterTheUpgrade) {
    install(fixtureOf(20));
    QList<QList<SqlValue>> remade;
    // Lists indexes and triggers by type and name, since dropping a table to rebuild it drops
    // both. Their full trigger text is covered by expectCurrentSchema().
    const QString companions = QStringLiteral("SELECT type, name FROM sqlite_master WHERE tbl_name = 'commit_links' "
                                              "AND type IN ('index', 'trigger') ORDER BY type, name");
    {
        Connection raw = Connection::open(path());
        remade = allRows(raw, companions);
    }
    auto db = openUpgrading();
    expectCurrentSchema(*db);
    EXPECT_EQ(read(*db, [companions](Connection &c) { return allRows(c, companions); }), remade);
    const qint64 links = count(*db, QStringLiteral("SELECT COUNT(*) FROM commit_links"));
    // With no links in the file, the comparisons after the deletes would read 0 against 0 and
    // prove nothing.
    ASSERT_GT(links, 0) << "the fixture holds commit links";
    write(*db, [](Connection &c) { c.execute(QStringLiteral("DELETE FROM repo_connections")); });
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM commit_links")), links);
    // The link to the task still cascades, so removing the tasks empties the table.
    write(*db, [](Connection &c) { c.execute(QStringLiteral("DELETE FROM tasks")); });
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM commit_links")), 0);
}

// A default tag the user deleted under the older program returns at the upgrade; its tombstone
// must be revived, or other devices would keep deleting the tag the next open brought back.
TEST_F(SchemaUpgradeTest, ADeletedDefaultTagThatReturnsIsFiledAsAnInsert) {
    install(fixtureOf(20));
    // The second column is 1 for a live entry and 0 for a tombstone.
    const QString registryRow = QStringLiteral(
        "SELECT rev, deleted_at IS NULL FROM sync_registry WHERE kind = 'projectTagCatalog' AND client_id = 'solo'");
    QList<QList<SqlValue>> tombstone;
    {
        Connection raw = Connection::open(path());
        // The raw connection runs the triggers stored in the version 20 file, so the deletion is
        // filed exactly as the older schema does it.
        raw.exec(QStringLiteral("DELETE FROM project_tag_catalog WHERE id = 'solo'"));
        tombstone = allRows(raw, registryRow);
    }
    ASSERT_EQ(tombstone.size(), 1);
    ASSERT_EQ(tombstone[0][1], SqlValue(qint64(0))) << "the older program's trigger filed the deletion";
    const qint64 revBefore = integerFromSql(tombstone[0][0]).value_or(-1);

    auto db = openUpgrading();
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM project_tag_catalog WHERE id = 'solo'")), 1);
    // The entry must be alive again with a revision one higher than the tombstone's; an unchanged
    // revision would not mark the return as a new change.
    EXPECT_EQ(read(*db, [registryRow](Connection &c) { return allRows(c, registryRow); }),
              (QList<QList<SqlValue>>{{SqlValue(revBefore + 1), SqlValue(qint64(1))}}));
}

// Interrupted and refused upgrades.

class InterruptedUpgrade : public SchemaUpgradeTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Throws in the middle of an upgrade and expects the file to be identical byte for byte, which
// holds only if the steps before the failure are undone as well. A second, undisturbed open then
// has to finish the job.
TEST_P(InterruptedUpgrade, LeavesTheFileAsItWasAndTheNextOpenCompletes) {
    const auto [version, failingStep] = GetParam();
    install(fixtureOf(version));
    const QByteArray bytes = fileBytes(path());
    {
        // The inner block closes the failed database before the file's bytes are read again.
        auto db = openUpgrading(failingStep);
        try {
            touch(*db);
            FAIL() << "the open should have failed";
        } catch (const DatabaseOpenError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("power cut"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(stepsRun.last(), failingStep);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both files in full on a mismatch.
    EXPECT_TRUE(fileBytes(path()) == bytes) << "the failed upgrade changed the file";

    stepsRun.clear();
    auto db = openUpgrading();
    touch(*db);
    EXPECT_EQ(foundVersion, version);
    // The second run starts again from the original version. A file of version 14 stopped at step
    // 16 repeats step 15 too and runs all 15 steps up to 29.
    EXPECT_EQ(stepsRun.size(), AppDatabase::schemaVersion - version);
    expectCurrentSchema(*db);
}

// Each pair is the version of the file and the step that fails. The step has to be higher than the
// version, or it would never run and the open would succeed.
INSTANTIATE_TEST_SUITE_P(Steps, InterruptedUpgrade,
                         ::testing::Values(std::pair(1, 4), std::pair(1, 9), std::pair(1, 15), std::pair(7, 12),
                                           std::pair(14, 16), std::pair(17, 18), std::pair(20, 21), std::pair(20, 22), std::pair(20, 23), std::pair(20, 24), std::pair(20, 25), std::pair(20, 26),
                                           std::pair(20, 27), std::pair(20, 28), std::pair(20, 29)),
                         [](const auto &info) {
                             return "v" + std::to_string(info.param.first) + "_step" + std::to_string(info.param.second);
                         });

// One damaged file: the fixture's version, the SQL that breaks it, and a part of the error message
// that has to name the missing table or column. The name becomes part of the test's name.
struct MismatchCase {
    const char *name;
    int version;
    const char *damage;
    const char *message;
};

class MismatchedFile : public SchemaUpgradeTest, public ::testing::WithParamInterface<MismatchCase> {};

// A file whose contents do not match its claimed version must be turned away before the first
// step, with a message that says what is missing, and must not be changed by the attempt.
TEST_P(MismatchedFile, FailsToOpenWithAClearErrorAndStaysAsItWas) {
    const MismatchCase &c = GetParam();
    install(fixtureOf(c.version));
    {
        Connection raw = Connection::open(path());
        raw.exec(QString::fromUtf8(c.damage));
    }
    // Taken after the damage was done, so the comparison at the end shows what the failed open did
    // and not what the test did.
    const QByteArray bytes = fileBytes(path());
    auto db = openUpgrading();
    try {
        touch(*db);
        FAIL() << "the open should have failed";
    } catch (const DatabaseOpenError &e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
    }
    // Empty means that the check came before the upgrade and that nothing had to be rolled back.
    EXPECT_TRUE(stepsRun.isEmpty());
    db.reset();
    EXPECT_TRUE(fileBytes(path()) == bytes);
}

// The damage covers a table and a column of different origin, among them a column that arrived
// through the tasks rebuild. Names must consist of letters, digits or underscores, as GoogleTest
// requires for parameter names.
INSTANTIATE_TEST_SUITE_P(
    Files, MismatchedFile,
    ::testing::Values(
        MismatchCase{"MissingTable", 5, "DROP TABLE project_tags",
                     "the file claims schema version 5 but has no table \"project_tags\""},
        MismatchCase{"MissingBaseTable", 12, "DROP TABLE checklist_items", "has no table \"checklist_items\""},
        MismatchCase{"MissingAddedColumn", 9, "ALTER TABLE labels DROP COLUMN sort_order",
                     "the file claims schema version 9 but its table \"labels\" has no column \"sort_order\""},
        MismatchCase{"MissingRebuiltColumn", 17, "ALTER TABLE tasks DROP COLUMN remind_at",
                     "its table \"tasks\" has no column \"remind_at\""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
