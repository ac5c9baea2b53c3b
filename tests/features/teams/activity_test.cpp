/*
 * Checks how closed tasks, commit links, finished phases and released versions are merged into one
 * activity list, and how the notifier behaves around a failed load. The helpers build inputs whose
 * times are counted in minutes back from one fixed moment. The compose tests call the merging code
 * directly with plain lists, while the notifier test supplies coroutines in place of its data
 * sources and a fixed clock.
 */
#include "features/teams/activity/activity_notifier.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Inputs lie at most 60 minutes before this moment, so they stay on the same date, and the
// notifier test can expect "Today" whatever day it runs on.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0));

// Without closedMinutesAgo the completion time stays unset even for a done task, which is how the
// case of a done task with no time is made. The closer is stored untrimmed, so trimming is left to
// the code under test.
Task task(const QString &id, int number, TaskStatus status, std::optional<int> closedMinutesAgo,
          std::optional<QString> closer = std::nullopt) {
    Task::Fields f;
    f.id = id;
    f.projectId = QStringLiteral("p1");
    f.projectKey = QStringLiteral("TVK");
    f.number = number;
    f.keySuffix = QStringLiteral("abc");
    f.title = QStringLiteral("Task ") + id;
    f.status = status;
    if (closedMinutesAgo)
        f.completedAt = kNoon.addSecs(-60 * *closedMinutesAgo);
    f.completedByName = std::move(closer);
    return Task(f);
}

// The key is built without the "abc" suffix that tasks carry. An expected text with TVK-1
// therefore comes from the link, and one with TVK-2-abc from the task. Only the first seven
// characters of the sha, abcdef0, appear in the result.
CommitLink link(const QString &taskId, CommitAction action, int minutesAgo, std::optional<QString> author = std::nullopt) {
    CommitLink l;
    l.taskId = taskId;
    l.taskKey = QStringLiteral("TVK-") + taskId;
    l.sha = QStringLiteral("abcdef0123456789");
    l.action = action;
    l.authorName = std::move(author);
    l.authoredAt = kNoon.addSecs(-60 * minutesAgo);
    return l;
}

// Maps task id to title for compose(). The commit on "other" has no entry here and yields no
// event.
QHash<QString, QString> titles(const QList<Task> &tasks) {
    QHash<QString, QString> out;
    for (const Task &t : tasks)
        out.insert(t.id(), t.title());
    return out;
}

} // namespace

TEST(ActivityCompose, ClosedTasksCommitsPhasesAndVersions) {
    // Task 1 was closed 10 minutes ago by Ann and has a closing commit by Bo from 5 minutes ago.
    // It gives a single event, with the commit's time and author. Task 3 has only a linking
    // commit, so it stays a plain closed task.
    const QList<Task> tasks{
        task(QStringLiteral("1"), 1, TaskStatus::done, 10, QStringLiteral("  Ann  ")), // closed by a commit too
        task(QStringLiteral("2"), 2, TaskStatus::done, 20, QStringLiteral("   ")),     // blank closer
        task(QStringLiteral("3"), 3, TaskStatus::done, 30),                              // only a "link" commit
        task(QStringLiteral("4"), 4, TaskStatus::done, std::nullopt),                    // no completion time
        task(QStringLiteral("5"), 5, TaskStatus::todo, std::nullopt),
    };
    const QList<CommitLink> links{
        link(QStringLiteral("1"), CommitAction::close, 5, QStringLiteral(" Bo ")),
        link(QStringLiteral("3"), CommitAction::link, 6),
        link(QStringLiteral("other"), CommitAction::close, 1), // another project's task
    };
    ScopePhase::Fields finished;
    finished.name = QStringLiteral("Beta");
    finished.finishedAt = kNoon.addSecs(-60 * 40);
    ScopePhase::Fields open;
    open.name = QStringLiteral("Later");
    ProjectVersion::Fields released;
    released.name = QStringLiteral("1.0");
    released.buildNumber = 7;
    released.releasedAt = kNoon.addSecs(-60 * 50);
    ProjectVersion::Fields planned;
    planned.name = QStringLiteral("2.0");

    const QList<ActivityEvent> events = ActivityUsecases::compose(
        links, {ScopePhase(finished), ScopePhase(open)}, titles(tasks), tasks, {ProjectVersion(released), ProjectVersion(planned)});
    // Newest first, with minutes turned into seconds: 20 minutes ago is -1200. The open phase and
    // the planned version have no date and are left out, and the blank closer of task 2 adds
    // nothing to its text.
    const QList<ActivityEvent> expected{
        {ActivityKind::commitEvidence, kNoon.addSecs(-300), QStringLiteral("Task 1"), QStringLiteral("abcdef0 closed TVK-1 · Bo")},
        {ActivityKind::taskClosed, kNoon.addSecs(-1200), QStringLiteral("Task 2"), QStringLiteral("TVK-2-abc")},
        {ActivityKind::taskClosed, kNoon.addSecs(-1800), QStringLiteral("Task 3"), QStringLiteral("TVK-3-abc")},
        {ActivityKind::phaseFinished, kNoon.addSecs(-2400), QStringLiteral("Beta"), std::nullopt},
        {ActivityKind::versionReleased, kNoon.addSecs(-3000), QStringLiteral("1.0+7"), std::nullopt},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(ActivityUsecases::committed(link(QStringLiteral("9"), CommitAction::close, 0, QStringLiteral("  "))),
              QStringLiteral("abcdef0 closed TVK-9"));
}

TEST(ActivityCompose, SixtyAtMostAndEqualTimesInAStableOrder) {
    // Task i closed i minutes ago. With 61 tasks the one left out is Task 60, so the last title is
    // Task 59 for both counts.
    for (const int count : {60, 61}) {
        QList<Task> tasks;
        for (int i = 0; i < count; ++i)
            tasks.append(task(QString::number(i), i + 1, TaskStatus::done, i));
        const QList<ActivityEvent> events = ActivityUsecases::compose({}, {}, titles(tasks), tasks, {});
        ASSERT_EQ(events.size(), 60) << count;
        EXPECT_EQ(events.last().title, QStringLiteral("Task 59")) << "the oldest goes first";
    }
    // Equal times: closed tasks, then commits, then phases, then versions, each in input order.
    const QList<Task> tasks{task(QStringLiteral("a"), 1, TaskStatus::done, 0), task(QStringLiteral("b"), 2, TaskStatus::done, 0),
                            task(QStringLiteral("c"), 3, TaskStatus::todo, std::nullopt)};
    ScopePhase::Fields phase;
    phase.name = QStringLiteral("P");
    phase.finishedAt = kNoon;
    // Each call composes anew, so comparing two calls shows that ties do not change places between
    // runs. Task c is not done and has no completion time; it is listed only through its commit.
    const auto order = [&] {
        QStringList out;
        for (const ActivityEvent &e : ActivityUsecases::compose({link(QStringLiteral("c"), CommitAction::close, 0)},
                                                                {ScopePhase(phase)}, titles(tasks), tasks, {}))
            out.append(e.title);
        return out;
    };
    EXPECT_EQ(order(), (QStringList{"Task a", "Task b", "Task c", "P"}));
    EXPECT_EQ(order(), order());
}

TEST(ActivityNotifierTest, AFailedLoadShowsAnErrorAndTryAgainLoadsAgain) {
    bool fail = true;
    ActivityNotifier::Dependencies deps;
    // An exception thrown in a coroutine surfaces where it is awaited, here inside the notifier's
    // load(). The flag is captured by reference so that the second load() can succeed with the
    // same dependencies.
    deps.tasks = [&](QString) -> QCoro::Task<QList<Task>> {
        if (fail)
            throw std::runtime_error("database is locked");
        co_return QList<Task>{task(QStringLiteral("1"), 1, TaskStatus::done, 1)};
    };
    deps.phases = [](QString) -> QCoro::Task<QList<ScopePhase>> { co_return QList<ScopePhase>{}; };
    deps.versions = [](QString) -> QCoro::Task<QList<ProjectVersion>> { co_return QList<ProjectVersion>{}; };
    deps.links = []() -> QCoro::Task<QList<CommitLink>> { co_return QList<CommitLink>{}; };
    deps.now = [] { return kNoon; };
    ActivityNotifier n(QStringLiteral("p1"), std::move(deps));
    EXPECT_TRUE(n.loading());
    await(n.load());
    EXPECT_FALSE(n.loading()) << "never a spinner forever";
    EXPECT_EQ(n.error(), ActivityNotifier::kLoadFailed);
    // A failure must not look like a project without activity, so empty() stays false although
    // nothing was loaded.
    EXPECT_FALSE(n.empty());
    fail = false;
    await(n.load());
    EXPECT_EQ(n.error(), QString());
    ASSERT_EQ(n.events()->count(), 1);
    EXPECT_EQ(n.events()->rows().first().values.at(2).toString(), QStringLiteral("Task closed · TVK-1-abc · Today"));
}
