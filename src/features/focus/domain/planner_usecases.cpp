#include "features/focus/domain/planner_usecases.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

QDateTime PlannerUsecases::atMinute(const QDate &day, qint64 minute) {
    const qint64 dayOffset = minute / 1440;
    const qint64 rest = minute % 1440;
    const QDate date = day.addDays(dayOffset);
    if (rest == 0)
        return date.startOfDay();
    return QDateTime(date, QTime(int(rest / 60), int(rest % 60)));
}

QDateTime PlannerUsecases::startOfDay(const QDateTime &dateTime) { return dateTime.date().startOfDay(); }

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
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const BlockOccurrence &a, const BlockOccurrence &b) { return a.start < b.start; });
    return occurrences;
}

} // namespace tovrin
