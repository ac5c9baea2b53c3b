#pragma once

#include "features/focus/domain/time_block.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// The block rules the planner and its editor share, and the texts they show. Day and week
// starts and the expansion into occurrences are PlannerUsecases'.
class PlannerRules {
public:
    // A block is kept only with at least one weekday and 0 <= start < end <= 1440.
    static bool blockRuleHolds(qint64 weekdayMask, qint64 startMinute, qint64 endMinute);

    // ISO weekday numbers (1 = Monday) whose bit is set, ascending.
    static QList<int> weekdaysFromMask(qint64 mask);
    static qint64 maskFromWeekdays(const QSet<int> &weekdays);

    // One date only: the repeat end falls on the start's date.
    static bool isOneTime(const TimeBlock &block);
    static bool isOneTime(const QDateTime &startsOn, const std::optional<QDateTime> &endsOn);

    // "The repeat ends before it starts." when the end's date is before the start's date.
    static std::optional<QString> validateRepeatEnd(const std::optional<QDateTime> &repeatEnd, const QDateTime &start);

    // 12-hour clock: "9:00 AM"; 0 and 1440 are "12:00 AM".
    static QString formatMinute(qint64 minute);
    // "9:00 AM – 11:00 AM".
    static QString formatRange(qint64 startMinute, qint64 endMinute);
    // The trimmed title when it has one, else the project's name.
    static QString label(const TimeBlock &block);
    // "2h", "1h 30m", "0h 45m".
    static QString lengthText(qint64 startMinute, qint64 endMinute);
    // The shown week's month: the Monday's full English month name and its year ("April 2026").
    static QString monthLabel(const QDate &monday);
    // "7.5h planned this week." or the prompt when nothing is planned.
    static QString plannedText(qint64 minutes);

    // Stored offsets: whole numbers joined by ","; parts that are not whole numbers are dropped.
    static QList<int> parseOffsets(const QString &text);
    static QString formatOffsets(const QList<int> &offsets);
};

} // namespace tovrin
