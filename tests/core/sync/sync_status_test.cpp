#include "sync_stand_in_fixture.h"

#include "core/platform/credential_store.h"
#include "core/sync/sync_status_notifier.h"
#include "core/sync/sync_usecases.h"
#include "core/utils/network_status_service.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::WarningLog;

TEST(SyncStatusTexts, HeadlineDetailAndLabel) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    auto state = [](SyncActivity a, int pending, std::optional<QString> email = std::nullopt) {
        SyncStatusState s;
        s.activity = a;
        s.pending = pending;
        s.email = std::move(email);
        return s;
    };
    EXPECT_EQ(SyncStatusUsecases::headline(state(SyncActivity::LocalOnly, 4)), QStringLiteral("This device only"));
    EXPECT_EQ(SyncStatusUsecases::headline(state(SyncActivity::Idle, 0)), QStringLiteral("Everything is synced"));
    EXPECT_EQ(SyncStatusUsecases::headline(state(SyncActivity::Syncing, 2)), QStringLiteral("Syncing…"));
    EXPECT_EQ(SyncStatusUsecases::headline(state(SyncActivity::Waiting, 0)), QStringLiteral("Waiting to sync"));
    EXPECT_EQ(SyncStatusUsecases::headline(state(SyncActivity::Waiting, 1)), QStringLiteral("1 change waiting"));
    EXPECT_EQ(SyncStatusUsecases::headline(state(SyncActivity::Waiting, 3)), QStringLiteral("3 changes waiting"));

    const QString mail = QStringLiteral("a@example.com");
    EXPECT_EQ(SyncStatusUsecases::detail(state(SyncActivity::LocalOnly, 0), now), QStringLiteral("Sign in to sync your projects and tasks."));
    EXPECT_EQ(SyncStatusUsecases::detail(state(SyncActivity::Waiting, 2, mail), now),
              QStringLiteral("Saved here and queued to sync as a@example.com."));
    EXPECT_EQ(SyncStatusUsecases::detail(state(SyncActivity::Idle, 0), now), QStringLiteral("Signed in."));
    for (const QString &blank : {QString(), QStringLiteral(" ")})
        EXPECT_EQ(SyncStatusUsecases::detail(state(SyncActivity::Idle, 0, blank), now), QStringLiteral("Signed in."))
            << "an empty address is not named";
    SyncStatusState synced = state(SyncActivity::Idle, 0, mail);
    synced.lastSyncedAt = now.addSecs(-5 * 60);
    EXPECT_EQ(SyncStatusUsecases::detail(synced, now), QStringLiteral("Last synced 5m ago as a@example.com."));
    synced.email.reset();
    synced.lastSyncedAt = now.addSecs(-30 * 3600);
    EXPECT_EQ(SyncStatusUsecases::detail(synced, now), QStringLiteral("Last synced yesterday."));
    // Another account's data here: whatever it counts as waiting, or when this account last
    // synced, nothing is queued to sync as the signed-in account.
    for (const SyncActivity activity : {SyncActivity::Waiting, SyncActivity::Idle}) {
        SyncStatusState others = state(activity, 2, mail);
        others.lastSyncedAt = now.addSecs(-60);
        others.othersData = true;
        EXPECT_EQ(SyncStatusUsecases::detail(others, now), SyncStatusUsecases::kOtherAccountsData);
    }

    struct Age {
        qint64 seconds;
        const char *text;
    } ages[] = {{-100, "just now"}, {59, "just now"}, {60, "1m ago"}, {3599, "59m ago"}, {3600, "1h ago"},
                {86399, "23h ago"}, {86400, "yesterday"}, {2 * 86400 + 5, "2 days ago"}};
    for (const Age &a : ages)
        EXPECT_EQ(SyncStatusUsecases::age(now.addSecs(-a.seconds), now), QString::fromUtf8(a.text)) << a.seconds;

    SyncStatusState named = state(SyncActivity::Idle, 0, mail);
    named.displayName = QStringLiteral("  Ada  ");
    EXPECT_EQ(named.accountLabel(), QStringLiteral("Ada"));
    named.displayName = QStringLiteral("   ");
    EXPECT_EQ(named.accountLabel(), mail);
    named.activity = SyncActivity::LocalOnly;
    EXPECT_FALSE(named.accountLabel());

    EXPECT_FALSE(SyncStatusUsecases::failureMessage(ApiFailure(ApiFailureKind::network)));
    EXPECT_EQ(SyncStatusUsecases::failureMessage(ApiFailure(ApiFailureKind::unauthorized)), QStringLiteral("Sign in again to keep syncing"));
    EXPECT_EQ(SyncStatusUsecases::failureMessage(ApiFailure(ApiFailureKind::server)), SyncStatusUsecases::kCouldNotFinish);
}

class FixedAccount : public SyncAccountSource {
public:
    QCoro::Task<std::optional<SyncAccountInfo>> currentAccount() override {
        ++reads;
        if (fails)
            throw CredentialStoreError(QStringLiteral("The keyring did not answer"));
        std::optional<SyncAccountInfo> current = info;
        co_return current;
    }
    std::optional<SyncAccountInfo> info = SyncAccountInfo{QStringLiteral("sync@example.com"), std::nullopt};
    bool fails = false;
    int reads = 0;
};

class FakeConnectivity : public Connectivity {
public:
    QStringList connectionKinds() const override { return kinds; }
    void set(QStringList k) {
        kinds = std::move(k);
        emit connectionKindsChanged(kinds);
    }
    QStringList kinds{QStringLiteral("none")};
};

class SyncStatus : public ::testing::Test {
protected:
    SyncAccountFixture f;
    std::shared_ptr<FixedAccount> account = std::make_shared<FixedAccount>();
    FakeConnectivity *connectivity = nullptr;

    std::shared_ptr<SyncStatusNotifier> notifier(SyncAccountFixture::Client &c,
                                                 std::chrono::milliseconds debounce = std::chrono::milliseconds(60)) {
        auto monitor = std::make_unique<FakeConnectivity>();
        connectivity = monitor.get();
        SyncStatusNotifier::Dependencies deps;
        deps.service = c.service;
        deps.account = account;
        deps.network = std::make_shared<NetworkStatusService>(std::move(monitor));
        deps.debounce = debounce;
        deps.held = std::make_shared<SyncHeldActions>(c.device->database);
        auto n = std::make_shared<SyncStatusNotifier>(std::move(deps));
        EXPECT_TRUE(QTest::qWaitFor([&] { return n->activity() != SyncActivity::LocalOnly || !account->info; }, tovrin::test::kHangLimitMs));
        QCoreApplication::processEvents();
        return n;
    }
    static QCoro::Task<bool> started(std::shared_ptr<SyncStatusNotifier> n) {
        auto running = n->syncNow();
        co_return co_await running;
    }
};

// What "Apply mine again" may do is the role's: when the roles change after the list was read (a
// sync ran, then the roles loaded anew), the list offers what the new role allows, without waiting
// for the next reading of the list.
TEST_F(SyncStatus, TheHeldListFollowsTheRolesAsTheyChange) {
    class Roles : public SyncHeldRoles {
    public:
        SyncReapplyRule reapplyRule() const override {
            return [view = viewOnly](const QString &, const QString &, bool) {
                return view ? std::optional<QString>(QStringLiteral("You can only view this project now.")) : std::nullopt;
            };
        }
        bool viewOnly = false;
    };
    auto roles = std::make_shared<Roles>();
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("WEB"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write copy"));
    a.device->exec(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at) "
                                  "VALUES ('task', 't1', 'out', 'replaced', '', 1, '{\"id\":\"t1\",\"title\":\"Mine\"}', 1700000000)"));
    SyncStatusNotifier::Dependencies deps;
    deps.service = a.service;
    deps.account = account;
    deps.held = std::make_shared<SyncHeldActions>(a.device->database, roles);
    auto n = std::make_shared<SyncStatusNotifier>(std::move(deps));
    await(n->refreshStatus());
    const auto offered = [&] {
        EXPECT_EQ(n->state().held.size(), 1);
        return !n->state().held.isEmpty() && SyncHeldUsecases::actionsFor(n->state().held.first()).contains(SyncHeldAction::Reapply);
    };
    EXPECT_TRUE(offered());

    QSignalSpy changes(n.get(), &SyncStatusNotifier::stateChanged);
    roles->viewOnly = true;
    emit roles->changed();
    EXPECT_FALSE(offered()) << "the role no longer lets my version be written back";
    EXPECT_EQ(n->state().held.first().reapplyRefusal, QStringLiteral("You can only view this project now."));
    EXPECT_EQ(changes.count(), 1);

    roles->viewOnly = false;
    emit roles->changed();
    EXPECT_TRUE(offered());
}

TEST_F(SyncStatus, SignedOutNeverSyncsNorSchedules) {
    account->info.reset();
    auto a = f.device(QStringLiteral("a"));
    auto n = notifier(a);
    EXPECT_EQ(n->activity(), SyncActivity::LocalOnly);
    EXPECT_FALSE(await(n->syncNow()));
    n->scheduleSync();
    EXPECT_FALSE(n->syncScheduled());
    EXPECT_EQ(f.server.callCount(test::StandInSync::kPullRoute), 0);
}

// Until the stored session has answered, nobody is known to be signed out; a read that fails
// leaves it unknown, never signed out, and runs no cycle. Once a read answers, the status is
// what it says; a later failed read leaves a signed-in status as it was.
TEST_F(SyncStatus, AnAccountNotReadYetOrUnreadableIsNeverSignedOut) {
    account->fails = true;
    auto a = f.device(QStringLiteral("a"));
    SyncStatusNotifier::Dependencies deps;
    deps.service = a.service;
    deps.account = account;
    auto n = std::make_shared<SyncStatusNotifier>(std::move(deps));
    EXPECT_NE(n->state().accountRead, SyncAccountRead::Read);
    EXPECT_FALSE(n->state().signedOut()) << "before the session has answered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return n->state().accountRead == SyncAccountRead::Failed; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(n->activity(), SyncActivity::LocalOnly);
    EXPECT_FALSE(n->state().signedOut());
    EXPECT_THROW(await(n->refreshStatus()), CredentialStoreError);
    EXPECT_EQ(n->state().accountRead, SyncAccountRead::Failed);
    EXPECT_FALSE(await(n->syncNow())) << "no cycle while nobody is known to be signed in";

    const struct {
        const char *read;
        bool fails;
        bool signedIn;
        SyncAccountRead after;
    } reads[] = {
        {"answers signed in", false, true, SyncAccountRead::Read},
        {"fails while signed in", true, true, SyncAccountRead::Read},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.read);
        account->fails = r.fails;
        try {
            await(n->refreshStatus());
        } catch (const CredentialStoreError &) {
            EXPECT_TRUE(r.fails);
        }
        EXPECT_EQ(n->activity() != SyncActivity::LocalOnly, r.signedIn);
        EXPECT_EQ(n->state().accountRead, r.after);
        EXPECT_FALSE(n->state().signedOut());
    }

    // Signed out, read: only now is the device known to be signed out.
    account->fails = false;
    account->info.reset();
    await(n->refreshStatus());
    EXPECT_TRUE(n->state().signedOut());
}

TEST_F(SyncStatus, SyncNowIsSingleFlightAndEndsIdle) {
    auto a = f.device(QStringLiteral("a"));
    auto n = notifier(a);
    f.server.hold(test::StandInSync::kPullRoute);
    auto first = started(n);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.heldCount(test::StandInSync::kPullRoute) == 1; }, tovrin::test::kHangLimitMs));
    EXPECT_TRUE(n->syncing());
    EXPECT_FALSE(await(n->syncNow()));
    f.server.release(test::StandInSync::kPullRoute);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_TRUE(n->state().lastSyncedAt.has_value());
    EXPECT_FALSE(n->state().progressPercent.has_value());
}

TEST_F(SyncStatus, ChangesWithinTheWaitCoalesceIntoOneCycle) {
    auto a = f.device(QStringLiteral("a"));
    // The program's own wait: a loaded machine takes longer than a short one between two changes.
    auto n = notifier(a, std::chrono::seconds(2));
    await(n->syncNow());
    QSignalSpy cycles(n.get(), &SyncStatusNotifier::cycleFinished);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return n->pending() == 1; }, tovrin::test::kHangLimitMs));
    a.device->addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return n->pending() == 2; }, tovrin::test::kHangLimitMs));
    a.device->addTimeBlocks(QStringLiteral("p1"), 1, QStringLiteral("y"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return n->pending() == 3; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(n->headline(), QStringLiteral("3 changes waiting"));
    EXPECT_TRUE(n->syncScheduled());
    EXPECT_EQ(cycles.size(), 0);
    ASSERT_TRUE(cycles.wait(tovrin::test::kHangLimitMs));
    EXPECT_EQ(cycles.size(), 1);
    EXPECT_EQ(f.server.sync().recordCount(f.userId), 3);
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_FALSE(n->syncScheduled());
}

TEST_F(SyncStatus, ConnectivityReturningStartsACycle) {
    auto a = f.device(QStringLiteral("a"));
    auto n = notifier(a); // offline at start: no cycle
    QSignalSpy cycles(n.get(), &SyncStatusNotifier::cycleFinished);
    connectivity->set({QStringLiteral("wifi")});
    ASSERT_TRUE(cycles.wait(tovrin::test::kHangLimitMs));
    connectivity->set({QStringLiteral("wifi"), QStringLiteral("ethernet")}); // still online: no edge
    QCoreApplication::processEvents();
    EXPECT_EQ(cycles.size(), 1);
    EXPECT_FALSE(n->syncing());
    EXPECT_EQ(f.server.callCount(test::StandInSync::kPullRoute), 1);
}

// Records kept aside are retried by every cycle; another cycle follows at once only while they
// still move, so one that cannot be applied does not cost three more cycles each time.
TEST_F(SyncStatus, DeferredRecordsNeverShowSyncedAndAreListed) {
    // A record this program cannot write waits on the server.
    SyncRecord odd;
    odd.kind = QStringLiteral("timeBlock");
    odd.clientId = QStringLiteral("odd");
    odd.updatedAt = QDateTime::currentDateTime();
    odd.data = QJsonObject{{QStringLiteral("id"), QStringLiteral("odd")}, {QStringLiteral("colour_mode"), 1}};
    auto a = f.device(QStringLiteral("a"));
    await(SyncClient(a.api).push({odd}));
    auto n = notifier(a);
    WarningLog log;
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_EQ(f.server.callCount(test::StandInSync::kPullRoute), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("sync: 1 record(s) still deferred; stopping this cycle")));
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);
    EXPECT_EQ(n->state().deferred, 1);
    EXPECT_EQ(n->messageText(), SyncStatusUsecases::kDeferred);
    ASSERT_EQ(n->state().held.size(), 1);
    EXPECT_EQ(n->state().held.first().clientId, QStringLiteral("odd"));
}

// A pull stopped at its page limit while a deletion waits for the pull's end goes on by itself:
// the cycles that follow bring the rest of the pull, and the deletion goes with it, without
// "Sync now".
TEST_F(SyncStatus, APullCutAtItsPageLimitWithADeletionWaitingFinishesByItself) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    owner.device->addProject(QStringLiteral("p1"), QStringLiteral("WEB"), QStringLiteral("Website"));
    // The parent and its two subtasks, each at its first revision.
    const QStringList subtasks{QStringLiteral("s1"), QStringLiteral("s2")};
    const QStringList tasks = QStringList{QStringLiteral("parent")} + subtasks;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        owner.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, "
                                          "path, depth, created_at, updated_at) VALUES (?1, 'p1', ?2, 'abc', ?1, 'todo', 'medium', "
                                          "NULLIF(?3, ''), ?4, ?5, 1700000000, 1700000000)"),
                           {tasks[i], qint64(i) + 1, i == 0 ? QString() : tasks[0], i == 0 ? QStringLiteral("/") : QStringLiteral("/parent/"),
                            qint64(i == 0 ? 0 : 1)});
    ASSERT_FALSE(await(owner.service->sync()).failure);
    auto n = notifier(other);
    ASSERT_TRUE(await(n->syncNow()));
    ASSERT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 3);

    // The parent's deletion, then more than a whole pull's pages of other records, then the
    // subtasks' deletions: the parent's waits for the pull's end, which the first cycle does not reach.
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    const auto deletion = [&](const QString &id) {
        f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), id, QStringLiteral("p1"), 2, deletedAt));
    };
    deletion(QStringLiteral("parent"));
    for (int i = 0; i < SyncUsecases::kMaxPages; ++i)
        deletion(QStringLiteral("elsewhere-%1").arg(i));
    for (const QString &id : subtasks)
        deletion(id);
    f.server.sync().setPageSize(1);
    const int pullsBefore = f.server.callCount(test::StandInSync::kPullRoute);

    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_GT(f.server.callCount(test::StandInSync::kPullRoute) - pullsBefore, SyncUsecases::kMaxPages) << "no later pull went on";
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_EQ(n->state().deferred, 0);
    EXPECT_TRUE(n->state().held.isEmpty());
}

// A pull stopped at its page limit with nothing waiting here still goes on by itself, within the
// bound of cycles in a row; and while the cycle knows the account holds more than it pulled, the
// status never says that everything is synced, not even when read again.
TEST_F(SyncStatus, APullCutAtItsPageLimitWithNothingWaitingChainsAndNeverClaimsSynced) {
    const struct {
        const char *situation;
        int records;
        bool finishes;
    } cases[] = {
        {"the rest within the cycles that follow", SyncUsecases::kMaxPages + 5, true},
        {"more than the cycles in a row bring", SyncUsecases::kMaxPages * (SyncStatusNotifier::kMaxChained + 1) + 5, false},
    };
    auto a = f.device(QStringLiteral("a"));
    auto n = notifier(a);
    ASSERT_TRUE(await(n->syncNow()));
    f.server.sync().setPageSize(1);
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    int filed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        for (int i = 0; i < c.records; ++i, ++filed)
            f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("elsewhere-%1").arg(filed),
                                                                QStringLiteral("p1"), 2, deletedAt));
        const int pullsBefore = f.server.callCount(test::StandInSync::kPullRoute);
        EXPECT_TRUE(await(n->syncNow()));
        const int pulls = f.server.callCount(test::StandInSync::kPullRoute) - pullsBefore;
        if (c.finishes) {
            EXPECT_GT(pulls, SyncUsecases::kMaxPages) << "no later cycle went on";
            EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
        } else {
            EXPECT_EQ(pulls, SyncUsecases::kMaxPages * (SyncStatusNotifier::kMaxChained + 1));
            EXPECT_EQ(n->activity(), SyncActivity::Waiting);
            EXPECT_EQ(n->headline(), QStringLiteral("Waiting to sync"));
            await(n->refreshStatus());
            EXPECT_EQ(n->headline(), QStringLiteral("Waiting to sync"));
            // The next cycle brings the rest.
            EXPECT_TRUE(await(n->syncNow()));
            EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
        }
    }
}

// A cycle whose pull failed brought nothing of what another device wrote: nothing waits here,
// yet the status read again (as after an action of the list) does not say everything is synced
// until a cycle finishes.
// Both ways a cycle can fail: an answer the client reads as a failure, and one it cannot read at all.
TEST_F(SyncStatus, AFailedPullNeverClaimsSyncedWhenTheStatusIsReadAgain) {
    int round = 0;
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "an answer that cannot be read" : "a server error");
        auto a = f.device(QStringLiteral("a%1").arg(round));
        auto n = notifier(a);
        ASSERT_TRUE(await(n->syncNow()));
        ASSERT_EQ(n->headline(), QStringLiteral("Everything is synced"));
        auto b = f.device(QStringLiteral("b%1").arg(round));
        b.device->addProject(QStringLiteral("p%1").arg(round), round == 0 ? QStringLiteral("AA") : QStringLiteral("AB"));
        await(b.service->sync());
        if (unreadable)
            f.server.failWithBody(test::StandInSync::kPullRoute, "{\"records\":7}");
        else
            f.server.failWithStatus(test::StandInSync::kPullRoute, 503);
        EXPECT_FALSE(await(n->syncNow()));
        EXPECT_EQ(n->headline(), QStringLiteral("Waiting to sync"));
        await(n->refreshStatus());
        EXPECT_EQ(n->headline(), QStringLiteral("Waiting to sync"));
        f.server.clearFailure(test::StandInSync::kPullRoute);
        EXPECT_TRUE(await(n->syncNow()));
        EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
        ++round;
    }
}

TEST_F(SyncStatus, FailuresBecomeMessages) {
    auto a = f.device(QStringLiteral("a"));
    auto n = notifier(a);
    f.server.failWithStatus(test::StandInSync::kPullRoute, 401);
    EXPECT_FALSE(await(n->syncNow()));
    EXPECT_EQ(n->messageText(), QStringLiteral("Sign in again to keep syncing"));
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);
    f.server.clearFailure(test::StandInSync::kPullRoute);
    f.server.failWithBody(test::StandInSync::kPullRoute, "{\"records\":7}");
    WarningLog log;
    EXPECT_FALSE(await(n->syncNow()));
    EXPECT_EQ(n->messageText(), SyncStatusUsecases::kCouldNotFinish);
    EXPECT_TRUE(log.contains(QStringLiteral("sync: cycle failed — ")));
}

// Sign-out with clearing: the running cycle ends before the data goes, so nothing it pulls
// comes back after the wipe.
TEST_F(SyncStatus, SignOutWaitsForTheRunningCycleBeforeClearing) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    await(a.service->sync());
    auto b = f.device(QStringLiteral("b"));
    auto n = notifier(b);
    f.server.hold(test::StandInSync::kPullRoute);
    auto cycle = started(n);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.heldCount(test::StandInSync::kPullRoute) == 1; }, tovrin::test::kHangLimitMs));
    bool stopped = false;
    auto stopping = [](std::shared_ptr<SyncStatusNotifier> s, bool &done) -> QCoro::Task<> {
        auto waiting = s->stopForSignOut();
        co_await waiting;
        done = true;
    }(n, stopped);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(await(n->syncNow())) << "no new cycle once sign-out began";
    f.server.release(test::StandInSync::kPullRoute);
    await(std::move(stopping));
    EXPECT_TRUE(stopped);
    await(std::move(cycle));
    await(b.device->database->clearUserData());
    await(b.service->signOut());
    account->info.reset();
    await(n->onSessionChanged());
    EXPECT_EQ(n->activity(), SyncActivity::LocalOnly);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 0);
    EXPECT_FALSE(await(b.service->state()).userId.has_value());
    EXPECT_FALSE(await(n->syncNow()));
}

TEST_F(SyncStatus, ResyncDuringACycleRunsFromTheBeginningAfterIt) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    await(a.service->sync());
    auto b = f.device(QStringLiteral("b"));
    auto n = notifier(b);
    await(n->syncNow());
    ASSERT_TRUE(await(b.service->state()).cursor);
    // A project shared later arrives "before" the stored cursor: only a resync finds it.
    QSignalSpy cycles(n.get(), &SyncStatusNotifier::cycleFinished);
    f.server.hold(test::StandInSync::kPullRoute);
    auto cycle = started(n);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.heldCount(test::StandInSync::kPullRoute) == 1; }, tovrin::test::kHangLimitMs));
    EXPECT_FALSE(await(n->resyncFromScratch()));
    f.server.release(test::StandInSync::kPullRoute);
    EXPECT_TRUE(await(std::move(cycle)));
    EXPECT_EQ(cycles.size(), 2);
    const auto last = f.server.lastRequest(test::StandInSync::kPullRoute);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->query.hasQueryItem(QStringLiteral("since"))) << "the follow-up starts from the beginning";
    EXPECT_EQ(f.server.callCount(test::StandInSync::kPullRoute), 4); // A once, B three times
    EXPECT_TRUE(await(b.service->state()).cursor.has_value());
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
}

// Two devices each create project "TOV" offline; the stand-in holds one push open while the
// other device syncs. Both projects reach the account under the same key; neither waits: the one
// with the larger id takes a free key, that move is pushed, and both devices end with both
// projects under the same keys, each device telling its user which project shows which key.
TEST_F(SyncStatus, TwoDevicesCreatingTheSameProjectKeyOfflineEndWithBothProjects) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p-a"), QStringLiteral("TOV"), QStringLiteral("From A"));
    a.device->addTask(QStringLiteral("ta"), QStringLiteral("p-a"), 1, QStringLiteral("A's task"));
    b.device->addProject(QStringLiteral("p-b"), QStringLiteral("TOV"), QStringLiteral("From B"));
    b.device->addTask(QStringLiteral("tb"), QStringLiteral("p-b"), 1, QStringLiteral("B's task"));

    f.server.hold(test::StandInSync::kPushRoute);
    auto bCycle = [](std::shared_ptr<SyncService> s) -> QCoro::Task<SyncOutcome> {
        auto running = s->sync();
        co_return co_await running;
    }(b.service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.heldCount(test::StandInSync::kPushRoute) == 1; }, tovrin::test::kHangLimitMs));
    f.server.release(test::StandInSync::kPushRoute); // answers B's push, then A runs while B pulls
    EXPECT_FALSE(await(a.service->sync()).failure);
    EXPECT_FALSE(await(std::move(bCycle)).failure);
    for (int round = 0; round < 2; ++round) {
        await(b.service->sync());
        await(a.service->sync());
    }
    for (auto *d : {a.device.get(), b.device.get()}) {
        EXPECT_EQ(d->text(QStringLiteral("SELECT key FROM projects WHERE id = 'p-a'")), QStringLiteral("TOV"));
        EXPECT_EQ(d->text(QStringLiteral("SELECT key FROM projects WHERE id = 'p-b'")), QStringLiteral("TOV2"));
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id IN ('ta', 'tb')")), 2);
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE account_values IS NOT NULL")), 0);
        EXPECT_EQ(d->pending(), 0);
        for (const SyncHeldEntry &e : d->held())
            EXPECT_EQ(e.status, SyncHeldEntry::Status::KeyMoved);
    }
    const QList<SyncHeldEntry> told = b.device->held();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].clientId, QStringLiteral("p-b"));
    const QJsonObject note = QJsonDocument::fromJson(
        b.device->text(QStringLiteral("SELECT record FROM sync_held WHERE status = 'keymoved'")).toUtf8()).object();
    EXPECT_EQ(note, (QJsonObject{{QStringLiteral("projectId"), QStringLiteral("p-b")}, {QStringLiteral("oldKey"), QStringLiteral("TOV")},
                                 {QStringLiteral("newKey"), QStringLiteral("TOV2")}, {QStringLiteral("otherName"), QStringLiteral("From A")}}));
    EXPECT_EQ(f.server.sync().record(f.userId, QStringLiteral("project"), QStringLiteral("p-b"))
                  ->value(QStringLiteral("data")).toObject().value(QStringLiteral("key")),
              QStringLiteral("TOV2"));
}

// A viewer's edits the account refuses are listed by name and reported as new; the account's
// version comes back over them, so the entries only inform, and the status settles once they
// are dismissed.
TEST_F(SyncStatus, RefusedEditsAreListedByNameAndTheStatusSettlesOnceDismissed) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("WEB"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write copy"));
    a.device->addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2, QStringLiteral("Proofread"));
    await(a.service->sync());
    auto b = f.device(QStringLiteral("b"));
    // Only the cycles started here run: the one the edits schedule could start between two of
    // them and take their news, or be running when the entries are dismissed.
    auto n = notifier(b, std::chrono::hours(1));
    EXPECT_TRUE(await(n->syncNow()));
    ASSERT_EQ(n->activity(), SyncActivity::Idle);

    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")).toString() == QStringLiteral("task"); });
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'My title' WHERE id = 't1'"));
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'Also mine' WHERE id = 't2'"));
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);
    EXPECT_EQ(n->messageText(), SyncStatusUsecases::kNewlyHeld);
    ASSERT_EQ(n->state().held.size(), 2);
    const SyncHeldItem &listed = n->state().held.first();
    EXPECT_EQ(listed.name, QStringLiteral("Write copy"));
    EXPECT_EQ(listed.key, QStringLiteral("WEB-1-abc"));
    EXPECT_EQ(listed.project, QStringLiteral("Website"));
    EXPECT_EQ(listed.status, SyncHeldEntry::Status::Forbidden);
    EXPECT_TRUE(listed.overtaken);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Write copy"));

    // The same entries after the next cycle are no longer news.
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_EQ(n->messageText(), QString());
    EXPECT_EQ(n->state().held.size(), 2);

    const SyncHeldKey first{QStringLiteral("task"), QStringLiteral("t1"), false};
    EXPECT_FALSE(await(n->act(SyncHeldAction::TakeAccountCopy, first))) << "already the account's version";
    EXPECT_TRUE(await(n->act(SyncHeldAction::Dismiss, first)));
    EXPECT_EQ(n->state().held.size(), 1);
    EXPECT_EQ(n->activity(), SyncActivity::Waiting) << "one entry is still to be seen";
    EXPECT_TRUE(await(n->act(SyncHeldAction::Dismiss, SyncHeldKey{QStringLiteral("task"), QStringLiteral("t2"), false})));
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
}

// Refused edits of a project that then leaves this device (the access ended) go with it: the
// status no longer says that the account page lists them when it lists nothing.
TEST_F(SyncStatus, RefusedEditsOfAProjectThatLeftNoLongerClaimAList) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("WEB"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write copy"));
    await(a.service->sync());
    auto b = f.device(QStringLiteral("b"));
    // Only the cycles started here run: the one the edit schedules would start after the refusal
    // and make its news old (or still run) before the project leaves.
    auto n = notifier(b, std::chrono::hours(1));
    EXPECT_TRUE(await(n->syncNow()));

    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")).toString() == QStringLiteral("task"); });
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'My title' WHERE id = 't1'"));
    EXPECT_TRUE(await(n->syncNow()));
    ASSERT_EQ(n->messageText(), SyncStatusUsecases::kNewlyHeld);

    await(b.device->database->forgetProject(QStringLiteral("p1")));
    await(n->refreshStatus());
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_EQ(n->messageText(), QString());
}

// A change the account set aside stays on this device; taking the account's version pulls it
// back from the beginning and the status settles.
TEST_F(SyncStatus, TakingTheAccountsVersionOfAChangeSetAsideBringsItBack) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("WEB"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Write copy"));
    await(a.service->sync());
    auto b = f.device(QStringLiteral("b"));
    // The edit is set aside here by hand: a cycle it scheduled must not push it first.
    auto n = notifier(b, std::chrono::hours(1));
    EXPECT_TRUE(await(n->syncNow()));
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'Mine, too large' WHERE id = 't1'"));
    const qint64 rev = b.device->count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't1'"));
    await(b.device->local->settle(QStringLiteral("task"), QStringLiteral("t1"), rev, QStringLiteral("It is too large to send.")));
    await(n->refreshStatus());
    ASSERT_EQ(n->state().held.size(), 1);
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);

    EXPECT_TRUE(await(n->act(SyncHeldAction::TakeAccountCopy, SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncing() && n->activity() == SyncActivity::Idle; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Write copy"));
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(b.device->pending(), 0);
}

// An action the database refuses is said, not thrown, and the entry stays listed.
TEST_F(SyncStatus, AnActionThatCannotBeDoneSaysSoAndKeepsTheEntry) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("WEB"));
    a.device->addTask(QStringLiteral("taken"), QStringLiteral("p1"), 1);
    auto n = notifier(a);
    const struct {
        const char *situation;
        const char *project;
        // Refused with this sentence; none: it fails on this device.
        const char *refusal;
    } cases[] = {
        // Deleted here after a pulled deletion, with its project: it stands nowhere.
        {"its project is not on this device", "gone", "It cannot be put back, because the project it belonged to was deleted."},
        // Its number and key are another task's here now.
        {"its key is another task's here", "p1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        const QString project = QString::fromLatin1(c.project);
        const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("t5")},        {QStringLiteral("project_id"), project},
                               {QStringLiteral("number"), 1},                      {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                               {QStringLiteral("title"), QStringLiteral("Mine")},  {QStringLiteral("status"), QStringLiteral("todo")},
                               {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("path"), QStringLiteral("t5")},
                               {QStringLiteral("created_at"), 1700000000},         {QStringLiteral("updated_at"), 1700000000}};
        a.device->exec(QStringLiteral("DELETE FROM sync_held"));
        a.device->exec(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at) "
                                      "VALUES ('task', 't5', 'out', 'replaced', '', 2, ?, 1700000000)"),
                       {QString::fromUtf8(QJsonDocument(mine).toJson(QJsonDocument::Compact))});
        a.device->exec(QStringLiteral("INSERT OR REPLACE INTO sync_registry (kind, client_id, project_id, rev, local_updated_at, deleted_at, "
                                      "synced_rev) VALUES ('task', 't5', ?, 3, 1700000000, 1700000000, 3)"),
                       {project});
        await(n->refreshStatus());
        ASSERT_EQ(n->state().held.size(), 1);
        WarningLog log;
        EXPECT_FALSE(await(n->act(SyncHeldAction::Reapply, SyncHeldKey{QStringLiteral("task"), QStringLiteral("t5"), false})));
        EXPECT_EQ(n->messageText(), c.refusal ? QString::fromLatin1(c.refusal) : SyncStatusUsecases::kActionFailed);
        EXPECT_EQ(log.contains(QStringLiteral("sync: a listed record could not be handled")), !c.refusal);
        await(n->refreshStatus());
        EXPECT_EQ(n->state().held.size(), 1);
        EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't5'")), 0);
    }
}

// While the account refuses every push of one device, that device still receives the other's new
// project in the same cycle, and its card says what waits and why; never "Everything is synced".
// Once pushes are accepted its changes arrive and the card settles.
TEST_F(SyncStatus, ARefusedPushStillBringsTheOtherDevicesWorkAndTheCardSaysWhatWaitsAndWhy) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    await(a.service->sync());
    await(b.service->sync());
    auto n = notifier(a);
    EXPECT_TRUE(await(n->syncNow()));
    f.server.sync().refusePushesFrom(409, QStringLiteral("Not <b>now</b>"), "Bearer " + a.ownToken.toLatin1());
    a.device->addTimeBlocks(QStringLiteral("p1"), 2);
    for (int cycle = 1; cycle <= 4; ++cycle) {
        const QString news = QStringLiteral("news%1").arg(cycle);
        b.device->addProject(news, QStringLiteral("NW%1").arg(cycle));
        EXPECT_FALSE(await(b.service->sync()).failure);
        // The cycle the new changes scheduled has run, or will not.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
        EXPECT_FALSE(await(n->syncNow())) << cycle;
        EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {news}), 1) << cycle;
        EXPECT_EQ(n->activity(), SyncActivity::Waiting) << cycle;
        EXPECT_EQ(n->headline(), QStringLiteral("2 changes waiting")) << cycle;
        EXPECT_EQ(n->messageText(), QStringLiteral("The account did not accept 2 changes (409: \"Not <b>now</b>\"). They stay on this "
                                                   "device and are offered again at every sync."))
            << cycle;
        EXPECT_TRUE(n->state().held.isEmpty()) << "a refusal of everything lists nothing";
    }
    f.server.sync().stopRefusingPushes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_EQ(n->messageText(), QString());
    await(b.service->sync());
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 2);
}

// A pulled record that waits for a project: the card follows the list at once when its entry is
// dismissed; and "Try again" tries the record in the very next cycle, though nothing arrives.
TEST_F(SyncStatus, TheCardFollowsTheListAndTryAgainTriesThePulledRecordInTheNextCycle) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    auto n = notifier(b);
    for (const QString &id : {QStringLiteral("w1"), QStringLiteral("w2")})
        f.server.sync().inject(f.userId, test::wire(QStringLiteral("timeBlock"), id, test::timeBlock(id, QStringLiteral("later")),
                                                    QStringLiteral("later")));
    EXPECT_TRUE(await(n->syncNow()));
    ASSERT_EQ(n->state().held.size(), 2);
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);

    // The project reaches this device without a cycle noticing it (as after an earlier one that
    // stopped short): a quiet cycle leaves the records waiting, a pressed "Try again" applies one.
    b.device->addProject(QStringLiteral("later"), QStringLiteral("LA"));
    b.device->exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE client_id = 'later'"));
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_EQ(n->state().held.size(), 2);
    EXPECT_TRUE(await(n->act(SyncHeldAction::Retry, SyncHeldKey{QStringLiteral("timeBlock"), QStringLiteral("w1"), true})));
    EXPECT_TRUE(QTest::qWaitFor([&] { return n->state().held.size() == 1 && !n->syncing(); }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks WHERE id = 'w1'")), 1);
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);

    // Dismissing the last entry settles the card at once, without a cycle.
    const int pulls = f.server.callCount(test::StandInSync::kPullRoute);
    EXPECT_TRUE(await(n->act(SyncHeldAction::Dismiss, SyncHeldKey{QStringLiteral("timeBlock"), QStringLiteral("w2"), true})));
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_EQ(n->messageText(), QString());
    EXPECT_EQ(f.server.callCount(test::StandInSync::kPullRoute), pulls);
    (void)a;
}

// Signing in again to the same account keeps its entries and notices ("Project keys changed"
// among them); a sign-in to another account drops what belonged to the first.
TEST_F(SyncStatus, EntriesOfThisAccountSurviveANewSignInToIt) {
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    b.device->addProject(QStringLiteral("aaa"), QStringLiteral("TOV"), QStringLiteral("Theirs"));
    await(b.service->sync());
    a.device->addProject(QStringLiteral("zzz"), QStringLiteral("TOV"), QStringLiteral("Mine"));
    f.server.sync().inject(f.userId, test::wire(QStringLiteral("timeBlock"), QStringLiteral("w1"),
                                                test::timeBlock(QStringLiteral("w1"), QStringLiteral("later")), QStringLiteral("later")));
    await(a.service->sync());
    const auto statuses = [&] {
        QList<SyncHeldEntry::Status> out;
        for (const SyncHeldEntry &e : a.device->held())
            out << e.status;
        std::sort(out.begin(), out.end());
        return out;
    };
    const QList<SyncHeldEntry::Status> noted{SyncHeldEntry::Status::Waiting, SyncHeldEntry::Status::KeyMoved};
    ASSERT_EQ(statuses(), noted);

    await(a.service->signOut());
    await(a.service->prepareClaim(f.userId));
    EXPECT_EQ(statuses(), noted) << "the same account signed in again";
    auto n = notifier(a);
    EXPECT_EQ(n->state().held.size(), 2);
    EXPECT_EQ(n->activity(), SyncActivity::Waiting);

    await(a.service->signOut());
    await(a.service->prepareClaim(QStringLiteral("another-account")));
    EXPECT_TRUE(a.device->held().isEmpty()) << "another account's sign-in";
}

// A pulled page holds entries that are no record, or a record without a readable kind or id,
// among good records. Every good record arrives; each entry is listed as damaged and takes each
// action it offers: "Try again" brings it anew from the account (alike, so listed alike, once),
// "Dismiss" removes it. Dismissing the last one settles the card at once, and it stays settled
// when the program starts again on the same file.
TEST_F(SyncStatus, EveryDamagedEntryTakesTheActionsItOffersAndTheCardSettlesForGood) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTimeBlocks(QStringLiteral("p1"), 2, QStringLiteral("before"));
    await(a.service->sync());
    const QJsonObject data = test::timeBlock(QStringLiteral("n1"), QStringLiteral("p1"));
    const QJsonValue damaged[] = {
        5,
        QJsonValue::Null,
        QStringLiteral("x"),
        QJsonArray{},
        QJsonObject{{QStringLiteral("clientId"), QStringLiteral("k1")}, {QStringLiteral("rev"), 1}, {QStringLiteral("data"), data}},
        QJsonObject{{QStringLiteral("kind"), 5}, {QStringLiteral("clientId"), QStringLiteral("k2")}, {QStringLiteral("data"), data}},
        QJsonObject{{QStringLiteral("kind"), QStringLiteral("timeBlock")}, {QStringLiteral("rev"), 1}, {QStringLiteral("data"), data}},
        test::wire(QStringLiteral("timeBlock"), QStringLiteral("n1"), data, QStringLiteral("p1"), -3),
    };
    for (const QJsonValue &entry : damaged)
        f.server.sync().injectEntry(f.userId, entry);
    a.device->addTimeBlocks(QStringLiteral("p1"), 2, QStringLiteral("after"));
    await(a.service->sync());

    QStringList keys;
    {
        auto b = f.device(QStringLiteral("b"));
        auto n = notifier(b);
        EXPECT_TRUE(await(n->syncNow()));
        EXPECT_EQ(b.device->rows(), a.device->rows()) << "every good record of the page arrived";
        const auto listedKeys = [&] {
            QStringList out;
            for (const SyncHeldItem &item : n->state().held) {
                EXPECT_EQ(item.status, SyncHeldEntry::Status::Refused) << item.heldKey().text().toStdString();
                EXPECT_EQ(SyncHeldUsecases::actionsFor(item), (QList<SyncHeldAction>{SyncHeldAction::Retry, SyncHeldAction::Dismiss}));
                out << item.heldKey().text();
            }
            out.sort();
            return out;
        };
        keys = listedKeys();
        ASSERT_EQ(keys.size(), int(std::size(damaged)));
        EXPECT_EQ(n->activity(), SyncActivity::Waiting);

        // The list names an entry by its key's text; the action reads it back.
        for (const QString &text : std::as_const(keys)) {
            SCOPED_TRACE(text.toStdString());
            const std::optional<SyncHeldKey> key = SyncHeldKey::parse(text);
            ASSERT_TRUE(key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
            EXPECT_TRUE(await(n->act(SyncHeldAction::Retry, *key)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
            EXPECT_EQ(listedKeys(), keys) << "tried again, it is listed alike";
            EXPECT_EQ(n->state().deferred, 0);
        }
        for (const QString &text : std::as_const(keys)) {
            SCOPED_TRACE(text.toStdString());
            const std::optional<SyncHeldKey> key = SyncHeldKey::parse(text);
            ASSERT_TRUE(key);
            EXPECT_TRUE(await(n->act(SyncHeldAction::Dismiss, *key)));
        }
        EXPECT_TRUE(n->state().held.isEmpty());
        EXPECT_EQ(n->activity(), SyncActivity::Idle);
        EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
        EXPECT_EQ(n->messageText(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
    }

    // The program starts again on the same file.
    auto b = f.device(QStringLiteral("b"), false);
    auto n = notifier(b);
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
}

// A pulled record without an id of its own, or whose kind or id holds "/", is listed, never
// written, and takes each action it offers: the list names each entry by a key that reads back as
// that very entry. Once each is dismissed the card settles, and it stays settled when the program
// starts again on the same file.
TEST_F(SyncStatus, EntriesWithoutAnIdOrWithSlashesAreListedNeverWrittenAndDismissed) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    await(a.service->sync());
    QJsonObject tagGone = test::wire(QStringLiteral("projectTag"), QStringLiteral("p1/"), QJsonObject(), QStringLiteral("p1"));
    tagGone.insert(QStringLiteral("deletedAt"), QStringLiteral("2030-01-01T00:00:00.000Z"));
    struct Case {
        const char *entry;
        QJsonObject record;
        const char *kind;
        SyncHeldEntry::Status status;
    } cases[] = {
        {"no id, its content a real one", test::wire(QStringLiteral("timeBlock"), QString(), test::timeBlock(QStringLiteral("e1"), QStringLiteral("p1")), QStringLiteral("p1")),
         "timeBlock", SyncHeldEntry::Status::Refused},
        {"no id anywhere", test::wire(QStringLiteral("timeBlock"), QString(), test::timeBlock(QString(), QStringLiteral("p1")), QStringLiteral("p1")),
         "timeBlock", SyncHeldEntry::Status::Refused},
        {"an unknown kind holding a slash", test::wire(QStringLiteral("task/x"), QStringLiteral("t1"), test::timeBlock(QStringLiteral("t1"), QStringLiteral("p1"))),
         "task/x", SyncHeldEntry::Status::Waiting},
        {"a slash in the kind, a negative revision", test::wire(QStringLiteral("x/y"), QStringLiteral("z"), QJsonObject(), {}, -3),
         "x/y", SyncHeldEntry::Status::Refused},
        {"a deletion whose key lacks a part", tagGone, "projectTag", SyncHeldEntry::Status::Refused},
    };
    for (const Case &c : cases)
        f.server.sync().injectEntry(f.userId, c.record);

    // Every column named id or client_id of every table, as "table.column" where one is empty.
    const auto noEmptyIds = [](SyncAccountFixture::Client &device) {
        return await(device.device->database->read([](db::Connection &c) {
            QStringList found;
            const QJsonArray tables = QJsonDocument::fromJson(
                db::textFromSql(c.scalar(QStringLiteral("SELECT json_group_array(name) FROM sqlite_master WHERE type = 'table'")))
                    .value_or(QString()).toUtf8()).array();
            for (const QJsonValue &table : tables) {
                for (const QString &column : {QStringLiteral("id"), QStringLiteral("client_id")}) {
                    if (db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"),
                                                    {table.toString(), column})) == 0)
                        continue;
                    if (db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ''")
                                                        .arg(db::quoteIdentifier(table.toString()), db::quoteIdentifier(column)))) > 0)
                        found << table.toString() + u'.' + column;
                }
            }
            return found;
        }));
    };
    {
        auto b = f.device(QStringLiteral("b"));
        auto n = notifier(b);
        await(n->syncNow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
        const auto listed = [&] {
            QStringList out;
            for (const SyncHeldItem &item : n->state().held) {
                SCOPED_TRACE(item.heldKey().text().toStdString());
                const std::optional<SyncHeldKey> read = SyncHeldKey::parse(item.heldKey().text());
                if (!read) {
                    ADD_FAILURE() << "the key does not read";
                    continue;
                }
                EXPECT_EQ(QStringList({read->kind, read->clientId, QString::number(read->incoming)}),
                          QStringList({item.kind, item.clientId, QString::number(item.incoming)}))
                    << "the key reads back as this entry";
                EXPECT_EQ(SyncHeldUsecases::actionsFor(item), (QList<SyncHeldAction>{SyncHeldAction::Retry, SyncHeldAction::Dismiss}));
                out << item.kind + u' ' + QString::number(int(item.status));
            }
            out.sort();
            return out;
        };
        QStringList expected;
        for (const Case &c : cases)
            expected << QString::fromUtf8(c.kind) + u' ' + QString::number(int(c.status));
        expected.sort();
        EXPECT_EQ(listed(), expected);
        EXPECT_EQ(noEmptyIds(b), QStringList()) << "nothing without an id was written";
        EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks")), 0);
        EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE client_id = 'p1/'")), 0);
        EXPECT_EQ(n->activity(), SyncActivity::Waiting);

        QList<SyncHeldKey> keys;
        for (const SyncHeldItem &item : n->state().held) {
            const std::optional<SyncHeldKey> key = SyncHeldKey::parse(item.heldKey().text());
            ASSERT_TRUE(key) << item.heldKey().text().toStdString();
            keys << *key;
        }
        for (const SyncHeldKey &key : std::as_const(keys)) {
            SCOPED_TRACE(key.text().toStdString());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
            EXPECT_TRUE(await(n->act(SyncHeldAction::Retry, key)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
            EXPECT_EQ(listed(), expected) << "tried again, it is listed alike";
        }
        keys.clear();
        for (const SyncHeldItem &item : n->state().held) {
            const std::optional<SyncHeldKey> key = SyncHeldKey::parse(item.heldKey().text());
            ASSERT_TRUE(key) << item.heldKey().text().toStdString();
            keys << *key;
        }
        for (const SyncHeldKey &key : std::as_const(keys)) {
            SCOPED_TRACE(key.text().toStdString());
            EXPECT_TRUE(await(n->act(SyncHeldAction::Dismiss, key)));
        }
        EXPECT_TRUE(n->state().held.isEmpty());
        EXPECT_EQ(n->activity(), SyncActivity::Idle);
        EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
        EXPECT_EQ(noEmptyIds(b), QStringList());
    }

    auto b = f.device(QStringLiteral("b"), false);
    auto n = notifier(b);
    EXPECT_TRUE(n->state().held.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !n->syncScheduled() && !n->syncing(); }, tovrin::test::kHangLimitMs));
    EXPECT_TRUE(await(n->syncNow()));
    EXPECT_TRUE(n->state().held.isEmpty());
    EXPECT_EQ(n->activity(), SyncActivity::Idle);
    EXPECT_EQ(n->headline(), QStringLiteral("Everything is synced"));
    EXPECT_EQ(noEmptyIds(b), QStringList());
}

// Entries and notices kept before entries knew their account (a file upgraded from the version
// before: no account) belong to the account this device was signed in to. A new sign-in to it
// keeps them, also after signing out and after the program started again; a sign-in to another
// drops them, all but a replaced change. With no account known (signed out when upgraded), they
// are kept for the account that signs in.
TEST_F(SyncStatus, EntriesKeptWithoutTheirAccountBelongToTheAccountTheDeviceWasSignedInTo) {
    const QString another = QStringLiteral("another-account");
    struct Case {
        const char *name;
        bool signedOutWhenUpgraded;
        bool signOutFirst;
        bool restart;
        bool sameAccount;
        bool allKept;
    } cases[] = {
        {"the same account again", false, false, false, true, true},
        {"the same account after signing out", false, true, false, true, true},
        {"the same account after signing out and a restart", false, true, true, true, true},
        {"another account", false, false, false, false, false},
        {"another account after signing out and a restart", false, true, true, false, false},
        {"no account known", true, false, false, false, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("upgraded%1").arg(++round);
        auto d = f.device(name);
        if (c.signedOutWhenUpgraded)
            await(d.service->signOut());
        // As the version before kept them: without an account.
        for (const auto &[kind, id, direction, status] : {std::tuple("timeBlock", "w1", "in", "waiting"), std::tuple("timeBlock", "w2", "in", "refused"),
                                                          std::tuple("project", "p1", "out", "keymoved"), std::tuple("task", "t1", "out", "declined"),
                                                          std::tuple("task", "t2", "out", "replaced")})
            d.device->exec(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at, account_id) "
                                          "VALUES (?, ?, ?, ?, '', 2, NULL, 1700000000, NULL)"),
                           {QString::fromLatin1(kind), QString::fromLatin1(id), QString::fromLatin1(direction), QString::fromLatin1(status)});
        ASSERT_EQ(d.device->held().size(), 5);
        if (c.signOutFirst)
            await(d.service->signOut());
        if (c.restart) {
            d.service.reset();
            d.remote.reset();
            d.device.reset();
            d = f.device(name, false);
        }
        await(d.service->prepareClaim(c.sameAccount ? f.userId : another));
        QStringList kept;
        for (const SyncHeldEntry &e : d.device->held())
            kept << e.clientId;
        kept.sort();
        EXPECT_EQ(kept, c.allKept ? (QStringList{QStringLiteral("p1"), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("w1"),
                                                 QStringLiteral("w2")})
                                  : QStringList{QStringLiteral("t2")});
        EXPECT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE account_id IS NULL")), 0);
        // A sign-in to another account after that drops what is now the first one's.
        await(d.service->prepareClaim(QStringLiteral("a-third-account")));
        EXPECT_EQ(d.device->held().size(), 1);
    }
}

} // namespace
} // namespace tovrin
