/*
 * Checks how the local store files, hands out and takes in sync records, using a SQLite database
 * in a temporary folder. Plain SQL on the data tables is enough to move sync_registry, where a
 * record waits to be pushed while synced_rev is below rev. Most tests settle the registry by hand,
 * make a local change or apply a pulled record, then read both the data row and its registry
 * entry. Store calls are awaited one by one, so the statements run in the order written. The win
 * rule for pulled against local versions is also tested alone, without the database.
 */
#include "sync_fixture.h"

#include "core/sync/sync_usecases.h"

#include <QJsonArray>

namespace tovrin {
namespace {

using test::await;
using test::SyncDevice;
using test::WarningLog;

// Gives each test its own folder and database, so no rows or revisions carry over from one test to
// the next.
class SyncLocalStore : public ::testing::Test {
protected:
    // Must stay above device: members are built in the order declared, and device takes its file
    // path from dir. They are destroyed in reverse, so the device goes before its folder is
    // removed.
    QTemporaryDir dir;
    SyncDevice device{dir.filePath(QStringLiteral("a.sqlite"))};
    SqlSyncLocalRepository &store() { return *device.local; }

    // Leaves deletedAt unset, so the result is a live record. Tests that need a pulled deletion
    // pass empty data and set deletedAt afterwards. The record's own updatedAt, by default
    // 1700000100, is separate from the updated_at inside the data.
    static SyncRecord pulled(QString kind, QString id, qint64 rev, QJsonObject data, qint64 updatedSecs = 1700000100) {
        SyncRecord r;
        r.kind = std::move(kind);
        r.clientId = std::move(id);
        r.rev = rev;
        r.updatedAt = QDateTime::fromSecsSinceEpoch(updatedSecs);
        r.data = std::move(data);
        return r;
    }
    // Has no next_task_number, so a test that cares about the counter inserts it. The colour is
    // above 2147483647, the largest 32-bit signed value, hence the LL suffix.
    static QJsonObject projectData(const QString &id, const QString &key, const QString &name) {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("key"), key},
                {QStringLiteral("name"), name},
                {QStringLiteral("color_value"), 4280391411LL},
                {QStringLiteral("status"), QStringLiteral("active")},
                {QStringLiteral("created_at"), 1700000000},
                {QStringLiteral("updated_at"), 1700000000}};
    }
};

// A change the account refused goes behind the changes never refused; a later local change of
// that record is a new change, and goes back among them.
TEST_F(SyncLocalStore, ALaterLocalChangeOfARefusedChangeGoesBackAmongTheNeverRefused) {
    // Three ways to change the refused record r0. The last one changes the key itself, so the row
    // lives on as r9 while the entry for r0 still has to be pushed.
    struct Case {
        const char *change;
        const char *sql;
    } cases[] = {
        {"an edit", "UPDATE time_blocks SET title = 'Edited' WHERE id = 'r0'"},
        {"a deletion", "DELETE FROM time_blocks WHERE id = 'r0'"},
        {"a new key", "UPDATE time_blocks SET id = 'r9' WHERE id = 'r0'"},
    };
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // The rows go before the registry, because deleting them files deletions there. Clearing
        // the registry second also drops the entry of project p1, so only time blocks are left to
        // order.
        device.exec(QStringLiteral("DELETE FROM time_blocks"));
        device.exec(QStringLiteral("DELETE FROM sync_registry"));
        device.addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("r"));
        device.addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("s"));
        // The never-refused one changed last: by time alone it would go after the refused one.
        device.exec(QStringLiteral("UPDATE sync_registry SET local_updated_at = 2000000000 WHERE client_id = 's0'"));
        // Keys are given here as kind, then client id. Putting r0 behind must outweigh age: s0
        // carries the later time 2000000000 and still has to come out first.
        await(store().putBehind({{QStringLiteral("timeBlock"), QStringLiteral("r0")}}));
        // Reads the store afresh on each call, so the same lambda shows the order before and after
        // the local change. The limit of 10 is well above the number of entries.
        const auto order = [&] {
            QStringList ids;
            for (const SyncRecord &r : await(store().pendingRecords(10)))
                ids << r.clientId;
            return ids;
        };
        ASSERT_EQ(order(), (QStringList{QStringLiteral("s0"), QStringLiteral("r0")})) << "refused, it goes behind";

        device.exec(QString::fromUtf8(c.sql));
        // The local change itself has to clear refused_turn. An entry that kept it would stay
        // behind the never-refused ones however often the user edited it.
        EXPECT_EQ(device.count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE refused_turn IS NOT NULL")), 0);
        // Among never-refused changes age decides again, and r0 is older than s0 with its time of
        // 2000000000. Checking the first place is enough for all three cases, whatever a new key
        // files besides r0.
        EXPECT_EQ(order().first(), QStringLiteral("r0"));
    }
}

// A cursor is a pair, such as "9" and "task/x", and is usable only when both halves are there. The
// test goes from no row, through half a cursor, to a full state written and read back.
TEST_F(SyncLocalStore, StateRowReadsEmptyHalfCursorsAsNoneAndRoundTrips) {
    device.exec(QStringLiteral("DELETE FROM sync_state"));
    SyncSessionState s = await(store().readState());
    EXPECT_FALSE(s.userId || s.cursor || s.lastSyncedAt || s.claimedAt);

    // Stores the time half of the cursor without the record half. The owner must still be read
    // from such a row, while the cursor counts as absent.
    device.exec(QStringLiteral("INSERT INTO sync_state (id, owner_id, cursor_updated_at) VALUES (1, 'u1', '42')"));
    s = await(store().readState());
    EXPECT_EQ(s.userId, QStringLiteral("u1"));
    EXPECT_FALSE(s.cursor.has_value());

    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
    // The row for u1 already exists, so this write has to replace it rather than add a second one.
    // The time is a whole second, so the comparison below does not depend on fractions being kept.
    await(store().writeState(SyncSessionState{QStringLiteral("u2"), SyncCursor{QStringLiteral("9"), QStringLiteral("task/x")}, at, at}));
    s = await(store().readState());
    EXPECT_EQ(s.cursor, (SyncCursor{QStringLiteral("9"), QStringLiteral("task/x")}));
    EXPECT_EQ(s.lastSyncedAt, at);
    // An absent field writes null.
    await(store().writeState(s.copyWith(std::nullopt, true)));
    EXPECT_FALSE(await(store().readState()).cursor.has_value());
    // Only the cursor was cleared in the copy; the owner came along from the state read before, so
    // writing the copy must not lose it.
    EXPECT_EQ(await(store().readState()).userId, QStringLiteral("u2"));
}

// Projects come before the tasks that refer to them, whatever their ages. Time only orders records
// of the same rank.
TEST_F(SyncLocalStore, PendingRecordsComeByRankThenAgeWithTombstonesAndAtMostTheLimit) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    device.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    device.addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2);
    device.addProject(QStringLiteral("p2"), QStringLiteral("BB"));
    // Deleting the row leaves an entry in the registry, and that entry is what gets pushed as a
    // tombstone.
    device.exec(QStringLiteral("DELETE FROM projects WHERE id = 'p2'"));
    // t2 changed before t1; an unknown kind goes last.
    device.exec(QStringLiteral("UPDATE sync_registry SET local_updated_at = 100 WHERE client_id = 't2'"));
    device.exec(QStringLiteral("UPDATE sync_registry SET local_updated_at = 200 WHERE client_id = 't1'"));
    // With time 50 this is older than both tasks, so its last place can only come from its rank.
    // It is entered as deleted, so having no data row is normal for it.
    device.exec(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at) "
                               "VALUES ('gadget', 'g1', 1, 50, 60)"));

    const QList<SyncRecord> records = await(store().pendingRecords(500));
    QStringList order;
    for (const SyncRecord &r : records)
        order << r.label();
    // An assertion that stops the test, since the checks below split the list at fixed positions:
    // two projects, then three more.
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(order.mid(2), (QStringList{QStringLiteral("task/t2"), QStringLiteral("task/t1"), QStringLiteral("gadget/g1")}));
    // The test sets no times for the two projects, so either may come first; only their place
    // ahead of the tasks is checked.
    EXPECT_TRUE(order.mid(0, 2).contains(QStringLiteral("project/p1")) && order.mid(0, 2).contains(QStringLiteral("project/p2")));
    for (const SyncRecord &r : records) {
        if (r.clientId == QStringLiteral("p2")) {
            // A deletion is sent without data, as the row it would be read from is gone.
            EXPECT_TRUE(r.isDeletion());
            EXPECT_TRUE(r.data.isEmpty());
        }
        if (r.clientId == QStringLiteral("t1")) {
            EXPECT_EQ(r.data.value(QStringLiteral("title")).toString(), QStringLiteral("Task"));
            // Besides its data the record names the project it belongs to, which the store has to
            // fill in for a task.
            EXPECT_EQ(r.projectId, QStringLiteral("p1"));
        }
    }
    // Reading does not settle anything, so the same five are still pending and the limit alone
    // cuts them to 2.
    EXPECT_EQ(await(store().pendingRecords(2)).size(), 2);
}

// An entry that is not deleted but has no row can be sent neither as data nor as a deletion. The
// store settles it, so it does not come back on every read, and the healthy project beside it
// still goes out.
TEST_F(SyncLocalStore, LiveEntryWithoutItsRowIsQuarantinedWithAWarning) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    device.exec(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at) VALUES ('task', 'ghost', 3, 1)"));
    // Created before the read, because the warning is given while the records are being collected.
    WarningLog log;
    const QList<SyncRecord> records = await(store().pendingRecords(500));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().clientId, QStringLiteral("p1"));
    EXPECT_TRUE(log.contains(QStringLiteral("sync: a \"task\" record has no row; settling it")));
    EXPECT_FALSE(log.contains(QStringLiteral("ghost"))) << "ids stay out of the log";
    // Settling means raising synced_rev to the entry's own rev, 3 here. The entry stays in the
    // registry and is merely no longer pending.
    EXPECT_EQ(device.count(QStringLiteral("SELECT synced_rev FROM sync_registry WHERE client_id = 'ghost'")), 3);
}

// One value JSON cannot carry (an infinite real) would fail every push at the same record. This
// device cannot read it as a number either, and says which column holds it.
TEST_F(SyncLocalStore, RowThatCannotBeWrittenAsJsonIsQuarantined) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    device.addTimeBlocks(QStringLiteral("p1"), 2);
    // 9e999 is beyond the range of a double, so SQLite stores it as infinity. Only b0 is hit; b1
    // stays readable.
    device.exec(QStringLiteral("UPDATE time_blocks SET start_minute = 9e999 WHERE id = 'b0'"));
    WarningLog log;
    const QList<SyncRecord> records = await(store().pendingRecords(500));
    EXPECT_EQ(records.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("sync: a \"timeBlock\" record cannot be read here (column start_minute); settling it")));
    // Three entries were filed: the project and two blocks. Reading settled b0, which leaves the
    // project and b1 waiting.
    EXPECT_EQ(device.pending(), 2);
}

// Acceptance covers the revision that was sent, not the record as it is now. The project is sent
// at revision 1 and the rename moves it to 2, so accepting 1 leaves it pending and only accepting
// 2 settles it. Without the revision, the rename would never be pushed.
TEST_F(SyncLocalStore, AcceptedRecordEditedDuringThePushStaysPending) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    const QList<SyncRecord> sent = await(store().pendingRecords(500));
    device.exec(QStringLiteral("UPDATE projects SET name = 'Renamed' WHERE id = 'p1'"));
    // The fields here are client id, kind, revision. The first two are the other way round from
    // the keys that putBehind and localVersionsOf take.
    await(store().markSynced({{QStringLiteral("p1"), QStringLiteral("project"), sent.first().rev}}));
    EXPECT_EQ(device.pending(), 1);
    await(store().markSynced({{QStringLiteral("p1"), QStringLiteral("project"), sent.first().rev + 1}}));
    EXPECT_EQ(device.pending(), 0);
}

// The project row has to be updated in place. Deleting and inserting it again would take its tasks
// along, since tasks go when their project is deleted.
TEST_F(SyncLocalStore, ApplyingAProjectUpdateKeepsItsTasks) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    device.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("project"), QStringLiteral("p1"), 5,
                                               projectData(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("New"))))),
              SyncApplyResult::Applied);
    EXPECT_EQ(device.text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("New"));
    EXPECT_EQ(device.count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE project_id = 'p1'")), 1);
    // Both revisions take the pulled value 5, so a record just taken in is not pending and is not
    // sent straight back.
    EXPECT_EQ(device.count(QStringLiteral("SELECT synced_rev FROM sync_registry WHERE client_id = 'p1'")), 5);
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 'p1'")), 5);
}

// This device never hands out a task number it already holds. A pulled task at or past its
// project's counter moves the counter past it, and the move is bookkeeping of this device's, to
// push; a pulled project edit that loses to this device's own change still leaves the counter at
// least where the account reserved it.
TEST_F(SyncLocalStore, NoNumberATaskHereHoldsIsHandedOutAgain) {
    // The counter starts at 4 in each case. A task numbered 4 moves it to 5 and one numbered 9 to
    // 10, while one numbered 2 leaves it. For a losing project edit the larger counter stays: 7
    // against 4 gives 7, 3 against 4 gives 4.
    const struct {
        const char *situation;
        // Pulled after the project: a task of this number, or a project edit at this counter.
        qint64 taskNumber;
        // Used only when taskNumber is 0, which selects the project edit instead of the task.
        qint64 pulledCounter;
        qint64 counter;
        // The project is pending afterwards, and its change is only bookkeeping.
        bool bookkeeping;
    } cases[] = {
        {"a task below the counter", 2, 0, 4, false},
        {"a task at the counter", 4, 0, 5, true},
        {"a task past the counter", 9, 0, 10, true},
        {"a losing project edit reserving more", 0, 7, 7, false},
        {"a losing project edit reserving less", 0, 3, 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        device.exec(QStringLiteral("DELETE FROM projects"));
        device.exec(QStringLiteral("DELETE FROM sync_registry"));
        device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
        device.exec(QStringLiteral("UPDATE projects SET next_task_number = 4"));
        // Settles the project at revision 2 after the counter was set up, so that whatever is
        // pending at the end comes from the steps below.
        device.exec(QStringLiteral("UPDATE sync_registry SET rev = 2, synced_rev = 2"));
        if (c.taskNumber > 0) {
            const QJsonObject task{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("project_id"), QStringLiteral("p1")},
                                   {QStringLiteral("number"), c.taskNumber}, {QStringLiteral("title"), QStringLiteral("Theirs")},
                                   {QStringLiteral("status"), QStringLiteral("todo")}, {QStringLiteral("priority"), QStringLiteral("medium")},
                                   {QStringLiteral("path"), QStringLiteral("/")}, {QStringLiteral("created_at"), 1700000000},
                                   {QStringLiteral("updated_at"), 1700000000}};
            ASSERT_EQ(await(store().applyRemote(pulled(QStringLiteral("task"), QStringLiteral("t1"), 1, task))), SyncApplyResult::Applied);
        } else {
            // My rename, at a revision past the pulled edit's.
            device.exec(QStringLiteral("UPDATE projects SET name = 'Mine' WHERE id = 'p1'"));
            // Two renames bring the project from revision 2 to 4, past the pulled 3. A single one
            // would only tie at 3 and leave the decision to the times.
            device.exec(QStringLiteral("UPDATE projects SET name = 'Mine, again' WHERE id = 'p1'"));
            QJsonObject theirs = projectData(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Theirs"));
            theirs.insert(QStringLiteral("next_task_number"), c.pulledCounter);
            // Skipped refers to the edit as a whole: the name stays mine. The counter in the
            // skipped data is still taken if it is larger, which is checked next.
            ASSERT_EQ(await(store().applyRemote(pulled(QStringLiteral("project"), QStringLiteral("p1"), 3, theirs))), SyncApplyResult::Skipped);
            EXPECT_EQ(device.text(QStringLiteral("SELECT name FROM projects")), QStringLiteral("Mine, again"));
        }
        EXPECT_EQ(device.count(QStringLiteral("SELECT next_task_number FROM projects")), c.counter);
        const QList<SyncRecord> pending = await(store().pendingRecords(10));
        const auto project = std::find_if(pending.cbegin(), pending.cend(), [](const SyncRecord &r) { return r.kind == QStringLiteral("project"); });
        if (c.bookkeeping) {
            // Stops the test when the project is not found, because the iterator is dereferenced
            // right after.
            ASSERT_NE(project, pending.cend());
            EXPECT_TRUE(project->bookkeeping);
            // The moved counter has to be in the data that is pushed, or the account would not
            // learn of it.
            EXPECT_EQ(project->data.value(QStringLiteral("next_task_number")).toInteger(), c.counter);
        } else if (c.taskNumber > 0) {
            // The task's number was below the counter, so the project was not touched and has
            // nothing to push.
            EXPECT_EQ(project, pending.cend());
        } else {
            ASSERT_NE(project, pending.cend());
            // The rename is a real change of the user's. Raising the counter on top of it must not
            // turn it into bookkeeping, which gives way more easily to pulled changes, as WinRule
            // shows.
            EXPECT_FALSE(project->bookkeeping);
        }
        device.exec(QStringLiteral("DELETE FROM tasks"));
    }
}

// A task's path and depth follow the parent it stands under here, whatever place the pulled
// copy names (its writer may not have had its parent's move yet), and a pulled move takes the
// subtree here along. Neither is a change of this device's: nothing new is pending, and a
// pending change under the moved task stays at its revision.
TEST_F(SyncLocalStore, APulledTaskStandsWhereItsParentStandsHere) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    // a, b at the top; c under b; d under c; e under c with a change of mine still to push.
    const auto place = [&](const char *id, qint64 number, const char *parent, const char *path) {
        // The path lists the ancestors' ids between slashes, without the task's own, and depth is
        // the number of slashes less one: "/" gives 0, "/b/" gives 1, "/b/c/" gives 2. A null
        // parent is stored as SQL null.
        device.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, "
                                   "depth, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', ?, 'todo', 'medium', ?, ?, ?, 1700000000, "
                                   "1700000000)"),
                    {QString::fromLatin1(id), number, QString::fromLatin1(id), parent ? db::SqlValue(QString::fromLatin1(parent)) : db::SqlValue(),
                     QString::fromLatin1(path), qint64(QString::fromLatin1(path).count(u'/') - 1)});
    };
    place("a", 1, nullptr, "/");
    place("b", 2, nullptr, "/");
    place("c", 3, "b", "/b/");
    place("d", 4, "c", "/b/c/");
    place("e", 5, "c", "/b/c/");
    // Everything is settled at revision 1 first, so the edit of e below is the one pending change
    // before anything is pulled.
    device.exec(QStringLiteral("UPDATE sync_registry SET rev = 1, synced_rev = 1"));
    device.exec(QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = 'e'"));
    // Remembered so the end of the test can tell whether moving e's path also raised its revision.
    const qint64 mineAt = device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 'e'"));
    // Builds the pulled copy of a task with the path its writer saw, which may differ from the
    // path here. A missing parent becomes JSON null.
    const auto task = [](const char *id, qint64 number, const char *parent, const char *path) {
        return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("number"), number}, {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                           {QStringLiteral("title"), QString::fromLatin1(id)}, {QStringLiteral("status"), QStringLiteral("todo")},
                           {QStringLiteral("priority"), QStringLiteral("medium")},
                           {QStringLiteral("parent_id"), parent ? QJsonValue(QString::fromLatin1(parent)) : QJsonValue()},
                           {QStringLiteral("path"), QString::fromLatin1(path)}, {QStringLiteral("depth"), QString::fromLatin1(path).count(u'/') - 1},
                           {QStringLiteral("created_at"), 1700000000}, {QStringLiteral("updated_at"), 1700000100}};
    };
    // Written where a stood before a move this device has had: under a, which is at the top.
    ASSERT_EQ(await(store().applyRemote(pulled(QStringLiteral("task"), QStringLiteral("x"), 1, task("x", 6, "a", "/z/a/")))),
              SyncApplyResult::Applied);
    // b moves under a: c, d and e go with it.
    ASSERT_EQ(await(store().applyRemote(pulled(QStringLiteral("task"), QStringLiteral("b"), 2, task("b", 2, "a", "/a/")))),
              SyncApplyResult::Applied);
    // Each path is the parent's path plus the parent's id: b at "/a/" puts c at "/a/b/", and c
    // there puts d and e at "/a/b/c/", depth 3.
    const struct {
        const char *id;
        const char *path;
        qint64 depth;
    } expected[] = {{"x", "/a/", 1}, {"b", "/a/", 1}, {"c", "/a/b/", 2}, {"d", "/a/b/c/", 3}, {"e", "/a/b/c/", 3}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(device.text(QStringLiteral("SELECT path FROM tasks WHERE id = ?"), {QString::fromLatin1(e.id)}), QString::fromLatin1(e.path));
        EXPECT_EQ(device.count(QStringLiteral("SELECT depth FROM tasks WHERE id = ?"), {QString::fromLatin1(e.id)}), e.depth);
    }
    // The list must be exactly e. The pulled x and b are settled, and c and d were moved without
    // being filed as changes here.
    EXPECT_EQ(device.text(QStringLiteral("SELECT group_concat(client_id) FROM sync_registry WHERE kind = 'task' AND synced_rev < rev")), QStringLiteral("e"));
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 'e'")), mineAt);
}

// Two outcomes are told apart. Failed leaves the record to be tried later, when a reference may
// have arrived or a newer version may know the kind or column; Refused is for content that cannot
// be stored as it stands.
TEST_F(SyncLocalStore, ApplyFailuresChangeNothing) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    WarningLog log;
    QJsonObject bad = projectData(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("New"));
    // The key holds a quote and SQL text, so it would alter a statement it was pasted into. It has
    // to be handled as a column name that is not known.
    bad.insert(QStringLiteral("name\" = 'x'; --"), 1);
    // A column this version does not know: tried again later, and nothing of it reaches the log.
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("project"), QStringLiteral("p1"), 9, bad))), SyncApplyResult::Failed);
    EXPECT_FALSE(log.contains(QStringLiteral("name\"")));
    EXPECT_EQ(device.text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("Project"));
    // The registry has to stay as it was too. Had the entry moved to 9 without the data, a later
    // attempt at the same record would no longer look new.
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 'p1'")), 1);

    QJsonObject nested = projectData(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("New"));
    // A list has no form a column can hold, and waiting would not change that, so the record is
    // refused rather than retried.
    nested.insert(QStringLiteral("description"), QJsonArray{1});
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("project"), QStringLiteral("p1"), 9, nested))), SyncApplyResult::Refused);
    EXPECT_TRUE(log.contains(QStringLiteral("sync: refused a pulled \"project\" record")));

    // An unknown kind is treated like an unknown column: Failed, not Refused.
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("gadget"), QStringLiteral("g"), 1, {}))), SyncApplyResult::Failed);
    // Ids of this kind need a slash. One without it stays unusable however often it is tried.
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("projectTag"), QStringLiteral("no-slash"), 1, {}))),
              SyncApplyResult::Refused);
    // A task whose project has not arrived fails its reference and waits.
    QJsonObject orphan{{QStringLiteral("id"), QStringLiteral("t9")}, {QStringLiteral("project_id"), QStringLiteral("nope")}};
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("task"), QStringLiteral("t9"), 1, orphan))), SyncApplyResult::Failed);
}

TEST_F(SyncLocalStore, DeletionsAndTasksWithoutSuffix) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    // Sent without key_suffix, which the store then has to work out from the id: "AB-9f" in lower
    // case without the dash is "ab9f", and its first three characters give "ab9".
    QJsonObject task{{QStringLiteral("id"), QStringLiteral("AB-9f")},      {QStringLiteral("project_id"), QStringLiteral("p1")},
                     {QStringLiteral("number"), 4},                         {QStringLiteral("title"), QStringLiteral("T")},
                     {QStringLiteral("status"), QStringLiteral("todo")},    {QStringLiteral("priority"), QStringLiteral("low")},
                     {QStringLiteral("path"), QStringLiteral("AB-9f")},     {QStringLiteral("created_at"), 1},
                     {QStringLiteral("updated_at"), 1}};
    EXPECT_EQ(await(store().applyRemote(pulled(QStringLiteral("task"), QStringLiteral("AB-9f"), 1, task))), SyncApplyResult::Applied);
    EXPECT_EQ(device.text(QStringLiteral("SELECT key_suffix FROM tasks WHERE id = 'AB-9f'")), QStringLiteral("ab9"));

    SyncRecord gone = pulled(QStringLiteral("task"), QStringLiteral("AB-9f"), 2, {});
    gone.deletedAt = QDateTime::fromSecsSinceEpoch(1700000200);
    EXPECT_EQ(await(store().applyRemote(gone)), SyncApplyResult::Applied);
    EXPECT_EQ(device.count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);

    // Deleting something that was never here still counts as applied and leaves an entry at
    // revision 3. An older live copy arriving afterwards then has a version to lose against. The
    // deletion time is the pulled one, not this device's clock.
    SyncRecord never = pulled(QStringLiteral("task"), QStringLiteral("never-here"), 3, {});
    never.deletedAt = QDateTime::fromSecsSinceEpoch(1700000200);
    EXPECT_EQ(await(store().applyRemote(never)), SyncApplyResult::Applied);
    EXPECT_EQ(device.count(QStringLiteral("SELECT deleted_at FROM sync_registry WHERE client_id = 'never-here' AND synced_rev = 3")),
              1700000200);
    EXPECT_EQ(device.pending(), 1); // only p1
}

// A pulled deletion takes the rows under it that the account deleted away here too. Those
// deletions are the account's, so none of them waits to be pushed from this device, a row the
// account never had included (once kept elsewhere: until then the deletion of its task waits); a
// deletion the user made stays pending.
TEST_F(SyncLocalStore, WhatAPulledDeletionTakesWithItIsNotFiledToPush) {
    const struct {
        const char *kind;
        const char *id;
        // Rows of the cascade left afterwards, by table.
        qint64 tasks, items, taskLabels, blocks;
    } cases[] = {
        {"project", "p1", 0, 0, 0, 0},
        {"task", "t1", 0, 0, 0, 2},
        {"label", "l1", 2, 2, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // A separate database file for each case, such as project.sqlite, since a case deletes
        // much of what the next one needs.
        SyncDevice d(dir.filePath(QString::fromLatin1(c.kind) + QStringLiteral(".sqlite")));
        d.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
        d.addProject(QStringLiteral("p2"), QStringLiteral("BB"));
        d.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
        d.addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2);
        // Puts t2 under t1, so deleting t1 takes t2 and its checklist item c2 along. Task t9 is in
        // the other project and outside every cascade tested here.
        d.exec(QStringLiteral("UPDATE tasks SET parent_id = 't1' WHERE id = 't2'"));
        d.addTask(QStringLiteral("t9"), QStringLiteral("p2"), 1);
        d.exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l1', 'p1', 'L', 1, 1)"));
        d.exec(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('t1', 'l1')"));
        d.exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't1', 'Synced', 1)"));
        d.addTimeBlocks(QStringLiteral("p1"), 2);
        // Has to run before the next two statements. After it nothing is pending, so the offline
        // item c2 and the deletion of t9 are the only local changes waiting.
        d.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
        // Never synced: only this device has it.
        d.exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c2', 't2', 'Offline', 1)"));
        // The user's own deletion, not pushed yet.
        d.exec(QStringLiteral("DELETE FROM tasks WHERE id = 't9'"));

        SyncRecord gone = pulled(QString::fromLatin1(c.kind), QString::fromLatin1(c.id), 5, {});
        gone.deletedAt = QDateTime::fromSecsSinceEpoch(1700000200);
        // Read while c2 is still here, so that the keeping below can name it together with its
        // current revision.
        const qint64 offlineRev = d.count(QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'checklistItem' AND client_id = 'c2'"));
        // Without a keeping the deletion may not go through, because c2 exists nowhere else. The
        // check that c2 is still there shows that the failed attempt did not remove it.
        if (QString::fromLatin1(c.kind) == QStringLiteral("task")) {
            EXPECT_EQ(await(d.local->applyRemote(gone)), SyncApplyResult::Failed) << "the offline item is not kept yet";
            EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM checklist_items WHERE id = 'c2'")), 1);
        }
        SyncKeeping keeping;
        // Says that c2 has been kept at this revision and that the deletion itself is approved;
        // with both given, the same record that failed above can be applied.
        keeping.kept.insert(QStringLiteral("checklistItem/c2"), offlineRev);
        keeping.approved.insert(gone.label());
        // The account deleted what it had under the record: those deletions came with it.
        const QList<SyncRecord> had = await(d.database->read([](db::Connection &c) {
            QList<SyncRecord> out;
            // Takes live entries with synced_rev equal to rev, which leaves out c2, never synced,
            // and t9, already deleted. Time blocks are chosen by kind and are in the list in every
            // case, though only the project case removes them: being listed does not delete a row.
            db::Statement st(c.handle(), QStringLiteral("SELECT kind, client_id, rev FROM sync_registry WHERE (project_id = 'p1' OR kind = 'timeBlock') AND "
                                                        "synced_rev = rev AND deleted_at IS NULL"));
            while (st.step()) {
                SyncRecord r;
                r.kind = db::textFromSql(st.value(0)).value_or(QString());
                r.clientId = db::textFromSql(st.value(1)).value_or(QString());
                // One past the settled revision, as a deletion made on the account after the last
                // sync would be: an entry settled at 1 is reported deleted at 2.
                r.rev = db::integerFromSql(st.value(2)).value_or(0) + 1;
                r.updatedAt = QDateTime::fromSecsSinceEpoch(1700000200);
                r.deletedAt = r.updatedAt;
                out.append(r);
            }
            return out;
        }));
        for (const SyncRecord &r : had)
            keeping.deleted.insert(r.label(), r);
        ASSERT_EQ(await(d.local->applyRemoteAll({gone}, keeping)).first().result, SyncApplyResult::Applied);
        // Deleting the task takes both tasks and both items but leaves the time blocks, which
        // belong to the project. Deleting the label takes only its link to t1.
        EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE project_id = 'p1'")), c.tasks);
        EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), c.items);
        EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM task_labels")), c.taskLabels);
        EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), c.blocks);
        const QList<SyncRecord> out = await(d.local->pendingRecords(500));
        QStringList labels;
        for (const SyncRecord &r : out)
            labels << r.label();
        // The user's own deletion must survive in each case. removeOne also takes it off the list,
        // so that the list can be checked for being empty at the end.
        EXPECT_TRUE(labels.removeOne(QStringLiteral("task/t9"))) << labels.join(u',').toStdString();
        // Left where it was, still to be sent.
        if (c.items > 0) {
            EXPECT_TRUE(labels.removeOne(QStringLiteral("checklistItem/c2")));
        }
        EXPECT_TRUE(labels.isEmpty()) << labels.join(u',').toStdString();
        // The deleted record itself is settled at the pulled revision 5, so its deletion is not
        // sent back either.
        EXPECT_EQ(d.count(QStringLiteral("SELECT synced_rev FROM sync_registry WHERE kind = ? AND client_id = ?"),
                          {QString::fromLatin1(c.kind), QString::fromLatin1(c.id)}),
                  5);
    }
}

// A higher revision wins whatever the times say, so 3 loses to 4 even when 99 seconds later. At
// equal revisions the later time wins. If the times are equal too, a pending local change holds
// and a settled one gives way. With no local version, or no local time at an equal revision, the
// pulled record wins.
TEST_F(SyncLocalStore, WinRule) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1000);
    struct Case {
        std::optional<LocalVersion> local;
        qint64 rev;
        QDateTime at;
        bool wins;
    } cases[] = {
        {std::nullopt, 1, t, true},
        {LocalVersion{2, t}, 3, t, true},
        {LocalVersion{4, t}, 3, t.addSecs(99), false},
        {LocalVersion{3, t, true}, 3, t, false},
        {LocalVersion{3, t, false}, 3, t, true},
        {LocalVersion{3, t, false}, 3, t.addSecs(-1), false},
        {LocalVersion{3, t}, 3, t.addSecs(1), true},
        {LocalVersion{3, std::nullopt}, 3, t, true},
        // A pending reservation gives way to any change the account took since it last synced,
        // earlier and older ones included; a real change does not.
        {LocalVersion{4, t, true, true, 3}, 3, t.addSecs(-1), true},
        {LocalVersion{5, t, true, true, 3}, 4, t.addSecs(-1), true},
        {LocalVersion{4, t, true, true, 3}, 2, t, false},
        {LocalVersion{4, t, true, false, 3}, 3, t.addSecs(-1), false},
    };
    // For a pending reservation the last field, the synced revision, replaces the usual
    // comparison. With 3 there, a pulled 3 beats a local 4 even though it is a second older, while
    // a pulled 2 loses. The same versions without the reservation flag follow the ordinary rule,
    // and the local one holds.
    for (const Case &c : cases) {
        SyncRecord r = pulled(QStringLiteral("task"), QStringLiteral("x"), c.rev, {});
        r.updatedAt = c.at;
        EXPECT_EQ(SyncUsecases::remoteWins(r, c.local), c.wins) << c.rev;
    }
}

// Versions are read by ids sent as one JSON list: an id with a quote, a backslash, a control
// character or letters beyond ASCII is found like any other, and a missing one is left out.
TEST_F(SyncLocalStore, VersionsAreFoundForIdsWithAnyCharacters) {
    // The last id is itself valid JSON. It has to be matched as one string, not unpacked into a
    // list inside the list.
    const QStringList ids{QStringLiteral("plain"), QStringLiteral("a\"quote"), QStringLiteral("back\\slash"),
                          QStringLiteral("tab\there"), QStringLiteral("line\nbreak"), QStringLiteral("\u00e9t\u00e9 \U0001F600"),
                          QStringLiteral("[\"x\",1]")};
    QList<QPair<QString, QString>> keys;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Each id gets its own revision, its position plus one, so a version returned for the
        // wrong id shows up as a wrong number.
        device.exec(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, synced_rev) VALUES "
                                   "('task', ?, ?, 1700000000, 0)"),
                    {ids[i], qint64(i + 1)});
        keys.append({QStringLiteral("task"), ids[i]});
    }
    keys.append({QStringLiteral("task"), QStringLiteral("absent")});
    const auto versions = await(store().localVersionsOf(keys));
    // Eight keys are asked for and seven exist, so the absent one must not appear as an empty
    // entry.
    EXPECT_EQ(versions.size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(versions.value(QStringLiteral("task/") + ids[i]).rev, i + 1) << ids[i].toStdString();
}

// Comparing against versions read earlier is not enough, because the user can edit in between. The
// store has to compare again with the entry as it stands when it writes.
TEST_F(SyncLocalStore, AnEditMadeAfterTheVersionsWereReadIsNotOverwritten) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    await(store().markSynced({{QStringLiteral("p1"), QStringLiteral("project"), 1}}));
    const auto versions = await(store().localVersionsOf({{QStringLiteral("project"), QStringLiteral("p1")}}));
    const SyncRecord incoming = pulled(QStringLiteral("project"), QStringLiteral("p1"), 2,
                                       projectData(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Theirs")));
    // Revision 2 beats the settled revision 1 read above, so on the earlier reading alone the
    // pulled record would be written.
    ASSERT_TRUE(SyncUsecases::remoteWins(incoming, versions.value(QStringLiteral("project/p1"))));
    // The user edits twice while the page is being applied.
    device.exec(QStringLiteral("UPDATE projects SET name = 'Mine' WHERE id = 'p1'"));
    // Two edits take the project from revision 1 to 3, past the pulled 2; one would only tie with
    // it.
    device.exec(QStringLiteral("UPDATE projects SET sort_order = 3 WHERE id = 'p1'"));
    EXPECT_EQ(await(store().applyRemote(incoming)), SyncApplyResult::Skipped);
    EXPECT_EQ(device.text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("Mine"));
    EXPECT_EQ(device.pending(), 1);
}

// Nothing is pending beforehand, so the 2 returned counts records that were already settled, not
// ones still waiting to be sent.
TEST_F(SyncLocalStore, ClaimMarksEverythingPending) {
    device.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    device.addProject(QStringLiteral("p2"), QStringLiteral("BB"));
    device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
    EXPECT_EQ(device.pending(), 0);
    EXPECT_EQ(await(store().claimAllForOwner()), 2);
}

} // namespace
} // namespace tovrin
