/*
 * Drives typed companion rows through the insert, upsert, update and delete helpers into a SQLite
 * database and reads them back as records, to pin down what the tables enforce: length bounds,
 * defaults, unique keys, references and cascades. The length checks run validate() on a companion
 * and write nothing. The other tests create parents before the rows that refer to them, because a
 * write naming a missing project or task is refused, and then compare row counts or selected
 * records. Writes that must be refused go through one shared helper, which expects a constraint
 * error and an unchanged row count.
 */
#include "db_fixture.h"

#include <sqlite3.h>

namespace tovrin::db::test {
namespace {

// Adds what several tests share to the fixture's database: the refusal check, the validation
// shortcut and two builders for roadmap rows. The builders leave columns that have defaults unset,
// and some tests read those defaults back, so filling them in here would hollow out those tests.
class TableFamilies : public DbFixture {
protected:
    // Runs a write that SQLite must refuse with a constraint error; checks nothing was written.
    template <class Write> void expectConstraintRefusal(const QString &table, Write &&write) {
        // Only the named table is counted, so pass the table that the write targets. A refused
        // write that still left a row there shows up as a difference in the check at the end.
        const qint64 before = count(table);
        try {
            write();
            // ADD_FAILURE records the failure without leaving the function, so the row count is
            // still compared after a write that wrongly succeeded.
            ADD_FAILURE() << "write to " << table.toStdString() << " succeeded";
        } catch (const SqliteError &e) {
            // The primary code is the low byte of SQLite's extended code, so a unique clash, a
            // missing reference and a failed CHECK all arrive here as SQLITE_CONSTRAINT. Another
            // kind of SQLite error fails this comparison.
            EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT) << e.message().toStdString();
        }
        EXPECT_EQ(count(table), before);
    }

    // Finds the table description through Row::Definition and validates the row without touching
    // the database. The result is "field: reason" for the first failure, or an empty string for a
    // valid row. With inserting set, a required column that was left out counts as a failure, as
    // the two "without" cases below show.
    template <class Row> QString firstFailure(const Row &row, bool inserting = true) {
        const auto failures = TableDescription<typename Row::Definition>().validate(row, inserting);
        return failures.isEmpty() ? QString() : failures.first().field + QStringLiteral(": ") + failures.first().reason;
    }

    // The scope goes in first because the phase names it as its parent. Neither row sets a status
    // or sort order, which RoadmapDefaultsAndVersionUniqueKey relies on when it reads the defaults
    // back.
    void addScopeAndPhase(const QString &projectId, const QString &scopeId, const QString &phaseId) {
        insert(db, ProjectScopesCompanion::insert(scopeId, projectId, QStringLiteral("Now"), at(1), at(1)));
        insert(db, ScopePhasesCompanion::insert(phaseId, scopeId, QStringLiteral("Alpha"), at(1), at(1)));
    }

    // Inserts the version before the note that belongs to it. Passing std::nullopt as phaseId
    // writes a note without a phase; a phase id must already exist.
    void addVersionWithNote(const QString &projectId, const QString &versionId, const QString &noteId,
                            std::optional<QString> phaseId) {
        insert(db, VersionsCompanion::insert(versionId, projectId, QStringLiteral("1.0"), at(1), at(1)));
        // The note's kind and edited flag are left out on purpose of their defaults:
        // DeletingAPhaseDetachesTasksAndReleaseNotes expects "feature" and false from them.
        // Designated initialisers must stay in the order in which the companion declares its
        // fields.
        insert(db, ReleaseNotesCompanion{.id = noteId, .versionId = versionId, .scopePhaseId = phaseId,
                                         .summary = QStringLiteral("Added things"), .taskKey = QStringLiteral("TVK-1abc"),
                                         .createdAt = at(1), .updatedAt = at(1)});
    }
};

// Each lambda builds a row that is valid except for the text under test, because only the first
// failure is compared and a second bad field could hide the one that matters. No row is stored, so
// the parent ids "p", "t", "s" and "v" need not exist.
TEST_F(TableFamilies, LengthBoundsPerTable) {
    const QString ok = QStringLiteral("ok");
    struct Case {
        const char *label;
        const char *failure; // first failure, empty when valid
        QString actual;
    };
    auto project = [&](const QString &key) {
        return firstFailure(ProjectsCompanion::insert("p", key, "n", 1, "active", at(1), at(1)));
    };
    auto task = [&](const QString &suffix, const QString &title) {
        return firstFailure(TasksCompanion::insert("t", "p", 1, suffix, title, "todo", "none", "/", at(1), at(1)));
    };
    // QString(n, ch) repeats one character n times, so scope(60) sits exactly on the upper bound,
    // scope(61) is one over it and scope(0) is the empty string.
    auto scope = [&](int n) { return firstFailure(ProjectScopesCompanion::insert("s", "p", QString(n, u's'), at(1), at(1))); };
    auto phase = [&](int n) { return firstFailure(ScopePhasesCompanion::insert("f", "s", QString(n, u'f'), at(1), at(1))); };
    auto version = [&](int n) { return firstFailure(VersionsCompanion::insert("v", "p", QString(n, u'v'), at(1), at(1))); };
    auto note = [&](int n) {
        return firstFailure(ReleaseNotesCompanion{.id = "r", .versionId = "v", .summary = QString(n, u'r'),
                                                  .createdAt = at(1), .updatedAt = at(1)});
    };
    auto label = [&](int n) { return firstFailure(LabelsCompanion::insert("l", "p", QString(n, u'l'), 1, at(1))); };
    auto catalog = [&](int n) { return firstFailure(ProjectTagCatalogCompanion::insert("c", QString(n, u'c'), 1, at(1))); };
    auto projectTag = [&](int n) { return firstFailure(ProjectTagsCompanion::insert("p", QString(n, u'g'))); };
    auto attachment = [&](int n) {
        return firstFailure(TaskAttachmentsCompanion::insert("a", "t", QString(n, u'a'), "x", 1, at(1)));
    };
    // The cases sit on the bounds themselves: a key of 2 or 6 characters passes while 1 or 7
    // fails, and a title passes at 500 and fails at 501. The validations run while this array is
    // being filled; the loop below only compares their results.
    const Case cases[] = {
        {"key 1", "key: Must at least be 2 characters long.", project("K")},
        {"key 2", "", project("KY")},
        {"key 6", "", project("KEYSIX")},
        {"key 7", "key: Must at most be 6 characters long.", project("KEYSEVN")},
        {"suffix 2", "keySuffix: Must at least be 3 characters long.", task("ab", ok)},
        {"suffix 3", "", task("abc", ok)},
        {"suffix 4", "keySuffix: Must at most be 3 characters long.", task("abcd", ok)},
        {"title 0", "title: Must at least be 1 characters long.", task("abc", "")},
        {"title 500", "", task("abc", QString(500, u't'))},
        {"title 501", "title: Must at most be 500 characters long.", task("abc", QString(501, u't'))},
        {"scope 60", "", scope(60)},
        {"scope 61", "name: Must at most be 60 characters long.", scope(61)},
        {"scope 0", "name: Must at least be 1 characters long.", scope(0)},
        {"phase 80", "", phase(80)},
        {"phase 81", "name: Must at most be 80 characters long.", phase(81)},
        {"version 40", "", version(40)},
        {"version 41", "name: Must at most be 40 characters long.", version(41)},
        {"summary 500", "", note(500)},
        {"summary 501", "summary: Must at most be 500 characters long.", note(501)},
        {"label 41", "name: Must at most be 40 characters long.", label(41)},
        {"catalog 41", "name: Must at most be 40 characters long.", catalog(41)},
        {"project tag 0", "name: Must at least be 1 characters long.", projectTag(0)},
        {"file name 255", "", attachment(255)},
        {"file name 256", "fileName: Must at most be 255 characters long.", attachment(256)},
        {"task without status",
         "status: This value was required, but isn't present",
         firstFailure(TasksCompanion{.id = "t", .projectId = "p", .number = 1, .keySuffix = "abc", .title = "x",
                                     .priority = "none", .path = "/", .createdAt = at(1), .updatedAt = at(1)})},
        {"block without mask",
         "weekdayMask: This value was required, but isn't present",
         firstFailure(TimeBlocksCompanion{.id = "b", .projectId = "p", .startMinute = 0, .endMinute = 60,
                                          .startsOn = at(1), .createdAt = at(1), .updatedAt = at(1)})},
    };
    // EXPECT keeps going after a mismatch, so one run reports all wrong bounds, each under its
    // label. A valid row gives a null QString, which Qt treats as equal to the empty string made
    // from "".
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.failure)) << c.label;
}

// Shows the two ways a write can fail. insertOrIgnore returns false when a unique key is already
// taken, while plain insert throws for the same clash; a missing parent makes both of them throw.
TEST_F(TableFamilies, ProjectsAndTagsKeysAndDefaults) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    expectConstraintRefusal(QStringLiteral("projects"), [&] { addProject(QStringLiteral("p2"), QStringLiteral("TVK")); });
    // Reusing the id "p2" works because the refused insert above left no row behind; only the
    // project key had to change.
    addProject(QStringLiteral("p2"), QStringLiteral("OPS"));

    // Both projects may carry the catalog tag "solo" and each have a task tag of that name.
    insert(db, ProjectTagsCompanion::insert(QStringLiteral("p1"), QStringLiteral("solo")));
    insert(db, ProjectTagsCompanion::insert(QStringLiteral("p2"), QStringLiteral("solo")));
    expectConstraintRefusal(QStringLiteral("project_tags"),
                            [&] { insert(db, ProjectTagsCompanion::insert(QStringLiteral("p1"), QStringLiteral("solo"))); });
    EXPECT_TRUE(insertOrIgnore(db, LabelsCompanion::insert("l1", "p1", "solo", 1, at(1))));
    EXPECT_TRUE(insertOrIgnore(db, LabelsCompanion::insert("l2", "p2", "solo", 2, at(1))));
    // The unique key of a label is project plus name. l1 and l2 share "solo" across two projects,
    // whereas l3 repeats it inside p1 and is skipped, which leaves two rows.
    EXPECT_FALSE(insertOrIgnore(db, LabelsCompanion::insert("l3", "p1", "solo", 3, at(1))));
    EXPECT_EQ(count(QStringLiteral("labels")), 2);
    EXPECT_EQ(selectRecords<Labels>(db, QStringLiteral("SELECT * FROM labels WHERE id = 'l1'")).value(0).sortOrder, 0);

    // A catalog tag whose name exists is skipped; the existing entry stays as it was.
    EXPECT_TRUE(insertOrIgnore(db, ProjectTagCatalogCompanion::insert("solo", "solo", 0xFF10F981, at(1), 1)));
    // The id is new here, so the clash can come only from the name.
    EXPECT_FALSE(insertOrIgnore(db, ProjectTagCatalogCompanion::insert("other-id", "solo", 0xFF000000, at(2))));
    const auto catalog = selectRecords<ProjectTagCatalog>(db, QStringLiteral("SELECT * FROM project_tag_catalog"));
    // ASSERT stops the test at a wrong size, because the lines below index the first element.
    ASSERT_EQ(catalog.size(), 1);
    EXPECT_EQ(catalog[0].id, QStringLiteral("solo"));
    // 0xFF10F981 is 4279302529, above the signed 32-bit maximum of 2147483647, so this also proves
    // that the colour survives the round trip as a wider integer and does not come back negative.
    EXPECT_EQ(catalog[0].colorValue, 0xFF10F981);
    EXPECT_EQ(catalog[0].sortOrder, 1);

    // A project tag may name a tag the catalog does not have.
    insert(db, ProjectTagsCompanion::insert(QStringLiteral("p1"), QStringLiteral("ghost")));

    // References are enforced: nothing is written for a missing project.
    expectConstraintRefusal(QStringLiteral("labels"), [&] { insert(db, LabelsCompanion::insert("l9", "nope", "x", 1, at(1))); });
    // SQLite's conflict clause for ignoring rows does not cover foreign keys, so the missing
    // project surfaces as an error here and not as a false return value.
    expectConstraintRefusal(QStringLiteral("labels"),
                            [&] { insertOrIgnore(db, LabelsCompanion::insert("l9", "nope", "x", 1, at(1))); });
}

// Builds the same tree under two projects and deletes one. A count of 1 afterwards therefore
// proves two things at once: the rows of p1 went and those of p2 stayed.
TEST_F(TableFamilies, DeletingAProjectRemovesItsWholeTree) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    addProject(QStringLiteral("p2"), QStringLiteral("OPS"));
    for (const QString &p : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        const QString t = p + QStringLiteral("-t");
        addTask(t, p, 1);
        addTask(t + QStringLiteral("-child"), p, 2, QStringLiteral("abc"), t);
        // The checklist item hangs on the child task and names no project, so it can disappear
        // only if the cascade carries on from the tasks to their own children.
        db.execute(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, 'c', 1)"),
                   {p + QStringLiteral("-c"), t + QStringLiteral("-child")});
        insert(db, TaskAttachmentsCompanion::insert(p + "-a", t, "f.txt", "attachments/x", 3, at(1)));
        insert(db, LabelsCompanion::insert(p + "-l", p, "bug", 1, at(1)));
        insertOrIgnore(db, TaskLabelsCompanion::insert(t, p + "-l"));
        insert(db, ProjectTagsCompanion::insert(p, "solo"));
        insert(db, WorkSessionsCompanion::insert(p + "-w", p, at(1), t));
        insert(db, TimeBlocksCompanion::insert(p + "-b", p, 540, 600, 31, at(1), at(1), at(1)));
        addScopeAndPhase(p, p + "-s", p + "-f");
        addVersionWithNote(p, p + "-v", p + "-r", p + "-f");
        // The two empty braces leave the default and tracked branch unset so that the last
        // argument lands in project_id, which the final check of this test queries. The repository
        // name is the project id, which keeps owner plus name unique across the loop.
        insertOrUpdate(db, RepoConnectionsCompanion::insert(p + "-repo", "owner", p, at(1), at(1), {}, {}, p));
        insertOrIgnore(db, CommitLinksCompanion::insert(p + "-k", p + "-repo", t, "sha", "TVK-1", "close", "message",
                                                        "Fix TVK-1", at(1), at(1)));
    }
    insertOrIgnore(db, ProjectTagCatalogCompanion::insert("solo", "solo", 1, at(1)));

    // The returned count covers the rows matched by the condition and not those removed by the
    // cascade, hence 1 although a whole tree goes.
    EXPECT_EQ(deleteWhere<Projects>(db, QStringLiteral("id = ?"), {QStringLiteral("p1")}), 1);

    // Two tasks are left because each project had a parent and a child; the next line makes sure
    // that neither belongs to p1.
    EXPECT_EQ(count("tasks"), 2);
    EXPECT_EQ(count("tasks", "project_id = 'p1'"), 0);
    EXPECT_EQ(count("checklist_items"), 1);
    EXPECT_EQ(count("task_attachments"), 1);
    EXPECT_EQ(count("labels"), 1);
    EXPECT_EQ(count("task_labels"), 1);
    EXPECT_EQ(count("project_tags"), 1);
    EXPECT_EQ(count("work_sessions"), 1);
    EXPECT_EQ(count("time_blocks"), 1);
    EXPECT_EQ(count("project_scopes"), 1);
    EXPECT_EQ(count("scope_phases"), 1);
    EXPECT_EQ(count("versions"), 1);
    EXPECT_EQ(count("release_notes"), 1);
    EXPECT_EQ(count("commit_links"), 1);
    // Not references: the catalog and the repository rows stay, still naming the project.
    EXPECT_EQ(count("project_tag_catalog"), 1);
    EXPECT_EQ(count("repo_connections", "project_id = 'p1'"), 1);
}

// Builds a single chain from t0 down to t5, each task with a checklist item, an attachment and a
// work session, then deletes the root. Five levels show that the cascade recurses and does not
// stop at direct children.
TEST_F(TableFamilies, DeletingATaskRemovesSubtasksAtAnyDepthButKeepsWorkSessions) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    addTask("t0", "p1", 1);
    QString parent = QStringLiteral("t0");
    for (int depth = 1; depth <= 5; ++depth) {
        const QString id = QStringLiteral("t%1").arg(depth);
        // Numbers run from 2 at depth 1 to 6 at depth 5, so no task in the chain repeats a number
        // within the project.
        addTask(id, "p1", depth + 1, "abc", parent);
        db.execute(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, 'c', 1)"),
                   {id + QStringLiteral("-c"), id});
        insert(db, TaskAttachmentsCompanion::insert(id + "-a", id, "f.txt", "attachments/x", 3, at(1)));
        insert(db, WorkSessionsCompanion::insert(id + "-w", "p1", at(1), id));
        // Moving the parent along is what makes this a chain; without it the tasks would all be
        // siblings under t0.
        parent = id;
    }
    // A root task outside the chain, which must be the single survivor of the delete.
    addTask("other", "p1", 99);

    EXPECT_EQ(deleteWhere<Tasks>(db, QStringLiteral("id = ?"), {QStringLiteral("t0")}), 1);
    EXPECT_EQ(count("tasks"), 1);
    EXPECT_EQ(count("checklist_items"), 0);
    EXPECT_EQ(count("task_attachments"), 0);
    // The session of the deepest task still holds the id of a task that no longer exists: task_id
    // is neither cascaded nor set to null, so recorded time outlives its task.
    EXPECT_EQ(count("work_sessions", "task_id = 't5'"), 1);
    EXPECT_EQ(count("work_sessions"), 5);
}

// The unique key covers project, number and suffix together. Changing any one of the three, as the
// two inserts after the refusal do with suffix and project, makes the row acceptable.
TEST_F(TableFamilies, TaskNumbersAreUniquePerProjectAndSuffix) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    addProject(QStringLiteral("p2"), QStringLiteral("OPS"));
    addTask("t1", "p1", 1, "abc");
    expectConstraintRefusal("tasks", [&] { addTask("t2", "p1", 1, "abc"); });
    addTask("t2", "p1", 1, "xyz");
    addTask("t3", "p2", 1, "abc");
    const auto task = selectRecords<Tasks>(db, "SELECT * FROM tasks WHERE id = 't1'").value(0);
    EXPECT_EQ(task.depth, 0);
    EXPECT_EQ(task.sortOrder, 0);
    EXPECT_EQ(task.parentId, std::nullopt);
    expectConstraintRefusal("tasks", [&] { addTask("t4", "missing", 1); });
    // Number 5 is unused in p1, so the refusal can come only from the missing parent and not from
    // the unique key.
    expectConstraintRefusal("tasks", [&] { addTask("t4", "p1", 5, "abc", QStringLiteral("missing")); });

    // A checklist item takes is_done 0; the CHECK refuses anything but 0 and 1.
    db.execute("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't1', 'c', 1)");
    EXPECT_FALSE(selectRecords<ChecklistItems>(db, "SELECT * FROM checklist_items").value(0).isDone);
    expectConstraintRefusal("checklist_items", [&] {
        db.execute("INSERT INTO checklist_items (id, task_id, title, is_done, created_at) VALUES ('c2', 't1', 'c', 2, 1)");
    });
}

// A phase is a loose link for tasks and notes: deleting it sets their phase to null and keeps the
// rows. A version, by contrast, owns its notes and takes them with it.
TEST_F(TableFamilies, DeletingAPhaseDetachesTasksAndReleaseNotes) {
    addProject("p1", "TVK");
    addScopeAndPhase("p1", "s1", "f1");
    addTask("t1", "p1", 1, "abc", std::nullopt, QStringLiteral("f1"));
    addVersionWithNote("p1", "v1", "r1", QStringLiteral("f1"));
    // s2 names v1 as its default version. This is no enforced reference, as the last check shows:
    // after v1 is deleted the scope still holds its id.
    insert(db, ProjectScopesCompanion::insert("s2", "p1", "Later", at(1), at(1), {}, {}, QStringLiteral("v1")));

    EXPECT_EQ(deleteWhere<ScopePhases>(db, "id = ?", {QStringLiteral("f1")}), 1);
    EXPECT_EQ(selectRecords<Tasks>(db, "SELECT * FROM tasks").value(0).scopePhaseId, std::nullopt);
    // Beyond the cleared phase, the rest of the note must come through the detach unchanged,
    // including the columns that were filled by defaults.
    const auto note = selectRecords<ReleaseNotes>(db, "SELECT * FROM release_notes").value(0);
    EXPECT_EQ(note.scopePhaseId, std::nullopt);
    EXPECT_EQ(note.summary, QStringLiteral("Added things"));
    EXPECT_EQ(note.kind, QStringLiteral("feature"));
    EXPECT_FALSE(note.isEdited);
    EXPECT_EQ(note.taskKey, QStringLiteral("TVK-1abc"));

    // Deleting a version removes its notes but leaves scopes naming it untouched.
    deleteWhere<Versions>(db, "id = ?", {QStringLiteral("v1")});
    EXPECT_EQ(count("release_notes"), 0);
    EXPECT_EQ(selectRecords<ProjectScopes>(db, "SELECT * FROM project_scopes WHERE id = 's2'").value(0).defaultVersionId,
              QStringLiteral("v1"));
}

// Reads the roadmap defaults back, then probes the unique key of versions, which is made of
// project, name and build number.
TEST_F(TableFamilies, RoadmapDefaultsAndVersionUniqueKey) {
    addProject("p1", "TVK");
    addScopeAndPhase("p1", "s1", "f1");
    EXPECT_EQ(selectRecords<ProjectScopes>(db, "SELECT * FROM project_scopes").value(0).status, QStringLiteral("planned"));
    const auto phase = selectRecords<ScopePhases>(db, "SELECT * FROM scope_phases").value(0);
    EXPECT_EQ(phase.status, QStringLiteral("planned"));
    EXPECT_EQ(phase.sortOrder, 0);

    // The build number is a Value around an optional, so passing std::nullopt writes an explicit
    // null, which is different from leaving the column out.
    auto addVersion = [&](const QString &id, const QString &name, Value<std::optional<qint64>> build) {
        insert(db, VersionsCompanion::insert(id, "p1", name, at(1), at(1), build));
    };
    addVersion("v1", "1.0", qint64(1));
    addVersion("v2", "1.0", qint64(2));
    // Project, name and build number all match v1, while v2 differed in the build number and was
    // accepted.
    expectConstraintRefusal("versions", [&] { addVersion("v3", "1.0", qint64(1)); });
    // SQLite treats nulls in a unique key as different from each other, so v4 and v5 can both be
    // "2.0" without a build number.
    addVersion("v4", "2.0", std::nullopt);
    addVersion("v5", "2.0", std::nullopt);
    // A trailing space makes a different name, and so does the letter O in place of the zero in
    // v7, which otherwise repeats v1's build number. Names are compared exactly as written.
    addVersion("v6", "2.0 ", std::nullopt);
    addVersion("v7", "1.O", qint64(1));
    EXPECT_EQ(selectRecords<Versions>(db, "SELECT * FROM versions WHERE id = 'v4'").value(0).status,
              QStringLiteral("planned"));
    // The unique key holds for updates and upserts too.
    expectConstraintRefusal("versions", [&] {
        // Giving v2 the build number 1 would make it equal to v1. An update leaves the number of
        // rows alone either way, so the constraint error is what proves the refusal here.
        update(db, VersionsCompanion{.buildNumber = qint64(1)}, "id = ?", {QStringLiteral("v2")});
    });
}

TEST_F(TableFamilies, TimeBlocksAndWorkSessions) {
    addProject("p1", "TVK");
    insert(db, TimeBlocksCompanion::insert("b1", "p1", 540, 600, 31, at(86400), at(1), at(1)));
    // Same project, times, weekdays and start as b1: blocks may overlap or repeat, since nothing
    // but the id has to differ.
    insert(db, TimeBlocksCompanion::insert("b2", "p1", 540, 600, 31, at(86400), at(1), at(1)));
    const auto block = selectRecords<TimeBlocks>(db, "SELECT * FROM time_blocks WHERE id = 'b1'").value(0);
    EXPECT_EQ(block.reminderOffsets, QStringLiteral("10,0"));
    EXPECT_EQ(block.title, std::nullopt);
    EXPECT_EQ(block.endsOn, std::nullopt);
    // The map leaves out columns that are null. The eight values passed to insert plus the default
    // reminder offsets make nine; title and endsOn are null and do not count.
    EXPECT_EQ(block.columnMap().size(), 9);

    insert(db, WorkSessionsCompanion::insert("w1", "p1", at(10)));
    // An update companion writes just the fields that are set, so the project and start time of
    // the session need not be repeated.
    update(db, WorkSessionsCompanion{.endedAt = at(20)}, "id = ?", {QStringLiteral("w1")});
    EXPECT_EQ(selectRecords<WorkSessions>(db, "SELECT * FROM work_sessions").value(0).endedAt, at(20));
}

// The upsert looks for a conflict on the id alone. A clash on owner plus name under a different id
// is an error, since treating it as an update would silently change another connection.
TEST_F(TableFamilies, RepositoryConnectionsUpsertOnIdWithoutTouchingChildren) {
    addProject("p1", "TVK");
    addTask("t1", "p1", 1);
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r1", "Octo", "app", at(1), at(1)));
    auto repo = selectRecords<RepoConnections>(db, "SELECT * FROM repo_connections").value(0);
    EXPECT_EQ(repo.defaultBranch, QStringLiteral("main"));
    EXPECT_EQ(repo.status, QStringLiteral("connected"));
    EXPECT_EQ(repo.trackedBranch, std::nullopt);
    EXPECT_EQ(repo.lastSyncedAt, std::nullopt);

    insertOrIgnore(db, CommitLinksCompanion::insert("k1", "r1", "t1", "sha1", "TVK-1", "close", "message", "m", at(1), at(1)));
    // Writing the row whole again updates it in place; its commit links stay (no delete + insert).
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r1", "Octo", "app", at(1), at(5), QStringLiteral("develop"),
                                                        QStringLiteral("dev"), std::nullopt, QStringLiteral("needsReconnect"),
                                                        std::nullopt, QStringLiteral("abc123"), at(4)));
    repo = selectRecords<RepoConnections>(db, "SELECT * FROM repo_connections").value(0);
    EXPECT_EQ(repo.defaultBranch, QStringLiteral("develop"));
    EXPECT_EQ(repo.trackedBranch, QStringLiteral("dev"));
    EXPECT_EQ(repo.status, QStringLiteral("needsReconnect"));
    EXPECT_EQ(repo.lastSyncedSha, QStringLiteral("abc123"));
    EXPECT_EQ(repo.updatedAt, at(5));
    EXPECT_EQ(count("repo_connections"), 1);
    // A delete followed by an insert would have to leave this link alone as well; the count shows
    // that k1 survived the second write of its repository.
    EXPECT_EQ(count("commit_links"), 1);

    // An explicit null in the upsert clears the column.
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r1", "Octo", "app", at(1), at(6), {}, std::nullopt));
    EXPECT_EQ(selectRecords<RepoConnections>(db, "SELECT * FROM repo_connections").value(0).trackedBranch, std::nullopt);

    // Upsert on another id with the same owner and name is refused by the unique key.
    expectConstraintRefusal("repo_connections",
                            [&] { insertOrUpdate(db, RepoConnectionsCompanion::insert("r2", "Octo", "app", at(1), at(1))); });
    // "octo" and "Octo" count as different owners, because the unique key is case-sensitive.
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r3", "octo", "app", at(1), at(1)));

    // With a separate partial row for the conflict case, only that row's columns change.
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r3", "x", "y", at(9), at(9)),
                   RepoConnectionsCompanion{.status = QStringLiteral("expired")});
    // Had the insert row been used for the conflict, owner would now read "x". Its values matter
    // only when the id is new.
    const auto r3 = selectRecords<RepoConnections>(db, "SELECT * FROM repo_connections WHERE id = 'r3'").value(0);
    EXPECT_EQ(r3.owner, QStringLiteral("octo"));
    EXPECT_EQ(r3.status, QStringLiteral("expired"));
}

// Links are unique by id and also by repository, commit and task together. They belong to their
// task and go with it, but do not depend on their repository.
TEST_F(TableFamilies, CommitLinkDuplicatesAreIgnoredAndReferencesEnforced) {
    addProject("p1", "TVK");
    addTask("t1", "p1", 1);
    addTask("t2", "p1", 2);
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r1", "octo", "app", at(1), at(1)));
    insertOrUpdate(db, RepoConnectionsCompanion::insert("r2", "octo", "lib", at(1), at(1)));
    // Returns whether a row was written. The fields that stay constant are irrelevant to both
    // unique keys.
    auto link = [&](const QString &id, const QString &repo, const QString &task, const QString &sha) {
        return insertOrIgnore(db, CommitLinksCompanion::insert(id, repo, task, sha, "TVK-1", "link", "message", "m",
                                                               at(1), at(1)));
    };
    EXPECT_TRUE(link("k1", "r1", "t1", "sha1"));
    EXPECT_FALSE(link("k1", "r1", "t1", "sha1"));  // same id
    EXPECT_FALSE(link("k1b", "r1", "t1", "sha1")); // same repository, sha and task
    EXPECT_TRUE(link("k2", "r1", "t2", "sha1"));   // one commit, several tasks
    EXPECT_TRUE(link("k3", "r2", "t1", "sha2"));   // one task, several repositories
    EXPECT_EQ(count("commit_links"), 3);
    const auto record = selectRecords<CommitLinks>(db, "SELECT * FROM commit_links WHERE id = 'k1'").value(0);
    EXPECT_EQ(record.columnMap().size(), 10);
    // As with labels, ignoring duplicates does not hide a missing parent: the unknown task still
    // raises a constraint error.
    expectConstraintRefusal("commit_links", [&] { link("k4", "r1", "missing", "sha3"); });

    // t1 carried k1 and k3, so only k2 on t2 remains, although k3 pointed to another repository.
    deleteWhere<Tasks>(db, "id = ?", {QStringLiteral("t1")});
    EXPECT_EQ(count("commit_links"), 1);
    // A link is evidence: unlinking its repository keeps it.
    deleteWhere<RepoConnections>(db, "id = ?", {QStringLiteral("r1")});
    EXPECT_EQ(count("commit_links"), 1);
    deleteWhere<Tasks>(db, "id = ?", {QStringLiteral("t2")});
    EXPECT_EQ(count("commit_links"), 0);
}

// Guards against an upsert built on SQLite's REPLACE, which deletes the old row first. That delete
// would cascade from the project to its tasks, so t1 is the witness here.
TEST_F(TableFamilies, InsertOrUpdateNeverReplacesAParentRow) {
    addProject("p1", "TVK");
    addTask("t1", "p1", 1);
    // The project key stays "TVK"; it does not clash with itself, because the row is updated in
    // place.
    insertOrUpdate(db, ProjectsCompanion::insert("p1", "TVK", "Renamed", 1, "parked", at(1), at(2)));
    EXPECT_EQ(count("tasks"), 1);
    EXPECT_EQ(selectRecords<Projects>(db, "SELECT * FROM projects").value(0).name, QStringLiteral("Renamed"));
}

} // namespace
} // namespace tovrin::db::test
