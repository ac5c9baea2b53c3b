/*
 * Drives a FocusNotifier against a database without loading a screen, and checks which project and
 * task it selects, what it shows of a running session, and how it counts today's minutes. The
 * tests change tables with plain SQL or put a session in directly, as a sync would, so the
 * notifier learns of it only by watching the store. Its state therefore follows a little later,
 * and checks of a changed state come after a wait. Time is the fixture's now, which stands still
 * until a test moves it.
 */
#include "focus_ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;

class FocusNotifierTest : public FocusUiFixture {
public:
    // Runs the event loop while it polls, so queued database results can reach the notifier. It
    // returns as soon as the condition holds, and false once the limit has passed.
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kHangLimitMs); }
    // Ready with the selected project's three tasks (the other project's task is not read).
    bool ready() { return notifier->state().status == ViewStatus::ready && notifier->state().tasks.size() == 3; }
};

TEST_F(FocusNotifierTest, SelectionFollowsProjectsTasksAndASessionFromAnotherDevice) {
    // Attached before the first rows load, so that the inserts, removals and moves caused below
    // are all checked; Fatal aborts the test at the first inconsistent model signal.
    QAbstractItemModelTester tester(notifier->projectsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    EXPECT_EQ(notifier->selectedProjectId(), QStringLiteral("p1")) << "the first active project";

    notifier->selectTask(QStringLiteral("t1"));
    // Written past the notifier, so the selection can only be dropped by its watch on the tasks.
    exec(*db, QStringLiteral("UPDATE tasks SET status = 'done' WHERE id = 't1'"));
    ASSERT_TRUE(waitUntil([&] { return notifier->selectedTaskId().isEmpty(); })) << "a task marked done is dropped";

    notifier->selectTask(QStringLiteral("t2"));
    exec(*db, QStringLiteral("UPDATE projects SET status = 'parked' WHERE id = 'p1'"));
    ASSERT_TRUE(waitUntil([&] { return notifier->selectedProjectId() == QStringLiteral("p2"); }));
    EXPECT_TRUE(notifier->selectedTaskId().isEmpty());
    EXPECT_EQ(notifier->projectsModel()->count(), 1);
    // A wait of its own: the new selection is visible before the tasks of p2 have been read.
    ASSERT_TRUE(waitUntil([&] { return notifier->state().tasks.size() == 1; })) << "the tasks follow the selection";
    EXPECT_EQ(notifier->state().availableTasks().first().id(), QStringLiteral("t4"));

    // A session that arrived by sync, against the parked project: it takes over the selection and
    // the screen still offers Stop.
    put(session(QStringLiteral("synced"), QStringLiteral("p1"), now.addSecs(-600), std::nullopt, QStringLiteral("t2")));
    ASSERT_TRUE(waitUntil([&] { return notifier->running(); }));
    EXPECT_EQ(notifier->selectedProjectId(), QStringLiteral("p1"));
    EXPECT_EQ(notifier->selectedTaskId(), QStringLiteral("t2"));
    EXPECT_EQ(notifier->clockText(), QStringLiteral("00:10:00"));
    // The synced session holds the selection on p1 although p1 is parked, so even a valid active
    // project is refused here.
    notifier->prepare(QStringLiteral("p2"));
    EXPECT_EQ(notifier->selectedProjectId(), QStringLiteral("p1")) << "prepare does nothing while a session runs";

    // With both projects active again, the sort order 5 places p1 behind p2, and the model tester
    // sees the change of rows.
    exec(*db, QStringLiteral("UPDATE projects SET status = 'active'"));
    exec(*db, QStringLiteral("UPDATE projects SET sort_order = 5 WHERE id = 'p1'"));
    ASSERT_TRUE(waitUntil([&] { return notifier->projectsModel()->count() == 2; }));
    EXPECT_EQ(notifier->projectsModel()->rows().first().key, QStringLiteral("p2")) << "rows move with the list order";
}

TEST_F(FocusNotifierTest, ARunningSessionWhoseTaskWasDeletedShowsNoSpecificTask) {
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    put(session(QStringLiteral("synced"), QStringLiteral("p1"), now.addSecs(-120), std::nullopt, QStringLiteral("gone")));
    // The session names the task "gone", which has no row; the session must still count as
    // running, with the title falling back to the text for no task.
    ASSERT_TRUE(waitUntil([&] { return notifier->running(); }));
    EXPECT_EQ(notifier->selectedTaskTitle(), QStringLiteral("No specific task"));
    EXPECT_EQ(notifier->runningLabel(), QString::fromUtf8("Tovrin Desktop · TVK"));
    // The session began 120 seconds before now and now does not move, so it ends at exactly two
    // minutes, above the one minute below which a session is deleted with a notice.
    notifier->stop();
    ASSERT_TRUE(waitUntil([&] { return !notifier->running() && !notifier->busy(); }));
    EXPECT_TRUE(notifier->notice().isEmpty()) << "two minutes are kept";
    EXPECT_EQ(notifier->trackedMinutesToday(), 2);
}

TEST_F(FocusNotifierTest, PrepareSelectsAnActiveProjectOnlyAndClearsTheTask) {
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    notifier->selectTask(QStringLiteral("t1"));
    // An unknown id and a null one are both ignored, leaving the project and the chosen task as
    // they were.
    notifier->prepare(QStringLiteral("gone"));
    notifier->prepare(QString());
    EXPECT_EQ(notifier->selectedProjectId(), QStringLiteral("p1"));
    EXPECT_EQ(notifier->selectedTaskId(), QStringLiteral("t1"));
    notifier->prepare(QStringLiteral("p2"));
    EXPECT_EQ(notifier->selectedProjectId(), QStringLiteral("p2"));
    EXPECT_TRUE(notifier->selectedTaskId().isEmpty());
}

TEST_F(FocusNotifierTest, TodayCountsWholeSessionsThatOverlapTheDay) {
    now = local(2025, 3, 5, 0, 30);
    // Runs from 23:30 to 00:20 and counts with its full 50 minutes, not only the 20 that fall
    // after midnight. The next session ended the day before and must not be read at all.
    put(session(QStringLiteral("night"), QStringLiteral("p1"), local(2025, 3, 4, 23, 30), local(2025, 3, 5, 0, 20)));
    put(session(QStringLiteral("yesterday"), QStringLiteral("p1"), local(2025, 3, 4, 10, 0), local(2025, 3, 4, 11, 0)));
    put(session(QStringLiteral("run"), QStringLiteral("p2"), now.addSecs(-90)));
    // A fresh notifier reads today at its start.
    notifier = std::make_shared<FocusNotifier>(service, services->get(projectServiceProvider),
                                               services->get(taskServiceProvider), [this] { return now; },
                                               std::chrono::milliseconds(10));
    ASSERT_TRUE(waitUntil([&] { return notifier->state().todaySessions.size() == 2; }));
    EXPECT_EQ(notifier->trackedMinutesToday(), 51) << "50 across midnight, 1 of the running 90 seconds";
    // No row changes here: the running session grows from 90 to 120 seconds, so the total goes
    // from 50 + 1 to 50 + 2 when it is asked for again.
    now = now.addSecs(30);
    EXPECT_EQ(notifier->trackedMinutesToday(), 52);
}

TEST_F(FocusNotifierTest, AFailedStartLeavesTheStateAndReportsTheError) {
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    // The store refuses every session write.
    exec(*db, QStringLiteral("DROP TABLE work_sessions"));
    notifier->start();
    // The failure arrives after start() has returned, so both the error text and the end of the
    // busy state are waited for before the state is checked.
    ASSERT_TRUE(waitUntil([&] { return !notifier->error().isEmpty() && !notifier->busy(); }));
    EXPECT_FALSE(notifier->running());
    notifier->clearError();
    EXPECT_TRUE(notifier->error().isEmpty());
}

TEST(FocusClockTest, ClockText) {
    using std::chrono::milliseconds;
    EXPECT_EQ(FocusNotifier::formatClock(milliseconds(0)), QStringLiteral("00:00:00"));
    // 7 * 60 + 5 is 425 seconds, and the 999 milliseconds are cut off, not rounded up to 00:07:06.
    EXPECT_EQ(FocusNotifier::formatClock(milliseconds((7 * 60 + 5) * 1000 + 999)), QStringLiteral("00:07:05"));
    // Hours neither wrap at 24 nor stop at two digits.
    EXPECT_EQ(FocusNotifier::formatClock(milliseconds(100LL * 3600 * 1000)), QStringLiteral("100:00:00"));
    EXPECT_EQ(FocusNotifier::formatClock(milliseconds(125LL * 3600 * 1000)), QStringLiteral("125:00:00"));
}
