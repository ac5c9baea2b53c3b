#include "dashboard_fixture.h"

namespace tovrin::test {
namespace {

// Home reads only the week's sessions and finished tasks; at the week's edges it must count
// exactly what the weekly review counts from every row.
class DashboardWeekTest : public DashboardFixture {};

TEST_F(DashboardWeekTest, CountsWhatTheWeeklyReviewCountsAtTheWeeksEdges) {
    // This week runs from Monday Apr 27 00:00 to Monday May 4 00:00; now is Wednesday 15:00.
    struct SessionCase {
        const char *name;
        QDateTime start;
        std::optional<QDateTime> end;
        qint64 trackedMinutes;
    };
    const SessionCase sessions[] = {
        {"ends as the week starts", at(4, 26, 23), at(4, 27, 0), 0},
        {"crosses the week's start", at(4, 26, 23), at(4, 27, 1), 60},
        {"inside the week", at(4, 28, 9), at(4, 28, 9, 45), 45},
        {"starts as the week ends", at(5, 4, 0), at(5, 4, 1), 0},
        {"crosses the week's end", at(5, 3, 23, 30), at(5, 4, 0, 30), 30},
        {"running since last week", at(4, 24, 22), std::nullopt, (2 * 24 + 15) * 60},
        {"last week only", at(4, 20, 9), at(4, 20, 17), 0},
    };
    struct TaskCase {
        const char *name;
        std::optional<QDateTime> completedAt;
        qint64 finished;
    };
    const TaskCase tasks[] = {
        {"finished as the week starts", at(4, 27, 0), 1},
        {"finished a second before", at(4, 27, 0).addSecs(-1), 0},
        {"finished a second before the end", at(5, 4, 0).addSecs(-1), 1},
        {"finished as the week ends", at(5, 4, 0), 0},
        {"open", std::nullopt, 0},
    };
    int n = 0;
    for (const SessionCase &c : sessions) {
        const QString id = QStringLiteral("s%1").arg(++n);
        addProject(id, QString::fromLatin1(c.name), QStringLiteral("active"), n);
        addSession(id, id, c.start, c.end);
    }
    for (const TaskCase &c : tasks) {
        const QString id = QStringLiteral("t%1").arg(++n);
        addProject(id, QString::fromLatin1(c.name), QStringLiteral("active"), n);
        addTask(id, id, n, c.completedAt.has_value(), c.completedAt);
    }

    DashboardWeekNotifier &home = container->read(dashboardWeeklyReviewProvider);
    WeeklyReviewNotifier &reviewScreen = container->read(weeklyReviewNotifierProvider);
    ASSERT_TRUE(until([&] { return home.review() && reviewScreen.state().review; }));
    const WeeklyReview &review = *home.review();
    QHash<QString, ProjectWeekReview> rows;
    for (const ProjectWeekReview &row : review.projects)
        rows.insert(row.project.id(), row);

    n = 0;
    for (const SessionCase &c : sessions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows.value(QStringLiteral("s%1").arg(++n)).trackedMinutes, c.trackedMinutes);
    }
    for (const TaskCase &c : tasks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows.value(QStringLiteral("t%1").arg(++n)).completedTasks, c.finished);
    }

    const WeeklyReview &everyRow = *reviewScreen.state().review;
    EXPECT_EQ(review.trackedMinutes, everyRow.trackedMinutes);
    EXPECT_EQ(review.completedTasks, everyRow.completedTasks);
    EXPECT_EQ(review.projects.size(), everyRow.projects.size());

    // A session that ends before it starts is no stretch of time: neither counts it as none.
    addProject("bad", "ends before it starts", QStringLiteral("active"), ++n);
    addSession("bad", "bad", at(4, 28, 10), at(4, 28, 9));
    EXPECT_TRUE(until([&] {
        return home.loadState() == LoadState::Failed && reviewScreen.state().status == ViewStatus::error;
    }));
}

// The rows of the week follow the database: a session moved out of the week and a task opened
// again leave Home's figures.
TEST_F(DashboardWeekTest, RowsThatLeaveTheWeekLeaveTheReview) {
    addProject("p1", "Tovrin Desktop");
    addSession("s1", "p1", at(4, 28, 9), at(4, 28, 10));
    addTask("t1", "p1", 1, true, at(4, 28, 11));
    DashboardWeekNotifier &home = container->read(dashboardWeeklyReviewProvider);
    ASSERT_TRUE(until([&] { return home.review() && home.review()->trackedMinutes == 60; }));
    EXPECT_EQ(home.review()->completedTasks, 1);

    exec(*db, QStringLiteral("UPDATE work_sessions SET started_at = ?, ended_at = ? WHERE id = 's1'"),
         {secs(at(4, 20, 9)), secs(at(4, 20, 10))});
    exec(*db, QStringLiteral("UPDATE tasks SET status = 'todo', completed_at = NULL WHERE id = 't1'"));
    ASSERT_TRUE(until([&] { return home.review()->trackedMinutes == 0 && home.review()->completedTasks == 0; }));
}

} // namespace
} // namespace tovrin::test
