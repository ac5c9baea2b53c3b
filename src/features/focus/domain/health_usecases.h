#pragma once

#include "core/enums/shared_enums.h"
#include "features/focus/domain/work_session.h"
#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// Whether work on a project is moving, derived at the moment of asking and never stored; and the
// plan-versus-actual sentence of the weekly review.
class HealthUsecases {
public:
    // Days without activity from which open work is slowing, and stalled.
    static constexpr qint64 kSlowingDays = 4;
    static constexpr qint64 kStalledDays = 10;

    // `sessions` and `tasks` are the project's own, of any age and state.
    static ProjectHealth healthOf(const QDateTime &now, const Project &project, const QList<WorkSession> &sessions,
                                  const QList<Task> &tasks);
    // Whole 24-hour periods from the last activity to `now`, truncated toward zero; negative
    // when the activity lies after `now`. Nothing without any activity.
    static std::optional<qint64> daysSinceActivity(const QDateTime &now, const QList<WorkSession> &sessions,
                                                   const QList<Task> &tasks);
    // The latest task completion or session end; a running session counts by its start.
    static std::optional<QDateTime> lastActivity(const QList<WorkSession> &sessions, const QList<Task> &tasks);

    // "Nothing planned, nothing tracked." and its three siblings.
    static QString adherenceSummary(qint64 plannedMinutes, qint64 trackedMinutes);
};

} // namespace tovrin
