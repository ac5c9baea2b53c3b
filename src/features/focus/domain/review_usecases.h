#pragma once

#include "features/focus/domain/time_block.h"
#include "features/focus/domain/work_session.h"
#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tovrin {

// One project's week: planned, tracked and in-plan minutes and the tasks it finished.
struct ProjectWeekReview {
    Project project;
    qint64 plannedMinutes = 0;
    qint64 trackedMinutes = 0;
    qint64 alignedMinutes = 0;
    qint64 completedTasks = 0;
};

// One Monday-based week, project by project; the totals are the sums over the rows.
struct WeeklyReview {
    qint64 plannedMinutes = 0;
    qint64 trackedMinutes = 0;
    qint64 alignedMinutes = 0;
    qint64 completedTasks = 0;
    QList<ProjectWeekReview> projects;
};

using TimeSpan = std::pair<QDateTime, QDateTime>;

// The rules of the weekly review. A week runs from Monday 00:00 to the next Monday 00:00
// (exclusive), counted in calendar days so that a week with a daylight-saving change is still
// Monday to Sunday. Minutes are whole minutes, truncated per session, occurrence or merged
// interval before summing.
class ReviewUsecases {
public:
    // The review of the week holding `date`, from that week's occurrences.
    static WeeklyReview build(const QDateTime &now, const QList<BlockOccurrence> &occurrences,
                              const QList<Project> &projects, const QList<WorkSession> &sessions,
                              const QList<Task> &tasks, const QDate &date);
    // The session cut to the week, a running one ending at `now`; nothing when nothing remains.
    static std::optional<TimeSpan> clippedSession(const WorkSession &session, const QDateTime &weekStart,
                                                  const QDateTime &now, const QDateTime &weekEnd);
    // Minutes of the project's cut sessions that lie inside its occurrences; overlaps merge within
    // one session, the sessions' figures add up.
    static qint64 alignedMinutes(const QList<WorkSession> &sessions, const QList<BlockOccurrence> &occurrences,
                                 const QDateTime &weekStart, const QDateTime &now, const QDateTime &weekEnd);
    // Whole minutes of the union of the spans; touching spans merge.
    static qint64 unionMinutes(QList<TimeSpan> spans);

    static QDateTime weekStartOf(const QDate &date);
    static QDateTime weekEndOf(const QDate &date);
    // "Mar 3–9, 2025", "Mar 31 – Apr 6, 2025", "Dec 29 – Jan 4, 2026".
    static QString weekLabel(const QDate &date);
    // The one text of a minute amount: "45m", "1h", "2h 15m"; below 60 (negative too) in minutes.
    static QString formatMinutes(qint64 minutes);
    // Tracked as a percentage of planned, rounded half away from zero; nothing without a plan.
    static std::optional<qint64> percentOfPlan(qint64 plannedMinutes, qint64 trackedMinutes);
};

} // namespace tovrin
