/*
 * Computes the numbers and labels of the home cards from values passed in, without keeping state.
 * Missing or odd input gets a plain result rather than an error: no review means no progress and
 * no rows, negative counts are taken as zero, and an unknown project gets a general name.
 */
#include "dashboard_usecases.h"

#include "core/utils/formatters.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// Tests whether a date is present, not whether it is valid, so a present but invalid date is
// returned and ranks lowest in latestVersion.
QDateTime ownDate(const ProjectVersion &version) {
    if (version.releasedAt())
        return *version.releasedAt();
    if (version.targetDate())
        return *version.targetDate();
    return version.updatedAt();
}

} // namespace

double DashboardUsecases::planProgress(const std::optional<WeeklyReview> &review) {
    // A plan below zero (a clock change) counts as no plan, not as a reached one.
    if (!review || review->plannedMinutes <= 0)
        return 0;
    // 90 of 120 minutes gives 0.75; 150 of 120 gives 1.25 and is cut to 1.
    return std::clamp(double(review->trackedMinutes) / double(review->plannedMinutes), 0.0, 1.0);
}

QList<ProjectWeekReview> DashboardUsecases::chartRows(const std::optional<WeeklyReview> &review) {
    QList<ProjectWeekReview> rows;
    if (!review)
        return rows;
    for (const ProjectWeekReview &row : review->projects) {
        // Counts the rows kept, so projects without minutes do not use up a place.
        if (rows.size() == 4)
            break;
        if (row.plannedMinutes > 0 || row.trackedMinutes > 0)
            rows.append(row);
    }
    return rows;
}

std::optional<ProjectVersion> DashboardUsecases::latestVersion(const QList<ProjectVersion> &versions) {
    if (versions.isEmpty())
        return std::nullopt;
    // An invalid date (a row without any time) sorts before every real one.
    const auto later = std::max_element(versions.begin(), versions.end(), [](const ProjectVersion &a, const ProjectVersion &b) {
        const QDateTime da = ownDate(a);
        const QDateTime dbt = ownDate(b);
        // Two invalid dates count as equal, which keeps the ordering consistent for max_element.
        // Among equal dates the version that comes first in the list wins.
        if (!da.isValid())
            return dbt.isValid();
        return dbt.isValid() && da < dbt;
    });
    return *later;
}

QString DashboardUsecases::healthLabel(ProjectHealth health) {
    switch (health) {
    case ProjectHealth::moving: return QStringLiteral("Moving");
    case ProjectHealth::slowing: return QStringLiteral("Slowing");
    case ProjectHealth::stalled: return QStringLiteral("Stalled");
    case ProjectHealth::resting: return QStringLiteral("Resting");
    }
    return QStringLiteral("Moving");
}

int DashboardUsecases::donePercent(int openCount, int doneCount) {
    // Widened to 64 bits before adding, so two large counts cannot overflow.
    const qint64 total = qint64(std::max(0, openCount)) + std::max(0, doneCount);
    if (total == 0)
        return 0;
    // With 2 open and 1 done, 33.3 is rounded to 33.
    return int(std::lround(100.0 * std::max(0, doneCount) / double(total)));
}

int DashboardUsecases::planPercent(double progress) { return int(std::lround(std::clamp(progress, 0.0, 1.0) * 100)); }

QString DashboardUsecases::releaseStatus(const ProjectVersion &version) {
    if (version.releasedAt())
        return QStringLiteral("Released");
    // A target date that is present but invalid ends up as "Planned".
    if (version.targetDate() && version.targetDate()->isValid())
        return QStringLiteral("Target ") + Formatters::shortDate(*version.targetDate());
    return QStringLiteral("Planned");
}

QString DashboardUsecases::projectName(const QHash<QString, QString> &namesById, const QString &projectId) {
    const auto it = namesById.constFind(projectId);
    return it == namesById.constEnd() ? QStringLiteral("Project") : *it;
}

} // namespace tovrin
