/*
 * Judges a project by the time since work was last done on it, and words the comparison of planned
 * with tracked minutes. healthOf settles the cases that need no date first, then takes the day
 * count from daysSinceActivity, which gets its moment from lastActivity. The current time is
 * passed in, and no state is kept between calls.
 */
#include "features/focus/domain/health_usecases.h"

#include "features/focus/domain/review_usecases.h"

#include <algorithm>

namespace tovrin {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Health speaks of elapsed time (a stall is ten times twenty-four hours of silence), so it counts
// 24-hour periods rather than calendar dates.
qint64 wholeDays(const QDateTime &from, const QDateTime &to) { return from.msecsTo(to) / kDayMs; }

} // namespace

ProjectHealth HealthUsecases::healthOf(const QDateTime &now, const Project &project,
                                       const QList<WorkSession> &sessions, const QList<Task> &tasks) {
    if (project.status() != ProjectStatus::active)
        return ProjectHealth::resting;
    // True for an empty list as well, so a project with no open task counts as moving however long
    // it has been quiet.
    if (std::none_of(tasks.begin(), tasks.end(), [](const Task &t) { return !t.isDone(); }))
        return ProjectHealth::moving;
    // Without any activity the project's age stands in, so a new project gets the same grace as
    // one just worked on.
    const qint64 days = daysSinceActivity(now, sessions, tasks).value_or(wholeDays(project.createdAt(), now));
    // The larger limit has to be tested first, since 12 days would also pass the test for slowing.
    // At 3 days 23 hours the count is 3, which is still moving.
    if (days >= kStalledDays)
        return ProjectHealth::stalled;
    if (days >= kSlowingDays)
        return ProjectHealth::slowing;
    return ProjectHealth::moving;
}

std::optional<qint64> HealthUsecases::daysSinceActivity(const QDateTime &now, const QList<WorkSession> &sessions,
                                                        const QList<Task> &tasks) {
    const std::optional<QDateTime> last = lastActivity(sessions, tasks);
    if (!last)
        return std::nullopt;
    return wholeDays(*last, now);
}

std::optional<QDateTime> HealthUsecases::lastActivity(const QList<WorkSession> &sessions, const QList<Task> &tasks) {
    std::optional<QDateTime> latest;
    const auto consider = [&latest](const QDateTime &t) {
        if (!latest || t > *latest)
            latest = t;
    };
    for (const Task &task : tasks)
        if (task.completedAt())
            consider(*task.completedAt());
    for (const WorkSession &session : sessions)
        consider(session.endedAt().value_or(session.startedAt()));
    return latest;
}

QString HealthUsecases::adherenceSummary(qint64 plannedMinutes, qint64 trackedMinutes) {
    // Amounts below 1, negative ones included, count as nothing.
    if (plannedMinutes < 1 && trackedMinutes < 1)
        return QStringLiteral("Nothing planned, nothing tracked.");
    if (plannedMinutes < 1)
        return ReviewUsecases::formatMinutes(trackedMinutes) + QStringLiteral(" tracked against no plan.");
    if (trackedMinutes < 1)
        return ReviewUsecases::formatMinutes(plannedMinutes) + QStringLiteral(" planned, none of it tracked.");
    return ReviewUsecases::formatMinutes(trackedMinutes) + QStringLiteral(" of ") +
           ReviewUsecases::formatMinutes(plannedMinutes) + QStringLiteral(" planned.");
}

} // namespace tovrin
