/*
 * Tests how changes to the synced tables are recorded in sync_registry by triggers, and how that
 * record is backfilled, counted and cleared. Rows inserts small records, the triggers file or
 * raise a registry row for each, and registry() reads the result back in a fixed order for
 * comparison. A row counts as pending while its rev is ahead of its synced_rev, so many tests set
 * synced_rev = rev first and then make the change of interest. The later tests build two projects
 * with fillTwoProjects, then forget one or clear everything, and check the tables, the registry,
 * the held entries and the change notification together.
 */
#include "app_db_fixture.h"

#include "core/db/maintenance.h"
#include "core/db/sync_table_map.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <ostream>

using namespace tovrin::db;
using namespace tovrin::db::test;

namespace {

// One registry row as the tests compare it: the deletion time only as present or not.
struct RegistryRow {
    // The defaults of the fields below match the column defaults of sync_registry: a fresh row has
    // rev 1 and synced_rev 0.
    QString kind;
    QString clientId;
    // Empty stands for SQL NULL, which means that no project could be found or that the kind is
    // filed under none.
    std::optional<QString> projectId;
    qint64 rev = 1;
    bool deleted = false;
    qint64 syncedRev = 0;
    // Compares all six fields, so a changed revision alone makes a test fail.
    bool operator==(const RegistryRow &) const = default;
};

// GoogleTest finds this through the namespace of RegistryRow, so it must stay beside the type. A
// row prints as {task t1 project=p1 rev=4 deleted synced=0}.
void PrintTo(const RegistryRow &r, std::ostream *os) {
    *os << "{" << r.kind.toStdString() << " " << r.clientId.toStdString() << " project="
        << (r.projectId ? r.projectId->toStdString() : "NULL") << " rev=" << r.rev << (r.deleted ? " deleted" : "")
        << " synced=" << r.syncedRev << "}";
}

// Reads the whole registry sorted by kind, then client id. Expected lists have to be written in
// that order, for example projectTag before projectTagCatalog.
QList<RegistryRow> registry(Connection &c) {
    QList<RegistryRow> out;
    Statement s(c.handle(), QStringLiteral("SELECT kind, client_id, project_id, rev, deleted_at IS NOT NULL, synced_rev "
                                           "FROM sync_registry ORDER BY kind, client_id"));
    // project_id is kept optional because the column may be NULL. The other values are
    // dereferenced at once: their columns are NOT NULL, and IS NOT NULL yields 0 or 1.
    while (s.step())
        out.append({*textFromSql(s.value(0)), *textFromSql(s.value(1)), textFromSql(s.value(2)),
                    *integerFromSql(s.value(3)), *booleanFromSql(s.value(4)), *integerFromSql(s.value(5))});
    return out;
}

// Wraps an id as a present project id, so that expected rows read p("p1") or none.
std::optional<QString> p(const char *id) { return QString::fromLatin1(id); }
const std::optional<QString> none = std::nullopt;

// Small inserts of every synced table, only the columns they need.
struct Rows {
    Connection &c;
    // The key is a parameter because it is unique across projects; a second project needs another
    // one.
    void project(const QString &id, const QString &key) {
        c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                 "VALUES (?, ?, 'P', 1, 'active', 0, 0)"),
                  {id, key});
    }
    // The suffix is fixed, so two tasks of one project must differ in number to satisfy the unique
    // key (project_id, number, key_suffix).
    void task(const QString &id, const QString &project, int number) {
        c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                                 "created_at, updated_at) VALUES (?, ?, ?, 'abc', 'T', 'todo', 'none', '/', 0, 0)"),
                  {id, project, number});
    }
    void checklistItem(const QString &id, const QString &task) {
        c.execute(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, 'C', 0)"),
                  {id, task});
    }
    void label(const QString &id, const QString &project, const QString &name) {
        c.execute(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES (?, ?, ?, 1, 0)"),
                  {id, project, name});
    }
    void taskLabel(const QString &task, const QString &label) {
        c.execute(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, ?)"), {task, label});
    }
    void projectTag(const QString &project, const QString &name) {
        c.execute(QStringLiteral("INSERT INTO project_tags (project_id, name) VALUES (?, ?)"), {project, name});
    }
    void timeBlock(const QString &id, const QString &project) {
        c.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, "
                                 "starts_on, created_at, updated_at) VALUES (?, ?, 540, 600, 31, 0, 0, 0)"),
                  {id, project});
    }
    void workSession(const QString &id, const QString &project) {
        c.execute(QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at) VALUES (?, ?, 0)"), {id, project});
    }
    // The id is bound a second time as the name. With the owner fixed, this keeps (owner, name)
    // unique for different ids.
    void repo(const QString &id, const QString &project) {
        c.execute(QStringLiteral("INSERT INTO repo_connections (id, owner, name, project_id, created_at, updated_at) "
                                 "VALUES (?, 'octo', ?, ?, 0, 0)"),
                  {id, id, project});
    }
    // The sha is fixed, so one repository and task pair can be linked only once under the unique
    // key (repo_connection_id, sha, task_id).
    void commitLink(const QString &id, const QString &repo, const QString &task) {
        c.execute(QStringLiteral("INSERT INTO commit_links (id, repo_connection_id, task_id, sha, task_key, action, "
                                 "source, message, authored_at, created_at) VALUES (?, ?, ?, 'abc123', 'AB-1', 'ref', "
                                 "'push', 'm', 0, 0)"),
                  {id, repo, task});
    }
    void scope(const QString &id, const QString &project) {
        c.execute(QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES (?, ?, "
                                 "'S', 0, 0)"),
                  {id, project});
    }
    void phase(const QString &id, const QString &scope) {
        c.execute(QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES (?, ?, "
                                 "'Ph', 0, 0)"),
                  {id, scope});
    }
    // build_number is left NULL. SQLite treats NULLs in a unique key as different, so the fixed
    // name '1.0' may repeat within a project.
    void version(const QString &id, const QString &project) {
        c.execute(QStringLiteral("INSERT INTO versions (id, project_id, name, created_at, updated_at) VALUES (?, ?, "
                                 "'1.0', 0, 0)"),
                  {id, project});
    }
    void releaseNote(const QString &id, const QString &version) {
        c.execute(QStringLiteral("INSERT INTO release_notes (id, version_id, summary, created_at, updated_at) VALUES (?, "
                                 "?, 'N', 0, 0)"),
                  {id, version});
    }
};

const QString kProject = QStringLiteral("p1");
const QString kTask = QStringLiteral("t1");

} // namespace

// Registry text builders.

TEST(SyncTriggersTest, KindsOfTheSyncedTablesInTheirOrder) {
    // Compared as a list, so the order of the fifteen tables is checked along with the names.
    // task_attachments and the three sync_ tables are not among them.
    const QList<std::pair<QString, QString>> expected = {
        {"projects", "project"},           {"project_tags", "projectTag"},  {"project_tag_catalog", "projectTagCatalog"},
        {"tasks", "task"},                 {"checklist_items", "checklistItem"}, {"labels", "label"},
        {"task_labels", "taskLabel"},      {"time_blocks", "timeBlock"},    {"work_sessions", "workSession"},
        {"repo_connections", "repoConnection"}, {"commit_links", "commitLink"}, {"project_scopes", "projectScope"},
        {"scope_phases", "scopePhase"},    {"versions", "version"},         {"release_notes", "releaseNote"},
    };
    QList<std::pair<QString, QString>> actual;
    for (const SyncedTable &t : SyncTriggers::syncedTables())
        actual.append({t.table, t.kind});
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(SyncTriggers::syncedTable(u"project_tags")->keyColumns, (QStringList{"project_id", "name"}));
    // The key expression is stored without a row name; qualified puts one before each column, so
    // the same expression can serve for new and for old rows in a trigger.
    EXPECT_EQ(SyncTriggers::qualified(SyncTriggers::syncedTable(u"project_tags")->keyExpression, u"new"),
              QStringLiteral("new.project_id || '/' || new.name"));
    const QStringList drops = SyncTriggers::dropAll();
    // Fifteen tables with three triggers each make 45. Going through a set shows that no statement
    // stands in for another by being listed twice.
    EXPECT_EQ(QSet<QString>(drops.begin(), drops.end()).size(), 45);
}

TEST(SyncTriggersTest, ProjectExpressionNeedsItsTable) {
    // The set names the tables that exist. An expression that has to look into a table outside it
    // falls back to NULL, as a trigger naming an absent table would fail when it runs.
    const QSet<QString> all = {"tasks", "checklist_items", "project_scopes", "scope_phases", "time_blocks"};
    EXPECT_EQ(SyncTriggers::projectExpression(u"checklist_items", u"new", all),
              QStringLiteral("(SELECT project_id FROM tasks WHERE tasks.id = new.task_id)"));
    EXPECT_EQ(SyncTriggers::projectExpression(u"checklist_items", u"new", {"checklist_items"}), QStringLiteral("NULL"));
    // NULL although the set is complete: time blocks have a project_id column, yet are filed under
    // no project.
    EXPECT_EQ(SyncTriggers::projectExpression(u"time_blocks", u"old", all), QStringLiteral("NULL"));
    // The second argument is the name of the row and may be the table itself, for use in a plain
    // statement rather than a trigger.
    EXPECT_EQ(SyncTriggers::projectExpression(u"tasks", u"tasks", all), QStringLiteral("tasks.project_id"));
    EXPECT_EQ(SyncTriggers::projectExpression(u"task_attachments", u"new", all), QStringLiteral("NULL"));
}

TEST(SyncTableMapTest, KindsTablesAndKeys) {
    EXPECT_EQ(SyncTableMap::tableFor(u"task"), QStringLiteral("tasks"));
    EXPECT_EQ(SyncTableMap::tableFor(u"projectTagCatalog"), QStringLiteral("project_tag_catalog"));
    // Kinds are matched by case, and a table that is not synced has no kind to be found by.
    EXPECT_EQ(SyncTableMap::tableFor(u"Task"), std::nullopt);
    EXPECT_EQ(SyncTableMap::tableFor(u"taskAttachment"), std::nullopt);

    // A composite key yields one placeholder per key column, in the order in which keyValues
    // returns the parts.
    EXPECT_EQ(SyncTableMap::whereClause(u"project_tags"), QStringLiteral("project_id = ? AND name = ?"));
    EXPECT_EQ(SyncTableMap::whereClause(u"tasks"), QStringLiteral("id = ?"));
    EXPECT_EQ(SyncTableMap::whereClause(u"sync_state"), std::nullopt);

    struct Case {
        const char *table;
        const char *clientId;
        std::optional<QStringList> values;
    };
    // A two-part id is split at the first slash, so "p1/ops/infra" is project p1 with the tag
    // "ops/infra". Without a slash there is no second part and the result is empty, while "p1/"
    // gives an empty second part. A table with a single key column takes the whole id, slashes
    // included.
    const QList<Case> cases = {
        {"project_tags", "p1/ops/infra", QStringList{"p1", "ops/infra"}},
        {"project_tags", "p1", std::nullopt},
        {"project_tags", "p1/", QStringList{"p1", ""}},
        {"task_labels", "t1/l1", QStringList{"t1", "l1"}},
        {"tasks", "a/b", QStringList{"a/b"}},
        {"task_attachments", "x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncTableMap::keyValues(QString::fromLatin1(c.table), QString::fromLatin1(c.clientId)), c.values)
            << c.table << " " << c.clientId;

    EXPECT_EQ(SyncTableMap::quotedColumn(u"tasks", u"title"), QStringLiteral("\"title\""));
    // A column name is quoted only if it is exactly a column of a synced table; other text yields
    // nothing instead of being escaped.
    EXPECT_EQ(SyncTableMap::quotedColumn(u"tasks", u"title\" = 1; --"), std::nullopt);
    EXPECT_EQ(SyncTableMap::quotedColumn(u"task_attachments", u"id"), std::nullopt);
}

// The registry's life.

using SyncRegistryTest = AppDbFixture;

TEST_F(SyncRegistryTest, LifeOfRegistryRows) {
    struct Case {
        const char *name;
        // Each function goes through its own write call, in this order.
        QList<std::function<void(Rows &)>> transactions;
        // Has to be the complete registry in the order of registry(), not just the rows of
        // interest.
        QList<RegistryRow> expected;
    };
    // Each recorded change raises rev by one and a deletion keeps the row. In the first case the
    // task goes from 1 on insert to 2 and 3 on the updates and 4 on the delete. In the label case,
    // insert, delete and insert again give 3 with the deletion mark gone. Setting synced_rev
    // touches the registry itself, which has no triggers, so rev stays at 1 there until the
    // project's name changes.
    const QList<Case> cases = {
        {"insert, two updates, delete",
         {[](Rows &r) { r.project(kProject, "AB"); },
          [](Rows &r) { r.task(kTask, kProject, 1); },
          [](Rows &r) { r.c.execute("UPDATE tasks SET title = 'Two' WHERE id = 't1'"); },
          [](Rows &r) { r.c.execute("UPDATE tasks SET title = 'Three' WHERE id = 't1'"); },
          [](Rows &r) { r.c.execute("DELETE FROM tasks WHERE id = 't1'"); }},
         {{"project", "p1", p("p1"), 1, false, 0}, {"task", "t1", p("p1"), 4, true, 0}}},
        {"accepted revision stays when the record changes again",
         {[](Rows &r) { r.project(kProject, "AB"); },
          [](Rows &r) { r.c.execute("UPDATE sync_registry SET synced_rev = rev"); },
          [](Rows &r) { r.c.execute("UPDATE projects SET name = 'Q'"); }},
         {{"project", "p1", p("p1"), 2, false, 1}}},
        {"a key created again clears its tombstone",
         {[](Rows &r) { r.project(kProject, "AB"); },
          [](Rows &r) { r.label("l1", kProject, "bug"); },
          [](Rows &r) { r.c.execute("DELETE FROM labels"); },
          [](Rows &r) { r.label("l1", kProject, "bug"); }},
         {{"label", "l1", p("p1"), 3, false, 0}, {"project", "p1", p("p1"), 1, false, 0}}},
        {"cascade from a project keeps project ids; first filings get none",
         {[](Rows &r) {
              // SQLite fires the delete triggers for cascaded rows too. Rows with a registry entry
              // keep their stored project id and go from rev 1 to 2.
              r.project(kProject, "AB");
              r.task(kTask, kProject, 1);
              r.label("l1", kProject, "bug");
              // Its registry entry is removed below, so the deletion files it for the first time,
              // at rev 1. The project would be looked up through the task, which is already gone
              // by then, so it gets none.
              r.checklistItem("c1", kTask);
              r.taskLabel(kTask, "l1");
              // As if these rows were made before the registry existed.
              r.c.execute("DELETE FROM sync_registry WHERE kind IN ('checklistItem', 'taskLabel')");
          },
          [](Rows &r) { r.c.execute("DELETE FROM projects WHERE id = 'p1'"); }},
         {{"checklistItem", "c1", none, 1, true, 0},
          {"label", "l1", p("p1"), 2, true, 0},
          {"project", "p1", p("p1"), 2, true, 0},
          {"task", "t1", p("p1"), 2, true, 0},
          // The tag's cascade reaches the link first, while its task still exists.
          {"taskLabel", "t1/l1", p("p1"), 1, true, 0}}},
        {"a key-column update files the new key and tombstones the old one",
         {[](Rows &r) { r.project(kProject, "AB"); },
          [](Rows &r) { r.projectTag(kProject, "ops"); },
          [](Rows &r) { r.c.execute("UPDATE project_tags SET name = 'infra/ops'"); }},
         {{"project", "p1", p("p1"), 1, false, 0},
          {"projectTag", "p1/infra/ops", p("p1"), 1, false, 0},
          {"projectTag", "p1/ops", p("p1"), 2, true, 0}}},
        {"records filed under their project through their parents, or under none",
         {[](Rows &r) {
             // Parents come before children because of the foreign keys: the phase needs its
             // scope, the note its version, the commit link its task.
             r.project(kProject, "AB");
             r.task(kTask, kProject, 1);
             r.scope("s1", kProject);
             r.phase("ph1", "s1");
             r.version("v1", kProject);
             r.releaseNote("n1", "v1");
             r.repo("r1", kProject);
             r.commitLink("k1", "r1", kTask);
             // Given a project here, yet expected without one in the registry; the same holds for
             // the work session.
             r.timeBlock("b1", kProject);
             r.workSession("w1", kProject);
             // Attachments are not synced, so this insert must leave no row in the expected list.
             r.c.execute("INSERT INTO task_attachments (id, task_id, file_name, relative_path, size_bytes, created_at) "
                         "VALUES ('a1', 't1', 'f', 'attachments/t1/a1.txt', 1, 0)");
         }},
         {{"commitLink", "k1", p("p1"), 1, false, 0},
          {"project", "p1", p("p1"), 1, false, 0},
          {"projectScope", "s1", p("p1"), 1, false, 0},
          {"releaseNote", "n1", p("p1"), 1, false, 0},
          {"repoConnection", "r1", p("p1"), 1, false, 0},
          {"scopePhase", "ph1", p("p1"), 1, false, 0},
          {"task", "t1", p("p1"), 1, false, 0},
          {"timeBlock", "b1", none, 1, false, 0},
          {"version", "v1", p("p1"), 1, false, 0},
          {"workSession", "w1", none, 1, false, 0}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh folder per case lets each registry start empty. It is declared before the
        // database so that the database is destroyed first and the folder removed after it.
        QTemporaryDir caseDir;
        auto db = open(at(caseDir.filePath(QStringLiteral("tovrin.sqlite"))));
        for (const auto &step : test.transactions)
            write(*db, [step](Connection &c) {
                Rows rows{c};
                step(rows);
            });
        EXPECT_EQ(read(*db, &registry), test.expected);
    }
}

TEST_F(SyncRegistryTest, EverySyncedTableKeepsExactlyThreeTriggers) {
    auto db = open();
    const auto perTable = read(*db, [](Connection &c) {
        QMap<QString, qint64> out;
        // A table without triggers would be missing from the result rather than appear with 0.
        Statement s(c.handle(), QStringLiteral("SELECT tbl_name, COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                               "GROUP BY tbl_name"));
        while (s.step())
            out.insert(*textFromSql(s.value(0)), *integerFromSql(s.value(1)));
        return out;
    });
    QMap<QString, qint64> expected;
    for (const SyncedTable &t : SyncTriggers::syncedTables())
        expected.insert(t.table, 3);
    // Comparing the whole map also catches a trigger on a table that is not synced.
    EXPECT_EQ(perTable, expected);
}

TEST_F(SyncRegistryTest, BackfillsFileExistingRowsAndRefillProjectIds) {
    auto db = open();
    write(*db, [](Connection &c) {
        // With the triggers gone, the inserts below leave no trace in the registry, like rows that
        // were there before it.
        for (const QString &s : SyncTriggers::dropAll())
            c.exec(s);
        Rows r{c};
        r.project(kProject, "AB");
        r.task(kTask, kProject, 1);
        r.checklistItem("c1", kTask);
        r.projectTag(kProject, "ops");
        r.timeBlock("b1", kProject);
        // An entry whose task does not exist. It shows that a backfill leaves existing entries
        // alone, revisions included.
        c.execute("INSERT INTO sync_registry (kind, client_id, project_id, rev, local_updated_at, synced_rev) VALUES "
                  "('task', 'gone', 'px', 3, 0, 3)");
    });
    // The three catalogue rows are not inserted by this test; they are in the database once it is
    // open, and get an entry only through the backfill.
    const QList<RegistryRow> filed = {
        {"checklistItem", "c1", p("p1"), 1, false, 0},
        {"project", "p1", p("p1"), 1, false, 0},
        {"projectTag", "p1/ops", p("p1"), 1, false, 0},
        {"projectTagCatalog", "business", none, 1, false, 0},
        {"projectTagCatalog", "office", none, 1, false, 0},
        {"projectTagCatalog", "solo", none, 1, false, 0},
        {"task", "gone", p("px"), 3, false, 3},
        {"task", "t1", p("p1"), 1, false, 0},
        {"timeBlock", "b1", none, 1, false, 0},
    };
    for (int round = 0; round < 2; ++round) { // rows already filed stay as they are
        // The backfill is given the tables actually present, since the project lookups depend on
        // them.
        write(*db, [](Connection &c) {
            for (const QString &s : SyncTriggers::backfill(AppDatabase::tableNames(c)))
                c.exec(s);
        });
        EXPECT_EQ(read(*db, &registry), filed);
    }

    write(*db, [](Connection &c) {
        // Spoils every project id, so that a row which still says 'wrong' afterwards was not
        // touched by the refill.
        c.execute("UPDATE sync_registry SET project_id = 'wrong'");
        for (const QString &s : SyncTriggers::backfillProjectIds(AppDatabase::tableNames(c)))
            c.exec(s);
    });
    QList<RegistryRow> refilled = filed;
    // Index 6 is the entry for the task "gone" in the sorted list; adding a row before it moves
    // the index. The lookup finds no task, so the old value is replaced by NULL.
    refilled[6].projectId = std::nullopt; // its record is gone
    for (RegistryRow &row : refilled)
        if (row.kind == QLatin1String("projectTagCatalog") || row.kind == QLatin1String("timeBlock"))
            row.projectId = QStringLiteral("wrong"); // no project expression: left alone
    // The revisions are still those of the first list: refilling project ids does not count as a
    // change to send.
    EXPECT_EQ(read(*db, &registry), refilled);
}

TEST(SyncTriggersFileTest, TableWhoseProjectNeedsAMissingTableFilesNoProject) {
    Connection c = Connection::open(QStringLiteral(":memory:"));
    // The tasks table is left out on purpose, as the project of a checklist item is looked up
    // there.
    const QSet<QString> tables = {"checklist_items", "sync_registry"};
    for (const TableSchema *schema : allTableSchemas())
        if (tables.contains(schema->sqlName()))
            c.exec(schema->createTableSql(schema->sqlName()));
    const QStringList triggers = SyncTriggers::createAll(tables);
    // Triggers come only for synced tables in the set: three for checklist_items, none for
    // sync_registry.
    ASSERT_EQ(triggers.size(), 3);
    for (const QString &t : triggers)
        c.exec(t);
    c.execute("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't1', 'C', 0)");
    // The insert is still filed, just without a project; the missing table must not make it fail.
    EXPECT_EQ(registry(c), (QList<RegistryRow>{{"checklistItem", "c1", none, 1, false, 0}}));
    // The one synced table here has no usable project lookup, so there is nothing to refill.
    EXPECT_TRUE(SyncTriggers::backfillProjectIds(tables).isEmpty());
    EXPECT_TRUE(SyncTriggers::backfillProjectIds({"tasks", "projects"}).isEmpty()) << "no registry, no refill";
}

// Forgetting a project and clearing user data.

using MaintenanceTest = AppDbFixture;

namespace {

// Gives p1 records in the synced tables that can belong to a project, and p2 one task. What is
// left of p2 after an operation on p1 shows whether the operation reached too far.
void fillTwoProjects(Connection &c) {
    Rows r{c};
    r.project(kProject, "AB");
    r.task(kTask, kProject, 1);
    r.task("t1b", kProject, 2);
    // Makes t1b a subtask of t1. The update is recorded as well, so t1b stands at rev 2 while t1
    // is at 1.
    c.execute("UPDATE tasks SET parent_id = 't1' WHERE id = 't1b'");
    r.checklistItem("c1", kTask);
    r.label("l1", kProject, "bug");
    r.taskLabel(kTask, "l1");
    r.projectTag(kProject, "ops");
    r.scope("s1", kProject);
    r.phase("ph1", "s1");
    r.version("v1", kProject);
    r.releaseNote("n1", "v1");
    r.timeBlock("b1", kProject);
    // A second block, so that one can be changed while the other stays in step with the account.
    r.timeBlock("b2", kProject);
    r.workSession("w1", kProject);
    r.repo("r1", kProject);
    r.commitLink("k1", "r1", kTask);
    r.project("p2", "CD");
    r.task("t2", "p2", 1);
}

} // namespace

TEST_F(MaintenanceTest, ForgettingAProjectLeavesNothingOfItToPush) {
    auto db = open();
    write(*db, [](Connection &c) {
        fillTwoProjects(c);
        // The user's own time blocks and focus sessions were on the account already.
        c.execute("UPDATE sync_registry SET synced_rev = rev WHERE kind IN ('timeBlock', 'workSession')");
        // Held entries: refused and waiting changes of the forgotten project, and one of the other.
        const QString held = QStringLiteral(
            "INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at) VALUES (?, ?, ?, ?, '', 1, ?, 0)");
        // Five held entries follow. The first two name records of p1, t9 belongs to p1 only by the
        // projectId in its record, and the fourth is p1 itself with a record that cannot be
        // parsed. All four must go; t8 names p2 and must stay.
        c.execute(held, {QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("out"), QStringLiteral("forbidden"), SqlValue()});
        c.execute(held, {QStringLiteral("timeBlock"), QStringLiteral("b1"), QStringLiteral("out"), QStringLiteral("quarantined"), SqlValue()});
        c.execute(held, {QStringLiteral("task"), QStringLiteral("t9"), QStringLiteral("in"), QStringLiteral("waiting"),
                         QStringLiteral(R"({"kind":"task","clientId":"t9","projectId":"p1"})")});
        c.execute(held, {QStringLiteral("project"), QStringLiteral("p1"), QStringLiteral("in"), QStringLiteral("refused"),
                         QStringLiteral("not json")});
        c.execute(held, {QStringLiteral("task"), QStringLiteral("t8"), QStringLiteral("in"), QStringLiteral("waiting"),
                         QStringLiteral(R"({"kind":"task","clientId":"t8","projectId":"p2"})")});
    });
    // Read before the project is forgotten, so the comparison below shows that the other project's
    // revision did not move.
    const qint64 otherRev =
        count(*db, "SELECT rev FROM sync_registry WHERE kind = 'task' AND client_id = 't2'");
    // Created after the setup write, so that the count below covers the forgetting alone.
    QSignalSpy notified(db.get(), &AppDatabase::tablesChanged);

    tovrin::test::await(db->forgetProject(kProject));

    // No tombstone of anything, the user's own time blocks and sessions included.
    EXPECT_EQ(read(*db, &registry), (QList<RegistryRow>{
                                        {"project", "p2", p("p2"), 1, false, 0},
                                        {"task", "t2", p("p2"), otherRev, false, 0},
                                    }));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sync_held"), 1);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sync_held WHERE client_id = 't8'"), 1) << "the other project's entry stays";
    // The single project and the single task left are p2 and t2.
    const QMap<QString, qint64> left = {{"projects", 1}, {"tasks", 1}, {"labels", 0}, {"project_tags", 0},
                                        {"project_scopes", 0}, {"scope_phases", 0}, {"versions", 0},
                                        {"release_notes", 0}, {"time_blocks", 0}, {"work_sessions", 0},
                                        {"commit_links", 0}, {"checklist_items", 0}, {"task_labels", 0}};
    for (auto it = left.begin(); it != left.end(); ++it)
        EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM ") + it.key()), it.value()) << it.key().toStdString();
    // The connection record survives, although its registry entry is gone from the list above.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM repo_connections WHERE id = 'r1'"), 1) << "connections stay";
    // One notification for the whole operation. The assertion also guards the access to the first
    // element.
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.first().at(0).value<QSet<QString>>(), forgetProjectTables());
    // The literal number makes a table added to the set, or dropped from it, show up here.
    EXPECT_EQ(forgetProjectTables().size(), 17);
}

// What only this device has of a project: changes not pushed yet and changes the account refused,
// its user's own records that name it included; nothing the account already has.
TEST_F(MaintenanceTest, TheUnsyncedRecordsOfAProject) {
    auto db = open();
    write(*db, [](Connection &c) {
        fillTwoProjects(c);
        // Puts all entries in step, so that only the changes below are pending. Task t1, for
        // instance, then has rev 1 and synced_rev 1, and its edit raises rev to 2.
        c.execute("UPDATE sync_registry SET synced_rev = rev");
        c.execute("UPDATE tasks SET title = 'Edited' WHERE id = 't1'");                 // pending
        c.execute("DELETE FROM checklist_items WHERE id = 'c1'");                       // pending deletion
        c.execute("UPDATE time_blocks SET end_minute = 660 WHERE id = 'b2'");           // the user's own, pending
        c.execute("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, noted_at) "
                  "VALUES ('label', 'l1', 'out', 'forbidden', '', 1, 0)");              // refused
        c.execute("UPDATE tasks SET title = 'Other' WHERE id = 't2'");                  // another project's
    });
    // The registry holds no project id for the time block, so the function cannot find it by that
    // column alone.
    const QJsonArray records = read(*db, [](Connection &c) { return unsyncedRecordsOfProject(c, kProject); });
    QStringList seen;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        // Reduces a record to a line such as "checklistItem/c1 deleted", enough to compare which
        // records came back.
        seen.append(r.value("kind").toString() + '/' + r.value("clientId").toString() +
                    (r.value("deleted").toBool() ? QStringLiteral(" deleted") : QString()));
        // The data must hold the current title, not the one the task was created with.
        if (r.value("kind").toString() == QLatin1String("task")) {
            EXPECT_EQ(r.value("data").toObject().value("title").toString(), QStringLiteral("Edited"));
        }
    }
    seen.sort();
    // l1 is in step by its revisions and appears because of the refusal. Records without a change,
    // such as t1b and b1, are absent, and so is t2 of the other project.
    EXPECT_EQ(seen, (QStringList{"checklistItem/c1 deleted", "label/l1", "task/t1", "timeBlock/b2"}));
}

TEST_F(MaintenanceTest, ForgettingAnUnknownProjectChangesNothingButStillTellsTheStreams) {
    auto db = open();
    write(*db, &fillTwoProjects);
    // A snapshot of the rows by table, compared as a whole after the call.
    const auto before = read(*db, [](Connection &c) { return rows(c); });
    QSignalSpy notified(db.get(), &AppDatabase::tablesChanged);
    tovrin::test::await(db->forgetProject(QStringLiteral("nope")));
    EXPECT_EQ(read(*db, [](Connection &c) { return rows(c); }), before);
    // Listeners are told even though no row changed, once and with the same set of tables as for a
    // known project.
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.first().at(0).value<QSet<QString>>(), forgetProjectTables());
}

TEST_F(MaintenanceTest, ClearingUserDataTwiceLeavesNothingPendingAndNoOwner) {
    auto db = open();
    write(*db, [](Connection &c) {
        fillTwoProjects(c);
        // An update suffices because the single row of sync_state exists from the start.
        c.execute("UPDATE sync_state SET owner_id = 'u1', cursor_updated_at = '2024', cursor_id = 'x', "
                  "last_synced_at = 5, claimed_at = 6");
    });
    auto pending = db->watchPendingCount();
    // Waits until the watcher has reported something pending. Without this, the wait for zero at
    // the end could be met by a value from before the clearing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->value() > 0; }, tovrin::test::kHangLimitMs));
    QSignalSpy notified(db.get(), &AppDatabase::tablesChanged);

    // The second round runs on empty tables and must succeed and notify just like the first.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        tovrin::test::await(db->clearUserData());
        const auto all = read(*db, [](Connection &c) { return rows(c); });
        for (auto it = all.begin(); it != all.end(); ++it) {
            // This table keeps its one row, with id 1 and the five other columns NULL, so no owner
            // or cursor remains. The other tables must be empty, the registry included: clearing
            // may not leave tombstones.
            if (it.key() == QLatin1String("sync_state"))
                EXPECT_EQ(it.value(), (QList<QList<SqlValue>>{{qint64(1), {}, {}, {}, {}, {}}}));
            else
                EXPECT_TRUE(it.value().isEmpty()) << it.key().toStdString();
        }
        ASSERT_EQ(notified.count(), round);
        // The spy collects over both rounds, so round 1 is at index 0 and round 2 at index 1.
        EXPECT_EQ(notified.at(round - 1).at(0).value<QSet<QString>>(), clearUserDataTables());
    }
    EXPECT_EQ(clearUserDataTables().size(), 19);
    // The watcher updates on its own time, hence the wait; the direct count after it must agree.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->value() == 0; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(tovrin::test::await(db->pendingCount()), 0);
}

// A revision that is no number sorts above every number in SQLite; counted as it stands it would
// say a change waits where the registry cannot be read at all.
TEST_F(SyncRegistryTest, ThePendingCountFailsOnARevisionThatIsNoNumber) {
    struct Case {
        const char *name;
        // An empty text means that the starting rows are left as they are.
        const char *change;
        std::optional<qint64> pending; // nothing: the count fails
    };
    // At the start p1 has rev 2 against synced_rev 1 and is pending, while p2 has 1 against 1 and
    // is not, which gives 1. Writing 1.0 changes nothing, as the INTEGER column stores it as 1. A
    // word or a blob cannot be converted and stays in the column as it is.
    const Case cases[] = {
        {"healthy", "", 1},
        {"a real number is read as its integer", "UPDATE sync_registry SET synced_rev = 1.0 WHERE client_id = 'p2'", 1},
        {"a word in rev", "UPDATE sync_registry SET rev = 'seven' WHERE client_id = 'p1'", std::nullopt},
        {"a blob in synced_rev", "UPDATE sync_registry SET synced_rev = X'07' WHERE client_id = 'p2'", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        auto db = open(at(folder.filePath(QStringLiteral("tovrin.sqlite"))));
        // Entries are written straight into the registry, with no project records behind them, so
        // no trigger alters the chosen revisions.
        exec(*db, QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, synced_rev) "
                                 "VALUES ('project', 'p1', 2, 0, 1), ('project', 'p2', 1, 0, 1)"));
        if (*c.change)
            exec(*db, QString::fromUtf8(c.change));
        if (c.pending) {
            EXPECT_EQ(tovrin::test::await(db->pendingCount()), *c.pending);
        } else {
            // One unreadable revision fails the whole count, although the other row could still be
            // counted.
            EXPECT_THROW(tovrin::test::await(db->pendingCount()), UnreadableValueError);
        }
    }
}
