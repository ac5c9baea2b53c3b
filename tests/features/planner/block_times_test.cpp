#include "features/focus/domain/planner_usecases.h"
#include "features/planner/domain/reminder_usecases.h"
#include "planner_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin::test {

// Where a block's minute lands on days whose clock jumps: a skipped time moves forward by the
// jump, every other time stays the clock time it names.
TEST(BlockTimesTest, AMinuteOnAClockChangeDay) {
    struct Case {
        const char *zone;
        QDate day;
        qint64 minute;
        QDate date;
        QTime time;
        // Nothing where the time exists twice: which pass is the C library's choice.
        std::optional<int> offsetMinutes;
    };
    const Case cases[] = {
        // 2:00 → 3:00 on 29 March 2026.
        {"Europe/Berlin", {2026, 3, 29}, 150, {2026, 3, 29}, {3, 30}, 120},
        {"Europe/Berlin", {2026, 3, 29}, 120, {2026, 3, 29}, {3, 0}, 120},
        {"Europe/Berlin", {2026, 3, 29}, 179, {2026, 3, 29}, {3, 59}, 120},
        {"Europe/Berlin", {2026, 3, 29}, 119, {2026, 3, 29}, {1, 59}, 60},
        {"Europe/Berlin", {2026, 3, 29}, 180, {2026, 3, 29}, {3, 0}, 120},
        {"Europe/Berlin", {2026, 3, 29}, 1440, {2026, 3, 30}, {0, 0}, 120},
        // 3:00 → 2:00 on 25 October: 2:30 exists twice and stays 2:30.
        {"Europe/Berlin", {2026, 10, 25}, 150, {2026, 10, 25}, {2, 30}, std::nullopt},
        // 2:00 → 3:00 on 8 March 2026.
        {"America/New_York", {2026, 3, 8}, 150, {2026, 3, 8}, {3, 30}, -240},
        {"America/New_York", {2026, 3, 8}, 540, {2026, 3, 8}, {9, 0}, -240},
        // A half-hour jump, 2:00 → 2:30 on 4 October 2026.
        {"Australia/Lord_Howe", {2026, 10, 4}, 135, {2026, 10, 4}, {2, 45}, 660},
        {"Australia/Lord_Howe", {2026, 10, 4}, 120, {2026, 10, 4}, {2, 30}, 660},
        {"Australia/Lord_Howe", {2026, 10, 4}, 150, {2026, 10, 4}, {2, 30}, 660},
        // Midnight itself is skipped, 0:00 → 1:00 on 6 September 2026.
        {"America/Santiago", {2026, 9, 6}, 30, {2026, 9, 6}, {1, 30}, -180},
        {"America/Santiago", {2026, 9, 6}, 0, {2026, 9, 6}, {1, 0}, -180},
        {"America/Santiago", {2026, 9, 5}, 1440, {2026, 9, 6}, {1, 0}, -180},
    };
    for (const Case &c : cases) {
        const TzGuard zone(c.zone);
        const QDateTime at = PlannerUsecases::atMinute(c.day, c.minute);
        const QString what = QStringLiteral("%1 %2 minute %3").arg(QLatin1String(c.zone), c.day.toString(Qt::ISODate)).arg(c.minute);
        ASSERT_TRUE(at.isValid()) << qPrintable(what);
        EXPECT_EQ(at.date(), c.date) << qPrintable(what);
        EXPECT_EQ(at.time(), c.time) << qPrintable(what);
        if (c.offsetMinutes) {
            EXPECT_EQ(at.offsetFromUtc(), *c.offsetMinutes * 60) << qPrintable(what);
        }
    }
}

// The planner's cards and planned hours, the weekly review and the reminders all read a block
// through the same expansion, so a block in the skipped hour must be whole for each of them.
TEST(BlockTimesTest, ABlockInTheSkippedHourReachesEveryReader) {
    const TzGuard zone("Europe/Berlin");
    // Sundays 2:30 to 4:00; 29 March 2026 skips 2:00 to 3:00.
    const TimeBlock block = timeBlock("dst", 150, 240, 64, QDate(2026, 3, 1));
    const auto occurrences = PlannerUsecases::expand({block}, QDate(2026, 3, 23), QDate(2026, 3, 29));
    ASSERT_EQ(occurrences.size(), 1);
    EXPECT_EQ(occurrences[0].start, moment(2026, 3, 29, 3, 30));
    EXPECT_EQ(occurrences[0].start.toString(Qt::ISODate), "2026-03-29T03:30:00") << "the card's id is built from it";
    EXPECT_EQ(occurrences[0].start.secsTo(occurrences[0].end), 30 * 60) << "planned time counts";

    // Asked the evening before: all three reminders, at the moved time, none ahead of an earlier one.
    const QDateTime evening = moment(2026, 3, 28, 20);
    EXPECT_EQ(momentsOf(ReminderUsecases::forBlock(planned(block), evening)),
              (QList<QDateTime>{moment(2026, 3, 29, 3, 20), moment(2026, 3, 29, 3, 30), moment(2026, 3, 29, 4)}));
    const PlannedBlock early = planned(timeBlock("early", 60, 90, 64, QDate(2026, 3, 1)), {0});
    const auto kept = ReminderUsecases::plan({planned(block), early}, {}, evening, {});
    EXPECT_EQ(momentsOf(kept), (QList<QDateTime>{moment(2026, 3, 29, 1), moment(2026, 3, 29, 1, 30), moment(2026, 3, 29, 3, 20),
                                                 moment(2026, 3, 29, 3, 30), moment(2026, 3, 29, 4)}));
}

} // namespace tovrin::test
