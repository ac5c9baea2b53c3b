/*
 * Tests the task tree at two levels: the filtering of a hand-built state without any database, and
 * the notifier working against a real one. The notifier tests call a method, check what it changes
 * or refuses at once, then wait for the written data to come back and compare state, listed rows
 * and database. Raw SQL stands in for changes that arrive from elsewhere, because it goes past the
 * notifier and its service. Many tests also compare the model's rows with rowsOf(state), which
 * catches a row patched differently from a full rebuild.
 */
#include "features/tasks/domain/tag_usecases.h"
#include "features/tasks/domain/task_usecases.h"
#include "features/tasks/presentation/task_tree_state.h"
#include "task_tree_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString kViewOnly = QString::fromUtf8("View-only access — you cannot change this project");

// a (phase P1), its children b (phase P2, tag t2) and d (done), b's child c (tag t1), and e.
TaskTreeState sampleTree() {
    const Task a = task("a", std::nullopt, 0, QStringLiteral("P1"));
    const Task b = task("b", a, 0, QStringLiteral("P2"));
    // Shares its phase with its grandparent a but not with its parent b, which lets the phase
    // cases tell a match from its ancestors.
    const Task c = task("c", b, 0, QStringLiteral("P1"));
    const Task d = task("d", a, 1, std::nullopt, TaskStatus::done);
    const Task e = task("e", std::nullopt, 1);
    TaskTreeState state;
    state.status = ViewStatus::ready;
    state.tasks = TaskUsecases::flattenForDisplay({a, b, c, d, e});
    state.tagIdsByTask = {{"c", {"t1"}}, {"b", {"t2"}}};
    return state;
}

} // namespace

TEST(TaskTreeStateVisible, FiltersCombine) {
    struct Case {
        const char *name;
        std::function<void(TaskTreeState &)> set;
        QStringList expected;
    };
    // Unless a case says otherwise d is missing from the expected list because it is done.
    const QList<Case> cases{
        {"everything open", [](TaskTreeState &) {}, {"a", "b", "c", "e"}},
        {"done shown", [](TaskTreeState &s) { s.showDone = true; }, {"a", "b", "c", "d", "e"}},
        {"a leaving done task stays", [](TaskTreeState &s) { s.leavingTaskIds = {"d"}; }, {"a", "b", "c", "d", "e"}},
        {"tag on a grandchild lists its ancestors only", [](TaskTreeState &s) { s.tagFilter = {"t1"}; },
         {"a", "b", "c"}},
        {"one matching tag is enough", [](TaskTreeState &s) { s.tagFilter = {"t1", "t2"}; }, {"a", "b", "c"}},
        {"phase filter", [](TaskTreeState &s) { s.phaseFilter = "P1"; }, {"a", "c"}},
        {"phase and tag: a match whose parent is elsewhere comes without it",
         [](TaskTreeState &s) {
             // Both a and c are in P1, but only c carries t1. Neither its parent b, which is in
             // P2, nor a is added for context, unlike with the tag filter alone.
             s.phaseFilter = "P1";
             s.tagFilter = {"t1"};
         },
         {"c"}},
        {"unfiled only", [](TaskTreeState &s) { s.unfiledOnly = true; }, {"e"}},
        {"unfiled wins over a stale phase filter",
         [](TaskTreeState &s) {
             // Applying both filters would leave nothing, since no task is without a phase and in
             // P1 at once. d has no phase either but is hidden as done.
             s.unfiledOnly = true;
             s.phaseFilter = "P1";
         },
         {"e"}},
        {"collapsed hides matching descendants",
         [](TaskTreeState &s) {
             // The tag on c would list a, b and c; with a collapsed, only a itself remains.
             s.collapsedTaskIds = {"a"};
             s.tagFilter = {"t1"};
         },
         {"a"}},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh tree, so filters set by one do not carry over to the next.
        TaskTreeState state = sampleTree();
        c.set(state);
        EXPECT_EQ(idsOf(state.visible()), c.expected) << c.name;
    }
    const TaskTreeState state = sampleTree();
    EXPECT_EQ(state.openCount(), 4);
    EXPECT_EQ(state.doneCount(), 1);
    EXPECT_TRUE(state.hasChildren("b"));
    EXPECT_FALSE(state.hasChildren("e"));
}

using TaskTreeNotifierTest = TaskTreeFixture;

TEST_F(TaskTreeNotifierTest, AddTaskPaths) {
    open();
    // The test picks the first tag further down, so the starter tags must have arrived.
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 3; }));

    tree->addTask(QString(501, u'x'));
    // Read without waiting: the title is checked within the call itself. The count after settle()
    // then shows that nothing was written late either.
    EXPECT_EQ(error(), "At most 500 characters");
    tree->clearError();
    tree->addTask(QStringLiteral("   "));
    EXPECT_EQ(error(), "A title is required");
    settle();
    EXPECT_EQ(taskCount(), 0);

    const Task parent = add(QStringLiteral("Parent"));
    tree->toggleComposerUnder(parent.id());
    const QString tagId = tree->state().tags.first().id();
    // The chosen tag belongs to the next task added and is then cleared from the composer, while
    // the parent being composed under is kept.
    tree->toggleComposerTag(tagId);
    const Task child = add(QStringLiteral("  Child  "), parent.id());
    EXPECT_EQ(child.parentId(), parent.id());
    EXPECT_EQ(tree->state().composingUnder, parent.id()) << "the next task goes under the same parent";
    EXPECT_TRUE(tree->state().composerTagIds.isEmpty());
    EXPECT_FALSE(tree->state().composerPhaseId);
    EXPECT_EQ(tree->state().scrollTargetTaskId, child.id());
    // The link between task and tag may arrive after the task itself, so it gets a wait of its
    // own.
    ASSERT_TRUE(spinUntil([&] { return tree->state().tagIdsByTask.value(child.id()) == QSet<QString>{tagId}; }));

    // Five levels below the top is the limit.
    QString deepest = child.id();
    // Child is at depth 1 and the loop adds depths 2 to 5, so the next task would be at depth 6.
    for (int depth = 2; depth <= 5; ++depth)
        deepest = add(QStringLiteral("Level %1").arg(depth), deepest).id();
    const qint64 before = taskCount();
    tree->addTask(QStringLiteral("Too deep"), deepest);
    settle();
    EXPECT_EQ(error(), "That is as deep as tasks can nest (5 levels).");
    EXPECT_EQ(taskCount(), before);
    tree->clearError();

    // The project went away (another device deleted it) while its page was open.
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_TRUE(spinUntil([&] { return tree->state().status == ViewStatus::empty; }));
    EXPECT_TRUE(tree->rows()->shownRows().isEmpty());
    tree->addTask(QStringLiteral("Orphan"));
    settle();
    EXPECT_EQ(error(), "That project is no longer here.");
    // Zero covers the refused Orphan and also the tasks added earlier, which went away with their
    // project.
    EXPECT_EQ(taskCount(), 0);
}

TEST_F(TaskTreeNotifierTest, CompletingKeepsTheRowsUntilTheyFinishLeaving) {
    open();
    const Task parent = add(QStringLiteral("Parent"));
    const Task first = add(QStringLiteral("First"), parent.id());
    const Task second = add(QStringLiteral("Second"), parent.id());
    const Task other = add(QStringLiteral("Other"));

    tree->toggleDone(parent.id());
    // The whole subtree is marked in the same call, before the write has come back. Without the
    // marks these rows would vanish as soon as they are done, because done tasks are hidden here.
    EXPECT_EQ(tree->state().leavingTaskIds, (QSet<QString>{parent.id(), first.id(), second.id()}));
    // The optimistic step patches the rows' leaving flags; they must read as a full rebuild would.
    EXPECT_EQ(tree->rows()->shownRows(), TaskTreeNotifier::rowsOf(tree->state()));
    // The one task still open is Other.
    ASSERT_TRUE(spinUntil([&] { return tree->state().openCount() == 1; })) << "done cascades to the children";
    EXPECT_EQ(rowIds(), (QStringList{parent.id(), first.id(), second.id(), other.id()}));
    EXPECT_EQ(rowIds(), visibleIds());

    tree->finishLeaving(first.id());
    EXPECT_EQ(rowIds(), (QStringList{parent.id(), second.id(), other.id()}));
    // Reopening a leaving task clears its mark at once.
    tree->toggleDone(parent.id());
    // First was already finished and the parent's mark is gone, which leaves Second. Reopening the
    // parent does not reopen its children, so Second stays done and keeps leaving.
    EXPECT_EQ(tree->state().leavingTaskIds, QSet<QString>{second.id()});
    EXPECT_EQ(tree->rows()->shownRows(), TaskTreeNotifier::rowsOf(tree->state()));
    EXPECT_EQ(rowIds(), (QStringList{parent.id(), second.id(), other.id()})) << "listed until it comes back open";
    settle();
    EXPECT_EQ(rowIds(), (QStringList{parent.id(), second.id(), other.id()}));
    // Once done tasks are shown their rows stay listed anyway, so the leaving marks are dropped.
    tree->toggleShowDone();
    EXPECT_TRUE(tree->state().leavingTaskIds.isEmpty());

    // With done tasks shown nothing leaves.
    tree->toggleDone(other.id());
    EXPECT_TRUE(tree->state().leavingTaskIds.isEmpty());
    settle();
    EXPECT_EQ(rowIds(), visibleIds());
    EXPECT_TRUE(tree->rows()->shownRows().last().done);
}

TEST_F(TaskTreeNotifierTest, RefusalsBecomeTheirSentences) {
    open();
    QStringList chain;
    QString parentId;
    // Makes a chain of six tasks, Level 0 to Level 5, whose last one sits at the nesting limit.
    for (int depth = 0; depth <= 5; ++depth) {
        parentId = add(QStringLiteral("Level %1").arg(depth), parentId).id();
        chain.append(parentId);
    }
    const Task top = *tree->state().taskById(chain.first());
    const Task deepest = *tree->state().taskById(chain.last());

    // The target is the task's own descendant, so the move would close a loop.
    tree->nestUnder(top.id(), deepest.id());
    settle();
    EXPECT_EQ(error(), top.key() + QString::fromUtf8(" cannot move there — it would nest inside itself or go past 5 levels."));
    tree->clearError();

    tree->toggleComposerUnder(deepest.id());
    // The composer refuses on opening, so the user does not type a title that could not be added.
    EXPECT_EQ(error(), deepest.key() + " is already at the maximum nesting depth of 5.");
    EXPECT_FALSE(tree->state().composingUnder);
    tree->clearError();

    // A task deleted by sync while it is dragged or edited.
    const Task loose = add(QStringLiteral("Loose"));
    // The tree has had no chance to hear of this deletion when nestUnder is called, so the refusal
    // comes only after settle(). The rename further down runs once the tree has dropped the task
    // and is refused within the call.
    exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = ?"), {loose.id()});
    tree->nestUnder(loose.id(), top.id());
    settle();
    EXPECT_EQ(error(), "That task is no longer here.");
    tree->clearError();
    ASSERT_TRUE(spinUntil([&] { return !tree->contains(loose.id()); }));
    tree->rename(loose.id(), QStringLiteral("Renamed"));
    EXPECT_EQ(error(), "That task is no longer here.");
    tree->clearError();

    tree->rename(top.id(), QString(501, u'y'));
    EXPECT_EQ(error(), "At most 500 characters");
    settle();
    // A refused title must not stay behind in the state, even after everything has settled.
    EXPECT_EQ(tree->state().taskById(top.id())->title(), "Level 0");
}

TEST_F(TaskTreeNotifierTest, DragNestAndBackToTheTop) {
    open();
    const Task a = add(QStringLiteral("A"));
    const Task b = add(QStringLiteral("B"));
    tree->nestUnder(b.id(), a.id());
    // B follows A in the list both before and after nesting, so the row order alone cannot show
    // the move; the parent id can.
    ASSERT_TRUE(spinUntil([&] { return tree->state().taskById(b.id())->parentId() == a.id(); }));
    EXPECT_EQ(rowIds(), (QStringList{a.id(), b.id()}));
    tree->moveToRoot(b.id());
    ASSERT_TRUE(spinUntil([&] { return !tree->state().taskById(b.id())->parentId(); }));
    EXPECT_EQ(rowIds(), visibleIds());
}

TEST_F(TaskTreeNotifierTest, TagsStartOnceTakeTheNextPaletteColourAndReorder) {
    open();
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 3; }));
    QStringList names;
    for (const TaskTag &tag : tree->state().tags)
        names.append(tag.name());
    EXPECT_EQ(names, (QStringList{"bug", "feature", "story"}));

    // Three starters and these four make seven tags. They are all listed before the eighth is
    // created, since its palette index follows from that number.
    for (const char *name : {"four", "five", "six", "seven"})
        await(tree->createTag(QString::fromLatin1(name)));
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 7; }));
    const std::optional<TaskTag> eighth = await(tree->createTag(QStringLiteral("eighth")));
    ASSERT_TRUE(eighth);
    EXPECT_EQ(eighth->colorValue(), TagUsecases::kPalette[1]) << "7 mod 6 = 1";
    // "Bug" is the same name as the starter "bug" once normalised, and a refused creation returns
    // an empty optional.
    EXPECT_FALSE(await(tree->createTag(QStringLiteral("Bug"))));
    EXPECT_EQ(error(), "bug already exists");
    tree->clearError();

    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 8; }));
    // Reorders on the three starters (the others sort by name among them).
    for (const TaskTag &tag : tree->state().tags)
        if (!QStringList{"bug", "feature", "story"}.contains(tag.name()))
            tree->deleteTag(tag.id());
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 3; }));
    const auto ids = [&] {
        QStringList result;
        for (const TaskTag &tag : tree->state().tags)
            result.append(tag.name());
        return result;
    };
    // The second index is the place the tag ends up in: moving bug from 0 to 2 gives feature,
    // story, bug, and moving it from 2 to 0 restores the order.
    tree->reorderTags(0, 2);
    ASSERT_TRUE(spinUntil([&] { return ids() == QStringList{"feature", "story", "bug"}; }));
    tree->reorderTags(2, 0);
    ASSERT_TRUE(spinUntil([&] { return ids() == QStringList{"bug", "feature", "story"}; }));
    // With three tags there is no index 5, so the call changes nothing.
    tree->reorderTags(5, 0);
    settle();
    EXPECT_EQ(ids(), (QStringList{"bug", "feature", "story"}));

    // All deleted: the same tree does not make them again.
    for (const TaskTag &tag : tree->state().tags)
        tree->deleteTag(tag.id());
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.isEmpty(); }));
    settle();
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM labels")), 0);
}

// The starter tags are for a project whose tags first arrive empty; a list that empties later
// (the user deleted them, or the project left this device) makes none and reports nothing.
TEST_F(TaskTreeNotifierTest, TagsThatEmptyLaterBringNoStarterTags) {
    // Created before the tree opens, so the first tag list is not empty and no starters are made.
    ASSERT_TRUE(await(service->createTag(TagUsecases::kPalette[0], QStringLiteral("ours"), QStringLiteral("p1"))));
    open();
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 1; }));
    tree->deleteTag(tree->state().tags.first().id());
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.isEmpty(); }));
    settle();
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM labels")), 0);
    EXPECT_EQ(error(), "");

    // The list has to be filled again first; otherwise forgetting the project would not empty it a
    // second time.
    ASSERT_TRUE(await(service->createTag(TagUsecases::kPalette[1], QStringLiteral("again"), QStringLiteral("p1"))));
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.size() == 1; }));
    await(db->forgetProject(QStringLiteral("p1")));
    ASSERT_TRUE(spinUntil([&] { return tree->state().tags.isEmpty(); }));
    settle();
    EXPECT_EQ(error(), "") << "no failed starter tags after the project left";
}

TEST_F(TaskTreeNotifierTest, ScrollOffsetIsSavedOnlyWhenItMovedHalfAPixel) {
    // Stored before open(), because the tree reads the preferences when it loads.
    preferences->stored.insert(QStringLiteral("p1"), TaskViewPreferences{{}, 100.0});
    open();
    EXPECT_EQ(tree->savedScrollOffset(), 100.0);
    // A move of 0.3 from the saved 100.0 is too small to save. 100.5 is exactly half a pixel away
    // and is saved; the distance counts from the saved value, as from 100.3 it would be only 0.2.
    tree->rememberScrollOffset(100.3);
    settle();
    EXPECT_EQ(preferences->saves, 0);
    tree->rememberScrollOffset(100.5);
    settle();
    EXPECT_EQ(preferences->saves, 1);
    EXPECT_EQ(preferences->stored.value("p1").scrollOffset, 100.5);
    // Negative offsets are stored as 0.
    tree->rememberScrollOffset(-20);
    settle();
    EXPECT_EQ(preferences->saves, 2);
    EXPECT_EQ(preferences->stored.value("p1").scrollOffset, 0.0);
}

TEST_F(TaskTreeNotifierTest, AViewerChangesNothingAndIsTold) {
    // The role is set before the tree opens, so the first load already runs as a viewer and must
    // not make starter tags.
    makeViewer();
    open();
    settle();
    EXPECT_EQ(error(), "") << "no starter tags and no toast for a viewer";
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM labels")), 0);
    EXPECT_FALSE(tree->writable());

    // Goes straight to the repository, which the write block does not guard, so the viewer has a
    // task to try to change.
    const Task stored = store(task("t1"));
    ASSERT_TRUE(spinUntil([&] { return tree->contains("t1"); }));
    // Nesting t1 under itself and toggling an unknown tag would be wrong for a writer too; the
    // view-only message shows that access is checked first.
    const QList<std::function<void()>> writes{
        [&] { tree->addTask(QStringLiteral("New")); },
        [&] { tree->toggleDone("t1"); },
        [&] { tree->rename("t1", QStringLiteral("Other")); },
        [&] { tree->deleteTask("t1"); },
        [&] { tree->nestUnder("t1", "t1"); },
        [&] { tree->moveToRoot("t1"); },
        [&] { tree->toggleTaskTag("t1", "x"); },
        [&] { tree->reorderTags(0, 1); },
        [&] { EXPECT_FALSE(await(tree->createTag(QStringLiteral("tag")))); },
    };
    for (const auto &write : writes) {
        write();
        EXPECT_EQ(error(), kViewOnly);
        // Cleared each time so that the next write cannot pass on the message of the one before.
        tree->clearError();
    }
    settle();
    EXPECT_EQ(taskCount(), 1);
    EXPECT_EQ(tree->state().taskById("t1")->title(), stored.title());
    EXPECT_FALSE(tree->state().taskById("t1")->isDone());
    // A refused toggle must not leave its optimistic mark on the row.
    EXPECT_TRUE(tree->state().leavingTaskIds.isEmpty());
}

TEST_F(TaskTreeNotifierTest, CollapsingIsRememberedAndComposingUnderExpands) {
    open();
    const Task parent = add(QStringLiteral("Parent"));
    const Task child = add(QStringLiteral("Child"), parent.id());
    const Task leaf = add(QStringLiteral("Leaf"));
    tree->toggleExpanded(leaf.id());
    EXPECT_TRUE(tree->state().collapsedTaskIds.isEmpty()) << "a task without children does not collapse";
    tree->toggleExpanded(parent.id());
    EXPECT_EQ(rowIds(), (QStringList{parent.id(), leaf.id()}));
    settle();
    EXPECT_EQ(preferences->stored.value("p1").collapsedTaskIds, QSet<QString>{parent.id()});
    // The parent is still collapsed here; composing under it expands it so that the child is
    // listed again. A second toggle closes the composer.
    tree->toggleComposerUnder(parent.id());
    EXPECT_EQ(rowIds(), (QStringList{parent.id(), child.id(), leaf.id()}));
    tree->toggleComposerUnder(parent.id());
    EXPECT_FALSE(tree->state().composingUnder);
}

// Another device deletes the task being composed under (a pulled deletion): the composer moves to
// the nearest ancestor still here, so the next Enter adds there instead of refusing what was typed.
TEST_F(TaskTreeNotifierTest, TheComposerFollowsItsDeletedParentUpTheTree) {
    open();
    const Task top = add(QStringLiteral("Top"));
    const Task middle = add(QStringLiteral("Middle"), top.id());
    const Task leaf = add(QStringLiteral("Leaf"), middle.id());
    tree->toggleComposerUnder(leaf.id());
    ASSERT_EQ(tree->state().composingUnder, leaf.id());

    // Leaf goes together with its parent Middle, so the composer has to skip a level and land on
    // Top.
    exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = ?"), {middle.id()});
    ASSERT_TRUE(spinUntil([&] { return !tree->state().taskById(leaf.id()); }));
    EXPECT_EQ(tree->state().composingUnder, top.id());
    EXPECT_EQ(tree->composingUnderTitle(), "Top");
    const Task next = add(QStringLiteral("Typed after"), tree->composingUnderId());
    EXPECT_EQ(next.parentId(), top.id());
    EXPECT_EQ(error(), "");

    exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = ?"), {top.id()});
    ASSERT_TRUE(spinUntil([&] { return !tree->state().taskById(top.id()); }));
    EXPECT_FALSE(tree->state().composingUnder) << "with no ancestor left it adds at the top level";
}

// Clicks on one done toggle faster than the writes: each reaches the service after the one before
// has been written, so every second click reopens what the click before completed.
TEST_F(TaskTreeNotifierTest, QuickTogglesReachTheServiceOneAtATime) {
    open();
    for (const int clicks : {1, 2, 3, 4}) {
        const Task t = add(QStringLiteral("Clicked %1 times").arg(clicks));
        // No events are processed between the clicks, so they pile up before the first write is
        // finished.
        for (int i = 0; i < clicks; ++i)
            tree->toggleDone(t.id());
        // A new task is open, so an odd number of clicks ends done: three clicks give done, open,
        // done.
        const bool done = clicks % 2 == 1;
        // The busy check matters for even counts: the task starts open, so isDone() alone could
        // match before any click has been written.
        ASSERT_TRUE(spinUntil([&] { return !tree->busy() && tree->state().taskById(t.id())->isDone() == done; }))
            << clicks;
        settle();
        EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = ? AND status = 'done'"), {t.id()}),
                  done ? 1 : 0)
            << clicks;
        EXPECT_TRUE(rowIds().contains(t.id())) << clicks << ": a completed row stays while it leaves";
        EXPECT_EQ(tree->state().isLeaving(t.id()), done) << clicks;
        EXPECT_EQ(tree->rows()->shownRows(), TaskTreeNotifier::rowsOf(tree->state())) << clicks;
        tree->finishLeaving(t.id());
    }
}

// Deliveries that leave every task in its place reuse the last display order; those that move a
// task order the list again. Either way the list is the one a fresh ordering gives.
TEST_F(TaskTreeNotifierTest, TheDisplayOrderFollowsEveryKindOfChange) {
    open();
    // Done tasks stay listed, so completing A1 does not take it out of the rows compared below.
    tree->toggleShowDone();
    const Task a = add(QStringLiteral("A"));
    const Task a1 = add(QStringLiteral("A1"), a.id());
    const Task b = add(QStringLiteral("B"));
    const Task b1 = add(QStringLiteral("B1"), b.id());
    // Reads the tasks from the service and orders them anew, independent of any order the tree has
    // kept.
    const auto fresh = [&] { return idsOf(TaskUsecases::flattenForDisplay(await(service->fetchByProject("p1")))); };
    // The changes build on one another. B must be back at the top before A1 is deleted, because
    // until then B and B1 sit beneath it.
    const std::vector<std::pair<const char *, std::function<void()>>> changes{
        {"a status", [&] { tree->toggleDone(a1.id()); }},
        {"a title", [&] { tree->rename(b.id(), QStringLiteral("B renamed")); }},
        {"a nesting", [&] { tree->nestUnder(b.id(), a1.id()); }},
        {"back to the top", [&] { tree->moveToRoot(b.id()); }},
        {"a deletion", [&] { tree->deleteTask(a1.id()); }},
        {"a sort order", [&] { exec(*db, QStringLiteral("UPDATE tasks SET sort_order = -5 WHERE id = ?"), {b.id()}); }},
    };
    for (const auto &[what, change] : changes) {
        change();
        settle();
        ASSERT_TRUE(spinUntil([&] { return idsOf(tree->state().tasks) == fresh(); })) << what;
        EXPECT_EQ(rowIds(), visibleIds()) << what;
        EXPECT_EQ(tree->rows()->shownRows(), TaskTreeNotifier::rowsOf(tree->state())) << what;
    }
    // A1 is deleted, and the sort order of -5 puts B ahead of A, with B1 following its parent.
    EXPECT_EQ(idsOf(tree->state().tasks), (QStringList{b.id(), b1.id(), a.id()}));
}
