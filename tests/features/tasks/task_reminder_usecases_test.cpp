/*
 * Pins down the times and texts of TaskReminderUsecases: which presets are offered, how a reminder
 * is worded, when it counts as passed, and how a date and a time of day are joined. Functions that
 * depend on the current time receive it as an argument, so fixed moments can be passed in. What
 * remains global is the process's time zone, which the fixture sets for the length of a test. Days
 * with a clock change are included because they last 23 or 25 hours.
 */
#include "features/tasks/presentation/task_reminder_usecases.h"

#include "support/moments.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>
#include <optional>

using namespace tovrin;

namespace {

// Runs a test in a zone with daylight saving and puts the process's TZ back afterwards.
class InNewYork : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("TZ"))
            m_saved = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // The C library keeps the zone it has read; tzset() makes it read TZ again, here and after
        // the old value is restored.
        tzset();
    }
    void TearDown() override {
        if (m_saved)
            qputenv("TZ", *m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

    // A QDateTime made without a zone is local time, so this gives New York times only while
    // SetUp()'s zone is in force: call it from a test body.
    static QDateTime local(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

private:
    // Empty means that TZ was not set, which TearDown() has to tell apart from a TZ set to an
    // empty string.
    std::optional<QByteArray> m_saved;
};

QStringList labelsOf(const QList<ReminderPreset> &presets) {
    QStringList labels;
    for (const ReminderPreset &p : presets)
        labels.append(p.label);
    return labels;
}

using tovrin::test::nbsp;

} // namespace

TEST_F(InNewYork, PresetsOfferOnlyTimesStillAhead) {
    const QDateTime evening = local(2026, 6, 10, 18, 30);
    // At 18:30 the preset for 18:00 today is already behind, so three are left of the four offered
    // at 08:00 below.
    EXPECT_EQ(labelsOf(TaskReminderUsecases::presets(evening)),
              (QStringList{"In an hour", "Tomorrow morning", "Next week"}));

    const QDateTime late = local(2026, 6, 10, 23, 30);
    const auto presets = TaskReminderUsecases::presets(late);
    ASSERT_FALSE(presets.isEmpty());
    EXPECT_EQ(presets.first().label, "In an hour");
    // One hour after 23:30 falls on the next day, so the preset's date has to move on too.
    EXPECT_EQ(presets.first().at, local(2026, 6, 11, 0, 30));

    const QDateTime morning = local(2026, 6, 10, 8, 0);
    const auto all = TaskReminderUsecases::presets(morning);
    ASSERT_EQ(all.size(), 4);
    // Index 0 is "In an hour". The others lie 18, 33 and 177 hours after midnight on this ordinary
    // day: 18:00 today, 09:00 tomorrow and 09:00 a week later.
    EXPECT_EQ(all[1].at, local(2026, 6, 10, 18, 0));
    EXPECT_EQ(all[2].at, local(2026, 6, 11, 9, 0));
    EXPECT_EQ(all[3].at, local(2026, 6, 17, 9, 0));
    EXPECT_EQ(TaskReminderUsecases::defaultFor(morning), local(2026, 6, 11, 9, 0));
}

TEST_F(InNewYork, PresetsAddSecondsToTheInstantOnAClockChangeDay) {
    // 8 March 2026 has 23 hours: the fixed seconds land an hour later on the wall clock.
    const QDateTime now = local(2026, 3, 8, 8, 0);
    const auto presets = TaskReminderUsecases::presets(now);
    ASSERT_EQ(presets.size(), 4);
    // Eighteen hours after midnight read 19:00, because the clock skipped an hour in the night; 33
    // hours after midnight likewise read 10:00 on the next day.
    EXPECT_EQ(presets[1].at, local(2026, 3, 8, 19, 0));
    EXPECT_EQ(presets[2].at, local(2026, 3, 9, 10, 0));
}

TEST_F(InNewYork, LabelsCountCalendarDaysAcrossDaylightSaving) {
    struct Case {
        QDateTime now, at;
        QString text;
    };
    // One day either way and the same day are given in words; three days ahead already shows the
    // date.
    const Case cases[] = {
        {local(2026, 6, 10, 12, 0), local(2026, 6, 11, 9, 0), "Tomorrow at 9:00" + nbsp + "AM"},
        {local(2026, 6, 10, 12, 0), local(2026, 6, 10, 21, 15), "Today at 9:15" + nbsp + "PM"},
        {local(2026, 6, 10, 12, 0), local(2026, 6, 9, 9, 0), "Yesterday at 9:00" + nbsp + "AM"},
        {local(2026, 6, 10, 12, 0), local(2026, 6, 13, 9, 0), "Jun 13, 2026 at 9:00" + nbsp + "AM"},
        // The day after spring forward: the midnights are 23 hours apart, still "Tomorrow".
        {local(2026, 3, 8, 10, 0), local(2026, 3, 9, 9, 0), "Tomorrow at 9:00" + nbsp + "AM"},
        // The day before fall back: 25 hours between the midnights.
        {local(2026, 10, 31, 23, 0), local(2026, 11, 1, 9, 0), "Tomorrow at 9:00" + nbsp + "AM"},
        {local(2026, 11, 2, 8, 0), local(2026, 11, 1, 9, 0), "Yesterday at 9:00" + nbsp + "AM"},
    };
    // label() takes the reminder first and the current time second, the reverse of the order in
    // Case.
    for (const Case &c : cases)
        EXPECT_EQ(TaskReminderUsecases::label(c.at, c.now), c.text) << c.now.toString(Qt::ISODate).toStdString();
}

TEST_F(InNewYork, SummariesMarkPassedTimesAndTheAbsentReminder) {
    const QDateTime now = local(2026, 6, 10, 12, 0);
    EXPECT_EQ(TaskReminderUsecases::summary(std::nullopt, now), "No reminder. The task sits in the list until done.");
    EXPECT_EQ(TaskReminderUsecases::summary(local(2026, 6, 9, 9, 0), now),
              "Yesterday at 9:00" + nbsp + "AM — already passed");
    EXPECT_EQ(TaskReminderUsecases::summary(now, now), "Today at 12:00" + nbsp + "PM — already passed")
        << "exactly now counts as passed";
    // The boundary belongs to the past: equal times count as passed, while one second ahead does
    // not.
    EXPECT_TRUE(TaskReminderUsecases::isPast(now, now));
    EXPECT_FALSE(TaskReminderUsecases::isPast(now.addSecs(1), now));
}

TEST_F(InNewYork, CombineBuildsLocalWallClockTimes) {
    EXPECT_EQ(TaskReminderUsecases::combine(QDate(2026, 3, 8), 9, 30), local(2026, 3, 8, 9, 30));
    // The day begins at five hours behind UTC and is at four by 09:30, so the offset must be that
    // of the moment and not that of the day's start.
    EXPECT_EQ(TaskReminderUsecases::combine(QDate(2026, 3, 8), 9, 30).offsetFromUtc(), -4 * 3600)
        << "after the clock change";
    // 02:30 does not exist that night: it lands past the gap instead of being lost.
    const QDateTime gap = TaskReminderUsecases::combine(QDate(2026, 3, 8), 2, 30);
    EXPECT_TRUE(gap.isValid());
    // The clock jumps from 02:00 to 03:00, so 02:30 is carried on by the missing hour to 03:30.
    EXPECT_EQ(gap, local(2026, 3, 8, 3, 30));
}
