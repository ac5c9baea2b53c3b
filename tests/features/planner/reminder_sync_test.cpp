#include "core/providers/provider_container.h"
#include "fake_scheduler.h"
#include "features/planner/reminders/reminder_sync_notifier.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"
#include "planner_store_fixture.h"
#include "support/patience.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin::test {

namespace {

// Counts the syncs that reach the service.
class CountingReminders : public ReminderService {
public:
    using ReminderService::ReminderService;
    QCoro::Task<bool> syncAll(QList<PlannedBlock> blocks, QHash<QString, QString> names, QList<Task> tasks) override {
        ++syncs;
        lastBlockCount = int(blocks.size());
        return ReminderService::syncAll(std::move(blocks), std::move(names), std::move(tasks));
    }
    int syncs = 0;
    int lastBlockCount = -1;
};

class ReminderSyncTest : public PlannerStoreFixture {
public:
    void SetUp() override {
        PlannerStoreFixture::SetUp();
        now = QDateTime::currentDateTime();
        scheduler->clock = [this] { return now; };
        exec(*db, "INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                  "sort_order, created_at, updated_at, due_date) VALUES ('t1', 'p1', 1, 'abc', 'Ship', 'todo', 'none', "
                  "'/', 0, 1, 0, 0, ?)",
             {db::toSql(now.addDays(2))});
        services = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, db)});
        reminders = std::make_shared<CountingReminders>(scheduler, [this] { return now; });
        notifier = makeNotifier();
        // The first deliveries of the three streams lead to one sync.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reminders->syncs == 1 && !notifier->isSyncWaiting(); }, kHangLimitMs));
    }

    // The program's notifier, with its own wait before a sync unless one is given.
    std::unique_ptr<ReminderSyncNotifier> makeNotifier(std::optional<std::chrono::milliseconds> wait = std::nullopt) {
        const auto clock = [this] { return now; };
        if (wait)
            return std::make_unique<ReminderSyncNotifier>(reminders, service, services->get(taskServiceProvider),
                                                          services->get(projectServiceProvider), clock, *wait);
        return std::make_unique<ReminderSyncNotifier>(reminders, service, services->get(taskServiceProvider),
                                                      services->get(projectServiceProvider), clock);
    }

    // True when a sync was asked for within the time the streams need to deliver.
    bool asksForSync(const std::function<void()> &change) {
        QSignalSpy scheduled(notifier.get(), &ReminderSyncNotifier::syncScheduled);
        auto probe = services->get(taskServiceProvider)->watchAll();
        QSignalSpy delivered(probe.get(), &db::QueryStreamBase::changed);
        EXPECT_TRUE(delivered.wait(kHangLimitMs)) << "the probe's first value";
        change();
        EXPECT_TRUE(delivered.wait(kHangLimitMs)) << "the change reached the streams";
        // The notifier's streams ran in the same flush as the probe: once every job has
        // delivered, the notifier has seen the change.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !db->hasPendingWork(); }, kHangLimitMs));
        return !scheduled.isEmpty();
    }

    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    std::unique_ptr<ProviderContainer> services;
    std::shared_ptr<CountingReminders> reminders;
    std::unique_ptr<ReminderSyncNotifier> notifier;
};

} // namespace

TEST_F(ReminderSyncTest, AChangeIsSyncedFourHundredMillisecondsAfterItArrives) {
    QElapsedTimer sinceAsk;
    QObject::connect(notifier.get(), &ReminderSyncNotifier::syncScheduled, notifier.get(), [&] { sinceAsk.start(); });
    QSignalSpy finished(notifier.get(), &ReminderSyncNotifier::syncFinished);
    ASSERT_TRUE(await(service->create("p1", {1, 2, 3, 4, 5, 6, 7}, 540, 660, QDate(2026, 1, 5), std::nullopt)));
    ASSERT_TRUE(finished.wait(kHangLimitMs));
    EXPECT_EQ(reminders->syncs, 2);
    EXPECT_GE(sinceAsk.elapsed(), 400) << "the sync waits 400 ms after the change";
}

TEST_F(ReminderSyncTest, TenEditsInABurstLeadToOneSyncAfterTheLastWait) {
    // On a busy machine two edits can come further apart than the program's 400 ms: this
    // notifier waits long enough for each edit to come within its wait of the one before.
    const auto block = await(service->create("p1", {1, 2, 3, 4, 5, 6, 7}, 540, 660, QDate(2026, 1, 5), std::nullopt));
    ASSERT_TRUE(block);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reminders->syncs == 2 && !notifier->isSyncWaiting(); }, kHangLimitMs));
    const std::chrono::milliseconds wait(3000);
    notifier = makeNotifier(wait);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reminders->syncs == 3 && !notifier->isSyncWaiting(); }, kHangLimitMs));

    QElapsedTimer sinceLastAsk;
    qint64 longestGap = 0;
    QObject::connect(notifier.get(), &ReminderSyncNotifier::syncScheduled, notifier.get(), [&] {
        if (sinceLastAsk.isValid())
            longestGap = std::max(longestGap, sinceLastAsk.elapsed());
        sinceLastAsk.start();
    });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(await(service->editSchedule("b1", {.startMinute = 541 + i})));
    QSignalSpy finished(notifier.get(), &ReminderSyncNotifier::syncFinished);
    ASSERT_TRUE(finished.wait(kHangLimitMs));
    // Each ask restarts the wait: the burst is one only if no two asks came a whole wait apart.
    ASSERT_LT(longestGap, wait.count()) << "the edits must come within the wait for this test to mean anything";
    EXPECT_EQ(reminders->syncs, 4) << "one sync for the whole burst";
    EXPECT_GE(sinceLastAsk.elapsed(), wait.count()) << "the sync waits after the last change";
    EXPECT_TRUE(notifier->state().has_value());
}

TEST_F(ReminderSyncTest, OnlyTaskChangesThatShowInRemindersAskForASync) {
    EXPECT_FALSE(asksForSync([&] { exec(*db, "UPDATE tasks SET notes = 'more', priority = 'high' WHERE id = 't1'"); }));
    EXPECT_TRUE(asksForSync([&] { exec(*db, "UPDATE tasks SET title = 'Ship it' WHERE id = 't1'"); }));
    EXPECT_TRUE(asksForSync([&] { exec(*db, "UPDATE projects SET name = 'Renamed' WHERE id = 'p1'"); }));
}

TEST_F(ReminderSyncTest, OverlappingSyncsEndWithTheNewestData) {
    ASSERT_TRUE(await(service->create("p1", {1, 2, 3, 4, 5, 6, 7}, 540, 660, QDate(2026, 1, 5), std::nullopt)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reminders->syncs == 2 && !notifier->isSyncWaiting(); }, kHangLimitMs));
    const int before = reminders->syncs;
    // The first sync is reading blocks when the block goes and a second sync is asked for.
    auto first = notifier->syncNow();
    await(service->remove("b1"));
    auto second = notifier->syncNow();
    await(std::move(second));
    await(std::move(first));
    EXPECT_EQ(reminders->lastBlockCount, 0) << "the last sync saw the block gone";
    EXPECT_EQ(reminders->syncs, before + 2);
    for (const auto &n : std::as_const(scheduler->pending))
        EXPECT_NE(n.title, "Tovrin Desktop") << "a reminder of the removed block outlived it";
}

TEST_F(ReminderSyncTest, AShownReminderOrANewDayPlansAgain) {
    // Weekly reminders are one moment each: once one is shown, next week's needs planning.
    emit scheduler->fired(42);
    EXPECT_TRUE(notifier->isSyncWaiting());
    QSignalSpy finished(notifier.get(), &ReminderSyncNotifier::syncFinished);
    ASSERT_TRUE(finished.wait(kHangLimitMs));
    EXPECT_EQ(reminders->syncs, 2);
    emit scheduler->clockChanged();
    EXPECT_TRUE(notifier->isSyncWaiting());
}

TEST_F(ReminderSyncTest, PermissionAndSyncAnswersWhetherNotificationsWork) {
    EXPECT_TRUE(await(notifier->requestPermissionsAndSync()));
    EXPECT_EQ(reminders->syncs, 2);
    EXPECT_FALSE(notifier->isSyncWaiting());
    auto other = std::make_shared<FakeScheduler>();
    other->missing = true;
    auto without = std::make_shared<ReminderService>(other);
    ReminderSyncNotifier denied(without, service, services->get(taskServiceProvider), services->get(projectServiceProvider));
    LogCapture log;
    EXPECT_FALSE(await(denied.requestPermissionsAndSync()));
}

} // namespace tovrin::test
