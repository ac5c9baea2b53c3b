#pragma once

#include "features/focus/domain/time_block.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace tovrin {

// Day and week starts and the expansion of blocks into dated occurrences. Days are local
// calendar dates, so a 23- or 25-hour day around a daylight-saving change is still one day.
class PlannerUsecases {
public:
    // Midnight of the same local date (the first moment of the day where midnight is skipped).
    static QDateTime startOfDay(const QDateTime &dateTime);
    // Midnight of the Monday of the week holding the date.
    static QDateTime startOfWeek(const QDateTime &dateTime);
    static QDate mondayOf(const QDate &date);
    // A block's minute on a date as a clock time; minute 1440 is the next day's midnight. A time
    // the clock skips moves forward by the jump (2:30 on a spring-forward night is 3:30).
    static QDateTime atMinute(const QDate &day, qint64 minute);
    // Every occurrence on the dates from `first` to `last`, both inclusive, earliest start first.
    static QList<BlockOccurrence> expand(const QList<TimeBlock> &blocks, const QDate &first, const QDate &last);
};

} // namespace tovrin
