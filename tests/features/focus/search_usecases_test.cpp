/*
 * Checks the matching and ranking rules of SearchUsecases on tasks and projects built in memory,
 * without a database or an event loop. Matching decides whether an item is listed at all; taskRank
 * gives a match a number where lower is better; rankTasks sorts by that number, breaks ties by
 * open state and latest update, and cuts the list.
 */
#include "focus_fixtures.h"

#include "features/focus/domain/search_usecases.h"

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;

namespace {

// Project and key prefix are fixed, so number 42 gives the key TVK-42-ABC. The shared default date
// keeps the update time from deciding an order unless a test passes its own.
Task titled(const QString &id, const QString &title, qint64 number, TaskStatus status = TaskStatus::todo,
            const QDateTime &updated = local(2025, 3, 1)) {
    return focusTask(id, QStringLiteral("p1"), status, std::nullopt, title, QStringLiteral("TVK"), number, updated);
}

} // namespace

TEST(SearchUsecasesTest, ProjectsMatchByNameAnywhereOrByTheStartOfTheKey) {
    const Project p = Project({.id = QStringLiteral("p"), .key = QStringLiteral("TVK"), .name = QStringLiteral("Tovrin Desktop")});
    // "RIN D" matches across the space in the name. "tvkx" fails because the key must start with
    // the query, not the query with the key.
    const std::pair<const char *, bool> cases[] = {
        {"tv", true}, {"tvk", true}, {"  TVK ", true}, {"vk", false}, {"desk", true}, {"RIN D", true},
        {"", false}, {"   ", false}, {"tvkx", false},
    };
    for (const auto &[query, matches] : cases)
        EXPECT_EQ(SearchUsecases::matchesProject(p, QString::fromUtf8(query)), matches) << query;
}

TEST(SearchUsecasesTest, TasksMatchByTitleOrKeyAndRankTheExactKeyFirst) {
    const Task byKey = titled(QStringLiteral("k"), QStringLiteral("Unrelated"), 42);
    const Task sameTitle = titled(QStringLiteral("t"), QStringLiteral("tvk-42-abc"), 7);
    // Unlike a project key, a task key matches in the middle too: "42-ABC" finds TVK-42-ABC.
    const std::pair<const char *, bool> matches[] = {
        {"tvk-42", true}, {"42-ABC", true}, {"unrel", true}, {"", false}, {" \t ", false}, {"nothing", false}};
    for (const auto &[query, expected] : matches)
        EXPECT_EQ(SearchUsecases::matchesTask(byKey, QString::fromUtf8(query)), expected) << query;

    // The ranks run from 0 for the exact key, over 1 for the exact title, 2 for a title that
    // starts with the query and 3 for the start of a key, to 4 for a title that merely contains
    // it.
    EXPECT_EQ(SearchUsecases::taskRank(byKey, QStringLiteral("TVK-42-ABC")), 0);
    EXPECT_EQ(SearchUsecases::taskRank(sameTitle, QStringLiteral("TVK-42-ABC")), 1);
    EXPECT_EQ(SearchUsecases::taskRank(titled(QStringLiteral("x"), QStringLiteral("Deploy build"), 3), QStringLiteral("deploy")), 2);
    // The key as people say it, without its suffix, is as exact as the whole key.
    EXPECT_EQ(SearchUsecases::taskRank(titled(QStringLiteral("x"), QStringLiteral("Other"), 3), QStringLiteral("tvk-3")), 0);
    EXPECT_EQ(SearchUsecases::taskRank(titled(QStringLiteral("x"), QStringLiteral("Other"), 3), QStringLiteral("tvk-3-a")), 3);
    EXPECT_EQ(SearchUsecases::taskRank(titled(QStringLiteral("x"), QStringLiteral("Fix the deploy"), 3), QStringLiteral("deploy")), 4);

    // The expected loser is passed first, so keeping the input order would fail, and the blanks
    // around the query must be trimmed.
    EXPECT_THAT(idsOf(SearchUsecases::rankTasks({sameTitle, byKey}, QStringLiteral(" tvk-42-abc "))),
                ElementsAre(QStringLiteral("k"), QStringLiteral("t")))
        << "the exact key wins over an exact title";
}

TEST(SearchUsecasesTest, EqualRanksPutOpenTasksFirstThenTheLatestUpdate) {
    // "titleStarts" has rank 2 and leads although it is done and oldest; the others share rank 4.
    // Among those, blocked counts as open, March 9 goes before March 3, and the done task comes
    // last despite the newest date.
    const QList<Task> tasks = {
        titled(QStringLiteral("doneToday"), QStringLiteral("a deploy"), 1, TaskStatus::done, local(2025, 3, 10)),
        titled(QStringLiteral("openLastWeek"), QStringLiteral("b deploy"), 2, TaskStatus::todo, local(2025, 3, 3)),
        titled(QStringLiteral("openYesterday"), QStringLiteral("c deploy"), 3, TaskStatus::blocked, local(2025, 3, 9)),
        titled(QStringLiteral("titleStarts"), QStringLiteral("Deploy it"), 4, TaskStatus::done, local(2025, 1, 1)),
    };
    EXPECT_THAT(idsOf(SearchUsecases::rankTasks(tasks, QStringLiteral("deploy"))),
                ElementsAre(QStringLiteral("titleStarts"), QStringLiteral("openYesterday"),
                            QStringLiteral("openLastWeek"), QStringLiteral("doneToday")));
}

TEST(SearchUsecasesTest, RankTasksKeepsTheFirstFifty) {
    QList<Task> tasks;
    // Each task is one second newer than the one before and all titles start with "match", so only
    // the update time orders them: t79 down to t30 makes fifty.
    for (int i = 0; i < 80; ++i)
        tasks.append(titled(QStringLiteral("t%1").arg(i), QStringLiteral("match %1").arg(i), i + 1, TaskStatus::todo,
                            local(2025, 1, 1).addSecs(i)));
    const QList<Task> ranked = SearchUsecases::rankTasks(tasks, QStringLiteral("match"));
    ASSERT_EQ(ranked.size(), 50);
    EXPECT_EQ(ranked.first().id(), QStringLiteral("t79")) << "latest update first";
    EXPECT_EQ(ranked.last().id(), QStringLiteral("t30"));
}
