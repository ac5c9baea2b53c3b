/*
 * Tests the weekly review, which sets planned blocks against tracked sessions and completed tasks
 * per project, and the planner that expands recurring blocks into dated occurrences. Most tests
 * build blocks and sessions by hand, expand the blocks with weekOf, pass everything to
 * ReviewUsecases::build with a fixed current time and check the rows and totals. Weeks run from
 * Monday 00:00 to the next Monday 00:00, with the end excluded. The last test repeats this in a
 * zone with clock changes, where days and weeks differ in length.
 */
#include "focus_fixtures.h"

#include "features/focus/domain/planner_usecases.h"
#include "features/focus/domain/review_usecases.h"
#include "support/zone_guard.h"

#include <gmock/gmock.h>

#include <ctime>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;

namespace {

// Monday 2025-03-03 to Sunday 2025-03-09.
const QDate kMonday(2025, 3, 3);
// Worked out in the machine's own zone before any test runs, so the daylight saving test derives
// its own bounds instead of using these.
const QDateTime kWeekStart = kMonday.startOfDay();
const QDateTime kWeekEnd = kMonday.addDays(7).startOfDay();

// Minutes count from midnight of the day. The mask holds one bit per weekday from Monday as 1, so
// 4 is Wednesday, 8 Thursday, 16 Friday and 127 the whole week. The default start lies before the
// week under test, and no end date leaves the block open-ended.
TimeBlock block(const QString &id, const QString &projectId, qint64 startMinute, qint64 endMinute, qint64 mask = 127,
                const QDate &startsOn = QDate(2025, 1, 6), std::optional<QDate> endsOn = std::nullopt) {
    return TimeBlock({.id = id,
                      .projectId = projectId,
                      .startMinute = startMinute,
                      .endMinute = endMinute,
                      .weekdayMask = mask,
                      .startsOn = startsOn.startOfDay(),
                      .endsOn = endsOn ? std::optional<QDateTime>(endsOn->startOfDay()) : std::nullopt});
}

// The planner's date range includes its last day, so adding 6 reaches Sunday; adding 7 would bring
// in the next Monday.
QList<BlockOccurrence> weekOf(const QList<TimeBlock> &blocks, const QDate &monday = kMonday) {
    return PlannerUsecases::expand(blocks, monday, monday.addDays(6));
}

// Gives the projects in row order, so a comparison checks sorting as well as which rows are
// present.
QStringList rowKeys(const WeeklyReview &review) {
    QStringList keys;
    for (const ProjectWeekReview &row : review.projects)
        keys.append(row.project.key());
    return keys;
}

} // namespace

TEST(ReviewUsecasesTest, ASessionAcrossSundayMidnightSplitsBetweenTheTwoWeeks) {
    const Project a = project(QStringLiteral("a"), QStringLiteral("AAA"));
    const QList<WorkSession> sessions = {
        session(QStringLiteral("s"), QStringLiteral("a"), local(2025, 3, 9, 23, 0), local(2025, 3, 10, 1, 0))};
    // Well after both weeks, so the current time cuts nothing off and only the week bounds do.
    const QDateTime now = local(2025, 4, 1);
    EXPECT_EQ(ReviewUsecases::build(now, {}, {a}, sessions, {}, kMonday).trackedMinutes, 60);
    EXPECT_EQ(ReviewUsecases::build(now, {}, {a}, sessions, {}, kMonday.addDays(7)).trackedMinutes, 60);
    // The end moves from Monday 01:00 back to midnight, while the start, already inside the week,
    // stays.
    EXPECT_EQ(ReviewUsecases::clippedSession(sessions.first(), kWeekStart, now, kWeekEnd),
              (TimeSpan{local(2025, 3, 9, 23, 0), kWeekEnd}));
    // The week from 17 March has no overlap with the session, which gives no span rather than an
    // empty one.
    EXPECT_EQ(ReviewUsecases::clippedSession(sessions.first(), kWeekEnd.addDays(7), now, kWeekEnd.addDays(14)),
              std::nullopt);
}

TEST(ReviewUsecasesTest, PlannedTrackedAndAlignedMinutesPerProject) {
    // A is passed first but has the higher sort order, so B has to come out on top.
    const Project a = project(QStringLiteral("a"), QStringLiteral("AAA"), ProjectStatus::active, local(2025, 1, 1), 1);
    const Project b = project(QStringLiteral("b"), QStringLiteral("BBB"), ProjectStatus::active, local(2025, 1, 1), 0);
    // A: Wednesday 9:00–11:00 and, overlapping it, 10:00–12:00. B: Thursday 9:00–10:00.
    const QList<BlockOccurrence> occurrences =
        weekOf({block(QStringLiteral("a1"), QStringLiteral("a"), 540, 660, 4),
                block(QStringLiteral("a2"), QStringLiteral("a"), 600, 720, 4),
                block(QStringLiteral("b1"), QStringLiteral("b"), 540, 600, 8)});
    // The extra 30 seconds check that the running session is cut to whole minutes.
    const QDateTime now = local(2025, 3, 7, 12, 0, 30); // Friday
    const QList<WorkSession> sessions = {
        // Inside both of A's blocks: counted once, 90 minutes.
        session(QStringLiteral("in"), QStringLiteral("a"), local(2025, 3, 5, 9, 30), local(2025, 3, 5, 11, 0)),
        // A's work inside B's block: tracked for A, in plan for nobody.
        session(QStringLiteral("cross"), QStringLiteral("a"), local(2025, 3, 6, 9, 0), local(2025, 3, 6, 9, 45)),
        // Running since Wednesday 23:00 (A): counts up to now.
        session(QStringLiteral("run"), QStringLiteral("a"), local(2025, 3, 5, 23, 0)),
        // Half an hour before the week: nothing.
        session(QStringLiteral("old"), QStringLiteral("b"), local(2025, 3, 2, 10, 0), local(2025, 3, 2, 10, 30)),
        // 59 seconds: no whole minute.
        session(QStringLiteral("short"), QStringLiteral("b"), local(2025, 3, 4, 8, 0), local(2025, 3, 4, 8, 0, 59)),
    };
    // Any day of the week selects it: a Wednesday is passed here and the review still starts on
    // Monday.
    const WeeklyReview review = ReviewUsecases::build(now, occurrences, {a, b}, sessions, {}, QDate(2025, 3, 5));

    ASSERT_THAT(rowKeys(review), ElementsAre(QStringLiteral("BBB"), QStringLiteral("AAA"))) << "by sort order";
    const ProjectWeekReview &rowB = review.projects[0];
    const ProjectWeekReview &rowA = review.projects[1];
    // Planned time adds up the blocks, 120 + 120, without merging their overlap from 10:00 to
    // 11:00.
    EXPECT_EQ(rowA.plannedMinutes, 240);
    // The running session lasts from Wednesday 23:00 to Friday 12:00:30, which is 37 whole hours,
    // for 2355 minutes in all.
    EXPECT_EQ(rowA.trackedMinutes, 90 + 45 + (37 * 60));
    // The session overlaps the first block for 90 minutes and the second for 60; merging those
    // spans gives 90, where a plain sum would give 150.
    EXPECT_EQ(rowA.alignedMinutes, 90);
    EXPECT_EQ(rowB.plannedMinutes, 60);
    EXPECT_EQ(rowB.trackedMinutes, 0);
    EXPECT_EQ(rowB.alignedMinutes, 0);
    EXPECT_EQ(review.plannedMinutes, 300);
    EXPECT_EQ(review.trackedMinutes, rowA.trackedMinutes);
    EXPECT_EQ(review.alignedMinutes, 90);
}

TEST(ReviewUsecasesTest, UnionMinutesMergesTouchingSpansAndTruncatesEachMergedInterval) {
    const QDateTime t = local(2025, 3, 5, 9, 0);
    EXPECT_EQ(ReviewUsecases::unionMinutes({}), 0);
    // 9:00 to 10:00 and 9:30 to 10:30 merge into 9:00 to 10:30.
    EXPECT_EQ(ReviewUsecases::unionMinutes({{t, t.addSecs(3600)}, {t.addSecs(1800), t.addSecs(5400)}}), 90);
    // Given in reverse order, so the result must not depend on the caller sorting the spans.
    EXPECT_EQ(ReviewUsecases::unionMinutes({{t.addSecs(3600), t.addSecs(7200)}, {t, t.addSecs(3600)}}), 120)
        << "touching spans merge";
    // Truncation happens per merged interval: 90 seconds give 1 minute twice. Adding the seconds
    // first would give 180 and so 3 minutes.
    EXPECT_EQ(ReviewUsecases::unionMinutes({{t, t.addSecs(90)}, {t.addSecs(100), t.addSecs(190)}}), 2)
        << "two separate spans of 90 s: one minute each";
    // The second span lies wholly inside the first, and merging must keep the later end instead of
    // shrinking to the inner one.
    EXPECT_EQ(ReviewUsecases::unionMinutes({{t, t.addSecs(7200)}, {t.addSecs(60), t.addSecs(120)}}), 120);
}

TEST(ReviewUsecasesTest, RowsKeepActiveProjectsAndOthersOnlyWithWorkActiveFirst) {
    // The active project has the highest sort order, so its first place can only come from its
    // status.
    const Project active = project(QStringLiteral("a"), QStringLiteral("ACT"), ProjectStatus::active, local(2025, 1, 1), 5);
    const Project archived = project(QStringLiteral("z"), QStringLiteral("ARC"), ProjectStatus::archived, local(2025, 1, 1), 0);
    const Project parked = project(QStringLiteral("p"), QStringLiteral("PRK"), ProjectStatus::parked, local(2025, 1, 1), 1);
    // Times sit exactly on the bounds: the first millisecond of the week counts, the one before it
    // doesn't, and the end already belongs to the next week.
    const QList<Task> tasks = {
        focusTask(QStringLiteral("t1"), QStringLiteral("z"), TaskStatus::done, kWeekStart),             // counts
        focusTask(QStringLiteral("t2"), QStringLiteral("z"), TaskStatus::done, kWeekStart.addMSecs(-1)), // week before
        focusTask(QStringLiteral("t3"), QStringLiteral("z"), TaskStatus::done, kWeekEnd),               // week after
        focusTask(QStringLiteral("t4"), QStringLiteral("p"), TaskStatus::done, kWeekEnd.addDays(3)),
    };
    const WeeklyReview review =
        ReviewUsecases::build(local(2025, 3, 6), {}, {archived, parked, active}, {}, tasks, kMonday);
    // The parked project is left out because its only completion falls in the following week,
    // whereas the active one stays without any work.
    ASSERT_THAT(rowKeys(review), ElementsAre(QStringLiteral("ACT"), QStringLiteral("ARC")));
    EXPECT_EQ(review.projects[1].completedTasks, 1);
    EXPECT_EQ(review.completedTasks, 1);

    // The current time is still 6 March, before this week begins, so completions are counted by
    // week alone and aren't cut off at now.
    const WeeklyReview next =
        ReviewUsecases::build(local(2025, 3, 6), {}, {archived, parked, active}, {}, tasks, kMonday.addDays(7));
    EXPECT_THAT(rowKeys(next), ElementsAre(QStringLiteral("ACT"), QStringLiteral("ARC"), QStringLiteral("PRK")))
        << "t3 completed exactly at the next Monday 00:00 belongs to that week";
}

TEST(ReviewUsecasesTest, BadInputNeverGivesAWrongTotal) {
    const Project a = project(QStringLiteral("a"), QStringLiteral("AAA"));
    // Taken at face value, the backwards session would take 60 minutes off the total and the
    // orphan would add 120 that no row accounts for.
    const QList<WorkSession> sessions = {
        // An end before its start, arrived by sync.
        session(QStringLiteral("backwards"), QStringLiteral("a"), local(2025, 3, 5, 10, 0), local(2025, 3, 5, 9, 0)),
        // A session of a project that is gone.
        session(QStringLiteral("orphan"), QStringLiteral("gone"), local(2025, 3, 5, 10, 0), local(2025, 3, 5, 12, 0)),
    };
    // The default mask repeats this block on all seven days, yet none of it may reach the planned
    // total, as its project isn't in the list.
    const QList<BlockOccurrence> occurrences = weekOf({block(QStringLiteral("gone1"), QStringLiteral("gone"), 540, 600)});
    const WeeklyReview review = ReviewUsecases::build(local(2025, 3, 6), occurrences, {a}, sessions, {}, kMonday);
    EXPECT_EQ(review.trackedMinutes, 0);
    EXPECT_EQ(review.plannedMinutes, 0);
    // The known active project keeps its row even though nothing valid was tracked for it.
    ASSERT_EQ(review.projects.size(), 1);
}

TEST(ReviewUsecasesTest, PercentOfPlanRoundsHalvesAwayFromZero) {
    // Planned minutes come first: 60 of 480 is 12.5 and rounds up to 13, while 1 of 300 is about
    // 0.33 and rounds to 0.
    EXPECT_EQ(ReviewUsecases::percentOfPlan(480, 60), 13) << "12.5 %";
    // More work than planned goes above 100 and isn't capped.
    EXPECT_EQ(ReviewUsecases::percentOfPlan(60, 90), 150);
    EXPECT_EQ(ReviewUsecases::percentOfPlan(300, 1), 0);
    EXPECT_EQ(ReviewUsecases::percentOfPlan(200, 1), 1) << "0.5 %";
    // Without a plan there is no percentage, so callers have to handle the empty result even when
    // time was tracked.
    EXPECT_EQ(ReviewUsecases::percentOfPlan(0, 30), std::nullopt);
    EXPECT_EQ(ReviewUsecases::percentOfPlan(0, 0), std::nullopt);
}

TEST(ReviewUsecasesTest, WeekLabels) {
    // Monday and Sunday of a week give the same label. Within one month the name appears once and
    // the dash has no spaces; across months both names appear with a spaced dash. The year is that
    // of the Sunday, so 29 December 2025 is labelled 2026.
    const std::pair<QDate, const char *> cases[] = {
        {QDate(2025, 3, 3), "Mar 3\u20139, 2025"},
        {QDate(2025, 3, 9), "Mar 3\u20139, 2025"},
        {QDate(2025, 4, 2), "Mar 31 \u2013 Apr 6, 2025"},
        {QDate(2025, 12, 29), "Dec 29 \u2013 Jan 4, 2026"},
        {QDate(2026, 1, 4), "Dec 29 \u2013 Jan 4, 2026"},
    };
    for (const auto &[date, label] : cases)
        EXPECT_EQ(ReviewUsecases::weekLabel(date), QString::fromUtf8(label)) << date.toString(Qt::ISODate).toStdString();
}

TEST(PlannerUsecasesTest, WeekStartsAndExpansion) {
    // Sunday is the last day of its week, so it goes back six days; a Monday evening stays on its
    // own date.
    EXPECT_EQ(PlannerUsecases::startOfWeek(local(2025, 3, 9, 18, 0)), local(2025, 3, 3)) << "a Sunday";
    EXPECT_EQ(PlannerUsecases::startOfWeek(local(2025, 3, 3, 23, 59)), local(2025, 3, 3)) << "a Monday";

    // Monday and Thursday 9:00–11:00 from Wednesday 2025-03-05: only Thursday in that week.
    const QList<BlockOccurrence> fromWednesday =
        weekOf({block(QStringLiteral("b"), QStringLiteral("p"), 540, 660, 1 | 8, QDate(2025, 3, 5))});
    // The mask also names Monday, but 3 March lies before the start date and is dropped.
    ASSERT_EQ(fromWednesday.size(), 1);
    EXPECT_EQ(fromWednesday[0].start, local(2025, 3, 6, 9, 0));
    EXPECT_EQ(fromWednesday[0].end, local(2025, 3, 6, 11, 0));

    // Every day until Wednesday inclusive; a second block earlier in the day comes first.
    const QList<BlockOccurrence> untilWednesday =
        weekOf({block(QStringLiteral("late"), QStringLiteral("p"), 600, 1440, 127, QDate(2025, 1, 1), QDate(2025, 3, 5)),
                block(QStringLiteral("early"), QStringLiteral("p"), 0, 60, 1, QDate(2025, 1, 1), QDate(2025, 3, 5))});
    // The late block falls on Monday to Wednesday and the early one only on Monday, 3 + 1. Sorted
    // by start, index 0 is the early block and indexes 1 to 3 are the late ones, although the late
    // block was passed first.
    ASSERT_EQ(untilWednesday.size(), 4);
    EXPECT_EQ(untilWednesday[0].block.id(), QStringLiteral("early"));
    EXPECT_EQ(untilWednesday[1].end, local(2025, 3, 4)) << "minute 1440 is the next midnight";
    EXPECT_EQ(untilWednesday[3].start, local(2025, 3, 5, 10, 0));

    // A one-time block: its date only.
    const TimeBlock once = block(QStringLiteral("o"), QStringLiteral("p"), 60, 120, 16, QDate(2025, 3, 7), QDate(2025, 3, 7));
    EXPECT_EQ(weekOf({once}).size(), 1);
    EXPECT_TRUE(weekOf({once}, kMonday.addDays(7)).isEmpty());
}

TEST(ReviewUsecasesTest, AWeekAcrossADaylightSavingChangeIsMondayToMonday) {
    // Declared before any date in the test, so the local times below are resolved in this zone.
    const ZoneGuard zone("Europe/Berlin");
    // Clocks go forward on Sunday 2025-03-30 at 02:00: the week has 167 hours.
    const QDate monday(2025, 3, 24);
    const QDateTime weekStart = ReviewUsecases::weekStartOf(QDate(2025, 3, 30));
    const QDateTime weekEnd = ReviewUsecases::weekEndOf(QDate(2025, 3, 30));
    EXPECT_EQ(weekStart, QDateTime(monday, QTime(0, 0)));
    EXPECT_EQ(weekEnd, QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    // Seven days of 24 hours would be 168; the skipped hour shows that the end is found by
    // calendar date and not by adding seconds.
    EXPECT_EQ(weekStart.secsTo(weekEnd), 167 * 3600);
    EXPECT_EQ(ReviewUsecases::weekLabel(QDate(2025, 3, 30)), QString::fromUtf8("Mar 24\u201330, 2025"));
    // Late on the day of the change, where subtracting elapsed hours instead of days would miss
    // Monday's midnight.
    EXPECT_EQ(PlannerUsecases::startOfWeek(QDateTime(QDate(2025, 3, 30), QTime(23, 30))), weekStart);

    const Project a = project(QStringLiteral("a"), QStringLiteral("AAA"));
    // Sunday 23:00 to Monday 01:00 local still splits 60/60.
    const QList<WorkSession> sessions = {session(QStringLiteral("s"), QStringLiteral("a"),
                                                 QDateTime(QDate(2025, 3, 30), QTime(23, 0)),
                                                 QDateTime(QDate(2025, 3, 31), QTime(1, 0)))};
    // A whole-day block every day: Sunday holds 23 hours.
    const QList<BlockOccurrence> occurrences = weekOf({block(QStringLiteral("day"), QStringLiteral("a"), 0, 1440)}, monday);
    ASSERT_EQ(occurrences.size(), 7);
    const QDateTime now(QDate(2025, 4, 10), QTime(12, 0));
    const WeeklyReview review = ReviewUsecases::build(now, occurrences, {a}, sessions, {}, monday);
    EXPECT_EQ(review.trackedMinutes, 60);
    // Six days of 1440 minutes and one of 1380 make 10020, which equals the 167 hours of the week.
    EXPECT_EQ(review.plannedMinutes, 6 * 1440 + 23 * 60);
    // Sunday's block runs until midnight, so the whole hour tracked before it is in plan.
    EXPECT_EQ(review.alignedMinutes, 60);
    EXPECT_EQ(ReviewUsecases::build(now, {}, {a}, sessions, {}, monday.addDays(7)).trackedMinutes, 60);

    // Clocks go back on Sunday 2025-10-26: 169 hours, still Monday to Monday.
    const QDateTime autumnStart = ReviewUsecases::weekStartOf(QDate(2025, 10, 26));
    EXPECT_EQ(autumnStart, QDateTime(QDate(2025, 10, 20), QTime(0, 0)));
    EXPECT_EQ(autumnStart.secsTo(ReviewUsecases::weekEndOf(QDate(2025, 10, 26))), 169 * 3600);
}
