/*
 * Checks the planner's plain rules without a database or a screen: which spans and weekday masks
 * are valid, how masks, offsets and minutes turn into lists and texts, and what a block is called.
 * The calls share no state, so the tests can run in any order.
 */
#include "features/focus/domain/planner_usecases.h"
#include "features/planner/domain/planner_rules.h"
#include "planner_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin::test {

// The end is exclusive, which is why 1440 is a valid end and 1441 is not. An end equal to the
// start leaves no time and fails.
TEST(PlannerRulesTest, BlockRule) {
    struct Case {
        qint64 mask, start, end;
        bool kept;
    };
    const Case cases[] = {
        {0, 540, 660, false},   // no weekday
        {1, 600, 600, false},   // empty span
        {1, 700, 600, false},   // ends before it starts
        {1, 540, 1441, false},  // past midnight
        {1, -1, 60, false},     // before the day
        {1, 0, 1440, true},     // the whole day, ending at the next midnight
        {127, 540, 660, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlannerRules::blockRuleHolds(c.mask, c.start, c.end), c.kept) << c.mask << " " << c.start << "-" << c.end;
}

// Weekday n, with Monday as 1, is bit n - 1: Monday, Wednesday and Friday give 1 + 4 + 16 = 21,
// and Sunday alone gives 64.
TEST(PlannerRulesTest, WeekdayMasks) {
    EXPECT_EQ(PlannerRules::weekdaysFromMask(21), (QList<int>{1, 3, 5}));
    EXPECT_EQ(PlannerRules::weekdaysFromMask(127), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(PlannerRules::maskFromWeekdays({7}), 64);
    EXPECT_EQ(PlannerRules::maskFromWeekdays({1, 3, 5}), 21);
    EXPECT_EQ(PlannerRules::maskFromWeekdays({}), 0);
}

// Minute 1440 is the next midnight and reads like minute 0. Minute 725 is 12 * 60 + 5, and noon
// stays 12 PM.
TEST(PlannerRulesTest, ClockTexts) {
    const std::pair<qint64, const char *> minutes[] = {{0, "12:00 AM"},  {60, "1:00 AM"},   {540, "9:00 AM"},
                                                       {725, "12:05 PM"}, {780, "1:00 PM"},   {1439, "11:59 PM"},
                                                       {1440, "12:00 AM"}};
    for (const auto &[minute, text] : minutes)
        EXPECT_EQ(PlannerRules::formatMinute(minute), QString::fromUtf8(text)) << minute;
    EXPECT_EQ(PlannerRules::formatRange(540, 660), QString::fromUtf8("9:00 AM \u2013 11:00 AM"));
    EXPECT_EQ(PlannerRules::lengthText(540, 660), "2h");
    EXPECT_EQ(PlannerRules::lengthText(540, 630), "1h 30m");
    EXPECT_EQ(PlannerRules::lengthText(540, 585), "0h 45m");
}

TEST(PlannerRulesTest, WeekAndPlanTexts) {
    // The month is the Monday's: 27 April to 3 May reads April.
    EXPECT_EQ(PlannerRules::monthLabel(PlannerUsecases::mondayOf(QDate(2026, 5, 3))), "April 2026");
    EXPECT_EQ(PlannerRules::monthLabel(QDate(2026, 3, 30)), "March 2026");
    // Minutes are shown as hours, with the decimal dropped when it is zero: 450 / 60 = 7.5, 480 /
    // 60 = 8. Zero minutes give the introductory sentence in place of "0h".
    EXPECT_EQ(PlannerRules::plannedText(450), "7.5h planned this week.");
    EXPECT_EQ(PlannerRules::plannedText(480), "8h planned this week.");
    EXPECT_EQ(PlannerRules::plannedText(0), "Which project gets which hours this week.");
}

TEST(PlannerRulesTest, OneTimeRepeatEndAndLabel) {
    const TimeBlock once = timeBlock("o", 540, 600, 4, QDate(2026, 4, 29), QDate(2026, 4, 29));
    const TimeBlock weekly = timeBlock("w", 540, 600, 4, QDate(2026, 4, 27), QDate(2026, 5, 27));
    const TimeBlock endless = timeBlock("e", 540, 600, 4, QDate(2026, 4, 27));
    // All three blocks carry the Wednesday bit, so just the dates tell them apart: the first
    // starts and ends on the same day.
    EXPECT_TRUE(PlannerRules::isOneTime(once));
    EXPECT_FALSE(PlannerRules::isOneTime(weekly));
    EXPECT_FALSE(PlannerRules::isOneTime(endless));

    EXPECT_EQ(PlannerRules::validateRepeatEnd(moment(2026, 4, 26), moment(2026, 4, 27, 9)), "The repeat ends before it starts.");
    // Dates are compared, not times: the end at 0:00 lies before the start at 9:00 of the same day
    // and still passes.
    EXPECT_EQ(PlannerRules::validateRepeatEnd(moment(2026, 4, 27), moment(2026, 4, 27, 9)), std::nullopt) << "same date";
    EXPECT_EQ(PlannerRules::validateRepeatEnd(std::nullopt, moment(2026, 4, 27)), std::nullopt);

    // The title is trimmed first, and one of blanks alone gives way to the project's name.
    EXPECT_EQ(PlannerRules::label(timeBlock("a", 0, 60, 1, QDate(2026, 1, 5), {}, QStringLiteral("   "))), "Tovrin Desktop");
    EXPECT_EQ(PlannerRules::label(timeBlock("a", 0, 60, 1, QDate(2026, 1, 5), {}, QStringLiteral(" Deep work "))), "Deep work");
}

TEST(PlannerRulesTest, StoredOffsets) {
    EXPECT_EQ(PlannerRules::parseOffsets(""), QList<int>{});
    EXPECT_EQ(PlannerRules::parseOffsets("15"), QList<int>{15});
    // An entry that is not a number is dropped and the ones around it are kept.
    EXPECT_EQ(PlannerRules::parseOffsets("10, x,5"), (QList<int>{10, 5}));
    EXPECT_EQ(PlannerRules::formatOffsets({10, 0}), "10,0");
}

} // namespace tovrin::test
