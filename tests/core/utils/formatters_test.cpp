/*
 * Checks the texts made from dates: a day relative to now, short and long dates, and times. The
 * tables are mainly in Berlin time, whose clock changes give days of 23 and 25 hours, so a count
 * by elapsed hours instead of calendar days would fail. The table cases pass now explicitly; the
 * last test leaves it out and depends on the machine's clock.
 */
#include "core/utils/formatters.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tovrin;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), kBerlin); }

} // namespace

TEST(Formatters, RelativeDayCountsCalendarDays) {
    // The zone comes from the time zone data at hand; without it the Berlin dates below would be
    // invalid.
    ASSERT_TRUE(kBerlin.isValid());
    struct Case {
        const char *what;
        QDateTime now;
        QDateTime at;
        QString expected;
    };
    // Up to six days back gives words, from seven days back the month and day. Tomorrow gets the
    // date too, Jun 13. The day counts and not the hours: 23:59 to 00:01 is two minutes and
    // already Yesterday, while 00:15 to 23:30 on the fall-back day is over 24 hours and still
    // Today. The UTC case is 22:30 on June 11, which is 00:30 on June 12 in Berlin.
    const Case cases[] = {
        {"earlier today", berlin(2025, 6, 12, 18, 0), berlin(2025, 6, 12, 0, 5), QStringLiteral("Today")},
        {"later today", berlin(2025, 6, 12, 0, 5), berlin(2025, 6, 12, 23, 59), QStringLiteral("Today")},
        {"late yesterday", berlin(2025, 6, 12, 0, 1), berlin(2025, 6, 11, 23, 59), QStringLiteral("Yesterday")},
        {"early yesterday", berlin(2025, 6, 12, 23, 0), berlin(2025, 6, 11, 0, 0), QStringLiteral("Yesterday")},
        {"two days back", berlin(2025, 6, 12, 9, 0), berlin(2025, 6, 10, 9, 0), QStringLiteral("2 days ago")},
        {"six days back", berlin(2025, 6, 12, 9, 0), berlin(2025, 6, 6, 22, 0), QStringLiteral("6 days ago")},
        {"seven days back", berlin(2025, 6, 12, 9, 0), berlin(2025, 6, 5, 9, 0), QStringLiteral("Jun 5")},
        {"tomorrow", berlin(2025, 6, 12, 9, 0), berlin(2025, 6, 13, 9, 0), QStringLiteral("Jun 13")},
        {"last year", berlin(2025, 1, 2, 9, 0), berlin(2024, 12, 1, 9, 0), QStringLiteral("Dec 1")},
        // Clocks went forward on 30 March 2025: that day had 23 hours.
        {"yesterday across spring forward", berlin(2025, 3, 31, 0, 30), berlin(2025, 3, 30, 0, 30),
         QStringLiteral("Yesterday")},
        {"six days back across spring forward", berlin(2025, 4, 4, 0, 10), berlin(2025, 3, 29, 12, 0),
         QStringLiteral("6 days ago")},
        // Clocks went back on 26 October 2025: that day had 25 hours.
        {"yesterday across fall back", berlin(2025, 10, 27, 0, 30), berlin(2025, 10, 26, 23, 45),
         QStringLiteral("Yesterday")},
        {"today on the fall-back day", berlin(2025, 10, 26, 23, 30), berlin(2025, 10, 26, 0, 15),
         QStringLiteral("Today")},
        // A time given in UTC is read on the calendar of "now".
        {"utc input", berlin(2025, 6, 12, 1, 0), QDateTime(QDate(2025, 6, 11), QTime(22, 30), QTimeZone::utc()),
         QStringLiteral("Today")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are in the opposite order to the table's fields: the time first, then now.
        EXPECT_EQ(Formatters::relativeDay(c.at, c.now), c.expected);
    }
}

TEST(Formatters, DateAndTimeTextsAreUsEnglish) {
    struct Case {
        QDateTime at;
        QString shortDate;
        QString date;
        QString time;
    };
    // A narrow no-break space stands between the time and AM or PM; a plain space would not
    // compare equal.
    const QChar nnbsp(0x202F);
    const Case cases[] = {
        {berlin(2025, 1, 5, 17, 7), QStringLiteral("Jan 5"), QStringLiteral("Jan 5, 2025"),
         QStringLiteral("5:07") + nnbsp + QStringLiteral("PM")},
        {berlin(2024, 12, 31, 0, 0), QStringLiteral("Dec 31"), QStringLiteral("Dec 31, 2024"),
         QStringLiteral("12:00") + nnbsp + QStringLiteral("AM")},
        {berlin(2025, 9, 14, 12, 30), QStringLiteral("Sep 14"), QStringLiteral("Sep 14, 2025"),
         QStringLiteral("12:30") + nnbsp + QStringLiteral("PM")},
        {berlin(2025, 5, 1, 9, 45), QStringLiteral("May 1"), QStringLiteral("May 1, 2025"),
         QStringLiteral("9:45") + nnbsp + QStringLiteral("AM")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        EXPECT_EQ(Formatters::shortDate(c.at), c.shortDate);
        EXPECT_EQ(Formatters::date(c.at), c.date);
        EXPECT_EQ(Formatters::time(c.at), c.time);
    }
}

TEST(Formatters, RelativeDayWithoutNowUsesTheLocalClock) {
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(Formatters::relativeDay(now), QStringLiteral("Today"));
    EXPECT_EQ(Formatters::relativeDay(now.addDays(-1)), QStringLiteral("Yesterday"));
}
