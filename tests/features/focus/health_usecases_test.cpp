/*
 * Pins down how a project's health is derived from its status, its open tasks and the whole
 * 24-hour periods since its last activity, together with the texts for planned and tracked
 * minutes. The cases are pure function calls against one fixed moment, so nothing depends on the
 * real clock or a database. The thresholds are tested from both sides, one second apart, because
 * that is where a change of rounding or comparison would show.
 */
#include "focus_fixtures.h"

#include "features/focus/domain/health_usecases.h"
#include "features/focus/domain/review_usecases.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// All ages below are offsets from this moment, which is also passed in as the current time.
const QDateTime kNow = local(2025, 6, 20, 12, 0);
const QString kP = QStringLiteral("p1");

// One unfinished task is the least that lets an active project be anything other than moving.
QList<Task> oneOpenTask() { return {focusTask(QStringLiteral("open"), kP)}; }

} // namespace

TEST(HealthUsecasesTest, HealthFollowsStatusOpenWorkAndDaysSinceActivity) {
    // Offsets in seconds keep the boundary cases exact: 4 * day is 345600 seconds, whatever the
    // calendar does.
    const qint64 day = 24 * 3600;
    struct Case {
        const char *name;
        Project project;
        QList<WorkSession> sessions;
        QList<Task> tasks;
        ProjectHealth expected;
    };
    // Created 400 days ago, so if activity were ignored and the creation date used instead, the
    // cases with open work would come out as stalled.
    const Project active = project(kP, QStringLiteral("TVK"), ProjectStatus::active, kNow.addDays(-400));
    // Status decides first: parked and archived projects rest whatever their work. An active
    // project without open tasks is moving at any age. Otherwise whole days since the last
    // activity count, or since creation if there was none: below 4 is moving, 4 to 9 slowing, 10
    // or more stalled. For example, 10 days minus one second truncates to 9 and is still slowing.
    const Case cases[] = {
        {"parked with overdue open work", project(kP, QStringLiteral("TVK"), ProjectStatus::parked, kNow.addDays(-400)), {},
         oneOpenTask(), ProjectHealth::resting},
        {"archived", project(kP, QStringLiteral("TVK"), ProjectStatus::archived), {}, {}, ProjectHealth::resting},
        {"no tasks, however old", active, {}, {}, ProjectHealth::moving},
        {"every task done", active, {},
         {focusTask(QStringLiteral("d"), kP, TaskStatus::done, kNow.addDays(-300))}, ProjectHealth::moving},
        {"created 12 days ago, no activity", project(kP, QStringLiteral("TVK"), ProjectStatus::active, kNow.addDays(-12)),
         {}, oneOpenTask(), ProjectHealth::stalled},
        {"created 5 days ago", project(kP, QStringLiteral("TVK"), ProjectStatus::active, kNow.addDays(-5)), {},
         oneOpenTask(), ProjectHealth::slowing},
        {"created 3 days 23 hours ago", project(kP, QStringLiteral("TVK"), ProjectStatus::active, kNow.addSecs(-(4 * day - 3600))),
         {}, oneOpenTask(), ProjectHealth::moving},
        {"activity exactly 4 x 24 h ago", active,
         {session(QStringLiteral("s"), kP, kNow.addSecs(-5 * day), kNow.addSecs(-4 * day))}, oneOpenTask(),
         ProjectHealth::slowing},
        {"activity 4 x 24 h minus a second ago", active,
         {session(QStringLiteral("s"), kP, kNow.addSecs(-5 * day), kNow.addSecs(-4 * day + 1))}, oneOpenTask(),
         ProjectHealth::moving},
        {"activity exactly 10 x 24 h ago", active,
         {session(QStringLiteral("s"), kP, kNow.addSecs(-11 * day), kNow.addSecs(-10 * day))}, oneOpenTask(),
         ProjectHealth::stalled},
        {"activity 10 x 24 h minus a second ago", active,
         {session(QStringLiteral("s"), kP, kNow.addSecs(-11 * day), kNow.addSecs(-10 * day + 1))}, oneOpenTask(),
         ProjectHealth::slowing},
        {"a session running for 5 days counts by its start", active,
         {session(QStringLiteral("s"), kP, kNow.addSecs(-5 * day))}, oneOpenTask(), ProjectHealth::slowing},
        {"a task completed after now (clocks apart)", active, {},
         {focusTask(QStringLiteral("open"), kP), focusTask(QStringLiteral("d"), kP, TaskStatus::done, kNow.addDays(2))},
         ProjectHealth::moving},
        {"a completion of a reopened task still counts", active, {},
         {focusTask(QStringLiteral("open"), kP, TaskStatus::todo, kNow.addDays(-1))}, ProjectHealth::moving},
        {"the latest of sessions and completions wins", active,
         {session(QStringLiteral("s"), kP, kNow.addDays(-30), kNow.addDays(-29))},
         {focusTask(QStringLiteral("open"), kP), focusTask(QStringLiteral("d"), kP, TaskStatus::done, kNow.addDays(-6))},
         ProjectHealth::slowing},
    };
    // The case name is appended to the failure, since the loop reports the same source line for
    // each row.
    for (const Case &c : cases)
        EXPECT_EQ(HealthUsecases::healthOf(kNow, c.project, c.sessions, c.tasks), c.expected) << c.name;
}

TEST(HealthUsecasesTest, DaysSinceActivityCountsWhole24HourPeriodsAndCanBeNegative) {
    const qint64 day = 24 * 3600;
    // Without sessions or completions there is no activity at all, which must stay distinct from
    // zero days; healthOf's cases show creation taking over then.
    EXPECT_EQ(HealthUsecases::daysSinceActivity(kNow, {}, {}), std::nullopt);
    EXPECT_EQ(HealthUsecases::lastActivity({}, {}), std::nullopt);

    const auto daysFor = [](const QDateTime &completed) {
        return HealthUsecases::daysSinceActivity(kNow, {},
                                                 {focusTask(QStringLiteral("d"), kP, TaskStatus::done, completed)});
    };
    EXPECT_EQ(daysFor(kNow.addSecs(-4 * day)), 4);
    EXPECT_EQ(daysFor(kNow.addSecs(-4 * day + 1)), 3);
    EXPECT_EQ(daysFor(kNow), 0);
    // Two days and a minute ahead is about -2.0007 days; flooring would give -3.
    EXPECT_EQ(daysFor(kNow.addSecs(2 * day + 60)), -2) << "truncated toward zero";
    EXPECT_EQ(daysFor(kNow.addSecs(3600)), 0);

    // The running session has no end, so its start stands in for it. That is one day and five
    // seconds ago, later than the other's end two days ago, so it wins.
    const QList<WorkSession> sessions = {session(QStringLiteral("ended"), kP, kNow.addDays(-3), kNow.addDays(-2)),
                                         session(QStringLiteral("running"), kP, kNow.addDays(-1).addSecs(-5))};
    EXPECT_EQ(HealthUsecases::lastActivity(sessions, {}), kNow.addDays(-1).addSecs(-5));
}

TEST(HealthUsecasesTest, AdherenceSummaryAndMinuteTexts) {
    // The first argument is planned minutes, the second tracked. Each zero side has its own
    // wording, and negative values read the same as zero.
    EXPECT_EQ(HealthUsecases::adherenceSummary(0, 0), QStringLiteral("Nothing planned, nothing tracked."));
    EXPECT_EQ(HealthUsecases::adherenceSummary(0, 45), QStringLiteral("45m tracked against no plan."));
    EXPECT_EQ(HealthUsecases::adherenceSummary(135, 0), QStringLiteral("2h 15m planned, none of it tracked."));
    EXPECT_EQ(HealthUsecases::adherenceSummary(480, 60), QStringLiteral("1h of 8h planned."));
    EXPECT_EQ(HealthUsecases::adherenceSummary(-5, -1), QStringLiteral("Nothing planned, nothing tracked."));

    // Hours are the largest unit, so 6000 minutes stay 100h, and a zero minute part is dropped.
    // Negative input isn't split into hours: -90 gives -90m.
    const std::pair<qint64, const char *> texts[] = {{0, "0m"},  {45, "45m"},  {59, "59m"},   {60, "1h"},
                                                     {61, "1h 1m"}, {135, "2h 15m"}, {-90, "-90m"}, {6000, "100h"}};
    for (const auto &[minutes, text] : texts)
        EXPECT_EQ(ReviewUsecases::formatMinutes(minutes), QString::fromUtf8(text));
}
