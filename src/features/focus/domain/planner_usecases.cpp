/*
 * Turns weekly time blocks into dated occurrences and finds day and week starts in local time.
 * expand walks the dates, tests each block's weekday and date span, and leaves the clock times to
 * atMinute, so changes of the clock are dealt with in one place.
 */
#include "features/focus/domain/planner_usecases.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

QDateTime PlannerUsecases::atMinute(const QDate &day, qint64 minute) {
    // Minute 1500 gives offset 1 and rest 60, which is 01:00 on the next date.
    const qint64 dayOffset = minute / 1440;
    const qint64 rest = minute % 1440;
    const QDate date = day.addDays(dayOffset);
    if (rest == 0)
        return date.startOfDay();
    const QTime clock(int(rest / 60), int(rest % 60));
    QDateTime at(date, clock);
    if (at.isValid())
        return at;
    // The clock skips this time (a daylight-saving jump): read it with the offset in force
    // before the jump, which lands where the clock jumped to (2:30 becomes 3:30).
    const qint64 asUtc = QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch();
    // The offset is taken a day earlier to be clear of the jump. With 3600 seconds in force, 2:30
    // becomes 1:30 UTC, which reads 3:30 once the offset is 7200.
    const qint64 dayBefore = asUtc - qint64(86'400'000);
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(dayBefore).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(asUtc - qint64(offsetBefore) * 1000);
}

QDateTime PlannerUsecases::startOfDay(const QDateTime &dateTime) { return dateTime.date().startOfDay(); }

// Sunday is day 7, so it goes back six days rather than on to the next Monday.
QDate PlannerUsecases::mondayOf(const QDate &date) { return date.addDays(1 - date.dayOfWeek()); }

QDateTime PlannerUsecases::startOfWeek(const QDateTime &dateTime) { return mondayOf(dateTime.date()).startOfDay(); }

QList<BlockOccurrence> PlannerUsecases::expand(const QList<TimeBlock> &blocks, const QDate &first, const QDate &last) {
    // Each block's first and last dates, converted once rather than once per day.
    std::vector<std::pair<QDate, std::optional<QDate>>> spans;
    spans.reserve(size_t(blocks.size()));
    for (const TimeBlock &block : blocks)
        spans.emplace_back(block.startsOn().date(),
                           block.endsOn() ? std::optional<QDate>(block.endsOn()->date()) : std::nullopt);
    QList<BlockOccurrence> occurrences;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const qint64 bit = qint64(1) << (day.dayOfWeek() - 1);
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const TimeBlock &block = blocks[i];
            const auto &[startsOn, endsOn] = spans[size_t(i)];
            if (!(block.weekdayMask() & bit) || day < startsOn)
                continue;
            if (endsOn && day > *endsOn)
                continue;
            occurrences.append({block, atMinute(day, block.startMinute()), atMinute(day, block.endMinute())});
        }
    }
    // Stable, so blocks that start at the same moment on one date keep the order of the input
    // list.
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const BlockOccurrence &a, const BlockOccurrence &b) { return a.start < b.start; });
    return occurrences;
}

} // namespace tovrin
