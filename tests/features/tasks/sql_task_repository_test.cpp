/*
 * Checks the task repository against a real SQLite database: what it stores, reads, moves, deletes
 * and searches, and what its watched lists deliver. Tests write through the repository or by plain
 * SQL, which also stands in for sync and for damaged rows, and then compare one-shot reads, stream
 * values or table contents. Streams deliver through the event loop, so firstValue and nextValue
 * wait for their signals. The fixture supplies the database, the project p1 with key TVK and the
 * clock called now, which tests set forward to tell new time stamps from old ones.
 */
#include "task_store_fixture.h"

#include "features/tasks/domain/task_usecases.h"
#include "support/patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <atomic>

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Takes the value the stream already holds, and waits for a signal only if there is none. Waiting
// without that check would hang on a stream that delivered before the call and has nothing more to
// say.
template <class T>
T firstValue(const std::shared_ptr<db::QueryStream<T>> &stream) {
    if (!stream->hasValue()) {
        QSignalSpy changed(stream.get(), &db::QueryStreamBase::changed);
        EXPECT_TRUE(changed.wait(kHangLimitMs));
    }
    return *stream->value();
}

// Waits for a delivery made after this call, even if the stream holds a value already. Use it
// after a write that must reach the stream; without a new delivery it fails at the time limit.
template <class T>
T nextValue(const std::shared_ptr<db::QueryStream<T>> &stream) {
    QSignalSpy changed(stream.get(), &db::QueryStreamBase::changed);
    EXPECT_TRUE(changed.wait(kHangLimitMs));
    return *stream->value();
}

// Puts id, path and depth into one string, such as "b@/a/#1" for task b under the top-level task
// a, so one comparison covers all three.
QStringList pathsOf(const QList<Task> &tasks) {
    QStringList out;
    for (const Task &t : tasks)
        out.append(t.id() + u'@' + t.path() + u'#' + QString::number(t.depth()));
    return out;
}

} // namespace

using SqlTaskRepositoryTest = TaskStoreFixture;

TEST_F(SqlTaskRepositoryTest, RowsRoundTripWithTheirProjectKeyAndUpdatesReplaceTheWholeRow) {
    Task::Fields f = task(QStringLiteral("t1")).fields();
    f.notes = QStringLiteral("Some notes");
    f.status = TaskStatus::done;
    f.priority = TaskPriority::urgent;
    f.dueDate = at(1'700'100'000);
    f.remindAt = at(1'700'090'000);
    f.estimateMinutes = 45;
    f.completedAt = at(1'700'000'500);
    f.completedByName = QStringLiteral("Ada");
    f.projectKey = QString(); // comes from the project, not the row
    // The number and suffix given here become the middle and end of the key, and the project
    // supplies its start: TVK, 7 and pu5 read back as "TVK-7-pu5".
    const Task written = store(Task(f), 7, QStringLiteral("pu5"));

    const Task read = get(QStringLiteral("t1"));
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.projectKey(), QStringLiteral("TVK"));
    EXPECT_EQ(read.key(), QStringLiteral("TVK-7-pu5"));
    EXPECT_EQ(read.estimateMinutes(), 45);
    EXPECT_EQ(read.dueDate(), at(1'700'100'000));

    // A field left out of the changes stays as it is, while one given as an empty optional is
    // cleared. That is how notes and the completion are removed here and the title, priority and
    // dates survive.
    const Task::Changes reopening{.status = TaskStatus::todo,
                                  .notes = std::optional<QString>(),
                                  .completedAt = std::optional<QDateTime>(),
                                  .completedByName = std::optional<QString>()};
    // The same changes applied in memory give the expected row, so the stored patch and copyWith
    // have to agree on every field that is compared.
    const Task reopened = read.copyWith(at(1'700'000'900), reopening);
    EXPECT_TRUE(await(repository->patch({QStringLiteral("t1"), reopening, at(1'700'000'900)})));
    // A patch for an id without a row reports false instead of creating one or throwing.
    EXPECT_FALSE(await(repository->patch({QStringLiteral("gone"), reopening, at(1'700'000'900)})));
    const Task after = get(QStringLiteral("t1"));
    EXPECT_EQ(after, reopened);
    EXPECT_EQ(after.notes(), std::nullopt);
    EXPECT_EQ(after.completedAt(), std::nullopt);
}

// A row that cannot be read (a name from a newer device, a value of the wrong type) fails every
// read of its list instead of leaving the list one task short: the one-shot reads throw, and a
// watched list that a change makes unreadable says so, then takes the row back once it reads.
TEST_F(SqlTaskRepositoryTest, ARowThatCannotBeReadFailsTheListInsteadOfShorteningIt) {
    store(task(QStringLiteral("t1")));
    // A number and suffix of its own, because two tasks of a project may not share both.
    store(task(QStringLiteral("t2"), std::nullopt, 1), 2, QStringLiteral("def"));
    const auto stream = repository->watchByProject(QStringLiteral("p1"));
    ASSERT_EQ(idsOf(firstValue(stream)), (QStringList{"t1", "t2"}));
    // Made after the first value has arrived, so it sees only failures caused by the writes below.
    QSignalSpy failed(stream.get(), &db::QueryStreamBase::failed);
    // Each entry spoils one column. SQLite keeps text that is no number as text even in an integer
    // column, so 'seven' and 'soon' really reach the row and the reader has to refuse them.
    for (const char *breaking : {"status = 'someday'", "priority = 'someday'", "number = 'seven'", "due_date = 'soon'",
                                 "title = CAST('Task' AS BLOB)"}) {
        SCOPED_TRACE(breaking);
        // Cleared before the write and not after it, so a failure that is reported quickly is not
        // thrown away.
        failed.clear();
        exec(*db, QStringLiteral("UPDATE tasks SET %1 WHERE id = 't1'").arg(QString::fromLatin1(breaking)));
        // Both kinds of one-shot read have to refuse the row: the list it belongs to and the
        // lookup of the row itself.
        EXPECT_THROW(await(repository->fetchByProject(QStringLiteral("p1"))), db::DbError);
        EXPECT_THROW(await(repository->findById(QStringLiteral("t1"))), db::DbError);
        // The failure may have come in while the two reads above were awaited. Waiting without
        // looking first would then run into the time limit.
        ASSERT_TRUE(!failed.isEmpty() || failed.wait(kHangLimitMs));
        EXPECT_EQ(stream->value()->size(), 2) << "the last list stays until the rows read again";

        // Restores all five columns whichever one was spoiled, so each round starts from the same
        // readable row.
        exec(*db, QStringLiteral("UPDATE tasks SET status = 'todo', priority = 'none', number = 1, due_date = NULL, "
                                 "title = 'Task' WHERE id = 't1'"));
        // The repair has to bring a delivery of its own, which shows that the stream goes on after
        // a failure.
        EXPECT_EQ(idsOf(nextValue(stream)), (QStringList{"t1", "t2"}));
        EXPECT_EQ(await(repository->fetchByProject(QStringLiteral("p1"))).size(), 2);
    }
}

// A completion time that is no time is not left out of the finished tasks of a week: the read
// fails.
TEST_F(SqlTaskRepositoryTest, AFinishedListFailsOnACompletionThatIsNoTime) {
    Task::Fields done = task(QStringLiteral("t1")).fields();
    done.status = TaskStatus::done;
    done.completedAt = at(1'700'000'000);
    store(Task(done));
    // Spoiled before the stream is made, so already the first read meets the bad value and there
    // is no earlier list to fall back on.
    exec(*db, QStringLiteral("UPDATE tasks SET completed_at = 'yesterday'"));
    // The window reaches 10,000 seconds to either side of the completion at 1,700,000,000, so only
    // the bad value can keep the task from being listed.
    const auto stream = repository->watchFinishedBetween(at(1'699'990'000), at(1'700'010'000));
    QSignalSpy failed(stream.get(), &db::QueryStreamBase::failed);
    QSignalSpy changed(stream.get(), &db::QueryStreamBase::changed);
    // Either signal ends the wait. A list delivered by mistake then fails the checks below at once
    // instead of using up the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty() || !changed.isEmpty(); }, kHangLimitMs));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_FALSE(stream->hasValue()) << "not an empty week";
    // The same moment as before, written as the column holds it, in seconds. The stream, which has
    // had no value so far, must now deliver the task.
    exec(*db, QStringLiteral("UPDATE tasks SET completed_at = 1700000000"));
    EXPECT_EQ(idsOf(nextValue(stream)), QStringList{"t1"});
}

// Every read of a task row calls read_probe once, through a column computed from it.
static std::atomic<int> probedRows{0};

// Called by SQLite for each evaluation of the computed column. The constant result does not
// matter, only the count does; the counter is atomic so that it holds whichever thread runs the
// query.
static void countProbedRow(sqlite3_context *context, int, sqlite3_value **) {
    ++probedRows;
    sqlite3_result_int(context, 0);
}

// A change to one task reads that row, not the project's forty; a row that cannot be read fails
// the list once, and once it reads again changes are patched again.
TEST_F(SqlTaskRepositoryTest, AChangeReadsOnlyItsRowAlsoAfterAnUnreadableRow) {
    // Enough rows to tell a patch from a whole read: one costs a row or two, the other forty.
    for (int i = 0; i < 40; ++i)
        store(task(QStringLiteral("t%1").arg(i), std::nullopt, i));
    write(*db, [](db::Connection &c) {
        // SQLite accepts only deterministic functions in a computed column, and the innocuous flag
        // lets the schema use the function also where the schema is not trusted. It must be
        // registered before the column that names it, on the same connection.
        sqlite3_create_function(c.handle(), "read_probe", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                nullptr, &countProbedRow, nullptr, nullptr);
        // A virtual column is worked out when it is read and not stored with the row, so the
        // function runs on reads of the column.
        c.execute(QStringLiteral("ALTER TABLE tasks ADD COLUMN probe AS (read_probe(id)) VIRTUAL"));
    });
    // Made after the column exists, so the stream's queries already include it. The first whole
    // read is not measured.
    const auto stream = repository->watchByProject(QStringLiteral("p1"));
    ASSERT_EQ(firstValue(stream).size(), 40);

    // Two changes in a row: the second is applied to a list that was itself patched, not read
    // whole.
    for (const QString &id : {QStringLiteral("t5"), QStringLiteral("t6")}) {
        // Set back right before the write, so neither the first read nor the round before is
        // counted.
        probedRows = 0;
        exec(*db, QStringLiteral("UPDATE tasks SET title = 'Changed' WHERE id = ?"), {db::toSql(id)});
        const QList<Task> listed = nextValue(stream);
        EXPECT_EQ(listed.size(), 40);
        // The bound is two, not one, which leaves room for one more look at a row and is still far
        // below the forty of a whole read.
        EXPECT_LE(probedRows.load(), 2) << id.toStdString();
    }
    QSignalSpy failed(stream.get(), &db::QueryStreamBase::failed);
    exec(*db, QStringLiteral("UPDATE tasks SET status = 'someday' WHERE id = 't0'"));
    ASSERT_TRUE(!failed.isEmpty() || failed.wait(kHangLimitMs));
    // How much the recovery itself reads is left open; the counter starts again only after it.
    exec(*db, QStringLiteral("UPDATE tasks SET status = 'todo' WHERE id = 't0'"));
    EXPECT_EQ(nextValue(stream).size(), 40);
    probedRows = 0;
    exec(*db, QStringLiteral("UPDATE tasks SET title = 'Again' WHERE id = 't7'"));
    EXPECT_EQ(nextValue(stream).size(), 40);
    // Back to the small cost. A stream that kept reading everything after a failure would show
    // forty here.
    EXPECT_LE(probedRows.load(), 2);
}

TEST_F(SqlTaskRepositoryTest, WritesThatBreakTheTableChecksFailAndWriteNothing) {
    store(task(QStringLiteral("t1")), 1, QStringLiteral("abc"));
    Task::Fields longTitle = task(QStringLiteral("t2")).fields();
    // The title is 501 characters long and the suffix below has two letters. Both are refused as
    // invalid data.
    longTitle.title = QString(501, u'x');
    EXPECT_THROW(store(Task(longTitle)), db::InvalidDataError);
    EXPECT_THROW(store(task(QStringLiteral("t3")), 2, QStringLiteral("ab")), db::InvalidDataError);
    // The id is new, but number 1 with suffix abc already belongs to t1, so the database's unique
    // key refuses the row.
    EXPECT_THROW(store(task(QStringLiteral("t4")), 1, QStringLiteral("abc")), db::SqliteError) << "duplicate key";
    // Only t1 is left: none of the three refused writes stored part of a task.
    EXPECT_EQ(await(repository->fetchByProject(QStringLiteral("p1"))).size(), 1);
}

TEST_F(SqlTaskRepositoryTest, WatchByProjectOrdersByPathThenSortOrderAndFollowsChanges) {
    // Stored against their sort order, a with 1 before b with 0, and likewise a2 before a1, so the
    // order of insertion cannot pass for the right one.
    const Task a = store(task(QStringLiteral("a"), std::nullopt, 1));
    const Task b = store(task(QStringLiteral("b"), std::nullopt, 0));
    store(task(QStringLiteral("a2"), a, 1));
    store(task(QStringLiteral("a1"), a, 0));
    addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    Task::Fields other = task(QStringLiteral("o")).fields();
    other.projectId = QStringLiteral("p2");
    store(Task(other));

    const auto stream = repository->watchByProject(QStringLiteral("p1"));
    // Tasks at path "/" come first, b with order 0 before a with order 1, and then the children at
    // "/a/". The task of p2 does not appear.
    EXPECT_EQ(idsOf(firstValue(stream)), (QStringList{"b", "a", "a1", "a2"}));

    store(task(QStringLiteral("b1"), b, 0));
    // The order is by path and not by walking the tree: b1 at "/b/" comes after the children of a,
    // although b itself is listed before a.
    EXPECT_EQ(idsOf(nextValue(stream)), (QStringList{"b", "a", "a1", "a2", "b1"}));
}

// After a write the stream reads only the rows the write changed and patches its last list; the
// list must still be exactly what a whole read gives, whatever the write did.
TEST_F(SqlTaskRepositoryTest, TheWatchedListPatchedFromChangedRowsEqualsAWholeRead) {
    const Task a = store(task(QStringLiteral("a"), std::nullopt, 1));
    const Task b = store(task(QStringLiteral("b"), std::nullopt, 0));
    store(task(QStringLiteral("a1"), a, 0));
    store(task(QStringLiteral("a2"), a, 1));
    store(task(QStringLiteral("b1"), b, 0));
    addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    Task::Fields other = task(QStringLiteral("o")).fields();
    other.projectId = QStringLiteral("p2");
    // A number no task of p1 has, so it can move there.
    store(Task(other), 999);
    // One line of text for each task, so a failure shows the rows that differ. It includes the
    // project, key, status, path and sort order, which the writes below change; parent id and
    // depth are not part of it.
    const auto describe = [](const QList<Task> &tasks) {
        QStringList out;
        for (const Task &t : tasks)
            out.append(QStringList{t.id(), t.projectId(), t.key(), t.title(), QString(enumName(t.status())), t.path(),
                                   QString::number(t.sortOrder()), t.scopePhaseId().value_or(QStringLiteral("-"))}
                           .join(u'|'));
        return out;
    };
    const auto stream = repository->watchByProject(QStringLiteral("p1"));
    // The value is not needed, but the list has to be there before the first write, or there would
    // be nothing to patch.
    firstValue(stream);

    // Three hundred rows for one INSERT. They share the suffix mmm, so their numbers must differ:
    // they run from 100 to 399, clear of the 50, 51 and 999 used elsewhere in this test.
    const QString many = [] {
        QStringList values;
        for (int i = 0; i < 300; ++i)
            values.append(QStringLiteral("('m%1', 'p1', %2, 'mmm', 'Many', 'todo', 'none', '/', 0, 0, 0, 0)")
                              .arg(i)
                              .arg(100 + i));
        return values.join(u',');
    }();
    // The writes run in this order on one database and build on each other: c is added and later
    // replaced by d, d leaves for p2, and o comes from there. Moving or dropping an entry changes
    // what the later ones find. The project key belongs here because every task's key contains it,
    // though no task row changes.
    const std::vector<std::pair<const char *, QStringList>> writes{
        {"one status", {"UPDATE tasks SET status = 'done' WHERE id = 'a1'"}},
        {"a task of another project", {"UPDATE tasks SET title = 'Elsewhere' WHERE id = 'o'"}},
        {"a new task", {"INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                        "sort_order, created_at, updated_at) VALUES ('c', 'p1', 50, 'ccc', 'New', 'todo', 'none', "
                        "'/', 0, -1, 0, 0)"}},
        {"a new sort order", {"UPDATE tasks SET sort_order = 9 WHERE id = 'b'"}},
        {"a moved subtree", {"UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'",
                             "UPDATE tasks SET path = '/b/a/', depth = 2 WHERE parent_id = 'a'"}},
        {"a deletion", {"DELETE FROM tasks WHERE id = 'b1'"}},
        {"a deletion and an insert in one write",
         {"DELETE FROM tasks WHERE id = 'c'",
          "INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, sort_order, "
          "created_at, updated_at) VALUES ('d', 'p1', 51, 'ddd', 'Instead', 'todo', 'none', '/', 0, 3, 0, 0)"}},
        {"a task leaving for another project", {"UPDATE tasks SET project_id = 'p2' WHERE id = 'd'"}},
        {"a task coming from another project", {"UPDATE tasks SET project_id = 'p1' WHERE id = 'o'"}},
        {"the project's key", {"UPDATE projects SET key = 'NEW' WHERE id = 'p1'"}},
        {"more rows than are tracked", {"INSERT INTO tasks (id, project_id, number, key_suffix, title, status, "
                                        "priority, path, depth, sort_order, created_at, updated_at) VALUES " +
                                        many}},
        {"all of them at once", {"UPDATE tasks SET title = 'Same' WHERE project_id = 'p1'"}},
    };
    for (const auto &[what, statements] : writes) {
        // All statements of a case go into one write, so the stream has to work out their joint
        // effect, such as a deletion and an insert together.
        write(*db, [&sqls = statements](db::Connection &c) {
            for (const QString &sql : sqls)
                c.execute(sql);
        });
        // Every write must bring a delivery, also the one that touches only a task of p2 and
        // leaves the list of p1 as it was.
        const QList<Task> delivered = nextValue(stream);
        // The whole read is the measure for the patched list, in content as well as in order.
        EXPECT_EQ(describe(delivered), describe(await(repository->fetchByProject(QStringLiteral("p1"))))) << what;
    }
}

// The done cascade reads only the subtree: the store's answer must be the rule's answer over
// the whole project, also for ids that begin other ids or hold LIKE pattern characters.
TEST_F(SqlTaskRepositoryTest, DescendantsAreTheRuleAppliedToTheWholeProject) {
    const Task a = store(task(QStringLiteral("a")));
    const Task b = store(task(QStringLiteral("b"), a));
    store(task(QStringLiteral("c"), b));
    // The id ab begins with a. A match on "/a" without the closing slash would take x at "/ab/"
    // for a descendant of a.
    const Task ab = store(task(QStringLiteral("ab")));
    store(task(QStringLiteral("x"), ab));
    // As a LIKE pattern this id stands for any text of at least one character, so unescaped it
    // would also match the paths below other tasks.
    const Task pct = store(task(QStringLiteral("%_")));
    store(task(QStringLiteral("y"), pct));
    const QList<Task> all = await(repository->fetchByProject(QStringLiteral("p1")));
    // Runs over every task, also those without children, whose answer must be empty on both sides.
    for (const Task &t : all)
        EXPECT_EQ(idsOf(await(repository->fetchDescendants(t))), idsOf(TaskUsecases::descendantsOf(t, all)))
            << t.id().toStdString();
    // One answer written out by hand, so that the store and the rule cannot agree merely by both
    // returning nothing.
    EXPECT_EQ(idsOf(await(repository->fetchDescendants(a))), (QStringList{"b", "c"}));
}

TEST_F(SqlTaskRepositoryTest, MoveSubtreeRewritesDescendantPathsAndStampsOnlyTheMovedTask) {
    // r > a > b > c, and a second top-level task s.
    const Task r = store(task(QStringLiteral("r")));
    const Task a = store(task(QStringLiteral("a"), r));
    const Task b = store(task(QStringLiteral("b"), a, 3));
    const Task c = store(task(QStringLiteral("c"), b));
    const Task s = store(task(QStringLiteral("s")));
    // Later than the time of 1000 on the stored tasks, so a fresh stamp can be told from a kept
    // one.
    now = at(1'700'005'000);

    // No parent means the top level. The subtree loses the leading "/r" from its paths and one
    // level of depth: c goes from "/r/a/b/" at depth 3 to "/a/b/" at depth 2.
    EXPECT_TRUE(await(repository->moveSubtree(QStringLiteral("a"), std::nullopt)));
    EXPECT_EQ(pathsOf({get("a"), get("b"), get("c")}), (QStringList{"a@/#0", "b@/a/#1", "c@/a/b/#2"}));
    EXPECT_EQ(get("a").parentId(), std::nullopt);
    EXPECT_EQ(get("a").updatedAt(), now);
    EXPECT_EQ(get("b").updatedAt(), at(1000)) << "descendants keep their update time";
    EXPECT_EQ(get("c").updatedAt(), at(1000));
    // Only path and depth follow the move; b keeps its place among its siblings and its own
    // parent.
    EXPECT_EQ(get("b").sortOrder(), 3);
    EXPECT_EQ(get("b").parentId(), QStringLiteral("a"));

    // The opposite direction: from the top level down under s, which puts "/s" in front of the
    // paths and adds one to each depth.
    EXPECT_TRUE(await(repository->moveSubtree(QStringLiteral("a"), QStringLiteral("s"))));
    EXPECT_EQ(pathsOf({get("a"), get("b"), get("c")}), (QStringList{"a@/s/#1", "b@/s/a/#2", "c@/s/a/b/#3"}));
    EXPECT_EQ(get("a").parentId(), QStringLiteral("s"));
    // Neither the old parent nor the new one is touched by the moves.
    EXPECT_EQ(pathsOf({get("r"), get("s")}), (QStringList{"r@/#0", "s@/#0"}));
    (void)b;
    (void)c;
}

TEST_F(SqlTaskRepositoryTest, MoveSubtreeFilesForSyncOnlyTheRowsItChanges) {
    // Every UPDATE files its row as a local change; an unchanged row sent later would go out at
    // a newer revision than a member's change or deletion made since, and undo it.
    // r > a > b > c, and a second top-level task s. The cases run in order on the one tree.
    store(task(QStringLiteral("r")));
    const Task a = store(task(QStringLiteral("a"), get("r")));
    const Task b = store(task(QStringLiteral("b"), a, 3));
    store(task(QStringLiteral("c"), b));
    store(task(QStringLiteral("s")));

    // The field filed lists the ids that must be waiting to be sent after the move; an empty list
    // means that the move changed no row at all.
    struct Case {
        const char *name;
        std::optional<QString> parent;
        QStringList filed;
        QStringList paths; // a, b and c after the move
    };
    // Each real move is followed by the same move again, which must file nothing. The last case
    // relies on a already being at the top level: a missing parent leads there too, so again
    // nothing changes.
    const Case cases[] = {
        {"under the parent it has", QStringLiteral("r"), {}, {"a@/r/#1", "b@/r/a/#2", "c@/r/a/b/#3"}},
        {"under a new parent", QStringLiteral("s"), {"a", "b", "c"}, {"a@/s/#1", "b@/s/a/#2", "c@/s/a/b/#3"}},
        {"under the new parent again", QStringLiteral("s"), {}, {"a@/s/#1", "b@/s/a/#2", "c@/s/a/b/#3"}},
        {"to the top level", std::nullopt, {"a", "b", "c"}, {"a@/#0", "b@/a/#1", "c@/a/b/#2"}},
        {"to the top level where it stands", std::nullopt, {}, {"a@/#0", "b@/a/#1", "c@/a/b/#2"}},
        {"under a parent that is gone, which is the top level", QStringLiteral("gone"), {}, {"a@/#0", "b@/a/#1", "c@/a/b/#2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Settled, as after a push the account took.
        exec(*db, QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
        // The stamp is kept and the clock put forward a minute, so a task that was stamped again
        // differs from one that was left alone.
        const QDateTime stamp = get("a").updatedAt();
        now = now.addSecs(60);

        // True also when nothing has to change, so the result says that the task was found, not
        // that a row was written.
        EXPECT_TRUE(await(repository->moveSubtree(QStringLiteral("a"), k.parent)));

        // A row waits to be sent while its revision is above the synced one. All were made equal
        // above, so what shows up here was filed by this move. Sorting by id makes the list
        // comparable with the expected one.
        const QStringList filed = read(*db, [](db::Connection &c) {
            QStringList ids;
            const auto pending = c.cached(QStringLiteral(
                "SELECT client_id FROM sync_registry WHERE kind = 'task' AND rev > synced_rev ORDER BY client_id"));
            while (pending->step())
                ids.append(db::textFromSql(pending->value(0)).value_or(QString()));
            // The statement is kept for later use, and the next case steps through it again from
            // its start.
            pending->reset();
            return ids;
        });
        EXPECT_EQ(filed, k.filed);
        EXPECT_EQ(pathsOf({get("a"), get("b"), get("c")}), k.paths);
        // The moved task gets the new time only if it was filed; a move to where it already stands
        // keeps the old stamp.
        EXPECT_EQ(get("a").updatedAt(), k.filed.contains(QStringLiteral("a")) ? now : stamp);
    }
}

TEST_F(SqlTaskRepositoryTest, MoveSubtreeMatchesThePathAsTextSoPatternCharactersInIdsWidenNothing) {
    // Synced ids may hold anything. As a LIKE pattern, "/x_y/%" would also match the children
    // of "xzy", and "/p%/" those of every task whose id starts with p.
    const Task wild = store(task(QStringLiteral("x_y")));
    // The id xzy fits the pattern "x_y", as pq below fits "p%". Each is the neighbour that a
    // pattern match would drag along.
    const Task plain = store(task(QStringLiteral("xzy")));
    const Task percent = store(task(QStringLiteral("p%")));
    const Task pq = store(task(QStringLiteral("pq")));
    store(task(QStringLiteral("wild-child"), wild));
    store(task(QStringLiteral("plain-child"), plain));
    store(task(QStringLiteral("percent-child"), percent));
    store(task(QStringLiteral("pq-child"), pq));
    const Task target = store(task(QStringLiteral("target")));

    // Both subtrees with pattern characters move under target, while their neighbours stay at the
    // top level.
    EXPECT_TRUE(await(repository->moveSubtree(wild.id(), target.id())));
    EXPECT_TRUE(await(repository->moveSubtree(percent.id(), target.id())));

    EXPECT_EQ(get("wild-child").path(), QStringLiteral("/target/x_y/"));
    EXPECT_EQ(get("percent-child").path(), QStringLiteral("/target/p%/"));
    // A widened match would have put these children under "/target/" although their parents never
    // moved.
    EXPECT_EQ(get("plain-child").path(), QStringLiteral("/xzy/"));
    EXPECT_EQ(get("pq-child").path(), QStringLiteral("/pq/"));
}

TEST_F(SqlTaskRepositoryTest, FindByKeyMatchesCaseInsensitivelyAndOnlyAUniqueRow) {
    // Number 12 is held by two tasks that differ only in their suffix, number 13 by one. That
    // decides whether a key without a suffix is enough.
    store(task(QStringLiteral("t12")), 12, QStringLiteral("pu5"));
    store(task(QStringLiteral("t12b")), 12, QStringLiteral("k9z"));
    store(task(QStringLiteral("t13")), 13, QStringLiteral("abc"));

    // An empty suffix means that the caller gave none, an empty found that no task may come back.
    struct Case {
        const char *name;
        QString key;
        qint64 number;
        std::optional<QString> suffix;
        std::optional<QString> found;
    };
    // TVK-12 without a suffix fits both t12 and t12b, so the answer is none and not the first of
    // them. A suffix that is given must match even where the number alone would be unique, as in
    // TVK-13-xyz.
    const QList<Case> cases = {
        {"exact", "TVK", 12, "pu5", "t12"},
        {"suffix in upper case", "TVK", 12, "PU5", "t12"},
        {"project key in lower case", "tvk", 12, "pu5", "t12"},
        {"the other task of that number", "TVK", 12, "k9z", "t12b"},
        {"without suffix, the number is shared", "TVK", 12, std::nullopt, std::nullopt},
        {"without suffix, the number is unique", "TVK", 13, std::nullopt, "t13"},
        {"wrong suffix", "TVK", 13, "xyz", std::nullopt},
        {"unknown number", "TVK", 14, std::nullopt, std::nullopt},
        {"unknown project", "ABC", 13, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Task> hit = await(repository->findByKey(c.key, c.number, c.suffix));
        // Compares ids as optionals, so a missing hit and a wrong hit both fail with a readable
        // message.
        EXPECT_EQ(hit ? std::optional<QString>(hit->id()) : std::nullopt, c.found);
    }
}

TEST_F(SqlTaskRepositoryTest, SearchMatchesTitlesAcrossProjectsUpToFifty) {
    addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    // Sixty matching titles, the odd ones in p2 and the even ones in p1. With thirty in each
    // project, a result of fifty has to draw on both and has to be cut off.
    for (int i = 0; i < 60; ++i) {
        Task::Fields f = task(QStringLiteral("m%1").arg(i)).fields();
        f.title = QStringLiteral("Fix the Login page %1").arg(i);
        f.projectId = i % 2 ? QStringLiteral("p2") : QStringLiteral("p1");
        store(Task(f));
    }
    Task::Fields f = task(QStringLiteral("other")).fields();
    f.title = QStringLiteral("Write docs");
    store(Task(f));

    // The spaces around the word are ignored, and "login" finds "Login".
    EXPECT_EQ(await(repository->search(QStringLiteral("  login  "))).size(), 50);
    // The words must appear together in the title, so only task 59 fits, and it belongs to p2.
    EXPECT_EQ(await(repository->search(QStringLiteral("LOGIN PAGE 59"))).size(), 1);
    EXPECT_THAT(idsOf(await(repository->search(QStringLiteral("docs")))), ElementsAre("other"));
    EXPECT_TRUE(await(repository->search(QStringLiteral("nothing like it"))).isEmpty());
}

TEST_F(SqlTaskRepositoryTest, SchedulableTasksAreOpenOnesByReminderElseDueTime) {
    // The reminder at 32,400 comes before the due time at 36,000. Sorted by due time alone,
    // remind9 with its 50,000 would come second.
    Task::Fields due10 = task(QStringLiteral("due10")).fields();
    due10.dueDate = at(36'000);
    Task::Fields remind9 = task(QStringLiteral("remind9")).fields();
    remind9.remindAt = at(32'400);
    remind9.dueDate = at(50'000);
    // Its times are the earliest of all, so it would head the list if finished tasks were not left
    // out.
    Task::Fields doneBoth = task(QStringLiteral("done")).fields();
    doneBoth.status = TaskStatus::done;
    doneBoth.remindAt = at(1);
    doneBoth.dueDate = at(2);
    // Stored in another order than the expected one; plain has neither time and must not appear.
    store(Task(due10));
    store(Task(doneBoth));
    store(Task(remind9));
    store(task(QStringLiteral("plain")));

    EXPECT_THAT(idsOf(await(repository->fetchSchedulable())), ElementsAre("remind9", "due10"));
}

TEST_F(SqlTaskRepositoryTest, DeletingATaskDeletesItsSubtreeAndItsTagLinks) {
    const Task a = store(task(QStringLiteral("a")));
    const Task b = store(task(QStringLiteral("b"), a));
    store(task(QStringLiteral("c"), b));
    store(task(QStringLiteral("keep")));
    const TaskTag tag = await(repository->createTag("tag1", "p1", "bug", 0xFF2563EB));
    // The tag hangs on c, two levels below the task that is deleted, and on keep, which stays. Two
    // links become one only if the deletion reaches all the way down.
    await(repository->setTaskTags("c", {tag.id()}));
    await(repository->setTaskTags("keep", {tag.id()}));
    const auto links = repository->watchTaskTags("p1");
    EXPECT_EQ(firstValue(links).size(), 2);

    await(repository->deleteTask("a"));
    EXPECT_THAT(idsOf(await(repository->fetchByProject("p1"))), ElementsAre("keep"));
    EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM task_labels")), 1);
    // The watched links follow the cascade although the stream watches only the link table.
    QDeadlineTimer deadline(5000);
    // Waits for the value and not for one signal, so a delivery that still holds both links does
    // not end it early. At the deadline the loop gives up and the check on the keys fails.
    while (links->value()->size() != 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(links->value()->keys(), QList<QString>{QStringLiteral("keep")});
}

TEST_F(SqlTaskRepositoryTest, TagsAreUniqueByNameOrderedAndLinkedPerTask) {
    const TaskTag bug = await(repository->createTag("id-bug", "p1", "bug", 0xFF2563EB));
    EXPECT_EQ(bug.id(), QStringLiteral("id-bug"));
    // A new id and colour, but a name p1 already has: no second tag is made, and the first comes
    // back with its own id and colour.
    const TaskTag again = await(repository->createTag("id-bug-2", "p1", "bug", 0xFF10B981));
    EXPECT_EQ(again.id(), QStringLiteral("id-bug")) << "the existing tag comes back unchanged";
    EXPECT_EQ(again.colorValue(), 0xFF2563EBu);
    await(repository->createTag("id-story", "p1", "story", 1));
    await(repository->createTag("id-feature", "p1", "feature", 2));

    const auto tags = repository->watchTags("p1");
    auto names = [](const QList<TaskTag> &list) {
        QStringList out;
        for (const TaskTag &t : list)
            out.append(t.name());
        return out;
    };
    EXPECT_EQ(names(firstValue(tags)), (QStringList{"bug", "feature", "story"})) << "all at order 0: by name";
    // The places follow the order of the ids in this list.
    await(repository->reorderTags({"id-story", "id-bug", "id-feature"}));
    EXPECT_EQ(names(nextValue(tags)), (QStringList{"story", "bug", "feature"}));
    // The renamed tag stays first although "bug" sorts before "epic": the name decides only
    // between tags with the same place.
    EXPECT_TRUE(await(repository->renameTag("id-story", "epic")));
    EXPECT_EQ(names(nextValue(tags)), (QStringList{"epic", "bug", "feature"}));

    store(task("t1"));
    store(task("t2"));
    const auto links = repository->watchTaskTags("p1");
    // Tasks without tags have no entry in the links, so two stored tasks still give an empty
    // value.
    EXPECT_TRUE(firstValue(links).isEmpty());
    await(repository->setTaskTags("t1", {"id-bug", "id-feature"}));
    await(repository->setTaskTags("t2", {"id-bug"}));
    TaskTagLinks expected{{"t1", {"id-bug", "id-feature"}}, {"t2", {"id-bug"}}};
    EXPECT_EQ(nextValue(links), expected);

    // An empty list takes every tag off t1. Deleting the tag bug then removes the link of t2, so
    // no links are left although feature still exists.
    await(repository->setTaskTags("t1", {}));
    await(repository->deleteTag("id-bug"));
    EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM task_labels")), 0);
    EXPECT_THAT(names(await(repository->fetchTags("p1"))), UnorderedElementsAre("epic", "feature"));
}

TEST_F(SqlTaskRepositoryTest, RenameToANameTheProjectAlreadyHasWritesNothing) {
    // The service checks the name on a read before the write; a tag of that name stored in
    // between (another window, sync) is refused here instead of failing the unique key.
    await(repository->createTag("id-bug", "p1", "bug", 1));
    await(repository->createTag("id-story", "p1", "story", 1));
    // A second project with a tag named "later" shows that names must be unique within a project
    // and not across all of them.
    addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    await(repository->createTag("id-later", "p2", "later", 1));
    // The cases build on each other: the second gives id-bug the name "later", and only that makes
    // the third a clash within p1.
    struct Case {
        const char *id;
        const char *name;
        bool renamed;
        QStringList p1Names;
    } cases[] = {
        {"id-bug", "story", false, {"bug", "story"}},
        {"id-bug", "later", true, {"later", "story"}},
        {"id-story", "later", false, {"later", "story"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " -> " + c.name);
        // Starts as the opposite of the expected answer, so a call that throws and assigns nothing
        // fails the next check too.
        bool renamed = !c.renamed;
        EXPECT_NO_THROW(renamed = await(repository->renameTag(c.id, c.name)));
        EXPECT_EQ(renamed, c.renamed);
        QStringList names;
        for (const TaskTag &t : await(repository->fetchTags("p1")))
            names.append(t.name());
        // Sorted here because the place of a tag is not the subject; the expected names are
        // written in alphabetical order.
        names.sort();
        EXPECT_EQ(names, c.p1Names);
    }
    // The tag of p2 keeps its name through all the renames in p1.
    EXPECT_EQ(await(repository->fetchTags("p2")).first().name(), QStringLiteral("later"));
}

TEST_F(SqlTaskRepositoryTest, SetTaskTagsIsOneTransaction) {
    store(task("t1"));
    await(repository->createTag("id-bug", "p1", "bug", 1));
    await(repository->setTaskTags("t1", {"id-bug"}));
    // A tag id that names no tag breaks the link's reference, so the whole replacement rolls back.
    EXPECT_THROW(await(repository->setTaskTags("t1", {"no-such-tag"})), db::SqliteError);
    // The old link is still there. If the removal of the old tags were committed before the new
    // ones are added, the count would be 0.
    EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM task_labels WHERE label_id = 'id-bug'")), 1);
}
