/*
 * Drives a ticker from a clock the test sets by hand and counts its minute, hour and day signals
 * after each look. Time moves only when a step assigns it, and check() is called directly to make
 * the ticker look.
 */
#include "core/utils/wall_clock_ticker.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovrin;

TEST(WallClockTicker, ReportsTheMinuteHourAndDayThatTurnedSinceTheLastLook) {
    QDateTime now(QDate(2026, 4, 29), QTime(10, 15, 5));
    WallClockTicker ticker([&] { return now; }, 0);
    QSignalSpy minutes(&ticker, &WallClockTicker::minuteChanged);
    QSignalSpy hours(&ticker, &WallClockTicker::hourChanged);
    QSignalSpy days(&ticker, &WallClockTicker::dayChanged);
    struct Step {
        QDateTime at;
        int minutes, hours, days;
    };
    // Expected counts are running totals, since the spies are never cleared. From 10:16 to 11:16
    // the minute number stays 16, yet minutes rises from 1 to 2: a new hour also counts as a new
    // minute.
    const Step steps[] = {
        {QDateTime(QDate(2026, 4, 29), QTime(10, 15, 40)), 0, 0, 0},
        {QDateTime(QDate(2026, 4, 29), QTime(10, 16, 0)), 1, 0, 0},
        {QDateTime(QDate(2026, 4, 29), QTime(11, 16, 0)), 2, 1, 0},
        // A suspend over midnight: one look later, every mark is due.
        {QDateTime(QDate(2026, 5, 2), QTime(11, 16, 0)), 3, 2, 1},
        // The clock set back by a day, same hour and minute.
        {QDateTime(QDate(2026, 5, 1), QTime(11, 16, 0)), 4, 3, 2},
    };
    for (const Step &step : steps) {
        now = step.at;
        ticker.check();
        EXPECT_EQ(minutes.size(), step.minutes) << step.at.toString().toStdString();
        EXPECT_EQ(hours.size(), step.hours) << step.at.toString().toStdString();
        EXPECT_EQ(days.size(), step.days) << step.at.toString().toStdString();
    }
    EXPECT_EQ(ticker.today(), QDate(2026, 5, 1));
}
