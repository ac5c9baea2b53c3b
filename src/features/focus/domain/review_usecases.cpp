#include "features/focus/domain/review_usecases.h"

#include "features/focus/domain/planner_usecases.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tovrin {

namespace {

constexpr qint64 kMinuteMs = 60'000;

// Spans as epoch milliseconds: the review compares many times, and local-time conversions are
// the expensive part of QDateTime.
struct Ms {
    qint64 start;
    qint64 end;
};

std::optional<Ms> clip(const WorkSession &s, qint64 weekStart, qint64 now, qint64 weekEnd) {
    const qint64 start = std::max(s.startedAt().toMSecsSinceEpoch(), weekStart);
    const qint64 end = std::min(s.endedAt() ? s.endedAt()->toMSecsSinceEpoch() : now, weekEnd);
    if (end <= start)
        return std::nullopt;
    return Ms{start, end};
}

qint64 unionOf(std::vector<Ms> &spans) {
    if (spans.empty())
        return 0;
    std::sort(spans.begin(), spans.end(), [](const Ms &a, const Ms &b) { return a.start < b.start; });
    qint64 sum = 0;
    Ms current = spans.front();
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].start > current.end) {
            sum += (current.end - current.start) / kMinuteMs;
            current = spans[i];
        } else if (spans[i].end > current.end) {
            current.end = spans[i].end;
        }
    }
    return sum + (current.end - current.start) / kMinuteMs;
}

// `occurrences` sorted by start.
qint64 alignedOf(const std::vector<Ms> &cutSessions, const std::vector<Ms> &occurrences, qint64 longest) {
    qint64 total = 0;
    std::vector<Ms> overlaps;
    for (const Ms &s : cutSessions) {
        overlaps.clear();
        // No occurrence that starts before s.start − longest can reach into the session.
        auto it = std::lower_bound(occurrences.begin(), occurrences.end(), s.start - longest,
                                   [](const Ms &o, qint64 t) { return o.start < t; });
        for (; it != occurrences.end() && it->start < s.end; ++it) {
            const qint64 start = std::max(it->start, s.start);
            const qint64 end = std::min(it->end, s.end);
            if (end > start)
                overlaps.push_back({start, end});
        }
        total += unionOf(overlaps);
    }
    return total;
}

struct ProjectWork {
    std::vector<Ms> occurrences;
    qint64 longestOccurrence = 0;
    qint64 planned = 0;
    std::vector<Ms> cutSessions;
    qint64 tracked = 0;
    qint64 completed = 0;
};

std::vector<Ms> sortedOccurrences(const QList<BlockOccurrence> &occurrences, qint64 &longest) {
    std::vector<Ms> out;
    out.reserve(size_t(occurrences.size()));
    for (const BlockOccurrence &o : occurrences) {
        out.push_back({o.start.toMSecsSinceEpoch(), o.end.toMSecsSinceEpoch()});
        longest = std::max(longest, out.back().end - out.back().start);
    }
    std::sort(out.begin(), out.end(), [](const Ms &a, const Ms &b) { return a.start < b.start; });
    return out;
}

} // namespace

QDateTime ReviewUsecases::weekStartOf(const QDate &date) { return PlannerUsecases::mondayOf(date).startOfDay(); }

QDateTime ReviewUsecases::weekEndOf(const QDate &date) {
    return PlannerUsecases::mondayOf(date).addDays(7).startOfDay();
}

WeeklyReview ReviewUsecases::build(const QDateTime &now, const QList<BlockOccurrence> &occurrences,
                                   const QList<Project> &projects, const QList<WorkSession> &sessions,
                                   const QList<Task> &tasks, const QDate &date) {
    const qint64 weekStart = weekStartOf(date).toMSecsSinceEpoch();
    const qint64 weekEnd = weekEndOf(date).toMSecsSinceEpoch();
    const qint64 nowMs = now.toMSecsSinceEpoch();

    QHash<QString, ProjectWork> work;
    work.reserve(projects.size());
    for (const Project &p : projects)
        work.insert(p.id(), {});

    for (const BlockOccurrence &o : occurrences) {
        const auto it = work.find(o.block.projectId());
        if (it == work.end())
            continue;
        const qint64 start = o.start.toMSecsSinceEpoch();
        const qint64 end = o.end.toMSecsSinceEpoch();
        it->occurrences.push_back({start, end});
        it->longestOccurrence = std::max(it->longestOccurrence, end - start);
        it->planned += std::max<qint64>(0, end - start) / kMinuteMs;
    }
    for (const WorkSession &s : sessions) {
        const auto it = work.find(s.projectId());
        if (it == work.end())
            continue;
        if (const std::optional<Ms> cut = clip(s, weekStart, nowMs, weekEnd)) {
            it->cutSessions.push_back(*cut);
            it->tracked += (cut->end - cut->start) / kMinuteMs;
        }
    }
    for (const Task &t : tasks) {
        if (!t.completedAt())
            continue;
        const auto it = work.find(t.projectId());
        if (it == work.end())
            continue;
        const qint64 at = t.completedAt()->toMSecsSinceEpoch();
        if (at >= weekStart && at < weekEnd)
            ++it->completed;
    }

    WeeklyReview review;
    for (const Project &p : projects) {
        ProjectWork &w = work[p.id()];
        if (p.status() != ProjectStatus::active && w.planned <= 0 && w.tracked <= 0 && w.completed <= 0)
            continue;
        std::sort(w.occurrences.begin(), w.occurrences.end(), [](const Ms &a, const Ms &b) { return a.start < b.start; });
        review.projects.append({.project = p,
                                .plannedMinutes = w.planned,
                                .trackedMinutes = w.tracked,
                                .alignedMinutes = alignedOf(w.cutSessions, w.occurrences, w.longestOccurrence),
                                .completedTasks = w.completed});
    }
    std::stable_sort(review.projects.begin(), review.projects.end(),
                     [](const ProjectWeekReview &a, const ProjectWeekReview &b) {
                         const bool aActive = a.project.status() == ProjectStatus::active;
                         const bool bActive = b.project.status() == ProjectStatus::active;
                         if (aActive != bActive)
                             return aActive;
                         return a.project.sortOrder() < b.project.sortOrder();
                     });
    for (const ProjectWeekReview &row : review.projects) {
        review.plannedMinutes += row.plannedMinutes;
        review.trackedMinutes += row.trackedMinutes;
        review.alignedMinutes += row.alignedMinutes;
        review.completedTasks += row.completedTasks;
    }
    return review;
}

std::optional<TimeSpan> ReviewUsecases::clippedSession(const WorkSession &session, const QDateTime &weekStart,
                                                       const QDateTime &now, const QDateTime &weekEnd) {
    const QDateTime start = session.startedAt() > weekStart ? session.startedAt() : weekStart;
    const QDateTime end = std::min(session.endedAt().value_or(now), weekEnd);
    if (!(end > start))
        return std::nullopt;
    return TimeSpan{start, end};
}

qint64 ReviewUsecases::alignedMinutes(const QList<WorkSession> &sessions, const QList<BlockOccurrence> &occurrences,
                                      const QDateTime &weekStart, const QDateTime &now, const QDateTime &weekEnd) {
    std::vector<Ms> cut;
    for (const WorkSession &s : sessions)
        if (const auto c = clip(s, weekStart.toMSecsSinceEpoch(), now.toMSecsSinceEpoch(), weekEnd.toMSecsSinceEpoch()))
            cut.push_back(*c);
    qint64 longest = 0;
    const std::vector<Ms> sorted = sortedOccurrences(occurrences, longest);
    return alignedOf(cut, sorted, longest);
}

qint64 ReviewUsecases::unionMinutes(QList<TimeSpan> spans) {
    std::vector<Ms> ms;
    ms.reserve(size_t(spans.size()));
    for (const TimeSpan &s : spans)
        ms.push_back({s.first.toMSecsSinceEpoch(), s.second.toMSecsSinceEpoch()});
    return unionOf(ms);
}

QString ReviewUsecases::weekLabel(const QDate &date) {
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate monday = PlannerUsecases::mondayOf(date);
    const QDate sunday = monday.addDays(6);
    const auto month = [](const QDate &d) { return QString::fromLatin1(kMonths[d.month() - 1]); };
    if (monday.year() == sunday.year() && monday.month() == sunday.month())
        return month(monday) + u' ' + QString::number(monday.day()) + QChar(0x2013) + QString::number(sunday.day()) +
               QStringLiteral(", ") + QString::number(monday.year());
    return month(monday) + u' ' + QString::number(monday.day()) + QStringLiteral(" \u2013 ") + month(sunday) + u' ' +
           QString::number(sunday.day()) + QStringLiteral(", ") + QString::number(sunday.year());
}

QString ReviewUsecases::formatMinutes(qint64 minutes) {
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u'h';
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + u'm';
}

std::optional<qint64> ReviewUsecases::percentOfPlan(qint64 plannedMinutes, qint64 trackedMinutes) {
    if (plannedMinutes <= 0)
        return std::nullopt;
    // Integer rounding, half away from zero: 12.5 gives 13 without a floating-point doubt.
    const qint64 scaled = trackedMinutes * 200;
    const qint64 twice = plannedMinutes * 2;
    return scaled >= 0 ? (scaled + plannedMinutes) / twice : -((-scaled + plannedMinutes) / twice);
}

} // namespace tovrin
