/*
 * Drives the reminder service with a fake scheduler that holds pending notifications in memory,
 * can pretend that no notification service exists, and can emit clicks. The tests hand over
 * blocks, project names and tasks, then look at what is pending and what was logged. The planning
 * time and the scheduler's clock are set apart from each other, so a moment can pass between the
 * two.
 */
#include "fake_scheduler.h"
#include "features/planner/domain/reminder_usecases.h"
#include "features/planner/reminders/reminder_service.h"
#include "planner_fixtures.h"
#include "support/coro.h"

#include <gtest/gtest.h>

namespace tovrin::test {

namespace {

struct Subject {
    Subject() : service(scheduler, [this] { return now; }) {}
    // Members are built in the order they are declared, so the scheduler and now must stand before
    // the service that receives them.
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    QDateTime now = moment(2026, 4, 27, 8, 55);
    ReminderService service;
};

} // namespace

TEST(ReminderServiceTest, AMomentThatPassedWhilePlanningIsSkippedAndTheRestStays) {
    Subject s;
    // Planned at 8:55, handed over at 9:00:30: "Starting now" at 9:00 has passed by then.
    s.scheduler->clock = [] { return moment(2026, 4, 27, 9, 0).addSecs(30); };
    // At 8:55 this block gives 9:00 and 11:00 today and 8:50 next Monday, because today's 8:50 is
    // over. The task adds its due time, and of these four only 9:00 is lost at hand-over.
    const PlannedBlock block = planned(timeBlock("b1", 540, 660, 1, QDate(2026, 4, 6)));
    const QList<Task> tasks{reminderTask("t1", moment(2026, 4, 28, 9), std::nullopt)};
    LogCapture log;
    EXPECT_TRUE(await(s.service.syncAll({block}, {{"p1", "Tovrin Desktop"}}, tasks)));
    QList<QDateTime> moments;
    for (const auto &n : std::as_const(s.scheduler->pending))
        moments.append(n.at);
    // The pending notifications are keyed by id, so their order says nothing about time.
    std::sort(moments.begin(), moments.end());
    EXPECT_EQ(moments, (QList<QDateTime>{moment(2026, 4, 27, 11), moment(2026, 4, 28, 9), moment(2026, 5, 4, 8, 50)}));
    // A passed moment is an expected case: it is logged as information and the sync still answers
    // true.
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join("\n").toStdString();
    // The id is made from the block, the weekday (Monday is 1) and the offset in minutes.
    EXPECT_TRUE(log.infos.contains(QStringLiteral("Reminder %1 skipped: its moment has passed")
                                       .arg(ReminderUsecases::notificationId({"b1", "1", "0"}))));
    EXPECT_TRUE(log.infos.contains("Reminder sync done. scheduled=3 pending=3"));
    const PlannedNotification task = s.scheduler->pending.value(ReminderUsecases::notificationId({"t1", "due"}));
    EXPECT_EQ(task.title, "TVK-7-abc · Tovrin Desktop");
    EXPECT_EQ(ReminderUsecases::parsePayload(task.payload),
              (NotificationPayload{{"type", "task"}, {"taskId", "t1"}, {"projectId", "p1"}}));
}

TEST(ReminderServiceTest, NothingToPlanCancelsEverything) {
    Subject s;
    // Stands for a reminder left from an earlier plan. A sync replaces the whole pending set, so
    // an empty plan must remove it too.
    s.scheduler->pending.insert(1, {1, "old", "old", moment(2026, 5, 1), ""});
    LogCapture log;
    EXPECT_TRUE(await(s.service.syncAll({}, {}, {})));
    EXPECT_TRUE(s.scheduler->pending.isEmpty());
    EXPECT_TRUE(log.infos.contains("Reminder sync done. scheduled=0"));
}

TEST(ReminderServiceTest, InitialisesOnceAndAnswersFalseWithoutANotificationService) {
    Subject s;
    s.scheduler->missing = true;
    LogCapture log;
    // Each call tries to initialise first, and a failed try is not remembered as done.
    EXPECT_FALSE(await(s.service.requestPermissions()));
    EXPECT_FALSE(await(s.service.syncAll({}, {}, {})));
    EXPECT_EQ(log.warnings, (QStringList{
                                "Notification permission request failed: no notification service on the session bus",
                                "Reminder sync skipped: no notification service on the session bus"}));
    // The service arrives later: the next call succeeds, and later ones do nothing more.
    s.scheduler->missing = false;
    EXPECT_TRUE(await(s.service.requestPermissions()));
    await(s.service.init());
    // Two tries failed and the third succeeded; the init call after that adds none.
    EXPECT_EQ(s.scheduler->initializations, 3);
    EXPECT_EQ(s.scheduler->appName, "Tovrin");
    EXPECT_EQ(log.infos.filter("ReminderService initialized. tz.local=").size(), 1);
    EXPECT_TRUE(log.infos.contains("Notification permission -> granted:true"));
}

TEST(ReminderServiceTest, AClickBeforeTheHandlerIsDeliveredOnce) {
    Subject s;
    await(s.service.init());
    QList<NotificationPayload> delivered;
    emit s.scheduler->activated("");
    emit s.scheduler->activated("&=");
    emit s.scheduler->activated("type=block&blockId=b0");
    emit s.scheduler->activated("type=block&blockId=b1"); // a later early click replaces the earlier
    // Setting the handler delivers the click that was kept and forgets it, so the second handler
    // gets nothing and the list holds b1 once.
    s.service.setOnNotificationTap([&](const NotificationPayload &p) { delivered.append(p); });
    s.service.setOnNotificationTap([&](const NotificationPayload &p) { delivered.append(p); });
    EXPECT_EQ(delivered, (QList<NotificationPayload>{{{"type", "block"}, {"blockId", "b1"}}}));
    // With a handler in place the click is delivered at once, and %20 in its text is decoded to a
    // space.
    emit s.scheduler->activated("type=task&taskId=t1&projectId=p%201");
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered[1].value("projectId"), "p 1");
}

} // namespace tovrin::test
