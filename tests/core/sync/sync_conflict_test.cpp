// Two devices change the same records: whichever change the account keeps, both devices end with
// it, and a pending change that loses is kept and listed, never dropped.
#include "sync_stand_in_fixture.h"

#include "core/db/maintenance.h"
#include "core/sync/sync_held_actions.h"

#include <QJsonArray>

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::SyncDevice;
using test::WarningLog;

using SyncConflict = test::SyncTwoDeviceTest;

// Both devices hold project p1 with time block b0, settled.
void syncedBlock(SyncConflict &t, SyncAccountFixture::Client &a, SyncAccountFixture::Client &b) {
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 1);
    t.run(a);
    t.run(b);
}

void stamp(SyncDevice &d, const QString &kind, const QString &clientId, qint64 at) {
    d.exec(QStringLiteral("UPDATE sync_registry SET local_updated_at = ? WHERE kind = ? AND client_id = ?"), {at, kind, clientId});
}

// Each task's change of mine (an SQL statement on it) that the account refuses, as tasks are
// refused, at the revision another device's earlier change ("theirs") holds at the account.
void refuseAtATie(SyncConflict &t, SyncAccountFixture::Client &a, SyncAccountFixture::Client &b,
                  const QList<std::pair<QString, QString>> &mine) {
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    int number = 0;
    for (const auto &[id, change] : mine)
        a.device->addTask(id, QStringLiteral("p1"), ++number);
    EXPECT_FALSE(t.run(a).failure);
    EXPECT_FALSE(t.run(b).failure);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const auto &[id, change] : mine) {
        b.device->exec(QStringLiteral("UPDATE tasks SET title = 'theirs' WHERE id = ?"), {id});
        stamp(*b.device, QStringLiteral("task"), id, now);
        a.device->exec(change, {id});
        stamp(*a.device, QStringLiteral("task"), id, now + 5);
    }
    EXPECT_FALSE(t.run(b).failure);
    t.f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("task"); });
    EXPECT_FALSE(t.run(a).failure);
    t.f.server.sync().setForbidden({});
}

// `count` deletions of another project's tasks at the account, ahead of what comes next.
void recordsElsewhere(SyncAccountFixture &f, int count) {
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    for (int n = 0; n < count; ++n)
        f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("elsewhere-%1").arg(n),
                                                           QStringLiteral("p9"), 2, at));
}

// Project p1 with task t1 and its subtask sub, on `d` alone.
void taskWithSubtask(SyncDevice &d) {
    d.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    d.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Task"));
    d.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                          "created_at, updated_at) VALUES ('sub', 'p1', 2, 'abc', 'Under it', 'todo', 'medium', 't1', '/t1/', 1, "
                          "1700000000, 1700000000)"));
    d.exec(QStringLiteral("UPDATE projects SET next_task_number = 3 WHERE id = 'p1'"));
}

// Task t1 renamed here, and renamed then deleted (with its subtask) there: the deletion is the
// later revision once both have synced.
void renamedHereDeletedThere(SyncDevice &here, SyncDevice &there) {
    here.exec(QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = 't1'"));
    there.exec(QStringLiteral("UPDATE tasks SET title = 'Theirs' WHERE id = 't1'"));
    there.exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
}

QJsonObject heldRecord(SyncDevice &d, const QString &kind, const QString &clientId) {
    return QJsonDocument::fromJson(d.text(QStringLiteral("SELECT record FROM sync_held WHERE kind = ? AND client_id = ? AND "
                                                         "direction = 'out' AND status = 'replaced'"),
                                          {kind, clientId})
                                       .toUtf8())
        .object();
}

// A pending change on one device loses to a later change from the other: the winner is on both
// devices, the loser is kept on its device with its content, listed as replaced.
TEST_F(SyncConflict, APendingChangeThatLosesIsKeptAndListed) {
    struct Case {
        const char *block;
        const char *localChange;
        bool localDeletes;
    } cases[] = {
        {"b0", "UPDATE time_blocks SET title = 'mine' WHERE id = ?", false},
        {"b1", "DELETE FROM time_blocks WHERE id = ?", true},
    };
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2);
    run(a);
    run(b);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QHash<QString, qint64> localRevs;
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.block);
        b.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'theirs' WHERE id = ?"), {id});
        b.device->exec(QStringLiteral("UPDATE time_blocks SET end_minute = 610 WHERE id = ?"), {id});
        stamp(*b.device, QStringLiteral("timeBlock"), id, now + 5);
        a.device->exec(QString::fromUtf8(c.localChange), {id});
        stamp(*a.device, QStringLiteral("timeBlock"), id, now);
        localRevs.insert(id, a.device->count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = ?"), {id}));
    }
    run(b);
    EXPECT_FALSE(run(a).failure);

    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.block);
        EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM time_blocks WHERE id = ?"), {id}), QStringLiteral("theirs")) << c.block;
        EXPECT_TRUE(listed(*a.device, QStringLiteral("timeBlock"), id, SyncHeldEntry::Status::Replaced)) << c.block;
        EXPECT_EQ(a.device->count(QStringLiteral("SELECT rev FROM sync_held WHERE client_id = ? AND status = 'replaced'"), {id}),
                  localRevs.value(id))
            << c.block;
        const QJsonObject kept = heldRecord(*a.device, QStringLiteral("timeBlock"), id);
        if (c.localDeletes) {
            EXPECT_TRUE(kept.isEmpty()) << c.block;
        } else {
            EXPECT_EQ(kept.value(QStringLiteral("title")), QStringLiteral("mine"));
            EXPECT_EQ(kept.value(QStringLiteral("end_minute")), 600);
            EXPECT_EQ(kept.value(QStringLiteral("id")), id);
        }
    }
    EXPECT_EQ(a.device->held().size(), 2);
    EXPECT_TRUE(b.device->held().isEmpty());
    expectConverged({&a, &b});
    // Neither a later edit of the record nor signing in again takes the kept version away.
    a.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'later' WHERE id = 'b0'"));
    run(a);
    run(b);
    await(a.service->prepareClaim(f.userId));
    run(a);
    run(b);
    EXPECT_TRUE(listed(*a.device, QStringLiteral("timeBlock"), QStringLiteral("b0"), SyncHeldEntry::Status::Replaced));
    EXPECT_EQ(heldRecord(*a.device, QStringLiteral("timeBlock"), QStringLiteral("b0")).value(QStringLiteral("title")), QStringLiteral("mine"));
    expectConverged({&a, &b});
}

// A deletion that loses at the account to another device's later change of the same row is never
// left pending: every push of it would lose again. The row comes back where it can stand; where
// what it belongs to is gone here too, the account's version is kept quietly. Either way the
// deletion is listed as replaced; "Apply mine again" sends it again where the row stays unseen,
// and "Dismiss" leaves the account's version.
TEST_F(SyncConflict, ADeletionALaterChangeReplacedIsListedAndNeverLeftPending) {
    const struct Case {
        const char *situation;
        const char *kind;
        const char *id;
        QStringList before;
        const char *deletion;
        const char *theirs;
        // The row comes back here (else it is kept quietly, and my deletion can be sent again).
        bool comesBack;
    } cases[] = {
        {"a task of a deleted project", "task", "t1", {}, "DELETE FROM projects WHERE id = 'p1'",
         "UPDATE tasks SET title = 'Theirs' WHERE id = 't1'", false},
        {"a subtask of a deleted task", "task", "t3",
         {"INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, updated_at) "
          "VALUES ('t2', 'p2', 1, 'abd', 'Parent', 'todo', 'medium', '/', 1700000000, 1700000000)",
          "INSERT INTO tasks (id, project_id, parent_id, number, key_suffix, title, status, priority, path, depth, created_at, "
          "updated_at) VALUES ('t3', 'p2', 't2', 2, 'abe', 'Child', 'todo', 'medium', '/t2/', 1, 1700000000, 1700000000)"},
         "DELETE FROM tasks WHERE id = 't2'", "UPDATE tasks SET title = 'Theirs' WHERE id = 't3'", false},
        {"a phase", "scopePhase", "ph1",
         {"INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc1', 'p3', 'Scope', 1700000000, 1700000000)",
          "INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph1', 'sc1', 'Phase', 1700000000, 1700000000)"},
         "DELETE FROM scope_phases WHERE id = 'ph1'", "UPDATE scope_phases SET name = 'Theirs' WHERE id = 'ph1'", true},
    };
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Mine"));
    a.device->addProject(QStringLiteral("p2"), QStringLiteral("BB"));
    a.device->addProject(QStringLiteral("p3"), QStringLiteral("CC"));
    for (const Case &c : cases)
        for (const QString &sql : c.before)
            a.device->exec(sql);
    run(a);
    run(b);
    // A deletes offline; B changes the row a little later and syncs first.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Case &c : cases) {
        a.device->exec(QString::fromUtf8(c.deletion));
        stamp(*a.device, QString::fromUtf8(c.kind), QString::fromUtf8(c.id), now);
        b.device->exec(QString::fromUtf8(c.theirs));
        stamp(*b.device, QString::fromUtf8(c.kind), QString::fromUtf8(c.id), now + 5);
    }
    run(b);
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->pending(), 0) << "nothing waits that no push can send";
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->pending(), 0);

    SyncHeldActions actions(a.device->database);
    const auto itemOf = [&](const Case &c) -> std::optional<SyncHeldItem> {
        for (const SyncHeldItem &i : await(actions.items()))
            if (i.kind == QString::fromUtf8(c.kind) && i.clientId == QString::fromUtf8(c.id) && !i.incoming)
                return i;
        return std::nullopt;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        const QString kind = QString::fromUtf8(c.kind);
        const QString id = QString::fromUtf8(c.id);
        const QString table = *db::SyncTableMap::tableFor(kind);
        const std::optional<SyncHeldItem> item = itemOf(c);
        ASSERT_TRUE(item) << "my deletion is listed";
        EXPECT_EQ(item->status, SyncHeldEntry::Status::Replaced);
        EXPECT_TRUE(SyncHeldUsecases::sentenceOf(*item).startsWith(QStringLiteral("A newer change from another device replaced your version.")));
        EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(table), {id}), c.comesBack ? 1 : 0);
        EXPECT_EQ(SyncHeldUsecases::actionsFor(*item).contains(SyncHeldAction::Reapply), !c.comesBack);
        EXPECT_TRUE(SyncHeldUsecases::actionsFor(*item).contains(SyncHeldAction::Dismiss));
    }
    const SyncHeldKey projectTask{QStringLiteral("task"), QStringLiteral("t1"), false};
    const SyncHeldKey subtask{QStringLiteral("task"), QStringLiteral("t3"), false};
    const SyncHeldKey phase{QStringLiteral("scopePhase"), QStringLiteral("ph1"), false};
    // "Apply mine again" sends my deletion once more, after the account's change.
    EXPECT_EQ(await(actions.reapply(projectTask)), SyncHeldFollowUp::Sync);
    EXPECT_EQ(a.device->pending(), 1);
    // "Dismiss" leaves the account's version: unseen here while its parent is gone, or back.
    EXPECT_EQ(await(actions.dismiss(subtask)), SyncHeldFollowUp::None);
    EXPECT_EQ(await(actions.dismiss(phase)), SyncHeldFollowUp::None);
    run(a);
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"))->contains(QStringLiteral("deletedAt")));
    EXPECT_TRUE(a.device->held().isEmpty());
    // B keeps its subtask where its parent stood; it comes back to A there.
    run(b);
    run(a);
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title || '|' || COALESCE(parent_id, '') || '|' || path FROM tasks WHERE id = 't3'")),
              QStringLiteral("Theirs||/"));
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT name FROM scope_phases WHERE id = 'ph1'")), QStringLiteral("Theirs"));
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_TRUE(a.device->held().isEmpty());
}

// "Apply mine again" writes back only what my change changed: A renames a task, B later changes
// its notes and wins; once A applies its change again, both devices and the account hold A's
// title and B's notes.
TEST_F(SyncConflict, ApplyingMineAgainKeepsWhatOnlyTheOtherDeviceChanged) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("First title"));
    run(a);
    run(b);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'Title from A' WHERE id = 't1'"));
    stamp(*a.device, QStringLiteral("task"), QStringLiteral("t1"), now);
    b.device->exec(QStringLiteral("UPDATE tasks SET notes = 'Notes from B' WHERE id = 't1'"));
    stamp(*b.device, QStringLiteral("task"), QStringLiteral("t1"), now + 5);
    run(b);
    run(a);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("First title"));

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    run(a);
    run(b);
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Title from A"));
        EXPECT_EQ(d->text(QStringLiteral("SELECT notes FROM tasks WHERE id = 't1'")), QStringLiteral("Notes from B"));
    }
    const QJsonObject account = f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"))->value(QStringLiteral("data")).toObject();
    EXPECT_EQ(account.value(QStringLiteral("title")), QStringLiteral("Title from A"));
    EXPECT_EQ(account.value(QStringLiteral("notes")), QStringLiteral("Notes from B"));
    EXPECT_TRUE(a.device->held().isEmpty());
    expectConverged({&a, &b});
}

// A project that shows a key of its own here (the account's key is another project's here):
// applying my rename again writes the name only. Writing the account's key back would clash with
// the other project and the action could not be done.
TEST_F(SyncConflict, ApplyingMineAgainKeepsAKeyShownOnlyHere) {
    auto b = f.device(QStringLiteral("b"));
    b.device->addProject(QStringLiteral("mine"), QStringLiteral("TOV"), QStringLiteral("Mine"));
    run(b);
    QJsonObject theirs = test::projectRecordData(QStringLiteral("theirs"), QStringLiteral("TOV"), QStringLiteral("Theirs"));
    f.server.sync().inject(f.userId, test::wire(QStringLiteral("project"), QStringLiteral("theirs"), theirs, QStringLiteral("theirs")));
    run(b);
    ASSERT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'theirs'")), QStringLiteral("TOV2"));

    b.device->exec(QStringLiteral("UPDATE projects SET name = 'Theirs, renamed here' WHERE id = 'theirs'"));
    // Another device changed its description later, and wins.
    theirs.insert(QStringLiteral("description"), QStringLiteral("Described elsewhere"));
    f.server.sync().inject(f.userId, test::wire(QStringLiteral("project"), QStringLiteral("theirs"), theirs, QStringLiteral("theirs"), 5));
    run(b);
    ASSERT_TRUE(listed(*b.device, QStringLiteral("project"), QStringLiteral("theirs"), SyncHeldEntry::Status::Replaced));

    SyncHeldActions actions(b.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("project"), QStringLiteral("theirs"), false})), SyncHeldFollowUp::Sync);
    EXPECT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'theirs'")), QStringLiteral("TOV2"));
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'mine'")), QStringLiteral("TOV"));
    EXPECT_EQ(b.device->pending(), 0);
    const QJsonObject account =
        f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("theirs"))->value(QStringLiteral("data")).toObject();
    EXPECT_EQ(account.value(QStringLiteral("name")), QStringLiteral("Theirs, renamed here"));
    EXPECT_EQ(account.value(QStringLiteral("description")), QStringLiteral("Described elsewhere"));
    EXPECT_EQ(account.value(QStringLiteral("key")), QStringLiteral("TOV"));
}

// A pending change whose content the winner already has loses nothing and is not listed.
TEST_F(SyncConflict, APendingChangeEqualToTheWinnerIsNotListed) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    syncedBlock(*this, a, b);
    for (auto *d : {a.device.get(), b.device.get()})
        d->exec(QStringLiteral("UPDATE time_blocks SET title = 'same' WHERE id = 'b0'"));
    b.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'same' WHERE id = 'b0'"));
    run(b);
    run(a);
    EXPECT_TRUE(a.device->held().isEmpty());
    expectConverged({&a, &b});
}

// Two edits of one record in the same second: the account keeps the later push, and the device
// whose push came first takes it instead of keeping its own copy for good.
TEST_F(SyncConflict, TwoEditsInOneSecondEndEqualOnBothDevices) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    syncedBlock(*this, a, b);
    const qint64 second = QDateTime::currentSecsSinceEpoch() + 10;
    a.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'from a' WHERE id = 'b0'"));
    b.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'from b' WHERE id = 'b0'"));
    stamp(*a.device, QStringLiteral("timeBlock"), QStringLiteral("b0"), second);
    stamp(*b.device, QStringLiteral("timeBlock"), QStringLiteral("b0"), second);
    run(a);
    run(b);
    run(a);
    expectConverged({&a, &b});
    EXPECT_TRUE(a.device->held().isEmpty());
    EXPECT_TRUE(b.device->held().isEmpty());
}

// Two devices name a tag or a version alike with the longest name allowed: the renamed one still
// fits, so the other device takes it instead of refusing it for good.
TEST_F(SyncConflict, AClashRenameOfALongestNameStillFits) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    const QString longest(40, u'n');
    for (auto *d : {a.device.get(), b.device.get()}) {
        const QString me = d == a.device.get() ? QStringLiteral("a") : QStringLiteral("b");
        d->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES (?, 'p1', ?, 1, 1700000000)"),
                {QStringLiteral("label-") + me, longest});
        d->exec(QStringLiteral("INSERT INTO versions (id, project_id, name, build_number, status, sort_order, created_at, updated_at) "
                               "VALUES (?, 'p1', ?, 7, 'planned', 0, 1700000000, 1700000000)"),
                {QStringLiteral("version-") + me, longest});
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(run(a).failure);
        EXPECT_FALSE(run(b).failure);
    }
    expectConverged({&a, &b});
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_TRUE(d->held().isEmpty());
        for (const QString &table : {QStringLiteral("labels"), QStringLiteral("versions")}) {
            EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 2) << table.toStdString();
            EXPECT_EQ(d->count(QStringLiteral("SELECT MAX(LENGTH(name)) FROM %1").arg(table)), 40) << table.toStdString();
            EXPECT_EQ(d->text(QStringLiteral("SELECT name FROM %1 WHERE id LIKE '%-b'").arg(table)), QString(38, u'n') + QStringLiteral(" 2"));
        }
    }
}

// Records waiting for a parent cost a quiet cycle nothing and log one line a cycle at most; they
// are tried again only when their parent may have arrived, and all apply once it does.
TEST_F(SyncConflict, WaitingRecordsAreTriedWhenSomethingArrivesAndLoggedOnce) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    run(b);
    for (int i = 0; i < 50; ++i) {
        const QString id = QStringLiteral("w") + QString::number(i);
        f.server.sync().inject(f.userId, wire(QStringLiteral("timeBlock"), id, timeBlock(id, QStringLiteral("later")), QStringLiteral("later")));
    }
    WarningLog log;
    EXPECT_EQ(run(b).deferred, 50);
    EXPECT_EQ(log.lines.size(), 1) << log.lines.join(u'|').toStdString();
    for (int i = 0; i < 3; ++i) {
        log.lines.clear();
        const SyncOutcome quiet = run(b);
        EXPECT_EQ(quiet.deferred, 50);
        EXPECT_EQ(quiet.recovered, 0);
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'|').toStdString();
    }
    // Something they do not wait for arrives, and goes out: not tried, nothing logged.
    a.device->addProject(QStringLiteral("other"), QStringLiteral("OT"));
    run(a);
    b.device->addProject(QStringLiteral("mine"), QStringLiteral("MI"));
    log.lines.clear();
    EXPECT_EQ(run(b).deferred, 50);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'|').toStdString();
    // The parent arrives: all of them apply.
    a.device->addProject(QStringLiteral("later"), QStringLiteral("LA"));
    run(a);
    const SyncOutcome recovered = run(b);
    EXPECT_EQ(recovered.deferred, 0);
    EXPECT_EQ(recovered.recovered, 50);
    EXPECT_TRUE(b.device->held().isEmpty());
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 50);
    run(a);
    expectConverged({&a, &b});
}

// A 413 or 422 for a record sent alone blames it when others of its batch went through: it is set
// aside at once, listed, and offered again by later cycles, and the push goes on. The same answer
// for every record is the account refusing the push: nothing is set aside, everything waits.
TEST_F(SyncConflict, ALoneTooLargeOrUnfitRecordIsSetAsideUnlessEverythingIsRefusedAlike) {
    struct Case {
        const char *name;
        int status;
        bool onlyOne;
    } cases[] = {
        {"422 for one of 10", 422, true},
        {"413 for one of 10", 413, true},
        {"422 for every push", 422, false},
        {"413 for every push", 413, false},
    };
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = QStringLiteral("r%1-").arg(++round);
        const QString bad = prefix + u'3';
        a.device->addTimeBlocks(QStringLiteral("p1"), 10, prefix);
        const int status = c.status;
        const bool onlyOne = c.onlyOne;
        f.server.sync().setRefusal([=](const QJsonObject &r) {
            return !onlyOne || r.value(QStringLiteral("clientId")) == QJsonValue(bad) ? status : 0;
        });
        const SyncOutcome outcome = run(a);
        EXPECT_FALSE(outcome.failure);
        const QMap<QString, QByteArray> account = f.serverRows();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(account.contains(QStringLiteral("timeBlock/") + prefix + QString::number(i)), c.onlyOne && i != 3) << i;
        EXPECT_EQ(a.device->pending(), c.onlyOne ? 0 : 10);
        EXPECT_EQ(listed(*a.device, QStringLiteral("timeBlock"), bad, SyncHeldEntry::Status::Quarantined), c.onlyOne);
        EXPECT_EQ(a.device->held().size(), c.onlyOne ? 1 : 0);
        EXPECT_EQ(outcome.pushRefusal.has_value(), !c.onlyOne);
        // Once the account takes it, the next cycle sends what was set aside or waits.
        f.server.sync().setRefusal({});
        EXPECT_FALSE(run(a).failure);
        EXPECT_TRUE(f.serverRows().contains(QStringLiteral("timeBlock/") + bad));
        EXPECT_TRUE(a.device->held().isEmpty());
        EXPECT_EQ(a.device->pending(), 0);
    }
}

// A refused push never stops the pull. Over five cycles the account refuses device a's changes
// with each status: one edit alone (the other changes go through), or everything a sends (the
// stand-in's switch for one device). Meanwhile b creates a project each cycle, and a has it at the
// end of that same cycle. The edit refused alone is listed by name with the account's reason
// after kRefusalsBeforeListing cycles and stays pending; a refusal of everything lists nothing.
// Once the account takes them, every change arrives and the list empties.
TEST_F(SyncConflict, ARefusedPushNeverStopsThePullAndALastingLoneRefusalIsListed) {
    struct Case {
        const char *name;
        int status;
        bool everything;
    } cases[] = {
        {"409 alone", 409, false},   {"404 alone", 404, false},   {"403 alone", 403, false},   {"400 alone", 400, false},
        {"409 for all", 409, true}, {"404 for all", 404, true}, {"403 for all", 403, true}, {"400 for all", 400, true},
    };
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write copy"));
    run(a);
    run(b);
    SyncHeldActions actions(a.device->database);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = QStringLiteral("r%1-").arg(++round);
        a.device->addTimeBlocks(QStringLiteral("p1"), 3, prefix);
        a.device->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = 't1'"), {prefix + QStringLiteral("title")});
        const int status = c.status;
        if (c.everything)
            f.server.sync().refusePushesFrom(status, QStringLiteral("Not now"), "Bearer " + a.ownToken.toLatin1());
        else
            f.server.sync().setRefusal([=](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("t1") ? status : 0; });
        for (int cycle = 1; cycle <= 5; ++cycle) {
            const QString other = prefix + QString::number(cycle);
            b.device->addProject(other, QStringLiteral("B%1%2").arg(round).arg(cycle));
            EXPECT_FALSE(run(b).failure) << cycle;
            const SyncOutcome outcome = run(a);
            EXPECT_FALSE(outcome.failure) << cycle;
            ASSERT_TRUE(outcome.pushRefusal) << cycle;
            EXPECT_EQ(outcome.pushRefusal->status(), status);
            EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {other}), 1) << "pulled in cycle " << cycle;
            EXPECT_EQ(a.device->pending(), c.everything ? 4 : 1) << cycle;
            const bool shown = !c.everything && cycle >= SyncService::kRefusalsBeforeListing;
            EXPECT_EQ(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Declined), shown) << cycle;
            EXPECT_EQ(a.device->held().size(), shown ? 1 : 0) << cycle;
        }
        if (!c.everything) {
            const QList<SyncHeldItem> items = await(actions.items());
            ASSERT_EQ(items.size(), 1);
            EXPECT_EQ(items.first().name, prefix + QStringLiteral("title"));
            EXPECT_EQ(SyncHeldUsecases::sentenceOf(items.first()),
                      QStringLiteral("The account refused this change (%1): \"Refused.\". It stays on this device and is offered again at "
                                     "every sync.").arg(status));
            EXPECT_EQ(SyncHeldUsecases::actionsFor(items.first()),
                      (QList<SyncHeldAction>{SyncHeldAction::Open, SyncHeldAction::Retry, SyncHeldAction::TakeAccountCopy,
                                             SyncHeldAction::Dismiss}));
        }
        f.server.sync().setRefusal({});
        f.server.sync().stopRefusingPushes();
        const SyncOutcome accepted = run(a);
        EXPECT_FALSE(accepted.failure);
        EXPECT_FALSE(accepted.pushRefusal);
        EXPECT_EQ(a.device->pending(), 0);
        EXPECT_TRUE(a.device->held().isEmpty());
        run(b);
        expectConverged({&a, &b});
    }
}

// After a sign-in every record goes out again at the revision it has, and the account refuses the
// tasks (a viewer's). The account's copy that the cycle pulls back tells what is true: a copy
// equal to this device's refused no change and is not listed; one that differs came back over
// mine, is listed so, and offers nothing that cannot succeed; only a task whose copy never comes
// is new. The revision is no sign either way: all three are sent at the one they had.
TEST_F(SyncConflict, RecordsSentAgainAfterASignInThatTheAccountRefusesSayWhatTheAccountHas) {
    auto a = f.device(QStringLiteral("a"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write copy"));
    a.device->addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2, QStringLiteral("Plan"));
    ASSERT_FALSE(run(a).failure);
    // Signed out meanwhile: t2 changed here, and the account's t2 changed elsewhere to the same
    // revision; t3 was made here.
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'Plan (mine)' WHERE id = 't2'"));
    QJsonObject theirs = QJsonDocument::fromJson(a.device->rows().value(QStringLiteral("task/t2"))).object();
    theirs.insert(QStringLiteral("title"), QStringLiteral("Plan (theirs)"));
    f.server.sync().inject(f.userId, test::wire(QStringLiteral("task"), QStringLiteral("t2"), theirs, QStringLiteral("p1"), 2));
    a.device->addTask(QStringLiteral("t3"), QStringLiteral("p1"), 3, QStringLiteral("New here"));
    await(a.service->prepareClaim(f.userId));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't1'")), 1);
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("task"); });

    ASSERT_FALSE(run(a).failure);
    SyncHeldActions actions(a.device->database);
    QHash<QString, SyncHeldItem> items;
    for (const SyncHeldItem &i : await(actions.items()))
        items.insert(i.clientId, i);
    EXPECT_FALSE(items.contains(QStringLiteral("t1"))) << "this device's copy is the account's: nothing was refused";
    ASSERT_TRUE(items.contains(QStringLiteral("t2")));
    ASSERT_TRUE(items.contains(QStringLiteral("t3")));
    EXPECT_EQ(items.size(), 2);

    const SyncHeldItem replaced = items.value(QStringLiteral("t2"));
    EXPECT_FALSE(replaced.creation);
    EXPECT_TRUE(replaced.overtaken);
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(replaced),
              QStringLiteral("The account did not take your change. The account's version is back on this device."));
    EXPECT_EQ(SyncHeldUsecases::actionsFor(replaced), (QList<SyncHeldAction>{SyncHeldAction::Open, SyncHeldAction::Dismiss}));
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't2'")), QStringLiteral("Plan (theirs)"));
    EXPECT_TRUE(a.device->text(QStringLiteral("SELECT record FROM sync_held WHERE client_id = 't2'")).contains(QStringLiteral("Plan (mine)")))
        << "the refused version is kept with its entry";
    EXPECT_FALSE(await(actions.retry({QStringLiteral("task"), QStringLiteral("t2"), false}))) << "nothing of mine to send";
    EXPECT_FALSE(await(actions.takeAccountCopy({QStringLiteral("task"), QStringLiteral("t2"), false})));

    const SyncHeldItem created = items.value(QStringLiteral("t3"));
    EXPECT_TRUE(created.creation);
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(created), QStringLiteral("The account did not take this new task. It is only on this device."));
    // "Try again" only where the role may let it through.
    const struct {
        SyncProjectAccess access;
        QList<SyncHeldAction> actions;
    } roles[] = {
        {SyncProjectAccess::Unknown, {SyncHeldAction::Open, SyncHeldAction::Retry, SyncHeldAction::Dismiss}},
        {SyncProjectAccess::Change, {SyncHeldAction::Open, SyncHeldAction::Retry, SyncHeldAction::Dismiss}},
        {SyncProjectAccess::View, {SyncHeldAction::Open, SyncHeldAction::Dismiss}},
        {SyncProjectAccess::None, {SyncHeldAction::Open, SyncHeldAction::Dismiss}},
    };
    for (const auto &r : roles) {
        SyncHeldItem item = created;
        item.access = r.access;
        EXPECT_EQ(SyncHeldUsecases::actionsFor(item), r.actions) << int(r.access);
    }
    EXPECT_EQ(a.device->pending(), 0);
}

// A change the account refuses (one this account may not make) gives way to the account's version
// also where another device's change reached the account at the same revision, made before
// mine: the row comes back here as the account holds it, and what that device then puts under it
// is written here too. Only the refusal is listed.
TEST_F(SyncConflict, ARefusedChangeGivesWayToTheAccountsVersionAtTheSameRevision) {
    const struct Case {
        const char *situation;
        const char *task;
        const char *localChange;
        qint64 subtaskNumber;
    } cases[] = {
        {"a deletion", "t1", "DELETE FROM tasks WHERE id = ?", 3},
        {"an edit", "t2", "UPDATE tasks SET title = 'mine' WHERE id = ?", 4},
    };
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    QList<std::pair<QString, QString>> mine;
    for (const Case &c : cases)
        mine.append({QString::fromUtf8(c.task), QString::fromUtf8(c.localChange)});
    refuseAtATie(*this, a, b, mine);

    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.task);
        EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = ?"), {id}), QStringLiteral("theirs")) << c.situation;
        EXPECT_TRUE(listed(*a.device, QStringLiteral("task"), id, SyncHeldEntry::Status::Forbidden)) << c.situation;
    }
    // Listed as the account's version back here: nothing of mine is left on the row to send.
    SyncHeldActions actions(a.device->database);
    for (const SyncHeldItem &i : await(actions.items())) {
        EXPECT_TRUE(i.overtaken) << i.clientId.toStdString();
        EXPECT_EQ(SyncHeldUsecases::sentenceOf(i),
                  QStringLiteral("The account did not take your change. The account's version is back on this device."));
    }
    EXPECT_FALSE(await(actions.retry({QStringLiteral("task"), QStringLiteral("t1"), false}))) << "the account's copy is no change of mine";
    EXPECT_EQ(a.device->pending(), 0);
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.task);
        b.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, "
                                      "depth, created_at, updated_at) VALUES (?1, 'p1', ?2, 'abc', 'Under it', 'todo', 'medium', ?3, "
                                      "'/' || ?3 || '/', 1, 1700000000, 1700000000)"),
                       {QStringLiteral("sub-") + id, c.subtaskNumber, id});
        b.device->exec(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = 'p1'"), {c.subtaskNumber + 1});
    }
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.task);
        EXPECT_EQ(a.device->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = ?"), {QStringLiteral("sub-") + id}), id) << c.situation;
    }
    EXPECT_EQ(a.device->held().size(), 2) << "the two refusals, nothing else";
    expectConverged({&a, &b});
}

// After a refusal settled at the account's revision (a tie), the account's later change of the row
// comes too: the entry keeps what was mine (my refused version, or nothing for my deletion), never
// the account's older copy, and a deletion of the row both of us made leaves nothing listed.
TEST_F(SyncConflict, ALaterAccountChangeAfterARefusalAtATieKeepsWhatWasMine) {
    const struct Case {
        const char *situation;
        const char *task;
        const char *localChange;
        const char *theirNext;
        const char *entryTitle; // nullptr: no copy; "-": no entry
    } cases[] = {
        {"my edit, their edit", "t1", "UPDATE tasks SET title = 'mine' WHERE id = ?", "UPDATE tasks SET title = 'theirs again' WHERE id = ?",
         "mine"},
        {"my edit, their deletion", "t2", "UPDATE tasks SET title = 'mine' WHERE id = ?", "DELETE FROM tasks WHERE id = ?", "mine"},
        {"my deletion, their edit", "t3", "DELETE FROM tasks WHERE id = ?", "UPDATE tasks SET title = 'theirs again' WHERE id = ?", nullptr},
        {"my deletion, their deletion", "t4", "DELETE FROM tasks WHERE id = ?", "DELETE FROM tasks WHERE id = ?", "-"},
    };
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    QList<std::pair<QString, QString>> mine;
    for (const Case &c : cases)
        mine.append({QString::fromUtf8(c.task), QString::fromUtf8(c.localChange)});
    refuseAtATie(*this, a, b, mine);
    for (const Case &c : cases)
        ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QString::fromUtf8(c.task), SyncHeldEntry::Status::Forbidden)) << c.situation;

    for (const Case &c : cases)
        b.device->exec(QString::fromUtf8(c.theirNext), {QString::fromUtf8(c.task)});
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);

    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.task);
        const QString select = QStringLiteral("FROM sync_held WHERE kind = 'task' AND client_id = ? AND direction = 'out'");
        if (std::string_view(c.entryTitle ? c.entryTitle : "") == "-") {
            EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) ") + select, {id}), 0) << c.situation << ": still listed";
            continue;
        }
        const QString record = a.device->text(QStringLiteral("SELECT COALESCE(record, '') ") + select, {id});
        const QString title = QJsonDocument::fromJson(record.toUtf8()).object().value(QStringLiteral("title")).toString();
        if (c.entryTitle)
            EXPECT_EQ(title, QString::fromUtf8(c.entryTitle)) << c.situation << ": " << record.toStdString();
        else
            EXPECT_TRUE(record.isEmpty()) << c.situation << ": my deletion's entry holds " << record.toStdString();
    }
    expectConverged({&a, &b});
}

// My refused edits ran ahead of the account (revision 4 against its 2). The account's copy comes
// back once; its later versions climb through revision 4 and past it, and each is only the
// account's: the entry keeps my refused version all the way.
TEST_F(SyncConflict, TheAccountsCopyComesBackOverARefusalOnceWhateverRevisionItReaches) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    for (const char *title : {"mine 1", "mine 2", "mine 3"})
        a.device->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = 't1'"), {QString::fromUtf8(title)});
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'theirs 2' WHERE id = 't1'"));
    ASSERT_FALSE(run(b).failure);
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("task"); });
    ASSERT_FALSE(run(a).failure);
    f.server.sync().setForbidden({});
    const QString entry = QStringLiteral("SELECT json_extract(record, '$.title') FROM sync_held WHERE client_id = 't1' AND direction = 'out'");
    ASSERT_EQ(a.device->text(entry), QStringLiteral("mine 3"));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT rev FROM sync_held WHERE client_id = 't1'")), 4);

    for (const char *title : {"theirs 3", "theirs 4", "theirs 5"}) {
        b.device->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = 't1'"), {QString::fromUtf8(title)});
        ASSERT_FALSE(run(b).failure);
        ASSERT_FALSE(run(a).failure);
        EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QString::fromUtf8(title));
        EXPECT_EQ(a.device->text(entry), QStringLiteral("mine 3")) << "after " << title;
    }
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Forbidden));
    EXPECT_EQ(a.device->pending(), 0);
    expectConverged({&a, &b});
}

// A project change of mine the account refuses (a rename) carries a number reserved here; the
// owner's rename holds the same revision at the account. The owner's copy comes back here, the
// reserved number stays reserved on every device and nothing hands it out again, and my refused
// rename stays listed: the raise that goes out after it is bookkeeping, not a change of mine.
TEST_F(SyncConflict, ARefusedProjectChangeAtATieKeepsTheNumberItReserved) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    b.device->exec(QStringLiteral("UPDATE projects SET name = 'Owner name' WHERE id = 'p1'"));
    stamp(*b.device, QStringLiteral("project"), QStringLiteral("p1"), now);
    ASSERT_FALSE(run(b).failure);
    a.device->exec(QStringLiteral("UPDATE projects SET name = 'Mine', next_task_number = 6 WHERE id = 'p1'"));
    a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                  "created_at, updated_at) VALUES ('t5', 'p1', 5, 'abc', 'Five', 'todo', 'medium', NULL, '/', 0, "
                                  "1700000000, 1700000000)"));
    stamp(*a.device, QStringLiteral("project"), QStringLiteral("p1"), now + 5);
    // The same revision as the owner's at the account.
    const QString rev = QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'project' AND client_id = 'p1'");
    ASSERT_EQ(a.device->count(rev), f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("p1"))->value(QStringLiteral("rev")).toInteger())
        << "b's rev " << b.device->count(rev);
    // Only the rename is refused; the numbers go through.
    f.server.sync().setForbidden([](const QJsonObject &r) {
        return r.value(QStringLiteral("kind")) == QStringLiteral("project") &&
               r.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")) == QStringLiteral("Mine");
    });
    ASSERT_FALSE(run(a).failure);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("project"), QStringLiteral("p1"), SyncHeldEntry::Status::Forbidden));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);

    EXPECT_EQ(a.device->text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("Owner name"));
    EXPECT_TRUE(listed(*a.device, QStringLiteral("project"), QStringLiteral("p1"), SyncHeldEntry::Status::Forbidden))
        << a.device->text(QStringLiteral("SELECT group_concat(kind || '/' || client_id || ' ' || direction || ' ' || status || ' ' || rev, '; ') FROM sync_held")).toStdString()
        << " | " << QJsonDocument(*f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("p1"))).toJson(QJsonDocument::Compact).toStdString();
    for (auto *d : {&a, &b})
        EXPECT_GE(d->device->count(QStringLiteral("SELECT next_task_number FROM projects WHERE id = 'p1'")), 6) << "hands out 5 again";
    const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("p1"));
    ASSERT_TRUE(atAccount);
    EXPECT_GE(atAccount->value(QStringLiteral("data")).toObject().value(QStringLiteral("next_task_number")).toInteger(), 6);
    EXPECT_EQ(a.device->pending(), 0);
    f.server.sync().setForbidden({});
    expectConverged({&a, &b});
}

// More changes than a push pass reads are each refused alone (409), and one good change waits
// behind them. Refused changes go behind the rest, in the file, so the good one reaches the account
// within two cycles though the program starts again between them. The refused ones stay pending,
// are listed as a lasting lone refusal is, and arrive once the account takes them.
TEST_F(SyncConflict, RefusedChangesNeverHoldBackTheChangesBehindThem) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    constexpr int kRefused = SyncUsecases::kPushPassLimit + 1;
    a.device->addTimeBlocks(QStringLiteral("p1"), kRefused, QStringLiteral("r"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("good"));
    stamp(*a.device, QStringLiteral("timeBlock"), QStringLiteral("good0"), 2000000000);
    f.server.sync().setRefusal([](const QJsonObject &r) { return r.value(QStringLiteral("clientId")).toString().startsWith(u'r') ? 409 : 0; });
    const auto arrived = [&] { return f.server.sync().record(f.userId, QStringLiteral("timeBlock"), QStringLiteral("good0")).has_value(); };

    EXPECT_FALSE(run(a).failure);
    const bool arrivedInTheFirst = arrived();
    // The program starts again on the same file: its memory of the refusals is gone.
    a.service.reset();
    a.remote.reset();
    a.device.reset();
    a = f.device(QStringLiteral("a"), false);
    const SyncOutcome second = run(a);
    EXPECT_FALSE(second.failure);
    EXPECT_TRUE(arrivedInTheFirst || arrived()) << "the good change is held back by the refused ones";
    EXPECT_EQ(a.device->pending(), kRefused);

    const auto declined = [&] {
        int n = 0;
        for (const SyncHeldEntry &e : a.device->held())
            n += e.status == SyncHeldEntry::Status::Declined && e.clientId.startsWith(u'r') ? 1 : 0;
        return n;
    };
    // Each is offered every cycle or the next, and listed once refused alike at three offers in a row.
    int cycles = 2;
    while (declined() < kRefused && cycles < 8) {
        const SyncOutcome outcome = run(a);
        ++cycles;
        EXPECT_FALSE(outcome.failure);
        ASSERT_TRUE(outcome.pushRefusal);
        EXPECT_EQ(outcome.pushRefusal->status(), 409);
    }
    EXPECT_EQ(declined(), kRefused) << "after " << cycles << " cycles";
    EXPECT_LE(cycles, 2 + 2 * SyncService::kRefusalsBeforeListing);
    EXPECT_EQ(a.device->held().size(), kRefused);
    EXPECT_EQ(a.device->pending(), kRefused);

    f.server.sync().setRefusal({});
    const SyncOutcome accepted = run(a);
    EXPECT_FALSE(accepted.pushRefusal);
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_TRUE(a.device->held().isEmpty());
    auto b = f.device(QStringLiteral("b"));
    run(b);
    expectConverged({&a, &b});
}

// The account weighs each pushed record alone: a checklist item it took under a new task it did
// not take would wait on every other device for ever. The item goes only after its task: under a
// task the account refused for good it is listed with it (kept here, told), and under one refused
// for now it waits, pending, and follows it.
TEST_F(SyncConflict, ARowIsNeverSentBeforeWhatItStandsUnder) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    const auto isTask = [](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("task"); };
    const struct {
        const char *name;
        bool forGood;
    } cases[] = {{"forbidden", true}, {"refused", false}};
    qint64 number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString task = QStringLiteral("t-") + QLatin1String(c.name);
        const QString item = QStringLiteral("c-") + QLatin1String(c.name);
        a.device->addTask(task, QStringLiteral("p1"), ++number, QStringLiteral("New"));
        a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, 'Item', 1700000000)"),
                       {item, task});
        if (c.forGood)
            f.server.sync().setForbidden(isTask);
        else
            f.server.sync().setRefusal([isTask](const QJsonObject &r) { return isTask(r) ? 409 : 0; });
        ASSERT_FALSE(run(a).failure);
        f.server.sync().setForbidden({});
        f.server.sync().setRefusal({});
        EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), item)) << "the account never took its task";

        if (c.forGood) {
            EXPECT_EQ(a.device->pending(), 0);
            SyncHeldActions actions(a.device->database);
            QHash<QString, SyncHeldItem> listed;
            for (const SyncHeldItem &i : await(actions.items()))
                listed.insert(i.clientId, i);
            ASSERT_TRUE(listed.contains(task));
            ASSERT_TRUE(listed.contains(item));
            EXPECT_EQ(SyncHeldUsecases::sentenceOf(listed.value(item)),
                      QStringLiteral("The account did not take this new checklist item. It is only on this device."));
            // The user keeps the task here only: the item stays with it.
            EXPECT_TRUE(await(actions.dismiss({QStringLiteral("task"), task, false})));
            ASSERT_FALSE(run(a).failure);
            EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), item));
            EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items WHERE id = ?"), {item}), 1);
            // Tried again, or changed, it is still not sent while its task is only here.
            EXPECT_TRUE(await(actions.retry({QStringLiteral("checklistItem"), item, false})));
            ASSERT_FALSE(run(a).failure);
            a.device->exec(QStringLiteral("UPDATE checklist_items SET title = 'Item, again' WHERE id = ?"), {item});
            ASSERT_FALSE(run(a).failure);
            EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), item));
            EXPECT_EQ(a.device->pending(), 0);
            bool listedAgain = false;
            for (const SyncHeldEntry &e : a.device->held())
                listedAgain = listedAgain || e.clientId == item;
            EXPECT_TRUE(listedAgain);
        } else {
            EXPECT_EQ(a.device->pending(), 2) << "the item waits for its task";
            for (const SyncHeldEntry &e : a.device->held())
                EXPECT_TRUE(e.clientId != task && e.clientId != item) << "refused for now, nothing is listed";
            ASSERT_FALSE(run(a).failure);
            EXPECT_EQ(a.device->pending(), 0);
            EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), task));
            EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), item));
        }
        ASSERT_FALSE(run(b).failure);
        EXPECT_TRUE(b.device->held().isEmpty()) << "nothing waits for a task that never comes";
        EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    }
    // Accepted alike, a task and what stands under it go in one cycle.
    a.device->addTask(QStringLiteral("t-taken"), QStringLiteral("p1"), ++number, QStringLiteral("New"));
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c-taken', 't-taken', 'Item', 1700000000)"));
    ASSERT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), QStringLiteral("c-taken")));
}

// A task the account refused (409) goes behind the other changes. In a later cycle with more
// changes than a pass reads, its checklist item is read without it: the item still waits for it,
// so the account never takes the item under a task it does not hold. A full pass of rows that
// wait for it does not stop the push: once the account takes the task, they all follow it.
TEST_F(SyncConflict, ARowWaitsForARefusedParentPutBehindAFullPass) {
    auto a = f.device(QStringLiteral("a"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    ASSERT_FALSE(run(a).failure);
    const auto isTask = [](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("task"); };
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("New"));
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't1', 'Item', 1700000000)"));
    f.server.sync().setRefusal([isTask](const QJsonObject &r) { return isTask(r) ? 409 : 0; });
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), QStringLiteral("c1")));
    // More changes than a pass reads, made after.
    a.device->addTimeBlocks(QStringLiteral("p1"), SyncUsecases::kPushPassLimit, QStringLiteral("x"));
    ASSERT_FALSE(run(a).failure);
    EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1")));
    EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), QStringLiteral("c1")))
        << "the item went before its task, which the account refused";
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("timeBlock"), QStringLiteral("x%1").arg(SyncUsecases::kPushPassLimit - 1)));

    // A whole pass of items under it, read before it.
    a.device->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                                  "INSERT INTO checklist_items (id, task_id, title, created_at) SELECT 'm' || i, 't1', 'More', 1700000000 FROM n"),
                   {qint64(SyncUsecases::kPushPassLimit)});
    f.server.sync().setRefusal({});
    ASSERT_FALSE(run(a).failure);
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1")));
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), QStringLiteral("c1")));
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), QStringLiteral("m%1").arg(SyncUsecases::kPushPassLimit - 1)));
    EXPECT_EQ(a.device->pending(), 0);
}

// Rows listed with a task the account did not take (a subtask, an item under it, an item under
// the subtask) follow it once the account takes it, in that cycle, however it comes to take it:
// "Try again" on the task, a later edit of it, or its set-aside change offered again. Nothing
// stays listed that nothing holds back any more.
enum class TakenBy { TryAgain, LaterEdit, SetAsideOfferedAgain };

class SyncListedWithParent : public SyncConflict, public ::testing::WithParamInterface<TakenBy> {};

TEST_P(SyncListedWithParent, ARowListedWithItsParentFollowsItWhenTheParentIsTaken) {
    const TakenBy way = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    ASSERT_FALSE(run(a).failure);
    const auto isT1 = [](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("t1"); };
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("New"));
    a.device->addTask(QStringLiteral("s1"), QStringLiteral("p1"), 2, QStringLiteral("Sub"));
    a.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 't1', path = '/t1/', depth = 1 WHERE id = 's1'"));
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't1', 'Item', 1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c2', 's1', 'Deeper', 1700000000)"));
    if (way == TakenBy::SetAsideOfferedAgain)
        f.server.sync().setRefusal([isT1](const QJsonObject &r) { return isT1(r) ? 422 : 0; });
    else
        f.server.sync().setForbidden(isT1);
    ASSERT_FALSE(run(a).failure);
    f.server.sync().setForbidden({});
    f.server.sync().setRefusal({});
    ASSERT_EQ(a.device->held().size(), 4);
    ASSERT_EQ(a.device->pending(), 0);
    switch (way) {
    case TakenBy::TryAgain: {
        SyncHeldActions actions(a.device->database);
        EXPECT_TRUE(await(actions.retry({QStringLiteral("task"), QStringLiteral("t1"), false})));
        break;
    }
    case TakenBy::LaterEdit:
        // The item is edited too: it goes out in the task's pass, still listed with it.
        a.device->exec(QStringLiteral("UPDATE tasks SET title = 'Renamed' WHERE id = 't1'"));
        a.device->exec(QStringLiteral("UPDATE checklist_items SET title = 'Item, again' WHERE id = 'c1'"));
        break;
    case TakenBy::SetAsideOfferedAgain:
        break;
    }
    ASSERT_FALSE(run(a).failure);
    ASSERT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1")));
    for (const auto &[kind, id] : {std::pair{QStringLiteral("task"), QStringLiteral("s1")}, std::pair{QStringLiteral("checklistItem"), QStringLiteral("c1")},
                                   std::pair{QStringLiteral("checklistItem"), QStringLiteral("c2")}})
        EXPECT_TRUE(f.server.sync().record(f.userId, kind, id)) << qPrintable(id) << " stayed behind its task";
    EXPECT_TRUE(a.device->held().isEmpty());
    EXPECT_EQ(a.device->pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncListedWithParent,
                         ::testing::Values(TakenBy::TryAgain, TakenBy::LaterEdit, TakenBy::SetAsideOfferedAgain),
                         [](const ::testing::TestParamInfo<TakenBy> &i) {
                             switch (i.param) {
                             case TakenBy::TryAgain: return std::string("TryAgain");
                             case TakenBy::LaterEdit: return std::string("LaterEdit");
                             case TakenBy::SetAsideOfferedAgain: return std::string("SetAsideOfferedAgain");
                             }
                             return std::string();
                         });

// A pulled row that waits for what it stands under, dismissed from the list, is no longer listed
// but is not dropped: it is written when that arrives, so the device never says everything is
// synced while it lacks a row the account holds.
TEST_F(SyncConflict, ADismissedWaitingRowIsWrittenWhenWhatItWaitsForArrives) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    // Another client's item reaches the account before its task.
    a.device->addTask(QStringLiteral("t9"), QStringLiteral("p1"), 1, QStringLiteral("Later"));
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c9', 't9', 'Item', 1700000000)"));
    const auto data = [&](const QString &key) { return QJsonDocument::fromJson(a.device->rows().value(key)).object(); };
    f.server.sync().inject(f.userId, test::wire(QStringLiteral("checklistItem"), QStringLiteral("c9"), data(QStringLiteral("checklistItem/c9")),
                                                QStringLiteral("p1")));
    ASSERT_FALSE(run(b).failure);
    const QList<SyncHeldEntry> waiting = b.device->held();
    ASSERT_EQ(waiting.size(), 1);
    ASSERT_EQ(waiting.first().status, SyncHeldEntry::Status::Waiting);
    SyncHeldActions actions(b.device->database);
    EXPECT_TRUE(await(actions.dismiss({QStringLiteral("checklistItem"), QStringLiteral("c9"), true})));
    EXPECT_TRUE(b.device->held().isEmpty());

    f.server.sync().inject(f.userId, test::wire(QStringLiteral("task"), QStringLiteral("t9"), data(QStringLiteral("task/t9")), QStringLiteral("p1")));
    ASSERT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'c9'")), QStringLiteral("t9"));
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    EXPECT_EQ(b.device->pending(), 0);
}

// Two devices, each offline, move task a under task b and task b under task a: the account takes
// both moves. Whichever device syncs first, no task ever stands under itself, on either device
// or at the account; the device whose pull would close the loop keeps its row where it stands,
// says so, and sends that standing, so both devices end equal to the account with one move.
class SyncCrossedMoves : public test::SyncTwoDeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncCrossedMoves, LeaveNoTaskUnderItself) {
    const bool aMovesFirst = GetParam();
    auto x = f.device(QStringLiteral("x"));
    auto y = f.device(QStringLiteral("y"));
    QStringList toldX;
    QStringList toldY;
    x.service->setKeptNotice([&](const QString &s) { toldX << s; });
    y.service->setKeptNotice([&](const QString &s) { toldY << s; });
    x.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    x.device->addTask(QStringLiteral("a"), QStringLiteral("p1"), 1, QStringLiteral("Alpha"));
    x.device->addTask(QStringLiteral("b"), QStringLiteral("p1"), 2, QStringLiteral("Beta"));
    // c stands under b, so a loop would take it along too.
    x.device->addTask(QStringLiteral("c"), QStringLiteral("p1"), 3, QStringLiteral("Gamma"));
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'c'"));
    run(x);
    run(y);
    ASSERT_EQ(y.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 3);
    // Offline: x moves a under b, y moves b (with c) under a.
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'"));
    y.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'a', path = '/a/', depth = 1 WHERE id = 'b'"));
    y.device->exec(QStringLiteral("UPDATE tasks SET path = '/a/b/', depth = 2 WHERE id = 'c'"));
    SyncAccountFixture::Client &first = aMovesFirst ? x : y;
    SyncAccountFixture::Client &second = aMovesFirst ? y : x;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(run(first).failure);
        EXPECT_FALSE(run(second).failure);
    }
    // The second to sync keeps its own move; the first's would close the loop there.
    const QString kept = aMovesFirst ? QStringLiteral("a:/ b:/a/ c:/a/b/") : QStringLiteral("a:/b/ b:/ c:/b/");
    for (SyncAccountFixture::Client *c : {&x, &y}) {
        SCOPED_TRACE(c == &x ? "x" : "y");
        // Every task stands where its parent stands, and never under itself.
        EXPECT_EQ(c->device->count(QStringLiteral("SELECT COUNT(*) FROM tasks AS t LEFT JOIN tasks AS p ON p.id = t.parent_id WHERE "
                                                  "t.path <> coalesce(p.path || p.id || '/', '/') OR instr(t.path, '/' || t.id || '/') > 0")),
                  0);
        EXPECT_EQ(c->device->text(QStringLiteral("SELECT group_concat(id || ':' || path, ' ') FROM (SELECT id, path FROM tasks ORDER BY id)")),
                  kept);
        EXPECT_TRUE(c->device->held().isEmpty());
    }
    // The account ends as the devices, without the loop (a task's place is derived from its parent
    // on each device; the account may hold the place its writer saw).
    const auto unplaced = [](const QMap<QString, QByteArray> &rows) {
        QMap<QString, QJsonObject> out;
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
            QJsonObject row = QJsonDocument::fromJson(it.value()).object();
            row.remove(QStringLiteral("path"));
            row.remove(QStringLiteral("depth"));
            out.insert(it.key(), row);
        }
        return out;
    };
    const QMap<QString, QJsonObject> account = unplaced(f.serverRows());
    EXPECT_FALSE(account.value(QStringLiteral("task/a")).value(QStringLiteral("parent_id")).isString() &&
                 account.value(QStringLiteral("task/b")).value(QStringLiteral("parent_id")).isString());
    for (SyncAccountFixture::Client *c : {&x, &y}) {
        EXPECT_EQ(c->device->pending(), 0);
        EXPECT_EQ(unplaced(c->device->rows()), account) << (c == &x ? "x" : "y");
    }
    // The device that kept its row where it stood says which move it did not take; the device
    // whose synced move that standing undid says the same, once.
    const QStringList told{aMovesFirst ? QStringLiteral("\u201CAlpha\u201D was not moved under \u201CBeta\u201D: that would nest it inside itself.")
                                       : QStringLiteral("\u201CBeta\u201D was not moved under \u201CAlpha\u201D: that would nest it inside itself.")};
    EXPECT_EQ(toldX, told);
    EXPECT_EQ(toldY, told);
}

// The device that synced its move first sees it undone by the other device's standing: its user
// hears of it, not only the other device's, whose user made no such move.
TEST_P(SyncCrossedMoves, TellTheUserWhoseMoveIsUndone) {
    const bool aMovesFirst = GetParam();
    auto x = f.device(QStringLiteral("x"));
    auto y = f.device(QStringLiteral("y"));
    QStringList toldX;
    QStringList toldY;
    x.service->setKeptNotice([&](const QString &s) { toldX << s; });
    y.service->setKeptNotice([&](const QString &s) { toldY << s; });
    x.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    x.device->addTask(QStringLiteral("a"), QStringLiteral("p1"), 1, QStringLiteral("Alpha"));
    x.device->addTask(QStringLiteral("b"), QStringLiteral("p1"), 2, QStringLiteral("Beta"));
    run(x);
    run(y);
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'"));
    y.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'a', path = '/a/', depth = 1 WHERE id = 'b'"));
    SyncAccountFixture::Client &first = aMovesFirst ? x : y;
    SyncAccountFixture::Client &second = aMovesFirst ? y : x;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(run(first).failure);
        EXPECT_FALSE(run(second).failure);
    }
    const QString movedFirst = aMovesFirst ? QStringLiteral("a") : QStringLiteral("b");
    // Its move is gone on its own device (the other one's stands)...
    ASSERT_EQ(first.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') FROM tasks WHERE id = ?"), {movedFirst}), QString());
    // ...and its user hears of it.
    const QStringList &toldFirst = aMovesFirst ? toldX : toldY;
    EXPECT_FALSE(toldFirst.isEmpty() && first.device->held().isEmpty()) << "a move made on this device was undone unseen";
}

// The standing a device sends to break a loop of crossed moves is that device's change, made when
// it pulled the move: a deletion of that task made offline on a third device before it, synced
// after the standing, is not lost unseen. Either it stands at the account, or the task is back
// on that device with the deletion listed there as replaced; all three devices hold what the
// account holds.
TEST_F(SyncConflict, ALoopsStandingNeverUndoesAnEarlierDeletionUnseen) {
    auto x = f.device(QStringLiteral("x"));
    auto y = f.device(QStringLiteral("y"));
    auto z = f.device(QStringLiteral("z"));
    x.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    x.device->addTask(QStringLiteral("a"), QStringLiteral("p1"), 1, QStringLiteral("Alpha"));
    x.device->addTask(QStringLiteral("b"), QStringLiteral("p1"), 2, QStringLiteral("Beta"));
    run(x);
    run(y);
    run(z);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Offline: x moves a under b, y moves b under a; z deletes a ten minutes before either syncs.
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'"));
    stamp(*x.device, QStringLiteral("task"), QStringLiteral("a"), now - 900);
    y.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'a', path = '/a/', depth = 1 WHERE id = 'b'"));
    stamp(*y.device, QStringLiteral("task"), QStringLiteral("b"), now - 900);
    z.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 'a'"));
    stamp(*z.device, QStringLiteral("task"), QStringLiteral("a"), now - 600);
    run(x);
    run(y);
    run(z);
    for (int round = 0; round < 2; ++round)
        for (SyncAccountFixture::Client *c : {&x, &y, &z})
            EXPECT_FALSE(run(*c).failure);
    if (!f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("a"))->contains(QStringLiteral("deletedAt"))) {
        EXPECT_TRUE(listed(*z.device, QStringLiteral("task"), QStringLiteral("a"), SyncHeldEntry::Status::Replaced))
            << "the deletion was undone by the loop's standing unseen";
        EXPECT_EQ(z.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 'a'")), 1);
    }
    const QMap<QString, QByteArray> account = f.serverRows();
    for (SyncAccountFixture::Client *c : {&x, &y, &z}) {
        EXPECT_EQ(c->device->pending(), 0);
        EXPECT_EQ(c->device->rows().value(QStringLiteral("task/a")), account.value(QStringLiteral("task/a")));
    }
}

// A device that neither made nor undid a move is not told of its undoing. z pulls x's move of a
// under b and settles it; y's crossed move of b under a makes y send a standing against the loop
// past the move's revision. z pulls that standing over the version it settled, parent changed;
// that version came to z in a pull, so no move of z's was undone and its user hears nothing. x,
// whose move it was, is told.
TEST_F(SyncConflict, OnlyTheDevicesOfTheMovesAreToldOfALoopsStanding) {
    auto x = f.device(QStringLiteral("x"));
    auto y = f.device(QStringLiteral("y"));
    auto z = f.device(QStringLiteral("z"));
    QStringList toldX;
    QStringList toldZ;
    x.service->setKeptNotice([&](const QString &s) { toldX << s; });
    z.service->setKeptNotice([&](const QString &s) { toldZ << s; });
    x.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    x.device->addTask(QStringLiteral("a"), QStringLiteral("p1"), 1, QStringLiteral("Alpha"));
    x.device->addTask(QStringLiteral("b"), QStringLiteral("p1"), 2, QStringLiteral("Beta"));
    run(x);
    run(y);
    run(z);
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'"));
    y.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'a', path = '/a/', depth = 1 WHERE id = 'b'"));
    ASSERT_FALSE(run(x).failure);
    // z settles x's move as the account holds it.
    ASSERT_FALSE(run(z).failure);
    ASSERT_EQ(z.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') FROM tasks WHERE id = 'a'")), QStringLiteral("b"));
    for (int round = 0; round < 2; ++round)
        for (SyncAccountFixture::Client *c : {&y, &x, &z})
            EXPECT_FALSE(run(*c).failure);
    ASSERT_EQ(z.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') FROM tasks WHERE id = 'a'")), QString());
    EXPECT_FALSE(toldX.isEmpty()) << "the device whose move was undone is told";
    EXPECT_TRUE(toldZ.isEmpty()) << qPrintable(toldZ.join(u'|'));
}

// Another device's later move of a task this device moved is a change like any other: it closes
// no loop here, so nobody hears that a move "was not moved under" anything.
TEST_F(SyncConflict, ALaterMoveOfAMovedTaskIsNoLoopsStanding) {
    auto x = f.device(QStringLiteral("x"));
    auto y = f.device(QStringLiteral("y"));
    QStringList toldX;
    x.service->setKeptNotice([&](const QString &s) { toldX << s; });
    x.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    x.device->addTask(QStringLiteral("a"), QStringLiteral("p1"), 1, QStringLiteral("Alpha"));
    x.device->addTask(QStringLiteral("b"), QStringLiteral("p1"), 2, QStringLiteral("Beta"));
    ASSERT_FALSE(run(x).failure);
    ASSERT_FALSE(run(y).failure);
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'"));
    ASSERT_FALSE(run(x).failure);
    ASSERT_FALSE(run(y).failure);
    ASSERT_EQ(y.device->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'a'")), QStringLiteral("b"));
    y.device->exec(QStringLiteral("UPDATE tasks SET parent_id = NULL, path = '/', depth = 0 WHERE id = 'a'"));
    ASSERT_FALSE(run(y).failure);
    ASSERT_FALSE(run(x).failure);
    EXPECT_EQ(x.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') FROM tasks WHERE id = 'a'")), QString());
    EXPECT_TRUE(toldX.isEmpty()) << qPrintable(toldX.join(u'|'));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SyncCrossedMoves, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "TheMoveOfAFirst" : "TheMoveOfBFirst"; });

// Crossed moves met by a device that made neither, with pulls whole or cut into pages of one
// record, then a device that signs in afterwards: the account ends with one nesting and no task
// under itself, every device holds that nesting, later syncs say nothing more, the new device
// gets both tasks, and only the device whose move did not stand hears of it besides the one that
// kept its row where it stood.
struct CrossedMovesCase {
    const char *name;
    bool aMovesFirst;
    int pageSize;
};

class SyncCrossedMovesEverywhere : public SyncConflict, public ::testing::WithParamInterface<CrossedMovesCase> {};

TEST_P(SyncCrossedMovesEverywhere, EndAsOneNestingOnEveryDeviceAndAtTheAccount) {
    const CrossedMovesCase &c = GetParam();
    f.server.sync().setPageSize(c.pageSize);
    auto x = f.device(QStringLiteral("x"));
    auto y = f.device(QStringLiteral("y"));
    auto z = f.device(QStringLiteral("z"));
    QHash<QString, QStringList> told;
    for (auto [name, client] : {std::pair{"x", &x}, std::pair{"y", &y}, std::pair{"z", &z}})
        client->service->setKeptNotice([&told, name = QString::fromLatin1(name)](const QString &s) { told[name] << s; });
    x.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    x.device->addTask(QStringLiteral("a"), QStringLiteral("p1"), 1, QStringLiteral("Alpha"));
    x.device->addTask(QStringLiteral("b"), QStringLiteral("p1"), 2, QStringLiteral("Beta"));
    for (SyncAccountFixture::Client *d : {&x, &y, &z})
        ASSERT_FALSE(run(*d).failure);
    x.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'b', path = '/b/', depth = 1 WHERE id = 'a'"));
    y.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 'a', path = '/a/', depth = 1 WHERE id = 'b'"));
    SyncAccountFixture::Client &first = c.aMovesFirst ? x : y;
    SyncAccountFixture::Client &second = c.aMovesFirst ? y : x;
    for (int round = 0; round < 2; ++round)
        for (SyncAccountFixture::Client *d : {&first, &second, &z})
            EXPECT_FALSE(run(*d).failure);
    const QHash<QString, QStringList> toldWhileSettling = told;
    for (SyncAccountFixture::Client *d : {&first, &second, &z})
        EXPECT_FALSE(run(*d).failure);
    EXPECT_EQ(told, toldWhileSettling) << "told again at a later sync";

    // The first move reached the account first; the second device kept its own move.
    const QHash<QString, QString> parents = c.aMovesFirst ? QHash<QString, QString>{{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral("a")}}
                                                          : QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QString()}};
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
        const std::optional<QJsonObject> held = f.server.sync().record(f.userId, QStringLiteral("task"), id);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->value(QStringLiteral("data")).toObject().value(QStringLiteral("parent_id")).toString(), parents.value(id))
            << "at the account: " << id.toStdString();
    }
    auto w = f.device(QStringLiteral("w"));
    for (int round = 0; round < 2; ++round)
        EXPECT_FALSE(run(w).failure);
    const QString nesting = c.aMovesFirst ? QStringLiteral("a:/ b:/a/") : QStringLiteral("a:/b/ b:/");
    for (auto [name, d] : {std::pair{"x", &x}, std::pair{"y", &y}, std::pair{"z", &z}, std::pair{"w", &w}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(d->device->text(QStringLiteral("SELECT group_concat(id || ':' || path, ' ') FROM (SELECT id, path FROM tasks ORDER BY id)")),
                  nesting);
        EXPECT_TRUE(d->device->held().isEmpty());
        EXPECT_EQ(d->device->pending(), 0);
    }
    // Told where the move that did not stand was made, and where its row was kept standing.
    const QString sentence = c.aMovesFirst ? QStringLiteral("\u201CAlpha\u201D was not moved under \u201CBeta\u201D: that would nest it inside itself.")
                                           : QStringLiteral("\u201CBeta\u201D was not moved under \u201CAlpha\u201D: that would nest it inside itself.");
    EXPECT_EQ(told.value(QStringLiteral("x")), QStringList{sentence});
    EXPECT_EQ(told.value(QStringLiteral("y")), QStringList{sentence});
    EXPECT_TRUE(told.value(QStringLiteral("z")).isEmpty()) << qPrintable(told.value(QStringLiteral("z")).join(u'|'));
}

INSTANTIATE_TEST_SUITE_P(
    OrdersAndPages, SyncCrossedMovesEverywhere,
    ::testing::Values(CrossedMovesCase{"TheMoveOfAFirstWholePulls", true, 500}, CrossedMovesCase{"TheMoveOfBFirstWholePulls", false, 500},
                      CrossedMovesCase{"TheMoveOfAFirstPagesOfOne", true, 1}, CrossedMovesCase{"TheMoveOfBFirstPagesOfOne", false, 1}),
    [](const ::testing::TestParamInfo<CrossedMovesCase> &info) { return std::string(info.param.name); });


// A task made here and changed again before it first reached the account, then refused: the
// account never had it, whatever its revision. "Use the account's version" would leave it here
// for good, never sent, and a subtask made under it later would reach the account without it,
// to wait on every other device for ever.
struct NeverSentCase {
    const char *name;
    // Raises the task's revision before its first push.
    std::function<void(SyncDevice &)> changeAgain;
};

class SyncRefusedNewTask : public SyncConflict, public ::testing::WithParamInterface<NeverSentCase> {};

TEST_P(SyncRefusedNewTask, HasNoAccountsVersionAndKeepsWhatStandsUnderIt) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    a.device->addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    const auto addUnder = [&](const QString &id, const QString &parent, const QString &path, qint64 number) {
        a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, "
                                      "depth, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', 'New', 'todo', 'medium', ?, ?, ?, "
                                      "1700000000, 1700000000)"),
                       {id, number, parent, path, qint64(path.count(u'/') - 1)});
        a.device->exec(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = 'p1'"), {number + 1});
    };
    addUnder(QStringLiteral("c"), QStringLiteral("t1"), QStringLiteral("/t1/"), 3);
    GetParam().changeAgain(*a.device);
    ASSERT_GT(a.device->count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 'c'")), 1);
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("c"); });
    ASSERT_FALSE(run(a).failure);
    f.server.sync().setForbidden({});

    SyncHeldActions actions(a.device->database);
    std::optional<SyncHeldItem> created;
    for (const SyncHeldItem &i : await(actions.items()))
        if (i.clientId == QStringLiteral("c") && !i.incoming)
            created = i;
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->creation);
    EXPECT_FALSE(SyncHeldUsecases::actionsFor(*created).contains(SyncHeldAction::TakeAccountCopy));
    // A list read before may still offer it.
    EXPECT_FALSE(await(actions.takeAccountCopy({QStringLiteral("task"), QStringLiteral("c"), false})));

    const QString path = a.device->text(QStringLiteral("SELECT path || id || '/' FROM tasks WHERE id = 'c'"));
    addUnder(QStringLiteral("g"), QStringLiteral("c"), path, 4);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    EXPECT_FALSE(f.serverRows().contains(QStringLiteral("task/g"))) << "went out without the task it stands under";
    EXPECT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("g"), SyncHeldEntry::Status::Forbidden));
    EXPECT_TRUE(b.device->held().isEmpty());
    EXPECT_EQ(b.device->pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ChangedBeforeItWentOut, SyncRefusedNewTask,
    ::testing::Values(NeverSentCase{"Renamed", [](SyncDevice &d) { d.exec(QStringLiteral("UPDATE tasks SET title = 'Renamed' WHERE id = 'c'")); }},
                      NeverSentCase{"ItsParentMoved",
                                    [](SyncDevice &d) {
                                        await(d.database->write([](db::Connection &c) {
                                            c.execute(QStringLiteral("UPDATE tasks SET parent_id = 't2' WHERE id = 't1'"));
                                            db::followParent(c, QStringLiteral("t1"));
                                        }));
                                    }}),
    [](const ::testing::TestParamInfo<NeverSentCase> &info) { return std::string(info.param.name); });


// B deletes a task with its subtask; the account holds the subtask's deletion first. A renamed
// the task offline: applying A's version again brings the subtask back with it, whether A's pull
// takes both deletions in one cycle or is cut at its page limit between them.
class SyncReappliedOverACutPull : public SyncConflict, public ::testing::WithParamInterface<int> {};

TEST_P(SyncReappliedOverACutPull, BringsBackTheSubtask) {
    const int before = GetParam();
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    taskWithSubtask(*a.device);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 2);

    recordsElsewhere(f, before);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    renamedHereDeletedThere(*a.device, *b.device);
    stamp(*b.device, QStringLiteral("task"), QStringLiteral("sub"), now - 10);
    stamp(*b.device, QStringLiteral("task"), QStringLiteral("t1"), now);
    ASSERT_FALSE(run(b).failure);
    f.server.sync().setPageSize(1);
    run(a);
    run(a);
    f.server.sync().setPageSize(100);
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine"));
        EXPECT_EQ(d->text(QStringLiteral("SELECT parent_id || ' ' || path FROM tasks WHERE id = 'sub'")), QStringLiteral("t1 /t1/"))
            << "the subtask stayed deleted";
    }
    EXPECT_TRUE(a.device->held().isEmpty());
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(RecordsBefore, SyncReappliedOverACutPull, ::testing::Values(0, SyncUsecases::kMaxPages - 1),
                         [](const auto &info) { return info.param == 0 ? std::string("OnePull") : std::string("CutBetween"); });

// B deletes a task with its subtask, a checklist item and a tag link; the account holds the task's
// deletion first, then the subtask's, the item's and the link's. A renamed the task offline and
// pulls a record a page: applying its version again brings back all that hung from the task, on
// both devices, wherever A's pull is cut at its page limit (after `before` other records).
struct TakenAcrossACut {
    const char *name;
    int before;
};

class SyncReappliedWithWhatHungFromIt : public SyncConflict, public ::testing::WithParamInterface<TakenAcrossACut> {};

TEST_P(SyncReappliedWithWhatHungFromIt, BringsBackEachRowWhereverThePullWasCut) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    taskWithSubtask(*a.device);
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('item', 't1', 'Item', 1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l1', 'p1', 'Urgent', 1, "
                                  "1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('t1', 'l1')"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM task_labels")), 1);

    recordsElsewhere(f, GetParam().before);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    renamedHereDeletedThere(*a.device, *b.device);
    stamp(*b.device, QStringLiteral("task"), QStringLiteral("t1"), now - 10);
    ASSERT_FALSE(run(b).failure);
    f.server.sync().setPageSize(1);
    for (int cycle = 0; cycle < 3 && !listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced); ++cycle)
        ASSERT_FALSE(run(a).failure);
    f.server.sync().setPageSize(100);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_FALSE(run(a).failure);
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    for (auto *d : {a.device.get(), b.device.get()}) {
        const char *who = d == a.device.get() ? "A" : "B";
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'item'")), QStringLiteral("t1")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT label_id FROM task_labels WHERE task_id = 't1'")), QStringLiteral("l1")) << who;
    }
    EXPECT_TRUE(a.device->held().isEmpty());
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(Pulls, SyncReappliedWithWhatHungFromIt,
                         ::testing::Values(TakenAcrossACut{"OnePull", 0}, TakenAcrossACut{"CutAfterTheTask", SyncUsecases::kMaxPages - 1},
                                           TakenAcrossACut{"CutAfterTheSubtask", SyncUsecases::kMaxPages - 2},
                                           TakenAcrossACut{"CutAfterTheItem", SyncUsecases::kMaxPages - 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// B deletes a task with its subtask and the subtask's own subtask; A renamed the task offline. The
// account then holds the subtask again, on its own at the top (another device put it back there).
// Applying A's task again brings back what the deletion took and does not stand here: the
// grandchild comes back under the subtask where that stands now, its path and depth following it.
TEST_F(SyncConflict, AGrandchildPutBackUnderASubtaskStandingElsewhereFollowsIt) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    taskWithSubtask(*a.device);
    a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                  "created_at, updated_at) VALUES ('leaf', 'p1', 3, 'abd', 'Under that', 'todo', 'medium', 'sub', "
                                  "'/t1/sub/', 2, 1700000000, 1700000000)"));
    a.device->exec(QStringLiteral("UPDATE projects SET next_task_number = 4 WHERE id = 'p1'"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 3);
    const QJsonObject subtask = *f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("sub"));

    renamedHereDeletedThere(*a.device, *b.device);
    ASSERT_FALSE(run(b).failure);
    run(a);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);

    QJsonObject back = subtask;
    QJsonObject data = back.value(QStringLiteral("data")).toObject();
    data.insert(QStringLiteral("parent_id"), QJsonValue::Null);
    data.insert(QStringLiteral("path"), QStringLiteral("/"));
    data.insert(QStringLiteral("depth"), 0);
    back.insert(QStringLiteral("data"), data);
    back.insert(QStringLiteral("rev"), 3);
    back.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    f.server.sync().inject(f.userId, back);
    ASSERT_FALSE(run(a).failure);
    ASSERT_EQ(a.device->text(QStringLiteral("SELECT COALESCE(parent_id, 'none') || ' ' || path FROM tasks WHERE id = 'sub'")),
              QStringLiteral("none /"));

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine"));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 'leaf'")), 1);
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT parent_id || ' ' || path || ' ' || depth FROM tasks WHERE id = 'leaf'")),
              QStringLiteral("sub /sub/ 1"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT parent_id || ' ' || path || ' ' || depth FROM tasks WHERE id = 'leaf'")),
              QStringLiteral("sub /sub/ 1"));
}

// B edits a subtask twice, then deletes its task, the task's deletion first at the account. A,
// which renamed the task offline, pulls that deletion on the last page of a pull cut before the
// subtask's: the subtask comes back with my version applied again, at a revision past the
// account's deletion of it, on both devices.
TEST_F(SyncConflict, ATaskAppliedAgainAfterACutPullBringsBackASubtaskTheAccountChangedSince) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    taskWithSubtask(*a.device);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    for (const char *title : {"Theirs 1", "Theirs 2"}) {
        b.device->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = 'sub'"), {QString::fromUtf8(title)});
        ASSERT_FALSE(run(b).failure);
    }
    recordsElsewhere(f, SyncUsecases::kMaxPages - 1);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    renamedHereDeletedThere(*a.device, *b.device);
    stamp(*b.device, QStringLiteral("task"), QStringLiteral("t1"), now - 10);
    stamp(*b.device, QStringLiteral("task"), QStringLiteral("sub"), now);
    ASSERT_FALSE(run(b).failure);
    f.server.sync().setPageSize(1);
    ASSERT_TRUE(run(a).pullCut);
    // The task's deletion would keep the subtask: it waits for the rest of the pull, so no
    // version of mine is applied again between the two.
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1"));
    EXPECT_FALSE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_FALSE(run(a).failure);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_EQ(a.device->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1"));
    ASSERT_FALSE(run(a).failure);
    f.server.sync().setPageSize(100);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine"));
        EXPECT_EQ(d->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1")) << "the subtask went again";
    }
    EXPECT_TRUE(a.device->held().isEmpty());
    expectConverged({&a, &b});
}

// A's renamed task, replaced by B's deletion of it with its subtask, is applied again only after
// B has deleted the whole project: nothing of it, nor of what the deletion took with it, is
// written here or sent.
TEST_F(SyncConflict, ATaskAppliedAgainAfterItsProjectWentBringsNothingBack) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    taskWithSubtask(*a.device);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    renamedHereDeletedThere(*a.device, *b.device);
    ASSERT_FALSE(run(b).failure);
    run(a);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    b.device->exec(QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_FALSE(run(b).failure);
    run(a);
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 0);

    SyncHeldActions actions(a.device->database);
    try {
        await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false}));
    } catch (const SyncHeldRefusal &) {
    }
    EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    run(a);
    for (const char *id : {"t1", "sub"}) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("task"), QString::fromUtf8(id));
        EXPECT_TRUE(!atAccount || atAccount->contains(QStringLiteral("deletedAt"))) << id;
    }
    EXPECT_EQ(a.device->pending(), 0);
}

// B deletes a task with its subtask; C, which had not heard of it, adds a checklist item to the
// subtask, which the account goes on holding. A, which renamed the task offline, keeps that item
// aside as the deletion takes it, and applies its version of the task again: the subtask and the
// item are back under it, here and on B, and nothing stays listed or pending.
TEST_F(SyncConflict, AnItemTheAccountKeptUnderATakenSubtaskComesBackWithIt) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    auto c = f.device(QStringLiteral("c"));
    taskWithSubtask(*a.device);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(c).failure);
    renamedHereDeletedThere(*a.device, *b.device);
    ASSERT_FALSE(run(b).failure);
    c.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('item', 'sub', 'Item', 1700000000)"));
    run(c);
    ASSERT_TRUE(f.server.sync().record(f.userId, QStringLiteral("checklistItem"), QStringLiteral("item")).has_value());
    QList<SyncKeptWork> kept;
    a.service->setRecordDeletionKeeper([&kept](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
        kept.append(std::move(work));
        co_return std::nullopt;
    });
    run(a);
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    run(a);
    run(b);
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1"));
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'item'")), QStringLiteral("sub"));
        EXPECT_TRUE(d->held().isEmpty());
        EXPECT_EQ(d->pending(), 0);
    }
}

// Each deletion of a row with unsynced work under it keeps that work, without asking anyone.
void keepEverything(SyncAccountFixture::Client &c) {
    c.service->setRecordDeletionKeeper([](SyncKeptWork) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
}

// A renamed task t1 offline and edited its checklist item after B deleted the task with the item;
// A's push is refused whole while its pull brings both deletions, and the item, whose edit is the
// later one, goes to A's archive. Applying the task again brings the item back with it, sent past
// the account's deletion of it: the account takes it, and nothing stays pending on A.
TEST_F(SyncConflict, AnItemEditedHereThatTheDeletionTookGoesOutPastTheAccountsDeletion) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    keepEverything(a);
    taskWithSubtask(*a.device);
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('item', 't1', 'Item', 1700000000)"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    renamedHereDeletedThere(*a.device, *b.device);
    ASSERT_FALSE(run(b).failure);
    a.device->exec(QStringLiteral("UPDATE checklist_items SET title = 'Item, mine' WHERE id = 'item'"));
    stamp(*a.device, QStringLiteral("checklistItem"), QStringLiteral("item"), now + 5);
    f.server.sync().setRefusal([](const QJsonObject &) { return 409; });
    run(a);
    f.server.sync().setRefusal({});
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0) << "the item went to the archive";
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    for (auto *d : {a.device.get(), b.device.get()})
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id || ' ' || title FROM checklist_items WHERE id = 'item'")), QStringLiteral("t1 Item, mine"))
            << (d == a.device.get() ? "A" : "B");
    EXPECT_EQ(a.device->pending(), 0) << "the item was put back at a revision the account never takes";
    EXPECT_TRUE(a.device->held().isEmpty());
    expectConverged({&a, &b});
}

// B deletes task t1 with its subtask, checklist item and tag link; A renamed t1 offline. `rev` is
// how far past t1's revision B's deletion of it is (1: A's rename is at the same revision, made
// before the deletion); `split`: the account holds the item's and the link's deletions only after
// A's first sync (B's push cut between them). Then A applies its rename again.
void reapplyOverADeletion(SyncConflict &t, SyncAccountFixture &f, int rev, bool split) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    keepEverything(a);
    taskWithSubtask(*a.device);
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('item', 't1', 'Item', 1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l1', 'p1', 'Urgent', 1, "
                                  "1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('t1', 'l1')"));
    ASSERT_FALSE(t.run(a).failure);
    ASSERT_FALSE(t.run(b).failure);
    const QString link = QStringLiteral("t1/l1");
    ASSERT_EQ(a.device->text(QStringLiteral("SELECT kind FROM sync_registry WHERE client_id = ?"), {link}), QStringLiteral("taskLabel"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = 't1'"));
    stamp(*a.device, QStringLiteral("task"), QStringLiteral("t1"), now - 10);
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const auto deletion = [&](const QString &kind, const QString &id, int past) {
        const std::optional<QJsonObject> held = f.server.sync().record(f.userId, kind, id);
        EXPECT_TRUE(held) << qPrintable(kind + u'/' + id);
        return test::wireDeletion(kind, id, QStringLiteral("p1"), held ? held->value(QStringLiteral("rev")).toInteger() + past : 2, at);
    };
    const QJsonObject rest[] = {deletion(QStringLiteral("checklistItem"), QStringLiteral("item"), 1),
                                deletion(QStringLiteral("taskLabel"), link, 1)};
    f.server.sync().inject(f.userId, deletion(QStringLiteral("task"), QStringLiteral("t1"), rev));
    f.server.sync().inject(f.userId, deletion(QStringLiteral("task"), QStringLiteral("sub"), 1));
    if (!split)
        for (const QJsonObject &r : rest)
            f.server.sync().inject(f.userId, r);
    for (int cycle = 0; cycle < 3 && !t.listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced); ++cycle)
        ASSERT_FALSE(t.run(a).failure);
    ASSERT_TRUE(t.listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    if (split) {
        for (const QJsonObject &r : rest)
            f.server.sync().inject(f.userId, r);
        ASSERT_FALSE(t.run(a).failure);
    }

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_FALSE(t.run(a).failure);
    ASSERT_FALSE(t.run(b).failure);
    for (auto *d : {a.device.get(), b.device.get()}) {
        const char *who = d == a.device.get() ? "A" : "B";
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'item'")), QStringLiteral("t1")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT label_id FROM task_labels WHERE task_id = 't1'")), QStringLiteral("l1")) << who;
    }
    t.expectConverged({&a, &b});
}

// A's rename pushed before the pull is answered "applied" and kept under B's deletion at the same
// revision: it still counts as a change of mine when the pull is written, so the deletions under t1
// wait for t1's and "Apply mine again" brings back its subtask, item and tag link with it.
TEST_F(SyncConflict, AChangeTheAccountKeptUnderADeletionAtATieComesBackWithAllItTook) {
    reapplyOverADeletion(*this, f, 1, false);
}

// Shows: when the item's and link's deletions (the same deletion by B) reach A a sync after t1's,
// each taken row was kept at its older revision, so "Apply mine again" takes those deletions for
// later ones and leaves the item and the tag link deleted.
TEST_F(SyncConflict, DISABLED_WhatADeletionTookComesBackWhenItsOwnDeletionsArriveASyncLater) {
    reapplyOverADeletion(*this, f, 2, true);
}

// B deletes task t1 with its checklist item and tag link; A renamed the task offline and its sync
// lists the rename as replaced. C, which had not heard of the deletion, then changes the item or
// the link, and the account takes C's change. A applies its task again: what the account took
// since of a row the deletion took stands, on every device: a row deleted since stays deleted,
// a row changed since comes back as the account has it, and A lists nothing and sends nothing of it.
struct ChangedSinceTaken {
    const char *name;
    // C's change, an SQL statement.
    const char *change;
    const char *kind;
    const char *clientId;
    // On each device at the end: the item's title ("none" when gone) and the link's tag.
    const char *item;
    const char *link;
};

class SyncTakenRowChangedSince : public SyncConflict, public ::testing::WithParamInterface<ChangedSinceTaken> {};

TEST_P(SyncTakenRowChangedSince, StandsAsTheAccountHasIt) {
    const ChangedSinceTaken &p = GetParam();
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    auto c = f.device(QStringLiteral("c"));
    for (auto *d : {&a, &b, &c})
        keepEverything(*d);
    taskWithSubtask(*a.device);
    a.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('item', 't1', 'Item', 1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l1', 'p1', 'Urgent', 1, "
                                  "1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('t1', 'l1')"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(c).failure);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    renamedHereDeletedThere(*a.device, *b.device);
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0);

    // C's change is the later one at the account.
    c.device->exec(QString::fromUtf8(p.change));
    stamp(*c.device, QString::fromUtf8(p.kind), QString::fromUtf8(p.clientId), now + 5);
    ASSERT_FALSE(run(c).failure);
    ASSERT_FALSE(run(a).failure);

    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);
    for (auto *d : {a.device.get(), b.device.get()}) {
        const char *who = d == a.device.get() ? "A" : "B";
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT COALESCE((SELECT title FROM checklist_items WHERE id = 'item'), 'none')")),
                  QString::fromUtf8(p.item))
            << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT COALESCE((SELECT label_id FROM task_labels WHERE task_id = 't1'), 'none')")),
                  QString::fromUtf8(p.link))
            << who;
    }
    for (const SyncHeldEntry &e : a.device->held())
        ADD_FAILURE() << "A lists " << e.kind.toStdString() << " " << e.clientId.toStdString();
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SyncTakenRowChangedSince,
    ::testing::Values(ChangedSinceTaken{"ItemDeleted", "DELETE FROM checklist_items WHERE id = 'item'", "checklistItem", "item", "none", "l1"},
                      ChangedSinceTaken{"TagTakenOff", "DELETE FROM task_labels WHERE task_id = 't1'", "taskLabel", "t1/l1", "Item", "none"},
                      ChangedSinceTaken{"ItemRenamed", "UPDATE checklist_items SET title = 'Item, theirs' WHERE id = 'item'", "checklistItem",
                                        "item", "Item, theirs", "l1"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tovrin
