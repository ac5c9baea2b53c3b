/*
 * Checks the pure planning rules behind reminders: when blocks and tasks give a reminder, how many
 * are kept, and which ids, titles and texts they carry. The time is passed in as an argument, so
 * each expected moment can be worked out by hand. The first tests fix forBlock, forTasks and
 * applyBudget one by one, and the plan test then uses these three as the reference for the
 * combined calculation. The last test covers the texts used to notice task changes and to carry a
 * click's data.
 */
#include "features/planner/domain/reminder_usecases.h"
#include "planner_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin::test {

namespace {

const QString kRange = QStringLiteral("9:00 AM ") + kDash + QStringLiteral(" 11:00 AM");

// A weekly Monday block, 9:00 to 11:00, from Monday 6 April 2026, without end.
PlannedBlock mondays() { return planned(timeBlock("b1", 540, 660, 1, QDate(2026, 4, 6))); }

// The parts depend on the kind: block, weekday and offset or "end" for a weekly block, block, full
// date and offset for a dated one, and task with "remind" or "due" for a task.
int id(const QStringList &parts) { return ReminderUsecases::notificationId(parts); }

} // namespace

TEST(ReminderPlanningTest, WeeklyBlockAskedOnItsDayBeforeTheStart) {
    // 27 April is a Monday, so the block falls on the day of asking. The list comes back ordered
    // by time and not by offset, which puts the 10-minute reminder last.
    const auto reminders = ReminderUsecases::forBlock(mondays(), moment(2026, 4, 27, 8, 55));
    ASSERT_EQ(reminders.size(), 3);
    const NotificationPayload payload{{"type", "block"}, {"blockId", "b1"}};
    EXPECT_EQ(reminders[0], (ScheduledReminder{id({"b1", "1", "0"}), ReminderKind::blockStarting, "Tovrin Desktop",
                                               QStringLiteral("Starting now · ") + kRange, moment(2026, 4, 27, 9, 0),
                                               ReminderRepeat::weekly, payload}));
    EXPECT_EQ(reminders[1], (ScheduledReminder{id({"b1", "1", "end"}), ReminderKind::blockEnding, "Tovrin Desktop",
                                               QStringLiteral("Planned time ended · ") + kRange, moment(2026, 4, 27, 11, 0),
                                               ReminderRepeat::weekly, payload}));
    // 8:50 has passed: next Monday's.
    EXPECT_EQ(reminders[2], (ScheduledReminder{id({"b1", "1", "10"}), ReminderKind::blockStarting, "Tovrin Desktop",
                                               QStringLiteral("In 10 min · ") + kRange, moment(2026, 5, 4, 8, 50),
                                               ReminderRepeat::weekly, payload}));
}

TEST(ReminderPlanningTest, WhenTheBlockFalls) {
    struct Case {
        const char *name;
        PlannedBlock block;
        QDateTime now;
        QList<QDateTime> moments;
    };
    // Masks give Monday the lowest bit, so 1 | 16 is Monday and Friday and 127 is every day. Block
    // b2 starts on Wednesday 13 May, so its first Friday is the 15th and its first Monday the
    // 18th, with three moments each. A moment equal to the time of asking counts as passed: b4
    // asked at 15:00 gives nothing.
    const QList<Case> cases{
        {"weekly, asked on a Tuesday: next Monday", mondays(), moment(2026, 4, 28, 10),
         {moment(2026, 5, 4, 8, 50), moment(2026, 5, 4, 9), moment(2026, 5, 4, 11)}},
        {"weekly from next month: within seven days of its start",
         planned(timeBlock("b2", 540, 660, 1 | 16, QDate(2026, 5, 13))), moment(2026, 4, 27, 10),
         {moment(2026, 5, 15, 8, 50), moment(2026, 5, 15, 9), moment(2026, 5, 15, 11), moment(2026, 5, 18, 8, 50), moment(2026, 5, 18, 9),
          moment(2026, 5, 18, 11)}},
        {"dated block already over", planned(timeBlock("b3", 540, 660, 127, QDate(2026, 3, 1), QDate(2026, 3, 31))),
         moment(2026, 4, 27, 10), {}},
        {"one-time, asked during it: only the end",
         planned(timeBlock("b4", 840, 900, 1, QDate(2026, 4, 27), QDate(2026, 4, 27))), moment(2026, 4, 27, 14, 30),
         {moment(2026, 4, 27, 15)}},
        {"one-time, asked at its end: nothing",
         planned(timeBlock("b4", 840, 900, 1, QDate(2026, 4, 27), QDate(2026, 4, 27))), moment(2026, 4, 27, 15), {}},
        {"no offsets: only the end", planned(timeBlock("b5", 540, 660, 1, QDate(2026, 4, 6)), {}), moment(2026, 4, 27, 8),
         {moment(2026, 4, 27, 11)}},
        {"ends at minute 1440: the next midnight",
         planned(timeBlock("b8", 1380, 1440, 127, QDate(2026, 4, 27), QDate(2026, 4, 27)), {0}), moment(2026, 4, 27, 10),
         {moment(2026, 4, 27, 23), moment(2026, 4, 28)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(momentsOf(ReminderUsecases::forBlock(c.block, c.now)), c.moments) << c.name;
}

TEST(ReminderPlanningTest, ADatedBlockStopsAtSixtyFour) {
    // Every day for 60 days, asked before it starts.
    const PlannedBlock block = planned(timeBlock("b6", 540, 660, 127, QDate(2026, 5, 1), QDate(2026, 6, 29)));
    // 1 May to 29 June is 60 days, and three reminders a day would make 180. The cut falls inside
    // a day, since 21 × 3 = 63 leaves room for one more.
    const auto reminders = ReminderUsecases::forBlock(block, moment(2026, 4, 27, 10));
    ASSERT_EQ(reminders.size(), 64);
    // 21 whole days of three, then the 22nd day's first start reminder.
    EXPECT_EQ(reminders[62].remindAt, moment(2026, 5, 21, 11));
    EXPECT_EQ(reminders[63].remindAt, moment(2026, 5, 22, 8, 50));
    // A dated block has one reminder per date, so the id names year, month and day where a weekly
    // one names the weekday.
    EXPECT_EQ(reminders[63].id, id({"b6", "2026", "5", "22", "10"}));
    EXPECT_EQ(reminders[63].repeat, ReminderRepeat::once);
}

TEST(ReminderPlanningTest, AReminderOnADaylightSavingDayIsAtTheClockTimeItNames) {
    // The moments below are local times, so the zone has to be set before they are made.
    const TzGuard zone("Europe/Berlin");
    // Clocks go forward at 2:00 on Sunday 29 March 2026.
    const auto reminders = ReminderUsecases::forBlock(planned(timeBlock("b7", 540, 660, 64, QDate(2026, 3, 1))),
                                                      moment(2026, 3, 28, 12));
    // Mask 64 is Sunday alone, and the next Sunday after the time of asking is the day of the
    // change.
    ASSERT_EQ(reminders.size(), 3);
    // Adding 540 minutes to midnight would give 10:00 on this day. The reminder has to be built
    // from the clock time instead.
    EXPECT_EQ(reminders[0].remindAt.time(), QTime(8, 50));
    EXPECT_EQ(reminders[1].remindAt.time(), QTime(9, 0));
    EXPECT_EQ(reminders[2].remindAt.time(), QTime(11, 0));
    EXPECT_EQ(reminders[0].remindAt.date(), QDate(2026, 3, 29));
    // The day is 23 hours long: midnight to 9:00 is 8 hours.
    EXPECT_EQ(QDate(2026, 3, 29).startOfDay().secsTo(reminders[1].remindAt), 8 * 3600);
}

TEST(ReminderPlanningTest, TaskReminders) {
    const QDateTime now = moment(2026, 4, 27, 10);
    // Names are trimmed before use, so p1 shows without its spaces and p2 counts as having no
    // name.
    const QHash<QString, QString> names{{"p1", "  Tovrin Desktop "}, {"p2", "   "}};
    const QList<Task> tasks{
        reminderTask("same", moment(2026, 4, 28, 9), moment(2026, 4, 28, 9)),
        reminderTask("pastRemind", moment(2026, 4, 29, 9), moment(2026, 4, 27, 9)),
        reminderTask("done", moment(2026, 4, 29, 9), moment(2026, 4, 29, 8), TaskStatus::done),
        reminderTask("blank", std::nullopt, moment(2026, 4, 30, 9), TaskStatus::inProgress, "Call back", "p2"),
        reminderTask("gone", std::nullopt, moment(2026, 5, 1, 9), TaskStatus::todo, "Orphan", "p3"),
    };
    // Five tasks give four reminders. In "same" both times are equal and only the remind one is
    // kept, "pastRemind" loses its remind time from an hour ago and keeps the due one, and "done"
    // gives nothing.
    const auto reminders = ReminderUsecases::forTasks(tasks, now, names);
    ASSERT_EQ(reminders.size(), 4);
    EXPECT_EQ(reminders[0], (ScheduledReminder{id({"same", "remind"}), ReminderKind::taskReminder,
                                               "TVK-7-abc · Tovrin Desktop", "Write notes", moment(2026, 4, 28, 9),
                                               ReminderRepeat::once,
                                               {{"type", "task"}, {"taskId", "same"}, {"projectId", "p1"}}}));
    EXPECT_EQ(reminders[1].kind, ReminderKind::taskDue);
    EXPECT_EQ(reminders[1].id, id({"pastRemind", "due"}));
    EXPECT_EQ(reminders[2].title, "TVK-7-abc") << "a blank project name gives the key alone";
    EXPECT_EQ(reminders[2].body, "Call back");
    EXPECT_EQ(reminders[3].title, "TVK-7-abc") << "a project missing from the map too";
}

TEST(ReminderPlanningTest, BudgetKeepsTheEarliestOfEachGroup) {
    // Makes reminders one hour apart, the first hourBase hours after the start of 1 May, so that
    // the lists interleave and the cuts can be counted.
    const auto make = [](int count, int hourBase, ReminderKind kind) {
        QList<ScheduledReminder> list;
        for (int i = 0; i < count; ++i)
            list.append({i, kind, "t", "b", moment(2026, 5, 1).addSecs(qint64(hourBase + i) * 3600), ReminderRepeat::once, {}});
        return list;
    };
    const auto blocks = make(40, 0, ReminderKind::blockStarting);
    const auto tasks = make(30, 1, ReminderKind::taskDue);
    const auto kept = ReminderUsecases::applyBudget(blocks, {}, tasks);
    // 40 blocks are cut to 30 and 30 tasks to 25, which makes 55.
    ASSERT_EQ(kept.size(), 55);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](auto &r) { return r.kind == ReminderKind::blockStarting; }), 30);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](auto &a, auto &b) { return a.remindAt < b.remindAt; }));
    // The last block kept lies at hour 29 and the last task kept at hour 25, so a block closes the
    // merged list.
    EXPECT_EQ(kept.last().remindAt, blocks[29].remindAt);
    // Never more than 64.
    EXPECT_EQ(ReminderUsecases::applyBudget(blocks, make(20, 0, ReminderKind::taskDue), tasks).size(), 64);
}

// What a sync schedules when only the kept reminders are made: the same as making every
// reminder, sorting and cutting, ties included.
TEST(ReminderPlanningTest, PlanKeepsWhatTheBudgetKeepsOfEverything) {
    struct Case {
        const char *name;
        QByteArray zone;
        QDateTime now;
        int copies;
    };
    const Case cases[] = {
        {"few: nothing is cut", "Europe/Berlin", moment(2026, 4, 27, 8, 55), 1},
        {"many, ties at the cut", "Europe/Berlin", moment(2026, 4, 27, 8, 55), 12},
        {"across the spring-forward night", "Europe/Berlin", moment(2026, 3, 28, 22), 12},
        {"across the autumn night", "America/New_York", moment(2026, 10, 31, 23, 30), 12},
        {"a half-hour change", "Australia/Lord_Howe", moment(2026, 10, 3, 12), 12},
    };
    for (const Case &c : cases) {
        const TzGuard zone(c.zone);
        const QDate today = c.now.date();
        QList<PlannedBlock> blocks;
        QList<Task> tasks;
        // Each copy repeats the same schedules under other ids, so moments tie across blocks
        // and tasks; the tasks fall on the blocks' moments too.
        for (int i = 0; i < c.copies; ++i) {
            const QString n = QString::number(i);
            // Starts at 2:00, 2:30 or 3:00 by turns, around the hour in which clocks change, and
            // began three days ago so that it is already running.
            blocks.append(planned(timeBlock("weekly" + n, 120 + 30 * (i % 3), 600, 127, today.addDays(-3))));
            // The mask is Monday, Wednesday, Friday and Sunday. On Sunday 29 March its 2:30 start
            // does not exist in Berlin, and its end at 1440 belongs to the next midnight.
            blocks.append(planned(timeBlock("dated" + n, 150, 1440, 0b1010101, today, today.addDays(20)), {30, 10, 0}));
            // Qt counts Monday as 1, so the shift by one gives today's bit: on a Saturday 1 << 5
            // is 32.
            blocks.append(planned(timeBlock("once" + n, 540, 660, qint64(1) << (today.dayOfWeek() - 1), today, today)));
            // Without offsets only the end counts, so this block adds 1:00 on each day from the
            // day after tomorrow.
            blocks.append(planned(timeBlock("later" + n, 0, 60, 127, today.addDays(2), today.addDays(9)), {}));
            const QDateTime nine(today.addDays(1 + i % 2), QTime(9, 0));
            // Project ids run through p0, p1 and p2. The first is missing from the names and the
            // last is blank, so titles with and without a project name are compared.
            tasks.append(reminderTask("due" + n, nine, std::nullopt, TaskStatus::todo, "Due " + n, "p" + QString::number(i % 3)));
            // The two times differ, so this task gives two reminders where "same" gives one.
            tasks.append(reminderTask("both" + n, nine.addSecs(3600), nine, TaskStatus::inProgress));
            tasks.append(reminderTask("same" + n, nine, nine));
            tasks.append(reminderTask("done" + n, nine, nine, TaskStatus::done));
            // The due time lies a minute before now and is dropped; the remind time a minute after
            // now is kept.
            tasks.append(reminderTask("past" + n, c.now.addSecs(-60), c.now.addSecs(60)));
        }
        const QHash<QString, QString> names{{"p1", "Tovrin Desktop"}, {"p2", " "}};

        QList<ScheduledReminder> everything;
        for (const PlannedBlock &block : blocks)
            everything += ReminderUsecases::forBlock(block, c.now);
        // Each forBlock result is ordered only within its own block, so the joined list has to be
        // sorted before the budget cuts it.
        ReminderUsecases::sortByTime(everything);
        const auto expected = ReminderUsecases::applyBudget(everything, {}, ReminderUsecases::forTasks(tasks, c.now, names));

        // Must give the same reminders in the same order as the long way above, also where several
        // share the moment at which the cut falls.
        const auto kept = ReminderUsecases::plan(blocks, tasks, c.now, names);
        ASSERT_EQ(kept.size(), expected.size()) << c.name;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i], expected[i]) << c.name << " at " << i;
            // Two date-times are equal when they name the same instant. Their text also shows
            // whether the clock time is the same.
            EXPECT_EQ(kept[i].remindAt.toString(Qt::ISODate), expected[i].remindAt.toString(Qt::ISODate)) << c.name;
        }
        // Twelve copies overfill both groups, which gives 30 + 25 = 55. A single copy makes only
        // five task reminders, too few to fill their share.
        if (c.copies > 1) {
            EXPECT_EQ(kept.size(), 55) << c.name;
            EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                                       [](auto &a, auto &b) { return a.remindAt < b.remindAt; }))
                << c.name;
        }
    }
}

TEST(ReminderPlanningTest, IdsSignatureAndPayloadText) {
    EXPECT_EQ(id({"b1", "1", "10"}), id({"b1", "1", "10"}));
    EXPECT_NE(id({"b1", "1", "10"}), id({"b1", "1", "0"}));
    // The borders between parts count: simply joined, both lists would read "abc".
    EXPECT_NE(id({"ab", "c"}), id({"a", "bc"}));
    // Ids must not be negative, also for a text with a letter outside ASCII.
    for (const char *s : {"x", "block-1", "ö", ""})
        EXPECT_GE(id({s, "end"}), 0);

    const Task a = reminderTask("a", moment(2026, 5, 1, 9), std::nullopt);
    const Task b = reminderTask("b", std::nullopt, moment(2026, 5, 2, 9));
    const QString signature = ReminderUsecases::taskSignature({a, b});
    // The order of the tasks does not matter, so a list that only comes back in another order does
    // not look like a change.
    EXPECT_EQ(signature, ReminderUsecases::taskSignature({b, a}));
    // A new title shows in a reminder and changes the signature. New notes do not, and neither
    // does the moment passed to copyWith, which is the same in both calls.
    EXPECT_NE(signature, ReminderUsecases::taskSignature({a.copyWith(moment(2026, 5, 1), {.title = "Renamed"}), b}));
    EXPECT_EQ(signature, ReminderUsecases::taskSignature({a.copyWith(moment(2026, 5, 1), {.notes = QString("n")}), b}));
    EXPECT_NE(signature, ReminderUsecases::taskSignature({a}));
    // The text itself: sorted lines of id, key, title, status and the two ISO times.
    const Task utc = reminderTask("c", QDateTime(QDate(2026, 5, 3), QTime(7, 5, 9), Qt::UTC), moment(2026, 12, 31, 23, 59),
                                  TaskStatus::inProgress, "Ship: it");
    // A time that is not set leaves its field empty but keeps the colon. A UTC time ends in Z and
    // a local one has no suffix, and the colon in the title "Ship: it" is written as it is.
    EXPECT_EQ(ReminderUsecases::taskSignature({utc, b, a}),
              "a:TVK-7-abc:Write notes:todo:2026-05-01T09:00:00:|"
              "b:TVK-7-abc:Write notes:todo::2026-05-02T09:00:00|"
              "c:TVK-7-abc:Ship: it:inProgress:2026-05-03T07:05:09Z:2026-12-31T23:59:00");

    // The values hold the characters that separate entries and keys, so the text must escape them
    // to give the same payload back.
    const NotificationPayload payload{{"type", "task"}, {"taskId", "t&1"}, {"projectId", "p 1=x"}};
    EXPECT_EQ(ReminderUsecases::parsePayload(ReminderUsecases::payloadText(payload)), payload);
    EXPECT_TRUE(ReminderUsecases::parsePayload("").isEmpty());
    // Empty entries and an entry without a key are left out.
    EXPECT_TRUE(ReminderUsecases::parsePayload("&&=x").isEmpty());
}

} // namespace tovrin::test
