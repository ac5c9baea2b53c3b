/*
 * Checks the calculations and texts behind Home's cards as plain functions, with no database,
 * container or event loop. Small builders make reviews, project rows and versions holding just the
 * fields a case needs, and the tests compare results with figures worked out by hand. The tables
 * lean towards the edges: nothing planned, negative minutes, missing dates and rounding.
 */
#include "features/dashboard/domain/dashboard_usecases.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Sets only the week's totals and leaves the project rows out, which is enough for the progress
// cases.
WeeklyReview review(qint64 planned, qint64 tracked) {
    WeeklyReview r;
    r.plannedMinutes = planned;
    r.trackedMinutes = tracked;
    return r;
}

ProjectWeekReview row(const QString &id, qint64 planned, qint64 tracked) {
    ProjectWeekReview r;
    r.project = Project({.id = id, .key = id.toUpper(), .name = QStringLiteral("Project ") + id});
    r.plannedMinutes = planned;
    r.trackedMinutes = tracked;
    return r;
}

// Nine in the morning local time in 2026, so two of these dates compare by month and day alone.
QDateTime day(int month, int d) { return QDateTime(QDate(2026, month, d), QTime(9, 0)); }

// The name repeats the id, so a case can be recognised by either. Updated also serves as the
// creation time; passing an invalid QDateTime leaves a version without a usable time if it has no
// target or release either.
ProjectVersion version(const QString &id, std::optional<QDateTime> target, std::optional<QDateTime> released,
                       QDateTime updated = day(1, 1)) {
    return ProjectVersion({.id = id, .projectId = QStringLiteral("p1"), .name = id, .targetDate = target,
                           .releasedAt = released, .createdAt = updated, .updatedAt = updated});
}

TEST(DashboardUsecases, PlanProgress) {
    struct Case {
        const char *what;
        std::optional<WeeklyReview> review;
        double progress;
        int percent;
    };
    // Progress is tracked over planned, held between 0 and 1: 180/120 gives 1, not 1.5, and 61/180
    // is 33.9%, shown as 34. The last row matters because -120/-60 is a positive 2, which would
    // read as a full ring if the plan's sign were not looked at first.
    const Case cases[] = {
        {"no review", std::nullopt, 0, 0},
        {"nothing planned", review(0, 90), 0, 0},
        {"half", review(120, 60), 0.5, 50},
        {"2 h planned, 3 h tracked", review(120, 180), 1, 100},
        {"a third rounds", review(180, 61), 61.0 / 180, 34},
        {"negative tracked after a clock change", review(60, -30), 0, 0},
        {"negative plan counts as none", review(-60, -120), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DashboardUsecases::planProgress(c.review), c.progress);
        EXPECT_EQ(DashboardUsecases::planPercent(DashboardUsecases::planProgress(c.review)), c.percent);
    }
}

TEST(DashboardUsecases, ChartRowsKeepTheFirstFourWithTimeInReviewOrder) {
    EXPECT_TRUE(DashboardUsecases::chartRows(std::nullopt).isEmpty());
    WeeklyReview r;
    // Rows with no time or negative time are skipped without using up a place, so d still gets in
    // as the fourth. The row e has the most time but comes fifth, which shows that rows are taken
    // in order and not by size.
    r.projects = {row("a", 60, 0), row("idle", 0, 0), row("b", 0, 15), row("c", 30, 30), row("negative", -5, -5),
                  row("d", 10, 0), row("e", 90, 90)};
    QStringList ids;
    for (const ProjectWeekReview &shown : DashboardUsecases::chartRows(r))
        ids.append(shown.project.id());
    EXPECT_EQ(ids, QStringList({"a", "b", "c", "d"}));
}

TEST(DashboardUsecases, LatestVersionByItsOwnDate) {
    EXPECT_FALSE(DashboardUsecases::latestVersion({}).has_value());
    struct Case {
        const char *what;
        QList<ProjectVersion> versions;
        QString expected;
    };
    // A version's date is its release time if it has one, then its target, then its update time.
    // So "shipped" counts as April 1 despite its September target and loses to June 1. An invalid
    // time loses to a valid one, but a lone version is returned even without any.
    const Case cases[] = {
        {"a target next week beats a release last month",
         {version("released", std::nullopt, day(3, 29)), version("target", day(5, 6), std::nullopt)}, "target"},
        {"the release time wins over the version's own target",
         {version("late-target", day(6, 1), std::nullopt), version("shipped", day(9, 1), day(4, 1))}, "late-target"},
        {"without dates the update time counts",
         {version("old", std::nullopt, std::nullopt, day(1, 5)), version("new", std::nullopt, std::nullopt, day(2, 5))}, "new"},
        {"a version without any valid time loses",
         {version("blank", std::nullopt, std::nullopt, QDateTime()), version("dated", std::nullopt, std::nullopt, day(1, 1))},
         "dated"},
        {"only one", {version("only", std::nullopt, std::nullopt, QDateTime())}, "only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ProjectVersion> latest = DashboardUsecases::latestVersion(c.versions);
        ASSERT_TRUE(latest.has_value());
        EXPECT_EQ(latest->id(), c.expected);
    }
}

TEST(DashboardUsecases, CardTexts) {
    // A release date settles the status even when a target is set as well; the target shows only
    // while the version is unreleased.
    EXPECT_EQ(DashboardUsecases::releaseStatus(version("v", day(5, 6), day(5, 1))), "Released");
    EXPECT_EQ(DashboardUsecases::releaseStatus(version("v", day(5, 6), std::nullopt)), "Target May 6");
    EXPECT_EQ(DashboardUsecases::releaseStatus(version("v", std::nullopt, std::nullopt)), "Planned");

    const QHash<QString, QString> names{{QStringLiteral("p1"), QStringLiteral("Tovrin Desktop")}};
    EXPECT_EQ(DashboardUsecases::projectName(names, "p1"), "Tovrin Desktop");
    // An id that is not among the names falls back to the plain word "Project".
    EXPECT_EQ(DashboardUsecases::projectName(names, "gone"), "Project");

    EXPECT_EQ(DashboardUsecases::healthLabel(ProjectHealth::moving), "Moving");
    EXPECT_EQ(DashboardUsecases::healthLabel(ProjectHealth::slowing), "Slowing");
    EXPECT_EQ(DashboardUsecases::healthLabel(ProjectHealth::stalled), "Stalled");
    EXPECT_EQ(DashboardUsecases::healthLabel(ProjectHealth::resting), "Resting");

    // The arguments are open tasks, then done ones: 1 of 4 is 25 and 2 of 3 rounds to 67. A
    // project without tasks gives 0 instead of dividing by zero.
    EXPECT_EQ(DashboardUsecases::donePercent(3, 1), 25);
    EXPECT_EQ(DashboardUsecases::donePercent(0, 0), 0);
    EXPECT_EQ(DashboardUsecases::donePercent(1, 2), 67);
    EXPECT_EQ(DashboardUsecases::donePercent(0, 4), 100);
}

} // namespace
} // namespace tovrin
