/*
 * Checks the rules TaskUsecases applies to tasks held in memory: title validation, path depth,
 * nesting limits, collapsed subtrees, display order and status changes. Most tests pass a list of
 * tasks and compare the ids that come back, so both membership and order are checked. The TaskTree
 * fixture supplies one small tree, and StatusChange builds on it by turning planned patches into
 * updated tasks that can be inspected. No database or event loop is involved.
 */
#include "features/tasks/domain/task_usecases.h"

#include "task_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

using test::at;
using test::idsOf;
using test::task;

// a > b > c > d and a > e at the top, f beside a.
class TaskTree : public ::testing::Test {
protected:
    // Declaration order matters here: members are initialised top to bottom, and each child reads
    // its already built parent. The last argument is the sort order among siblings, so b comes
    // before e and a before f.
    Task a = task(QStringLiteral("a"), std::nullopt, 0);
    Task b = task(QStringLiteral("b"), a, 0);
    Task c = task(QStringLiteral("c"), b, 0);
    Task d = task(QStringLiteral("d"), c, 0);
    Task e = task(QStringLiteral("e"), a, 1);
    Task f = task(QStringLiteral("f"), std::nullopt, 1);
    QList<Task> all{a, b, c, d, e, f};
};

TEST(TaskTitle, Validation) {
    // Whitespace around the title is not counted: the padded case is 3 + 500 + 2 = 505 characters
    // long and still passes. A title of nothing but spaces, tabs or newlines gets the same message
    // as an empty one.
    struct Case {
        QString title;
        // No message means the title is accepted.
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("Ship it"), std::nullopt},
        {QString(), QStringLiteral("A title is required")},
        {QStringLiteral("    "), QStringLiteral("A title is required")},
        {QStringLiteral(" \t\n "), QStringLiteral("A title is required")},
        {QString(500, u'x'), std::nullopt},
        {QStringLiteral("   ") + QString(500, u'x') + QStringLiteral("  "), std::nullopt},
        {QString(501, u'x'), QStringLiteral("At most 500 characters")},
        // Counted in UTF-16 units, as the row's bound is: 250 emoji fill it.
        {QString(250, QChar()).replace(QChar(), QStringLiteral("\U0001F600")), std::nullopt},
        {QString(251, QChar()).replace(QChar(), QStringLiteral("\U0001F600")), QStringLiteral("At most 500 characters")},
    };
    // The title is cut to 20 characters so that a failure on a 500-character case stays readable.
    for (const Case &c : cases)
        EXPECT_EQ(TaskUsecases::validateTitle(c.title), c.message) << c.title.left(20).toStdString();
}

TEST(TaskPaths, DepthOfPath) {
    // Depth is the number of non-empty segments, so doubled or missing slashes make no difference:
    // "//a//b//" and "a/b" both give 2.
    struct Case {
        QString path;
        qint64 depth;
    } cases[] = {
        {QStringLiteral("/"), 0},
        {QString(), 0},
        {QStringLiteral("/a/"), 1},
        {QStringLiteral("/a/b/"), 2},
        {QStringLiteral("/a/b/c/d/e/"), 5},
        {QStringLiteral("//a//b//"), 2},
        {QStringLiteral("a/b"), 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskUsecases::depthOfPath(c.path), c.depth) << c.path.toStdString();
}

TEST_F(TaskTree, ChildPathsJoinPathAndId) {
    // A task's own path lists only its ancestors; the child path adds the task's id and a closing
    // slash. So a, at "/", gives its children "/a/".
    EXPECT_EQ(TaskUsecases::childPathOf(a), QStringLiteral("/a/"));
    EXPECT_EQ(TaskUsecases::childPathOf(c), QStringLiteral("/a/b/c/"));
    // d sits directly under c, so the path c hands down, "/a/b/c/", must count to d's own depth of
    // 3.
    EXPECT_EQ(TaskUsecases::depthOfPath(TaskUsecases::childPathOf(c)), d.depth());
    EXPECT_EQ(TaskUsecases::depthOfPath(d.path()), d.depth());
}

TEST_F(TaskTree, DescendantsAreFoundByWholeIdsInThePath) {
    // Descendants at every level are returned, without the task itself.
    EXPECT_EQ(idsOf(TaskUsecases::descendantsOf(a, all)), QStringList({"b", "c", "d", "e"}));
    EXPECT_EQ(idsOf(TaskUsecases::descendantsOf(c, all)), QStringList({"d"}));
    EXPECT_TRUE(TaskUsecases::descendantsOf(d, all).isEmpty());
    EXPECT_TRUE(TaskUsecases::descendantsOf(f, all).isEmpty());

    // An id that only begins another id's text is no ancestor.
    const Task ab = task(QStringLiteral("ab"));
    // The path here is "/ab/", which contains the letter a but not the whole segment "/a/". A
    // plain text search for the id would wrongly match it.
    const Task underAb = task(QStringLiteral("x"), ab);
    EXPECT_TRUE(TaskUsecases::descendantsOf(a, {ab, underAb}).isEmpty());
    EXPECT_FALSE(TaskUsecases::isDescendantPath(underAb.path(), QStringLiteral("a")));
    EXPECT_TRUE(TaskUsecases::isDescendantPath(underAb.path(), QStringLiteral("ab")));
    EXPECT_TRUE(TaskUsecases::isDescendantPath(d.path(), QStringLiteral("a")));
    EXPECT_FALSE(TaskUsecases::isDescendantPath(QStringLiteral("/"), QStringLiteral("a")));

    EXPECT_TRUE(TaskUsecases::hasChildren(QStringLiteral("a"), all));
    EXPECT_TRUE(TaskUsecases::hasChildren(QStringLiteral("c"), all));
    EXPECT_FALSE(TaskUsecases::hasChildren(QStringLiteral("d"), all));
    EXPECT_FALSE(TaskUsecases::hasChildren(QStringLiteral("missing"), all));

    // Height counts the levels below a task: a > b > c > d gives 3, while the shorter branch
    // through e does not matter. A leaf has height 0.
    EXPECT_EQ(TaskUsecases::subtreeHeight(a, all), 3);
    EXPECT_EQ(TaskUsecases::subtreeHeight(b, all), 2);
    EXPECT_EQ(TaskUsecases::subtreeHeight(d, all), 0);
    // Only the tasks in the list count, so a without its children in the list has height 0.
    EXPECT_EQ(TaskUsecases::subtreeHeight(a, {a}), 0);
}

TEST(TaskNesting, CreateAndMoveStayWithinFiveLevels) {
    // A chain l0 > … > l5, a task m with a subtree of height 2, and a single task x.
    QList<Task> chain{task(QStringLiteral("l0"))};
    // Each task hangs under the one appended before it, so chain[i] is at depth i, up to depth 5.
    for (int i = 1; i <= 5; ++i)
        chain.append(task(QStringLiteral("l") + QString::number(i), chain.last()));
    const Task m = task(QStringLiteral("m"));
    const Task m1 = task(QStringLiteral("m1"), m);
    const Task m2 = task(QStringLiteral("m2"), m1);
    const Task x = task(QStringLiteral("x"));
    const QList<Task> all = chain + QList<Task>{m, m1, m2, x};
    // The expected results below rest on this height, so the test stops here if it is wrong.
    ASSERT_EQ(TaskUsecases::subtreeHeight(m, all), 2);

    // A move fits when the parent's depth + 1 + the subtree's height is at most 5. Height 2 under
    // depth 2 gives 2 + 1 + 2 = 5 and is allowed; under depth 3 it gives 6 and is refused. The
    // three moves of m into its own subtree would pass that sum (3, 4 and 5), so they are refused
    // only because they would form a loop.
    struct Case {
        const char *name;
        std::optional<Task> newParent;
        Task task;
        bool allowed;
    } cases[] = {
        {"to the top level", std::nullopt, m2, true},
        {"under itself", m, m, false},
        {"under its child", m1, m, false},
        {"under its grandchild", m2, m, false},
        {"child under its own parent again", m, m1, true},
        {"height 2 under depth 2", chain[2], m, true},
        {"height 2 under depth 3", chain[3], m, false},
        {"leaf under depth 4", chain[4], x, true},
        {"leaf under depth 5", chain[5], x, false},
        {"subtree of height 1 under depth 3", chain[3], m1, true},
        {"subtree of height 1 under depth 4", chain[4], m1, false},
        {"deep task up to the top", std::nullopt, chain[5], true},
        {"chain top under a leaf", x, chain[0], false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskUsecases::canMove(c.newParent, TaskUsecases::subtreeHeight(c.task, all), c.task), c.allowed)
            << c.name;

    EXPECT_TRUE(TaskUsecases::canCreateUnder(std::nullopt));
    // A new task lands one level below its parent, so depth 4 is the deepest parent allowed; under
    // chain[5] it would be at depth 6.
    for (int depth = 0; depth <= 4; ++depth)
        EXPECT_TRUE(TaskUsecases::canCreateUnder(chain[depth])) << depth;
    EXPECT_FALSE(TaskUsecases::canCreateUnder(chain[5]));
}

TEST_F(TaskTree, OpenCountLeavesOutDoneTasks) {
    EXPECT_EQ(TaskUsecases::openCount(all), 6);
    // Blocked and in-progress tasks still count as open, which leaves 2 of these 3.
    const QList<Task> some{a.copyWith(at(2), {.status = TaskStatus::done}), b.copyWith(at(2), {.status = TaskStatus::blocked}),
                           c.copyWith(at(2), {.status = TaskStatus::inProgress})};
    EXPECT_EQ(TaskUsecases::openCount(some), 2);
    EXPECT_EQ(TaskUsecases::openCount({}), 0);
}

TEST_F(TaskTree, CollapsedSubtreesHideTheirDescendantsOnly) {
    // A collapsed task stays visible itself. Collapsing a leaf, an unknown id or a task already
    // hidden under a collapsed one changes nothing further.
    struct Case {
        QSet<QString> collapsed;
        QStringList visible;
    } cases[] = {
        {{}, {"a", "b", "c", "d", "e", "f"}},
        {{"b"}, {"a", "b", "e", "f"}},
        {{"a"}, {"a", "f"}},
        {{"a", "b"}, {"a", "f"}},
        {{"d", "f"}, {"a", "b", "c", "d", "e", "f"}},
        {{"missing"}, {"a", "b", "c", "d", "e", "f"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(TaskUsecases::outsideCollapsedSubtrees(all, c.collapsed)), c.visible)
            << QStringList(c.collapsed.values()).join(u',').toStdString();
}

TEST_F(TaskTree, DisplayOrderPutsEveryTaskRightAfterItsParent) {
    // The input is shuffled so that the result can only come from parent links and sort orders,
    // not from the order given.
    EXPECT_EQ(idsOf(TaskUsecases::flattenForDisplay({f, d, e, c, b, a})), QStringList({"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(idsOf(TaskUsecases::flattenForDisplay(all)), QStringList({"a", "b", "c", "d", "e", "f"}));
    EXPECT_TRUE(TaskUsecases::flattenForDisplay({}).isEmpty());
}

TEST(TaskDisplayOrder, SiblingsBySortOrderThenCreationTime) {
    // The last argument is the creation time, which only breaks ties in sort order. "second" is
    // the oldest at 10 but comes last because its sort order is 1, and "first" is the newest but
    // leads with -1.
    const Task later = task(QStringLiteral("later"), std::nullopt, 0, std::nullopt, TaskStatus::todo, 2000);
    const Task earlier = task(QStringLiteral("earlier"), std::nullopt, 0, std::nullopt, TaskStatus::todo, 1000);
    const Task second = task(QStringLiteral("second"), std::nullopt, 1, std::nullopt, TaskStatus::todo, 10);
    const Task first = task(QStringLiteral("first"), std::nullopt, -1, std::nullopt, TaskStatus::todo, 3000);
    EXPECT_EQ(idsOf(TaskUsecases::flattenForDisplay({second, later, earlier, first})),
              QStringList({"first", "earlier", "later", "second"}));
}

TEST(TaskDisplayOrder, TasksOutsideTheWalkComeLastInTheOrderGiven) {
    const Task a = task(QStringLiteral("a"));
    // Never put in the list below, so its children have a parent that cannot be found.
    const Task gone = task(QStringLiteral("gone"));
    const Task orphan = task(QStringLiteral("orphan"), gone, 0);
    // Its parent is in the list, but the walk from the top never reaches that parent. Both
    // therefore keep their input positions, with the child ahead of the parent.
    const Task orphanChild = task(QStringLiteral("orphan-child"), orphan, 0);
    const Task otherOrphan = task(QStringLiteral("other"), gone, 1);
    EXPECT_EQ(idsOf(TaskUsecases::flattenForDisplay({orphanChild, otherOrphan, a, orphan})),
              QStringList({"a", "orphan-child", "other", "orphan"}));

    // A parent link that loops never reaches the top; both still appear once.
    Task::Fields loopA = task(QStringLiteral("p")).fields();
    // The link is set by hand because task() needs a finished parent, so two tasks could not name
    // each other through it.
    loopA.parentId = QStringLiteral("q");
    Task::Fields loopB = task(QStringLiteral("q")).fields();
    loopB.parentId = QStringLiteral("p");
    EXPECT_EQ(idsOf(TaskUsecases::flattenForDisplay({Task(loopA), a, Task(loopB)})), QStringList({"a", "p", "q"}));
}

TEST(TaskDisplayOrder, FiveLevelsGivenBackwards) {
    QList<Task> chain{task(QStringLiteral("l0"))};
    for (int i = 1; i <= 5; ++i)
        chain.append(task(QStringLiteral("l") + QString::number(i), chain.last()));
    QList<Task> reversed = chain;
    // Every child now comes before its parent, so a single pass that expects parents first would
    // fail.
    std::ranges::reverse(reversed);
    EXPECT_EQ(idsOf(TaskUsecases::flattenForDisplay(reversed)), idsOf(chain));
}

// planStatusChange returns patches rather than changed tasks. These helpers apply them, so the
// tests can check the resulting status, stamp and name.
class StatusChange : public TaskTree {
protected:
    // Later than each completion time set in the tests below, so a fresh stamp cannot be mistaken
    // for an old one.
    const QDateTime now = at(50000);
    // The planned writes applied to the tasks they name; each names only status and stamp.
    static QList<Task> applied(const QList<TaskPatch> &writes, const QList<Task> &tasks) {
        QList<Task> out;
        for (const TaskPatch &w : writes) {
            // An empty optional means the patch leaves that field alone.
            EXPECT_EQ(w.changes.title, std::nullopt);
            EXPECT_EQ(w.changes.notes, std::nullopt);
            EXPECT_EQ(w.changes.scopePhaseId, std::nullopt);
            EXPECT_EQ(w.changes.remindAt, std::nullopt);
            for (const Task &t : tasks)
                if (t.id() == w.taskId)
                    out.append(t.copyWith(w.updatedAt, w.changes));
        }
        // Fails when a patch names a task that is not in the list, which adds nothing to the
        // result, or one listed twice, which adds two.
        EXPECT_EQ(out.size(), writes.size());
        return out;
    }
    // Keeps the old update time, so only the status differs from the fixture's task.
    Task withStatus(const Task &t, TaskStatus status) const {
        return t.copyWith(t.updatedAt(), {.status = status});
    }
};

TEST_F(StatusChange, DoneCascadesToOpenDescendantsWithTheSameStamp) {
    // Already done with its own time and name. It must be missing from the writes, or the cascade
    // would overwrite who closed it and when.
    const Task oldDone = d.copyWith(at(3000), {.status = TaskStatus::done,
                                               .completedAt = at(3000),
                                               .completedByName = QStringLiteral("Old")});
    const QList<Task> tasks{a, withStatus(b, TaskStatus::blocked), c, oldDone, withStatus(e, TaskStatus::inProgress), f};

    const QList<Task> writes =
        applied(TaskUsecases::planStatusChange(a, TaskStatus::done, tasks, now, QStringLiteral("Ada Lovelace")), tasks);
    // An assertion that stops the test, because writes[1] is read further down.
    ASSERT_EQ(idsOf(writes), QStringList({"a", "b", "c", "e"}));
    for (const Task &w : writes) {
        EXPECT_EQ(w.status(), TaskStatus::done) << w.id().toStdString();
        EXPECT_EQ(w.completedAt(), now) << w.id().toStdString();
        EXPECT_EQ(w.updatedAt(), now) << w.id().toStdString();
        EXPECT_EQ(w.completedByName(), QStringLiteral("Ada Lovelace")) << w.id().toStdString();
    }
    // Only the status and its stamp change.
    EXPECT_EQ(writes[1].title(), b.title());
    EXPECT_EQ(writes[1].path(), b.path());
}

TEST_F(StatusChange, DoneWithoutACloserStampsNoName) {
    const QList<Task> writes = applied(TaskUsecases::planStatusChange(b, TaskStatus::done, all, now, std::nullopt), all);
    // The cascade only goes down: the parent a and its other child e are not written.
    ASSERT_EQ(idsOf(writes), QStringList({"b", "c", "d"}));
    for (const Task &w : writes) {
        EXPECT_EQ(w.completedAt(), now);
        EXPECT_EQ(w.completedByName(), std::nullopt);
    }
}

TEST_F(StatusChange, AnyOtherStatusChangesTheTaskAloneAndClearsItsStamp) {
    const auto doneAt = [](const Task &t, qint64 s) {
        return t.copyWith(at(s), {.status = TaskStatus::done, .completedAt = at(s), .completedByName = QStringLiteral("Bo")});
    };
    // b and c are done as well, so reopening a shows that finished descendants are not reopened
    // with it.
    const QList<Task> tasks{doneAt(a, 4000), doneAt(b, 4000), doneAt(c, 3000), d, e, f};
    // Each turn starts from the same done task, since planning and applying work on copies and
    // leave the list as it was.
    for (const TaskStatus status : {TaskStatus::todo, TaskStatus::inProgress, TaskStatus::blocked}) {
        const QList<Task> writes =
            applied(TaskUsecases::planStatusChange(tasks[0], status, tasks, now, QStringLiteral("Ada")), tasks);
        ASSERT_EQ(writes.size(), 1) << enumName(status).toStdString();
        EXPECT_EQ(writes[0].id(), QStringLiteral("a"));
        EXPECT_EQ(writes[0].status(), status);
        EXPECT_EQ(writes[0].updatedAt(), now);
        EXPECT_EQ(writes[0].completedAt(), std::nullopt);
        // A closer's name is passed in, yet it is kept only for done; any other status clears it.
        EXPECT_EQ(writes[0].completedByName(), std::nullopt);
    }
}

TEST_F(StatusChange, MarkingADoneTaskDoneAgainRestampsIt) {
    // Done descendants are skipped by the cascade, but the task being changed is written even if
    // it is already done. The stamp moves from 100 and Bo to now and Ada.
    const Task done = a.copyWith(at(100), {.status = TaskStatus::done, .completedAt = at(100),
                                           .completedByName = QStringLiteral("Bo")});
    const QList<Task> writes =
        applied(TaskUsecases::planStatusChange(done, TaskStatus::done, {done}, now, QStringLiteral("Ada")), {done});
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].completedAt(), now);
    EXPECT_EQ(writes[0].completedByName(), QStringLiteral("Ada"));
}

} // namespace
} // namespace tovrin
