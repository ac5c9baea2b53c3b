#pragma once

#include "core/enums/shared_enums.h"
#include "features/focus/domain/review_usecases.h"
#include "features/scopes/domain/project_version.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// The small pure rules behind the home screen's cards.
class DashboardUsecases {
public:
    // 0 without a review or without planned minutes (none, or below zero); else tracked / planned,
    // clamped to 0..1.
    static double planProgress(const std::optional<WeeklyReview> &review);
    // The first four project rows, in review order, that have planned or tracked minutes.
    static QList<ProjectWeekReview> chartRows(const std::optional<WeeklyReview> &review);
    // The version whose own date (released time, else target date, else update time) is the
    // latest; nothing for an empty list.
    static std::optional<ProjectVersion> latestVersion(const QList<ProjectVersion> &versions);

    // "Moving", "Slowing", "Stalled", "Resting".
    static QString healthLabel(ProjectHealth health);
    // done / (open + done) as a whole percentage; 0 without tasks.
    static int donePercent(int openCount, int doneCount);
    // The ring's centre: planProgress × 100, rounded.
    static int planPercent(double progress);
    // "Released", "Target Jan 5" or "Planned".
    static QString releaseStatus(const ProjectVersion &version);
    // The project's name, "Project" when the id is not in the map.
    static QString projectName(const QHash<QString, QString> &namesById, const QString &projectId);
};

} // namespace tovrin
