#include "sync_stand_in_fixture.h"

#include "core/network/api_failure.h"
#include "support/patience.h"

#include <QTest>

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::SyncDevice;
using test::WarningLog;

// Passes calls through to the stand-in, noting batch sizes; can fail a call or run a hook
// before a pull.
class ScriptedRemote : public SyncRemoteRepository {
public:
    explicit ScriptedRemote(std::shared_ptr<SyncRemoteRepository> inner) : m_inner(std::move(inner)) {}

    // The order of the steps matters: the call is counted first, then the hook runs, then the
    // failure is looked at. A hook can therefore read the number of the pull it precedes and set
    // pullFailure for that same pull.
    QCoro::Task<SyncPullPage> pull(std::optional<SyncCursor> cursor) override {
        ++pulls;
        if (beforePull) {
            auto hook = beforePull();
            co_await hook;
        }
        if (pullFailure)
            throw *pullFailure;
        auto pulling = m_inner->pull(std::move(cursor));
        co_return co_await pulling;
    }
    QCoro::Task<QList<SyncPushOutcome>> push(QList<SyncRecord> records) override {
        // Noted before the failure check and before the server answers, so a batch that fails or
        // is refused as too large is in the list as well.
        batchSizes << int(records.size());
        if (pushFailure)
            throw *pushFailure;
        auto pushing = m_inner->push(std::move(records));
        QList<SyncPushOutcome> outcomes = co_await pushing;
        // The hook gets the list by reference: what it changes or appends is what the engine
        // receives, while the server's own records stay as the push left them.
        if (afterPush)
            afterPush(outcomes);
        co_return outcomes;
    }

    // One entry per push call over the life of this object, in call order. It is not cleared
    // between cycles, so a test with several runs sees the batches of them all.
    QList<int> batchSizes;
    int pulls = 0;
    // Stays in force for each later push until the test resets it; pullFailure works the same way
    // for pulls.
    std::optional<ApiFailure> pushFailure;
    std::optional<ApiFailure> pullFailure;
    // Runs before every pull until it is cleared, unlike InterleavedLocal's hook, which is used up
    // by its first call.
    std::function<QCoro::Task<>()> beforePull;
    // Runs on the server's verdicts before the engine sees them.
    std::function<void(QList<SyncPushOutcome> &)> afterPush;

private:
    std::shared_ptr<SyncRemoteRepository> m_inner;
};

// The local store with a hook that runs right after the versions of a page were read: where
// an edit made by the user lands while the page is being applied.
class InterleavedLocal : public SyncLocalRepository {
public:
    explicit InterleavedLocal(std::shared_ptr<SyncLocalRepository> inner) : m_inner(std::move(inner)) {}
    // The plain forwards hand back the inner task as it is. Only localVersionsOf is a coroutine of
    // its own, because it has something to do after the inner read has finished.
    QCoro::Task<SyncSessionState> readState() override { return m_inner->readState(); }
    QCoro::Task<> writeState(SyncSessionState s) override { return m_inner->writeState(std::move(s)); }
    QCoro::Task<qint64> pendingCount() override { return m_inner->pendingCount(); }
    QCoro::Task<QString> changeMark() override { return m_inner->changeMark(); }
    std::shared_ptr<db::QueryStream<qint64>> watchPendingCount() override { return m_inner->watchPendingCount(); }
    QCoro::Task<QList<SyncRecord>> pendingRecords(int limit) override { return m_inner->pendingRecords(limit); }
    QCoro::Task<> markSynced(QList<SyncedRevision> r) override { return m_inner->markSynced(std::move(r)); }
    QCoro::Task<> markForbidden(QList<SyncedRevision> r) override { return m_inner->markForbidden(std::move(r)); }
    QCoro::Task<> dropBookkeeping(QList<SyncedRevision> r) override { return m_inner->dropBookkeeping(std::move(r)); }
    QCoro::Task<> putBehind(QList<QPair<QString, QString>> keys) override { return m_inner->putBehind(std::move(keys)); }
    QCoro::Task<SyncApplyResult> applyRemote(SyncRecord r) override { return m_inner->applyRemote(std::move(r)); }
    QCoro::Task<QList<SyncApplyOutcome>> applyRemoteAll(QList<SyncRecord> r, SyncKeeping k) override {
        return m_inner->applyRemoteAll(std::move(r), std::move(k));
    }
    QCoro::Task<qint64> claimAllForOwner() override { return m_inner->claimAllForOwner(); }
    QCoro::Task<> claimFor(QString userId) override { return m_inner->claimFor(std::move(userId)); }
    QCoro::Task<> settle(QString kind, QString id, qint64 rev, QString reason) override {
        return m_inner->settle(std::move(kind), std::move(id), rev, std::move(reason));
    }
    QCoro::Task<> decline(QString kind, QString id, qint64 rev, QString reason) override {
        return m_inner->decline(std::move(kind), std::move(id), rev, std::move(reason));
    }
    QCoro::Task<QList<SyncRecord>> setAside(int limit) override { return m_inner->setAside(limit); }
    QCoro::Task<> holdIncoming(QList<SyncHoldRequest> r) override { return m_inner->holdIncoming(std::move(r)); }
    QCoro::Task<QList<SyncRecord>> waitingIncoming(QSet<QString> related, QSet<QString> asked) override {
        return m_inner->waitingIncoming(std::move(related), std::move(asked));
    }
    QCoro::Task<int> waitingIncomingCount() override { return m_inner->waitingIncomingCount(); }
    QCoro::Task<QList<SyncRecord>> waitingDeletions() override { return m_inner->waitingDeletions(); }
    QCoro::Task<QList<SyncHeldEntry>> heldEntries() override { return m_inner->heldEntries(); }
    QCoro::Task<QSet<QString>> notTakenHere() override { return m_inner->notTakenHere(); }
    QCoro::Task<> judgeShownKeys() override { return m_inner->judgeShownKeys(); }
    // The versions are read to the end first and returned unchanged after the hook, so the engine
    // goes on with versions that are older than what the hook wrote. That is the gap an edit by
    // the user can fall into.
    QCoro::Task<QHash<QString, LocalVersion>> localVersionsOf(QList<QPair<QString, QString>> keys) override {
        auto reading = m_inner->localVersionsOf(std::move(keys));
        QHash<QString, LocalVersion> versions = co_await reading;
        if (afterVersions) {
            // The exchange empties the member before the hook starts, so a second read of versions
            // does not run it again. The function taken out, with its lambda's captures, is gone
            // at the end of this statement while the task may still be suspended: a hook given
            // here may use its captures only before its first co_await.
            auto hook = std::exchange(afterVersions, {})();
            co_await hook;
        }
        co_return versions;
    }
    std::function<QCoro::Task<>()> afterVersions;

private:
    std::shared_ptr<SyncLocalRepository> m_inner;
};

// A device whose service goes through the ScriptedRemote held beside it. The pointer is the same
// object the service uses, so setting a hook or failure on it takes effect at the service's next
// call.
struct Scripted {
    SyncAccountFixture::Client client;
    std::shared_ptr<ScriptedRemote> remote;
};

class SyncEngine : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the server, its records, its page
    // size and its scripted failures do not carry over from one test to the next.
    SyncAccountFixture f;

    // Builds the device as usual, then puts a second service over the same local store in place of
    // its first one. client.remote stays the unwrapped repository, so a service made from that
    // pointer would go past the script.
    Scripted scripted(const QString &name) {
        Scripted s{f.device(name), nullptr};
        s.remote = std::make_shared<ScriptedRemote>(s.client.remote);
        s.client.service = std::make_shared<SyncService>(s.client.device->local, s.remote);
        return s;
    }
    // Runs one cycle and waits for it. Failures the service reports come back in the outcome,
    // while an exception it lets through comes out of this call. With no list given the progress
    // reports are dropped; a given list is appended to, not cleared.
    static SyncOutcome run(SyncAccountFixture::Client &c, QList<SyncProgress> *progress = nullptr) {
        return await(c.service->sync([progress](const SyncProgress &p) {
            if (progress)
                progress->append(p);
        }));
    }
};

TEST_F(SyncEngine, DataEditsAndDeletionsFlowBothWaysBetweenTwoDevices) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("TOV"), QStringLiteral("Tovrin"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write docs"));
    a.device->addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2, QStringLiteral("Ship"));
    // The project and both tasks have to be on the server before B runs, or B would find nothing
    // to pull.
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->pending(), 0);

    const SyncOutcome first = run(b);
    EXPECT_FALSE(first.failure);
    EXPECT_EQ(first.deferred, 0);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Write docs"));
    EXPECT_EQ(b.device->pending(), 0);

    // B edits one task and deletes the other; A renames the project.
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'Write better docs' WHERE id = 't1'"));
    b.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't2'"));
    a.device->exec(QStringLiteral("UPDATE projects SET name = 'Tovrin 2' WHERE id = 'p1'"));
    // Three runs are needed. B's first sends its edit and its deletion, A's sends the rename and
    // fetches B's changes, and B's second fetches the rename, which was not on the server when B
    // ran before.
    run(b);
    run(a);
    run(b);
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Write better docs"));
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't2'")), 0);
        EXPECT_EQ(d->text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("Tovrin 2"));
        // Rows written by applying a pulled record must not count as local changes, or the two
        // devices would send the same records back and forth.
        EXPECT_EQ(d->pending(), 0);
    }
    EXPECT_TRUE(await(a.service->state()).lastSyncedAt.has_value());
}

// A project deletion waits while what only this device has of the project cannot be kept. No
// later pull brings anything of that project, yet each later cycle asks again, a new run of the
// program too, and the deletion goes once the keeping succeeds.
TEST_F(SyncEngine, AWaitingProjectDeletionIsTriedByEveryLaterCycle) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("TOV"), QStringLiteral("Tovrin"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write docs"));
    run(a);
    run(b);
    // Without the project on B there would be no local row for the deletion to wait on, and the
    // checks below would say nothing.
    ASSERT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 1);

    bool canKeep = false;
    int asked = 0;
    // The keeper's answer decides: no value means the work has been kept and the deletion may go
    // on, a text is the reason why it has to wait. Both captures are references, so switching
    // canKeep later changes the answers of this same keeper.
    const auto keeper = [&](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(work.deletion.clientId, QStringLiteral("p1"));
        ++asked;
        co_return canKeep ? std::nullopt : std::optional<QString>(QStringLiteral("It stays here until it can be kept."));
    };
    b.service->setProjectDeletionKeeper(keeper);
    a.device->exec(QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    run(a);

    // A waiting deletion is counted as deferred, and the project's row stays until the keeper
    // agrees.
    EXPECT_EQ(run(b).deferred, 1);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 1);
    for (int cycle = 0; cycle < 2; ++cycle) {
        const int before = asked;
        EXPECT_EQ(run(b).deferred, 1);
        // Compares with the count before the cycle instead of an exact number: what matters is
        // that the keeper was asked at least once more, not how often a cycle asks.
        EXPECT_GT(asked, before) << "cycle " << cycle << " asked again";
    }
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 1);

    // The next run of the program: a new service over the same database.
    canKeep = true;
    // The new service has seen none of the earlier cycles, so it can learn of the waiting deletion
    // only from what was stored. The keeper has to be set again because it was given to the old
    // service object.
    b.service = std::make_shared<SyncService>(b.device->local, b.remote);
    b.service->setProjectDeletionKeeper(keeper);
    const SyncOutcome done = run(b);
    EXPECT_EQ(done.deferred, 0);
    // The deletion that had been waiting now counts as recovered and no longer as deferred, and
    // its entry in sync_held goes with it.
    EXPECT_EQ(done.recovered, 1);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    EXPECT_EQ(b.device->pending(), 0) << "the account's deletion is not sent back";
}

// Work written here while a project deletion's keeper is asked (the walk that asked it is not
// taken again unless nothing was written since) is kept too before the deletion goes.
TEST_F(SyncEngine, WorkWrittenWhileAProjectDeletionsKeeperIsAskedIsKeptToo) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("TOV"), QStringLiteral("Tovrin"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write docs"));
    run(a);
    run(b);
    QList<QStringList> asked;
    const std::shared_ptr<db::AppDatabase> database = b.device->database;
    b.service->setProjectDeletionKeeper([&asked, database](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
        QStringList copies;
        // Writes each copy as kind/clientId, for example task/t9, so the two asks can be compared
        // as plain lists.
        for (const SyncKeptCopy &copy : std::as_const(work.copies))
            copies << copy.kind + u'/' + copy.clientId;
        asked << copies;
        // Only the first ask writes a task. The second then finds nothing newer than what it was
        // asked about, and the deletion can go through.
        if (asked.size() == 1) {
            auto writing = database->write([](db::Connection &c) {
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                                         "created_at, updated_at) VALUES ('t9', 'p1', 9, 'abc', 'Typed meanwhile', 'todo', "
                                         "'medium', '/', 1700000000, 1700000000)"));
            });
            // The write is finished before the keeper answers, so the task is in the database when
            // the engine gets its first consent.
            co_await writing;
        }
        co_return std::nullopt;
    });
    a.device->exec(QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    run(a);
    run(b);

    // The first ask lists nothing, because all B had was already synced. Its consent is not enough
    // once t9 has appeared: the keeper is asked again with t9 in the list, and only after that is
    // the project removed.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringList());
    EXPECT_EQ(asked[1], QStringList{QStringLiteral("task/t9")});
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
}

TEST_F(SyncEngine, TwelveHundredPendingGoInPassesOf500And500And200) {
    auto s = scripted(QStringLiteral("a"));
    s.client.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    // One project and 1199 time blocks make 1200 pending records, which gives two full batches of
    // 500 and a rest of 200.
    s.client.device->addTimeBlocks(QStringLiteral("p1"), 1199);
    QList<SyncProgress> progress;
    EXPECT_FALSE(run(s.client, &progress).failure);
    EXPECT_EQ(s.remote->batchSizes, (QList<int>{500, 500, 200}));
    QStringList uploads;
    QList<int> percents;
    for (const SyncProgress &p : progress)
        if (p.stage.startsWith(QStringLiteral("Uploading"))) {
            uploads << p.stage;
            percents << p.percent;
        }
    // An upload report comes before its batch and names what has been sent so far, so the last one
    // says 1000 and not 1200.
    EXPECT_EQ(uploads, (QStringList{QStringLiteral("Uploading changes (0/1200)…"), QStringLiteral("Uploading changes (500/1200)…"),
                                    QStringLiteral("Uploading changes (1000/1200)…")}));
    // The numbers fit 5 + 40 * sent / total, rounded: 500 of 1200 gives 5 + 16.7, so 22, and 1000
    // of 1200 gives 5 + 33.3, so 38.
    EXPECT_EQ(percents, (QList<int>{5, 22, 38}));
    EXPECT_EQ(progress.first().stage, QStringLiteral("Preparing sync…"));
    EXPECT_EQ(progress.last().percent, 100);
    EXPECT_EQ(f.server.sync().recordCount(f.userId), 1200);
}

TEST_F(SyncEngine, TooLargeSplitsTheBatchAndQuarantinesOnlyTheCulprit) {
    auto s = scripted(QStringLiteral("a"));
    s.client.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    s.client.device->addTimeBlocks(QStringLiteral("p1"), 3);
    // This title alone is twice the push limit set below, so no batch with b1 in it can pass, not
    // even b1 by itself.
    s.client.device->exec(QStringLiteral("UPDATE time_blocks SET title = ? WHERE id = 'b1'"), {QString(20000, u'x')});
    f.server.sync().setMaxPushBytes(10000);
    WarningLog log;
    EXPECT_FALSE(run(s.client).failure);
    // The project and three blocks go out as one batch of 4, which is refused; then each record is
    // sent alone. Three of the single pushes pass and the one with b1 is refused again, which
    // shows it to be the culprit.
    EXPECT_EQ(s.remote->batchSizes, (QList<int>{4, 1, 1, 1, 1}));
    EXPECT_TRUE(log.contains(QStringLiteral("sync: the server refused 1 record(s) that others of their batch went past — kinds \"timeBlock\"; set aside to try again")));
    EXPECT_EQ(f.server.sync().recordCount(f.userId), 3);
    EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("timeBlock"), QStringLiteral("b1")));
    // The refused record is set aside and no longer counts as pending, although the server does
    // not have it. The record count of 3 and the missing b1 above show that this is not a normal
    // success.
    EXPECT_EQ(s.client.device->pending(), 0);
}

// A record made while a push was on its way is not in that batch: an applied verdict for it, even
// at its current revision, settles nothing, and the next pass still sends it.
TEST_F(SyncEngine, AnAppliedVerdictForARecordNotInTheBatchSettlesNothing) {
    auto s = scripted(QStringLiteral("a"));
    s.client.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(s.client);
    s.client.device->addTimeBlocks(QStringLiteral("p1"), 1);
    SyncDevice *device = s.client.device.get();
    ScriptedRemote *remote = s.remote.get();
    // Runs when the server has answered for b0 but before the engine sees the answer: the block is
    // made at that point, and a made-up applied verdict for it is added to the list.
    s.remote->afterPush = [device, remote](QList<SyncPushOutcome> &outcomes) {
        device->addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("made-meanwhile-"));
        outcomes.append(SyncPushOutcome{QStringLiteral("made-meanwhile-0"), QStringLiteral("timeBlock"), 1, true, false});
        // Makes the hook run once; the next push would otherwise add the same block again.
        // Clearing the function destroys this lambda along with its captures, so it has to remain
        // the last statement.
        remote->afterPush = {};
    };
    EXPECT_FALSE(run(s.client).failure);
    // Two batches would mean that the false verdict had settled the new block and it was never
    // sent.
    EXPECT_EQ(s.remote->batchSizes.size(), 3) << "the project, then b0, then the record made meanwhile";
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("timeBlock"), QStringLiteral("made-meanwhile-0")));
    EXPECT_EQ(s.client.device->pending(), 0);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    // A second device gets both blocks, so the late one really is part of the account and not just
    // marked as sent on the first device.
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 2);
}

TEST_F(SyncEngine, NetworkFailureQuarantinesNothingAndKeepsTheCursor) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    auto s = scripted(QStringLiteral("b"));
    run(s.client);
    // The cursor and the sync time of a cycle that worked are the values the failing cycles below
    // must leave alone.
    const auto cursor = await(s.client.service->state()).cursor;
    ASSERT_TRUE(cursor);
    const auto lastSynced = await(s.client.service->state()).lastSyncedAt;

    s.client.device->addTimeBlocks(QStringLiteral("p1"), 3);
    s.remote->pushFailure = ApiFailure(ApiFailureKind::network, QStringLiteral("offline"));
    const SyncOutcome outcome = run(s.client);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind(), ApiFailureKind::network);
    // A network failure says nothing about the records themselves, so all three stay pending. This
    // is the difference from a too-large refusal, where the batch is split and a record is set
    // aside.
    EXPECT_EQ(s.client.device->pending(), 3);
    EXPECT_EQ(await(s.client.service->state()).cursor, cursor);
    EXPECT_EQ(await(s.client.service->state()).lastSyncedAt, lastSynced);

    s.remote->pushFailure.reset();
    // Now the push works and the pull fails, so the two halves are seen apart: the sent blocks are
    // settled, but the cursor stays where it was because no page came in.
    s.remote->pullFailure = ApiFailure(ApiFailureKind::server, std::nullopt, 503);
    EXPECT_EQ(run(s.client).failure->kind(), ApiFailureKind::server);
    EXPECT_EQ(s.client.device->pending(), 0); // the push went through before the pull failed
    EXPECT_EQ(await(s.client.service->state()).cursor, cursor);
}

TEST_F(SyncEngine, ForbiddenVerdictSettlesTheRecordAtItsOwnRevision) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2);
    // The server refuses b0 and takes the project and b1.
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("b0"); });
    EXPECT_FALSE(run(a).failure);
    // A refused record is settled like a sent one; if it stayed pending, each later cycle would
    // offer it again.
    EXPECT_EQ(a.device->pending(), 0);
    EXPECT_FALSE(f.server.sync().record(f.userId, QStringLiteral("timeBlock"), QStringLiteral("b0")));
}

TEST_F(SyncEngine, ChildBeforeItsParentIsKeptAsideAndTheCursorMovesOn) {
    // The task reaches the server before its project.
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    // The pending list has the project first and the task second. Pushing index 1 before index 0
    // through a bare client, past the engine, is what gives the server the child before its
    // parent.
    const QList<SyncRecord> records = await(a.device->local->pendingRecords(500));
    SyncClient client(a.api);
    await(client.push({records[1]}));
    await(client.push({records[0]}));
    // One record per page puts the task and its project on different pages, so the task has to
    // wait from one pull to the next.
    f.server.sync().setPageSize(1);

    auto s = scripted(QStringLiteral("b"));
    QList<std::optional<SyncCursor>> storedBeforePull;
    auto service = s.client.service;
    // Reads the stored state from inside the running cycle, just before each pull, and so shows
    // what the page before it had already saved.
    s.remote->beforePull = [&storedBeforePull, service]() -> QCoro::Task<> {
        auto reading = service->state();
        storedBeforePull << (co_await reading).cursor;
    };
    QList<SyncProgress> progress;
    const SyncOutcome outcome = run(s.client, &progress);
    EXPECT_EQ(outcome.deferred, 0);
    ASSERT_EQ(storedBeforePull.size(), 2);
    EXPECT_FALSE(storedBeforePull[0]);
    // The task waits in the database, so the cursor moves past it.
    ASSERT_TRUE(storedBeforePull[1]);
    // The cursor names the last record of the page as kind/clientId. It has moved on to the task
    // even though the task could not be applied yet.
    EXPECT_EQ(storedBeforePull[1]->sinceId, QStringLiteral("task/t1"));
    EXPECT_TRUE(s.client.device->held().isEmpty());
    const auto stored = await(s.client.service->state()).cursor;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sinceId, QStringLiteral("project/p1"));
    // The project's page was the last one, so the task was taken from its waiting place within the
    // same cycle and was not pulled a second time.
    EXPECT_EQ(s.client.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 1);

    QList<int> percents;
    QStringList stages;
    for (const SyncProgress &p : progress)
        if (p.stage.startsWith(QStringLiteral("Syncing"))) {
            percents << p.percent;
            stages << p.stage;
        }
    // With two pages there is the first value, 62, and the value for the last page, 95. The count
    // in the labels runs over the whole pull: 1, then 2.
    EXPECT_EQ(percents, (QList<int>{62, 95}));
    EXPECT_EQ(stages, (QStringList{QStringLiteral("Syncing tasks… (1 records)"), QStringLiteral("Syncing projects… (2 records)")}));
}

TEST_F(SyncEngine, PercentsRun62Then70Then95) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2);
    run(a);
    // Three records at one a page make three pages, which is the shortest pull that has a page
    // between the first and the last.
    f.server.sync().setPageSize(1);
    auto b = f.device(QStringLiteral("b"));
    QList<SyncProgress> progress;
    run(b, &progress);
    QList<int> percents;
    for (const SyncProgress &p : progress)
        if (p.stage.startsWith(QStringLiteral("Syncing")))
            percents << p.percent;
    EXPECT_EQ(percents, (QList<int>{62, 70, 95}));
    // The report before the final one belongs to the last page. Its label counts the 3 records of
    // the whole pull, not the single one on that page.
    EXPECT_EQ(progress[progress.size() - 2].stage, QStringLiteral("Syncing records… (3 records)"));
}

TEST_F(SyncEngine, UnappliableRecordIsReportedAsDeferredAndTheRestStillArrives) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    // A record from a newer program, with a column this one does not know.
    SyncRecord odd;
    odd.kind = QStringLiteral("timeBlock");
    odd.clientId = QStringLiteral("odd");
    odd.updatedAt = QDateTime::currentDateTime();
    odd.data = QJsonObject{{QStringLiteral("id"), QStringLiteral("odd")}, {QStringLiteral("colour_mode"), 1}};
    SyncClient client(a.api);
    // Pushed with a bare client because the row could not be written to a device's own database,
    // which has no such column.
    await(client.push({odd}));
    a.device->addTimeBlocks(QStringLiteral("p1"), 1);
    run(a);

    auto b = f.device(QStringLiteral("b"));
    const SyncOutcome outcome = run(b);
    // The odd record is counted as deferred and is not a failure: the block sent after it still
    // arrives, and the cycle is recorded as synced.
    EXPECT_EQ(outcome.deferred, 1);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 1);
    EXPECT_TRUE(await(b.service->state()).lastSyncedAt.has_value());
}

TEST_F(SyncEngine, TwentyPagesPerCycleTheRestInTheNext) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    // 21 blocks and the project are 22 records, so at one a page the pull is two pages longer than
    // a single cycle takes.
    a.device->addTimeBlocks(QStringLiteral("p1"), 21);
    run(a);
    f.server.sync().setPageSize(1);
    auto s = scripted(QStringLiteral("b"));
    EXPECT_FALSE(run(s.client).failure);
    EXPECT_EQ(s.remote->pulls, 20);
    // The first of the 20 pages brought the project, which leaves 19 blocks. The next cycle goes
    // on from the stored cursor and brings the last two.
    EXPECT_EQ(s.client.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 19);
    run(s.client);
    EXPECT_EQ(s.client.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 21);
}

// A task's deletion and its subtasks' come over several pages; the pull fails after the second.
// The subtasks' deletions pulled so far wait for the task's, which takes them at the pull's end:
// the failed pull's next try brings them again, so every one is deleted, none moved up or pushed.
TEST_F(SyncEngine, APullFailingBetweenTheDeletionsOfATreeLosesNoneOfThem) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("parent"), QStringLiteral("p1"), 1, QStringLiteral("Parent"));
    // The numbers start at 2 because the parent has number 1; with the five subtasks the project
    // has 6 tasks.
    for (int i = 0; i < 5; ++i)
        a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, "
                                      "depth, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', 'Sub', 'todo', 'medium', 'parent', "
                                      "'/parent/', 1, 1700000000, 1700000000)"),
                       {QStringLiteral("sub-%1").arg(i), qint64(i + 2)});
    run(a);
    auto s = scripted(QStringLiteral("b"));
    ASSERT_FALSE(run(s.client).failure);
    ASSERT_EQ(s.client.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 6);

    // As the deleting device sends them: the task's deletion first.
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("parent"), QStringLiteral("p1"), 2, deletedAt));
    for (int i = 0; i < 5; ++i)
        f.server.sync().inject(f.userId,
                               test::wireDeletion(QStringLiteral("task"), QStringLiteral("sub-%1").arg(i), QStringLiteral("p1"), 2, deletedAt));
    f.server.sync().setPageSize(2);
    // The first sync has already used some pulls, so the hook below counts from here.
    const int before = s.remote->pulls;
    s.remote->beforePull = [&]() -> QCoro::Task<> {
        // Six deletions at two a page need three pulls. The third is counted before this hook
        // runs, and the failure set here hits that same pull, after two pages have come in.
        if (s.remote->pulls - before == 3)
            s.remote->pullFailure = ApiFailure(ApiFailureKind::network, QStringLiteral("offline"));
        co_return;
    };
    ASSERT_TRUE(run(s.client).failure);
    // The parent must still be there: its deletion came on the first page but waits for the end of
    // a pull that never got that far. If the row were gone, the failure would have come too late
    // to test anything.
    EXPECT_EQ(s.client.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 'parent'")), 1) << "the pull was not cut";

    s.remote->beforePull = {};
    s.remote->pullFailure.reset();
    EXPECT_FALSE(run(s.client).failure);
    EXPECT_EQ(s.client.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(s.client.device->pending(), 0);
    EXPECT_TRUE(s.client.device->held().isEmpty());
    for (int i = 0; i < 5; ++i) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("sub-%1").arg(i));
        ASSERT_TRUE(atAccount);
        // A subtask that had been moved up and pushed again would be stored at the account as a
        // live record without deletedAt.
        EXPECT_TRUE(atAccount->contains(QStringLiteral("deletedAt"))) << i << " came back";
    }
}

// A pulled version of a subtask kept aside (listed: this device cannot read it) leaves the list
// when the account deletes the subtask with its parent, also when the parent's deletion waits
// for the pull's end and settles the subtask's there.
TEST_F(SyncEngine, AnEntryKeptAsideGoesWithItsRowWhenAWaitingDeletionAboveSettlesIt) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("parent"), QStringLiteral("p1"), 1, QStringLiteral("Parent"));
    for (int i = 0; i < 3; ++i)
        a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, "
                                      "depth, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', 'Sub', 'todo', 'medium', 'parent', "
                                      "'/parent/', 1, 1700000000, 1700000000)"),
                       {QStringLiteral("sub-%1").arg(i), qint64(i + 2)});
    run(a);
    auto b = f.device(QStringLiteral("b"));
    ASSERT_FALSE(run(b).failure);
    // Has the same columns as the subtask rows above, with the number 2 that sub-0 already has;
    // the status is the value that differs from what the rows here use.
    QJsonObject unreadable{{QStringLiteral("id"), QStringLiteral("sub-0")},     {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("number"), 2},                       {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                           {QStringLiteral("title"), QStringLiteral("Sub")},    {QStringLiteral("status"), QStringLiteral("someday")},
                           {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("parent_id"), QStringLiteral("parent")},
                           {QStringLiteral("path"), QStringLiteral("/parent/")}, {QStringLiteral("depth"), 1},
                           {QStringLiteral("created_at"), 1700000000},          {QStringLiteral("updated_at"), 1700000000}};
    f.server.sync().inject(f.userId, test::wire(QStringLiteral("task"), QStringLiteral("sub-0"), unreadable, QStringLiteral("p1"), 2));
    ASSERT_FALSE(run(b).failure);
    // Makes sure that there is an entry in the list before the deletions arrive, or the empty list
    // at the end would prove nothing.
    ASSERT_EQ(b.device->held().size(), 1);

    const QString deletedAt = QStringLiteral("2031-01-01T00:00:00.000Z");
    f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("parent"), QStringLiteral("p1"), 3, deletedAt));
    for (int i = 0; i < 3; ++i)
        f.server.sync().inject(f.userId,
                               test::wireDeletion(QStringLiteral("task"), QStringLiteral("sub-%1").arg(i), QStringLiteral("p1"), 3, deletedAt));
    // The parent's deletion on a page with more after it: it waits for the pull's end.
    f.server.sync().setPageSize(2);
    EXPECT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(b.device->pending(), 0);
    // GoogleTest evaluates the streamed message only when the check fails, so first() is not
    // called on an empty list.
    EXPECT_TRUE(b.device->held().isEmpty()) << b.device->held().first().reason.toStdString();
}

TEST_F(SyncEngine, ReplyCutInHalfEndsTheCycleAndLosesNothing) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    a.device->addTimeBlocks(QStringLiteral("p1"), 2);
    // Taken after the first sync, so there is a stored position that the broken reply could spoil.
    const auto cursor = await(a.service->state()).cursor;
    f.server.failWithBody(test::StandInSync::kPullRoute, R"({"records":[{"kind":"project","clientId":"p)");
    // A body that cannot be parsed is not reported as a failure in the outcome; the exception
    // leaves the cycle, and run() passes it on.
    EXPECT_ANY_THROW(run(a));
    EXPECT_EQ(await(a.service->state()).cursor, cursor);
    EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 2);
    f.server.clearFailure(test::StandInSync::kPullRoute);
    // The same service is used again, which shows that the exception did not leave it stuck in a
    // running cycle.
    EXPECT_FALSE(run(a).failure);
    EXPECT_EQ(f.server.sync().recordCount(f.userId), 3);
}

TEST_F(SyncEngine, AnEditMadeWhileAPageIsAppliedIsKeptAndPushedNext) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Start"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    a.device->exec(QStringLiteral("UPDATE projects SET name = 'From A' WHERE id = 'p1'"));
    run(a);

    // Wraps B's own store, so this service and B's usual one work on the same database. The cycle
    // with the hook uses the wrapper; the later run(b) does not.
    auto local = std::make_shared<InterleavedLocal>(b.device->local);
    auto service = std::make_shared<SyncService>(local, b.remote);
    SyncDevice *device = b.device.get();
    // The capture is used before the first co_await, as the hook's short life requires. The edit
    // lands after the engine has read the version of p1 and before it writes A's name.
    local->afterVersions = [device]() -> QCoro::Task<> {
        auto editing = device->database->write([](db::Connection &c) {
            c.execute(QStringLiteral("UPDATE projects SET name = 'From B' WHERE id = 'p1'"));
            c.execute(QStringLiteral("UPDATE projects SET sort_order = 1 WHERE id = 'p1'"));
        });
        co_await editing;
    };
    EXPECT_FALSE(await(service->sync()).failure);
    EXPECT_EQ(device->text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("From B"));
    // The push of this cycle was over before the edit was made, so the edit has to stay pending
    // for the next one. With 0 here it would remain on B and never reach A.
    EXPECT_EQ(device->pending(), 1);
    run(b);
    run(a);
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("From B"));
    EXPECT_EQ(b.device->pending(), 0);
}

TEST_F(SyncEngine, SignedOutSkipsWithoutProgress) {
    // The second argument leaves the device signed out.
    auto a = f.device(QStringLiteral("a"), false);
    QList<SyncProgress> progress;
    EXPECT_TRUE(run(a, &progress).skipped);
    EXPECT_TRUE(progress.isEmpty());
    // Skipping means that the server is not asked at all, not that a pull was tried and refused.
    EXPECT_EQ(f.server.callCount(test::StandInSync::kPullRoute), 0);
}

TEST_F(SyncEngine, ResyncFromScratchDuringACycleIsNotUndone) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    f.server.hold(test::StandInSync::kPullRoute);
    // The service is passed as a parameter and not captured: the lambda object is gone at the end
    // of this statement, while the coroutine's copy of its parameter lives as long as the cycle
    // does.
    auto cycle = [](std::shared_ptr<SyncService> s) -> QCoro::Task<SyncOutcome> {
        auto running = s->sync();
        co_return co_await running;
    }(b.service);
    // Lets the event loop run until the pull has reached the server and is held there, so the
    // cursor is forgotten in the middle of the cycle and not before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.heldCount(test::StandInSync::kPullRoute) == 1; }, tovrin::test::kHangLimitMs));
    await(b.service->forgetCursor());
    f.server.release(test::StandInSync::kPullRoute);
    EXPECT_FALSE(await(std::move(cycle)).failure);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
    // The held page is still applied, but the cycle must not store its cursor over the forgotten
    // one. If it did, the next cycle would go on from there and the full resync asked for would
    // not take place.
    EXPECT_FALSE(await(b.service->state()).cursor.has_value());
}

} // namespace
} // namespace tovrin
