#include "features/focus/domain/planner_usecases.h"

#include <algorithm>

namespace tovrin {

namespace {

// A block's minute on a date as a clock time; minute 1440 is the next day's midnight.
QDateTime atMinute(const QDate &day, qint64 minute) {
    const qint64 dayOffset = minute / 1440;
    const qint64 rest = minute % 1440;
    const QDate date = day.addDays(dayOffset);
    if (rest == 0)
        return date.startOfDay();
    return QDateTime(date, QTime(int(rest / 60), int(rest % 60)));
}

} // namespace

QDateTime PlannerUsecases::startOfDay(const QDateTime &dateTime) { return dateTime.date().startOfDay(); }

QDate PlannerUsecases::mondayOf(const QDate &date) { return date.addDays(1 - date.dayOfWeek()); }

QDateTime PlannerUsecases::startOfWeek(const QDateTime &dateTime) { return mondayOf(dateTime.date()).startOfDay(); }

QList<BlockOccurrence> PlannerUsecases::expand(const QList<TimeBlock> &blocks, const QDate &first, const QDate &last) {
    QList<BlockOccurrence> occurrences;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const qint64 bit = qint64(1) << (day.dayOfWeek() - 1);
        for (const TimeBlock &block : blocks) {
            if (!(block.weekdayMask() & bit) || day < block.startsOn().date())
                continue;
            if (block.endsOn() && day > block.endsOn()->date())
                continue;
            occurrences.append({block, atMinute(day, block.startMinute()), atMinute(day, block.endMinute())});
        }
    }
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const BlockOccurrence &a, const BlockOccurrence &b) { return a.start < b.start; });
    return occurrences;
}

} // namespace tovrin
