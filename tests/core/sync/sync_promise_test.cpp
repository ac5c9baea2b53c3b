// Sync keeps its promise: every local change reaches the account or is listed as not synced,
// every pulled change is written or listed as not applied, and nothing else is touched. Each
// case runs two devices against the stand-in server.
#include "sync_stand_in_fixture.h"

#include "core/network/api_failure.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QTest>

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::SyncDevice;
using test::WarningLog;

const QString kPush = test::StandInSync::kPushRoute;
const QString kPull = test::StandInSync::kPullRoute;

using SyncPromise = test::SyncTwoDeviceTest;
using test::timeBlock;
using test::wire;

// One record that cannot be written kept the cursor still, so after 20 pages nothing newer
// ever arrived. Now it waits in the database, listed, and the rest flows.
TEST_F(SyncPromise, AnUnwritableRecordWaitsAsideAndNewerRecordsStillArrive) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    // A newer program's column, before 25 ordinary records.
    QJsonObject odd = timeBlock(QStringLiteral("odd"), QStringLiteral("p1"));
    odd.insert(QStringLiteral("colour_mode"), 1);
    f.server.sync().inject(f.userId, wire(QStringLiteral("timeBlock"), QStringLiteral("odd"), odd));
    a.device->addTimeBlocks(QStringLiteral("p1"), 25);
    run(a);
    f.server.sync().setPageSize(1);

    auto b = f.device(QStringLiteral("b"));
    EXPECT_EQ(run(b).deferred, 1);
    EXPECT_EQ(run(b).deferred, 1);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 25);
    EXPECT_TRUE(listed(*b.device, QStringLiteral("timeBlock"), QStringLiteral("odd"), SyncHeldEntry::Status::Waiting));

    // The same record in a form this version knows replaces the waiting copy.
    f.server.sync().inject(f.userId, wire(QStringLiteral("timeBlock"), QStringLiteral("odd"),
                                          timeBlock(QStringLiteral("odd"), QStringLiteral("p1")), {}, 2));
    EXPECT_EQ(run(b).deferred, 0);
    EXPECT_TRUE(b.device->held().isEmpty());
    run(a);
    expectConverged({&a, &b});
}

// A child filed before its parent reaches the account waits across cycles, not only pages.
TEST_F(SyncPromise, AChildWaitsAcrossCyclesForItsParent) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    const QList<SyncRecord> records = await(a.device->local->pendingRecords(500));
    await(SyncClient(a.api).push({records[1]}));

    auto b = f.device(QStringLiteral("b"));
    EXPECT_EQ(run(b).deferred, 1);
    ASSERT_TRUE(await(b.service->state()).cursor) << "the cursor moved past the waiting task";
    run(a);
    const SyncOutcome later = run(b);
    EXPECT_EQ(later.deferred, 0);
    EXPECT_EQ(later.recovered, 1);
    EXPECT_TRUE(b.device->held().isEmpty());
    expectConverged({&a, &b});
}

// Two devices create the same unique values offline: a catalog tag, a label name, a task number.
TEST_F(SyncPromise, UniqueClashesSettleByTheirRuleAndBothDevicesAgree) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    for (auto *d : {a.device.get(), b.device.get()}) {
        const QString me = d == a.device.get() ? QStringLiteral("a") : QStringLiteral("b");
        d->exec(QStringLiteral("INSERT INTO project_tag_catalog (id, name, color_value, sort_order, created_at) "
                               "VALUES (?, 'client', 1, 5, 1700000000)"), {QStringLiteral("tag-") + me});
        d->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) "
                               "VALUES (?, 'p1', 'bug', 1, 1700000000)"), {QStringLiteral("label-") + me});
        d->addTask(QStringLiteral("task-") + me, QStringLiteral("p1"), 7);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(run(a).failure);
        EXPECT_FALSE(run(b).failure);
    }
    expectConverged({&a, &b});
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM project_tag_catalog WHERE name = 'client'")), 1);
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM labels WHERE name LIKE 'bug%'")), 2);
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(DISTINCT number) FROM tasks")), 2);
        EXPECT_TRUE(d->held().isEmpty());
    }
}

// A whole-request refusal used to settle every pending record as refused. Every change waits,
// pending and unlisted, and the pull still runs.
TEST_F(SyncPromise, AWholeRequestRefusalListsNothingAndLosesNothing) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 3);
    for (const int status : {400, 403, 404, 409}) {
        f.server.failWithStatus(kPush, status, R"({"message":"no"})");
        const SyncOutcome outcome = run(a);
        EXPECT_FALSE(outcome.failure) << status;
        ASSERT_TRUE(outcome.pushRefusal) << status;
        EXPECT_EQ(outcome.pushRefusal->status(), status);
        EXPECT_EQ(outcome.pushRefusal->message(), QStringLiteral("no"));
        EXPECT_EQ(a.device->pending(), 4) << status;
        EXPECT_TRUE(a.device->held().isEmpty()) << status;
    }
    f.server.clearFailure(kPush);
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(f.server.sync().recordCount(f.userId), 4);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    expectConverged({&a, &b});
}

// A record the server shows to be at fault alone (413) is quarantined at the revision sent; an
// edit made while that push was in flight is still sent.
TEST_F(SyncPromise, AnEditMadeDuringARefusedPushIsStillSent) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    a.device->addTimeBlocks(QStringLiteral("p1"), 1);
    a.device->exec(QStringLiteral("UPDATE time_blocks SET title = ? WHERE id = 'b0'"), {QString(20000, u'x')});
    f.server.sync().setMaxPushBytes(10000);
    f.server.hold(kPush);
    auto cycle = [](std::shared_ptr<SyncService> s) -> QCoro::Task<SyncOutcome> {
        auto running = s->sync();
        co_return co_await running;
    }(a.service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.heldCount(kPush) == 1; }, tovrin::test::kHangLimitMs));
    a.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'short' WHERE id = 'b0'"));
    f.server.release(kPush);
    EXPECT_FALSE(await(std::move(cycle)).failure);
    EXPECT_EQ(a.device->pending(), 1) << "the edit made meanwhile waits";
    EXPECT_TRUE(a.device->held().isEmpty()) << "the quarantined revision is already superseded";

    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(f.server.sync().record(f.userId, QStringLiteral("timeBlock"), QStringLiteral("b0"))
                  ->value(QStringLiteral("data")).toObject().value(QStringLiteral("title")),
              QStringLiteral("short"));
    auto b = f.device(QStringLiteral("b"));
    run(b);
    expectConverged({&a, &b});
}

// A lone 422 is the record's fault; the rest of the batch goes through.
TEST_F(SyncPromise, ALone422IsQuarantinedAndTheRestGoThrough) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2);
    // The stand-in answers 422 for a whole batch when one record is incomplete: a tombstone
    // with an empty kind cannot come from this program, so one is filed by hand.
    a.device->exec(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at, synced_rev) "
                                  "VALUES ('', 'ghost', 1, 1700000000, 1700000000, 0)"));
    WarningLog log;
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(f.server.sync().recordCount(f.userId), 3);
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_TRUE(listed(*a.device, QString(), QStringLiteral("ghost"), SyncHeldEntry::Status::Quarantined));
}

// A pulled record whose data names another row, or another project, used to overwrite that row.
TEST_F(SyncPromise, APulledRecordNeverWritesARowItDoesNotName) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Mine"));
    a.device->addProject(QStringLiteral("p2"), QStringLiteral("BB"), QStringLiteral("Other"));
    a.device->addTask(QStringLiteral("victim"), QStringLiteral("p1"), 1, QStringLiteral("Keep me"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    const QMap<QString, QByteArray> before = b.device->rows();

    QJsonObject task{{QStringLiteral("id"), QStringLiteral("victim")},  {QStringLiteral("project_id"), QStringLiteral("p1")},
                     {QStringLiteral("number"), 1},                     {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                     {QStringLiteral("title"), QStringLiteral("Hijacked")}, {QStringLiteral("status"), QStringLiteral("todo")},
                     {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("path"), QStringLiteral("victim")},
                     {QStringLiteral("created_at"), 1700000000},        {QStringLiteral("updated_at"), 1700000000}};
    f.server.sync().inject(f.userId, wire(QStringLiteral("task"), QStringLiteral("decoy"), task, QStringLiteral("p1"), 9));
    // Filed under p2, its data says p1.
    f.server.sync().inject(f.userId, wire(QStringLiteral("task"), QStringLiteral("victim"), task, QStringLiteral("p2"), 9));
    WarningLog log;
    EXPECT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->rows(), before);
    EXPECT_TRUE(listed(*b.device, QStringLiteral("task"), QStringLiteral("decoy"), SyncHeldEntry::Status::Refused));
    EXPECT_TRUE(listed(*b.device, QStringLiteral("task"), QStringLiteral("victim"), SyncHeldEntry::Status::Refused));
    EXPECT_EQ(log.lines.filter(QStringLiteral("refused a pulled")).size(), 2);
}

// An applied verdict for a record not sent, or for a revision not sent, settles nothing; a
// revision out of range is a malformed reply.
TEST_F(SyncPromise, VerdictsCountOnlyForTheRecordsAndRevisionsSent) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    a.device->addTimeBlocks(QStringLiteral("p1"), 1);
    a.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'two' WHERE id = 'b0'"));
    a.device->exec(QStringLiteral("UPDATE time_blocks SET title = 'three' WHERE id = 'b0'"));
    f.server.failWithBody(kPush, R"({"outcomes":[{"clientId":"b0","kind":"timeBlock","rev":9,"status":"applied"},)"
                                 R"({"clientId":"p1","kind":"project","rev":1,"status":"applied"}]})");
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->pending(), 1);

    f.server.failWithBody(kPush, R"({"outcomes":[{"clientId":"b0","kind":"timeBlock","rev":1e300,"status":"applied"}]})");
    EXPECT_THROW(run(a), ApiFormatError);
    EXPECT_EQ(a.device->pending(), 1);

    f.server.clearFailure(kPush);
    EXPECT_FALSE(run(a).failure);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    expectConverged({&a, &b});
}

// A resync from scratch asked for while the cycle reads its state is not undone by that cycle.
TEST_F(SyncPromise, AResyncAskedForBeforeTheCycleReadsItsStateHolds) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    a.device->addTimeBlocks(QStringLiteral("p1"), 1);
    run(a);
    auto cycle = [](std::shared_ptr<SyncService> s) -> QCoro::Task<SyncOutcome> {
        auto running = s->sync();
        co_return co_await running;
    }(b.service);
    await(b.service->forgetCursor());
    EXPECT_FALSE(await(std::move(cycle)).failure);
    EXPECT_FALSE(await(b.service->state()).cursor.has_value());
}

// A forbidden change does not stay on the device as if it were the account's: the account's copy
// comes back at once and the refused change is listed.
TEST_F(SyncPromise, AForbiddenChangeGivesWayToTheAccountsCopyAndIsListed) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Shared"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    b.device->exec(QStringLiteral("UPDATE projects SET name = 'Not yours' WHERE id = 'p1'"));
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("project"); });
    EXPECT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("Shared"));
    EXPECT_TRUE(listed(*b.device, QStringLiteral("project"), QStringLiteral("p1"), SyncHeldEntry::Status::Forbidden));
    f.server.sync().setForbidden({});
    expectConverged({&a, &b});

    // A later change that the account takes clears the listing.
    b.device->exec(QStringLiteral("UPDATE projects SET name = 'Renamed' WHERE id = 'p1'"));
    run(b);
    run(a);
    EXPECT_TRUE(b.device->held().isEmpty());
    expectConverged({&a, &b});
}

// Joining a project whose key one of the user's projects already has: nothing waits. The
// pulled project (larger id) shows a free key on this device only; the account keeps its key,
// and a later edit of it here still sends the account's key.
TEST_F(SyncPromise, APulledProjectWhoseKeyIsTakenShowsAKeyOfItsOwnHere) {
    auto b = f.device(QStringLiteral("b"));
    b.device->addProject(QStringLiteral("mine"), QStringLiteral("TOV"), QStringLiteral("Mine"));
    run(b);
    const QJsonObject theirs = test::projectRecordData(QStringLiteral("theirs"), QStringLiteral("TOV"), QStringLiteral("Theirs"));
    f.server.sync().inject(f.userId, wire(QStringLiteral("project"), QStringLiteral("theirs"), theirs, QStringLiteral("theirs")));
    f.server.sync().inject(f.userId, wire(QStringLiteral("timeBlock"), QStringLiteral("tb"), timeBlock(QStringLiteral("tb"), QStringLiteral("theirs")),
                                          QStringLiteral("theirs")));
    EXPECT_EQ(run(b).deferred, 0);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'mine'")), QStringLiteral("TOV"));
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'theirs'")), QStringLiteral("TOV2"));
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks WHERE id = 'tb'")), 1);
    EXPECT_EQ(b.device->pending(), 0) << "the key shown here is not a change";
    EXPECT_TRUE(listed(*b.device, QStringLiteral("project"), QStringLiteral("theirs"), SyncHeldEntry::Status::KeyMoved));
    EXPECT_EQ(b.device->held().size(), 1);

    b.device->exec(QStringLiteral("UPDATE projects SET name = 'Theirs, renamed' WHERE id = 'theirs'"));
    EXPECT_FALSE(run(b).failure);
    const QJsonObject sent = f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("theirs"))
                                 ->value(QStringLiteral("data")).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("name")), QStringLiteral("Theirs, renamed"));
    EXPECT_EQ(sent.value(QStringLiteral("key")), QStringLiteral("TOV"));
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'theirs'")), QStringLiteral("TOV2"));
    EXPECT_EQ(b.device->pending(), 0);
}

// A local project (larger id) whose key a pulled one has moves, and the move is pushed; when the
// account refuses that move (the project is not the user's to change), its copy comes back and
// shows a free key on this device only. No project waits and no change is pushed for ever.
TEST_F(SyncPromise, AKeyMoveTheAccountRefusesEndsAsAKeyShownOnlyHere) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("zzz"), QStringLiteral("TOV"), QStringLiteral("Shared with me"));
    run(a);
    const QJsonObject first = test::projectRecordData(QStringLiteral("aaa"), QStringLiteral("TOV"), QStringLiteral("Mine"));
    f.server.sync().inject(f.userId, wire(QStringLiteral("project"), QStringLiteral("aaa"), first, QStringLiteral("aaa")));
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("zzz"); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(a).deferred, 0);
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'aaa'")), QStringLiteral("TOV"));
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'zzz'")), QStringLiteral("TOV2"));
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_EQ(f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("zzz"))
                  ->value(QStringLiteral("data")).toObject().value(QStringLiteral("key")),
              QStringLiteral("TOV"));
    EXPECT_TRUE(listed(*a.device, QStringLiteral("project"), QStringLiteral("zzz"), SyncHeldEntry::Status::KeyMoved));
}

// A project made here that never reached the account moves aside for a pulled one.
TEST_F(SyncPromise, AProjectKeyClashMovesOnlyAProjectThatNeverLeftThisDevice) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("first"), QStringLiteral("TOV"), QStringLiteral("First"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    b.device->addProject(QStringLiteral("second"), QStringLiteral("TOV"), QStringLiteral("Second"));
    f.server.failWithStatus(kPush, 403);
    // The push is refused and the pull still runs, as on a device that was offline while the
    // other synced.
    EXPECT_FALSE(run(b).failure);
    f.server.clearFailure(kPush);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'first'")), QStringLiteral("TOV"));
    EXPECT_NE(b.device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'second'")), QStringLiteral("TOV"));
    run(b);
    run(a);
    expectConverged({&a, &b});
}

// Three devices of one account each made "Personal" (PRS) offline. Whatever the order of their
// ids, every free key comes from the base PRS (never PRS22 from a key already moved), and each
// device needs two rounds of syncing to hold all three projects with the account's keys.
TEST_F(SyncPromise, ThreeDevicesCreatingTheSameKeyOfflineSettleInTwoRounds) {
    const QStringList orders[] = {{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")},
                                  {QStringLiteral("p1"), QStringLiteral("p3"), QStringLiteral("p2")},
                                  {QStringLiteral("p2"), QStringLiteral("p1"), QStringLiteral("p3")},
                                  {QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p1")},
                                  {QStringLiteral("p3"), QStringLiteral("p1"), QStringLiteral("p2")},
                                  {QStringLiteral("p3"), QStringLiteral("p2"), QStringLiteral("p1")}};
    int n = 0;
    for (const QStringList &ids : orders) {
        SCOPED_TRACE(ids.join(u',').toStdString());
        SyncAccountFixture account;
        const QString prefix = QStringLiteral("d%1-").arg(n++);
        std::vector<SyncAccountFixture::Client> devices;
        for (const QString &id : ids) {
            devices.push_back(account.device(prefix + id));
            devices.back().device->addProject(id, QStringLiteral("PRS"), QStringLiteral("Personal"));
            devices.back().device->addTask(id + QStringLiteral("-t"), id, 1, QStringLiteral("Task of ") + id);
        }
        const auto settled = [&] {
            const QMap<QString, QByteArray> server = account.serverRows();
            for (SyncAccountFixture::Client &d : devices)
                if (d.device->pending() != 0 || d.device->rows() != server ||
                    d.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE account_values IS NOT NULL")) != 0)
                    return false;
            return true;
        };
        int rounds = 0;
        while (!settled() && rounds < 6) {
            for (SyncAccountFixture::Client &d : devices)
                EXPECT_FALSE(run(d).failure);
            ++rounds;
        }
        EXPECT_LE(rounds, 2);
        QStringList keys;
        for (const QString &id : ids)
            keys << devices.front().device->text(QStringLiteral("SELECT key FROM projects WHERE id = ?"), {id});
        EXPECT_EQ(devices.front().device->text(QStringLiteral("SELECT key FROM projects WHERE id = 'p1'")), QStringLiteral("PRS"))
            << "the smallest id keeps the key";
        keys.sort();
        EXPECT_EQ(keys, (QStringList{QStringLiteral("PRS"), QStringLiteral("PRS2"), QStringLiteral("PRS3")}));
        for (SyncAccountFixture::Client &d : devices) {
            EXPECT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 3);
            for (const SyncHeldEntry &e : d.device->held())
                EXPECT_EQ(e.status, SyncHeldEntry::Status::KeyMoved) << e.reason.toStdString();
        }
    }
}

// Bad input on one page: each unfit record is kept aside, listed and logged escaped; every other
// record of the page is applied and nothing else changes.
TEST_F(SyncPromise, BadPulledRecordsAreKeptAsideAndTheRestOfThePageApplies) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addProject(QStringLiteral("p2"), QStringLiteral("BB"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2, QStringLiteral("keep"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    const QMap<QString, QByteArray> before = b.device->rows();

    auto block = [](const QString &id, const QString &column, const QJsonValue &value) {
        QJsonObject data = timeBlock(id, QStringLiteral("p1"));
        data.insert(column, value);
        return data;
    };
    QJsonObject longKey{{QStringLiteral("id"), QStringLiteral("p9")}, {QStringLiteral("key"), QStringLiteral("ABCDEFGHI")},
                        {QStringLiteral("name"), QStringLiteral("Long")}, {QStringLiteral("color_value"), 1},
                        {QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("created_at"), 1700000000},
                        {QStringLiteral("updated_at"), 1700000000}};
    struct Case {
        const char *name;
        QJsonObject record;
        SyncHeldEntry::Status status;
    };
    const QString forged = QStringLiteral("gizmo\nsync: forged line");
    auto envelope = [](QJsonObject record, const QString &key, const QJsonValue &value) {
        record.insert(key, value);
        return record;
    };
    const Case cases[] = {
        {"unknown kind", wire(forged, QStringLiteral("g1"), {{QStringLiteral("id"), QStringLiteral("g1")}}),
         SyncHeldEntry::Status::Waiting},
        {"unknown column", wire(QStringLiteral("timeBlock"), QStringLiteral("c1"), block(QStringLiteral("c1"), QStringLiteral("colour_mode"), 1)),
         SyncHeldEntry::Status::Waiting},
        {"data id differs", wire(QStringLiteral("timeBlock"), QStringLiteral("d1"), timeBlock(QStringLiteral("keep0"), QStringLiteral("p1")),
                                 QStringLiteral("p1")),
         SyncHeldEntry::Status::Refused},
        {"data project differs", wire(QStringLiteral("task"), QStringLiteral("t1"),
                                      QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("project_id"), QStringLiteral("p1")},
                                                  {QStringLiteral("number"), 1}, {QStringLiteral("title"), QStringLiteral("x")}},
                                      QStringLiteral("p2")),
         SyncHeldEntry::Status::Refused},
        {"text in a number column", wire(QStringLiteral("timeBlock"), QStringLiteral("n1"), block(QStringLiteral("n1"), QStringLiteral("start_minute"), QStringLiteral("nine"))),
         SyncHeldEntry::Status::Refused},
        {"null in a required column", wire(QStringLiteral("timeBlock"), QStringLiteral("n2"), block(QStringLiteral("n2"), QStringLiteral("end_minute"), QJsonValue::Null)),
         SyncHeldEntry::Status::Refused},
        {"key of 9 letters", wire(QStringLiteral("project"), QStringLiteral("p9"), longKey, QStringLiteral("p9")), SyncHeldEntry::Status::Refused},
        {"revision 1e300", wire(QStringLiteral("timeBlock"), QStringLiteral("r1"), timeBlock(QStringLiteral("r1"), QStringLiteral("p1")), {}, 1e300),
         SyncHeldEntry::Status::Refused},
        {"nested object", wire(QStringLiteral("timeBlock"), QStringLiteral("o1"), block(QStringLiteral("o1"), QStringLiteral("title"), QJsonObject{{QStringLiteral("a"), 1}})),
         SyncHeldEntry::Status::Refused},
        {"revision -3", wire(QStringLiteral("timeBlock"), QStringLiteral("r2"), timeBlock(QStringLiteral("r2"), QStringLiteral("p1")), {}, -3),
         SyncHeldEntry::Status::Refused},
        {"updatedAt garbage", envelope(wire(QStringLiteral("timeBlock"), QStringLiteral("e4"), timeBlock(QStringLiteral("e4"), QStringLiteral("p1"))),
                                       QStringLiteral("updatedAt"), QStringLiteral("garbage")),
         SyncHeldEntry::Status::Refused},
        {"updatedAt 5", envelope(wire(QStringLiteral("timeBlock"), QStringLiteral("e1"), timeBlock(QStringLiteral("e1"), QStringLiteral("p1"))),
                                 QStringLiteral("updatedAt"), 5),
         SyncHeldEntry::Status::Refused},
        {"projectId 7", envelope(wire(QStringLiteral("timeBlock"), QStringLiteral("e2"), timeBlock(QStringLiteral("e2"), QStringLiteral("p1"))),
                                 QStringLiteral("projectId"), 7),
         SyncHeldEntry::Status::Refused},
        {"data [1]", envelope(wire(QStringLiteral("timeBlock"), QStringLiteral("e3"), {}), QStringLiteral("data"), QJsonArray{1}),
         SyncHeldEntry::Status::Refused},
        {"41-character tag name", wire(QStringLiteral("label"), QStringLiteral("l41"),
                                       QJsonObject{{QStringLiteral("id"), QStringLiteral("l41")}, {QStringLiteral("project_id"), QStringLiteral("p1")},
                                                   {QStringLiteral("name"), QString(41, u'n')}, {QStringLiteral("color_value"), 1},
                                                   {QStringLiteral("created_at"), 1700000000}},
                                       QStringLiteral("p1")),
         SyncHeldEntry::Status::Refused},
        {"5 MB text", wire(QStringLiteral("timeBlock"), QStringLiteral("big"), block(QStringLiteral("big"), QStringLiteral("title"), QString(5 * 1024 * 1024, u'x'))),
         SyncHeldEntry::Status::Refused},
    };
    for (const Case &c : cases)
        f.server.sync().inject(f.userId, c.record);
    f.server.sync().inject(f.userId, wire(QStringLiteral("timeBlock"), QStringLiteral("good"), timeBlock(QStringLiteral("good"), QStringLiteral("p1"))));

    WarningLog log;
    const SyncOutcome outcome = run(b);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(outcome.deferred, 2);
    QMap<QString, QByteArray> expected = before;
    expected.insert(QStringLiteral("timeBlock/good"), f.serverRows().value(QStringLiteral("timeBlock/good")));
    EXPECT_EQ(b.device->rows(), expected);
    for (const Case &c : cases)
        EXPECT_TRUE(listed(*b.device, c.record.value(QStringLiteral("kind")).toString(), c.record.value(QStringLiteral("clientId")).toString(),
                           c.status))
            << c.name;
    EXPECT_EQ(b.device->held().size(), int(std::size(cases)));
    for (const QString &line : log.lines) {
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("keep0")) || line.contains(QStringLiteral("xxxx"))) << "only kinds reach the log";
    }
    EXPECT_EQ(log.lines.filter(QStringLiteral("refused a pulled")).size(), 14);
    EXPECT_EQ(b.device->pending(), 0);
    // A refused record is kept as it arrived, so a later cycle or version can still apply it.
    for (const char *id : {"e1", "e2", "n1"}) {
        const QJsonObject kept = QJsonDocument::fromJson(
            b.device->text(QStringLiteral("SELECT record FROM sync_held WHERE client_id = ?"), {QString::fromUtf8(id)}).toUtf8()).object();
        EXPECT_EQ(kept.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")), QString::fromUtf8(id)) << id;
    }

}

// Entries of a pulled page that are no record at all (5, null, "x", []) used to end the cycle, and
// the good records of the page never arrived. Each is refused alone, listed as damaged, kept as it
// arrived and logged without its content; two alike are two entries; the rest of the page applies.
TEST_F(SyncPromise, PageEntriesThatAreNoRecordAreRefusedAloneAndTheRestApplies) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2, QStringLiteral("keep"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    const SyncPullPage real = await(SyncClient(b.api).pull(std::nullopt));
    ASSERT_EQ(real.records.size(), 3);
    ASSERT_TRUE(real.cursor);
    const QJsonValue damaged[] = {5, QJsonValue::Null, QStringLiteral("x\nsync: forged line"), QJsonArray{}, 5};
    QJsonArray entries{real.records[0].toJson()};
    for (const QJsonValue &d : damaged)
        entries.append(d);
    entries.append(real.records[1].toJson());
    entries.append(real.records[2].toJson());
    const QJsonObject page{{QStringLiteral("records"), entries},
                           {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("since"), real.cursor->since},
                                                                  {QStringLiteral("sinceId"), real.cursor->sinceId}}},
                           {QStringLiteral("hasMore"), false}};
    f.server.failWithBody(kPull, QJsonDocument(page).toJson(QJsonDocument::Compact));
    WarningLog log;
    const SyncOutcome outcome = run(b);
    f.server.clearFailure(kPull);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(b.device->rows(), a.device->rows()) << "every good record of the page applied";
    const QList<SyncHeldEntry> held = b.device->held();
    ASSERT_EQ(held.size(), 5) << "each damaged entry is an entry of its own";
    QStringList kept;
    for (const SyncHeldEntry &e : held) {
        EXPECT_EQ(e.status, SyncHeldEntry::Status::Refused);
        EXPECT_EQ(e.reason, QStringLiteral("It arrived damaged: it is not a record."));
        kept << b.device->text(QStringLiteral("SELECT record FROM sync_held WHERE client_id = ?"), {e.clientId});
    }
    kept.sort();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("\"x\\nsync: forged line\""), QStringLiteral("5"), QStringLiteral("5"),
                                 QStringLiteral("[]"), QStringLiteral("null")}));
    EXPECT_EQ(log.lines.filter(QStringLiteral("refused a pulled")).size(), 5);
    for (const QString &line : log.lines)
        EXPECT_FALSE(line.contains(u'\n') || line.contains(QStringLiteral("forged"))) << line.toStdString();

    // The cursor moved past the page: what comes next arrives as ever.
    a.device->addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("next"));
    run(a);
    EXPECT_FALSE(run(b).failure);
    expectConverged({&a, &b});
}

} // namespace
} // namespace tovrin
