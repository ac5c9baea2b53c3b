/*
 * Drives the phase task picker and the drag reordering of the roadmap through clicks and mouse
 * drags, then checks what the notifier's state, the screen and the database hold. Picker tests
 * seed one scope, open the sheet for phase a2, change the selection and save; the selection
 * reaches the tasks table at the save. Reorder tests switch a mode on, drag one row onto another
 * and compare the orders. Writes and animations finish later than the gesture that caused them, so
 * nearly every step waits for its result before the next begins.
 */
#include "features/scopes/presentation/phase_task_picker.h"
#include "roadmap_screen_fixture.h"
#include "support/gestures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

class RoadmapPickerTest : public RoadmapScreenTest {
public:
    // Scope A: a1 before a2. In a2: t1 (open) and t2 (done); in a1: t3 and the parent p of
    // subtask s; t4 sits in no phase.
    void seed() {
        scope(QStringLiteral("A"), 0);
        phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
        phase(QStringLiteral("a2"), QStringLiteral("A"), 1);
        addTask(QStringLiteral("t1"), 1, QStringLiteral("Write the guide"), QStringLiteral("todo"), QStringLiteral("a2"));
        addTask(QStringLiteral("t2"), 2, QStringLiteral("Draw the icons"), QStringLiteral("done"), QStringLiteral("a2"));
        addTask(QStringLiteral("t3"), 3, QStringLiteral("Pick a name"), QStringLiteral("todo"), QStringLiteral("a1"));
        addTask(QStringLiteral("p"), 4, QStringLiteral("Ship the beta"), QStringLiteral("todo"), QStringLiteral("a1"));
        addSubtask(QStringLiteral("s"), QStringLiteral("p"), 5, std::nullopt);
        // Number 6 gives this task the key TVK-6 that the search in the first test looks for, and
        // the blank title is what the list shows as "Untitled".
        addTask(QStringLiteral("t4"), 6, QString(), QStringLiteral("todo"), std::nullopt);
    }
    // Opens the sheet by the phase's own button and takes the picker object from the sheet item's
    // property. False means that the button, the sheet or the object was not there. The tests
    // leave picker alone once the sheet has closed.
    bool openPicker(const QString &phaseId) {
        if (!click(QStringLiteral("phase-add-tasks-") + phaseId) || !sheetOpens(QStringLiteral("phase-task-picker")))
            return false;
        picker = qobject_cast<PhaseTaskPicker *>(item(QStringLiteral("phase-task-picker"))->property("picker").value<QObject *>());
        return picker != nullptr;
    }
    QString saveLabel() { return prop(QStringLiteral("phase-task-save"), "label").toString(); }
    // Asks whether the task's row is visible on screen, which the filters decide; a task that is
    // not listed can still be picked.
    bool listed(const QString &taskId) { return shown(QStringLiteral("phase-task-") + taskId); }

    PhaseTaskPicker *picker = nullptr;
};

TEST_F(RoadmapPickerTest, PicksAreCheckedAsTheyAreMadeAndSavingMovesTasksInAndOut) {
    seed();
    ASSERT_TRUE(load());
    ASSERT_TRUE(openPicker(QStringLiteral("a2")));
    // Checks the row model's signals and indexes on every change made while the test runs, and
    // aborts at the first inconsistency. It has to exist before the filters and the query start
    // changing the rows.
    QAbstractItemModelTester tester(picker->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(prop(QStringLiteral("sheet-title"), "text"), QVariant(QStringLiteral("Phase a2")));

    // Open by default: the done task of this phase is hidden but stays picked and counted.
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-task-t1")));
    EXPECT_FALSE(listed(QStringLiteral("t2")));
    // Two tasks are t1 and the hidden t2: the label counts the selection and not the rows on
    // screen.
    EXPECT_EQ(saveLabel(), QStringLiteral("Save 2 tasks"));
    // As the task tree lists them: the subtask right under its parent.
    QStringList order;
    for (const KeyedListModel::Row &row : picker->rows()->rows())
        order.append(row.key);
    // t2 is missing because it is done. s is listed although it is in no phase itself, and t4
    // although it has neither phase nor parent.
    EXPECT_EQ(order, QStringList({"t1", "t3", "p", "s", "t4"}));
    EXPECT_EQ(prop(QStringLiteral("phase-location-t3"), "label"), QVariant(QStringLiteral("Scope A • Phase a1")));
    EXPECT_EQ(prop(QStringLiteral("phase-task-tile-t4"), "title"), QVariant(QStringLiteral("Untitled")));

    // A subtask whose parent ships earlier is refused even though the parent could be picked here.
    ASSERT_TRUE(click(QStringLiteral("phase-task-p")));
    // p is stored in a1, so picking it for a2 has to be confirmed first.
    ASSERT_TRUE(sheetOpens(QStringLiteral("vask-confirm-dialog")));
    ASSERT_TRUE(click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui->waitFor([&] { return picker->selection().contains(QStringLiteral("p")); }));
    // The dialog has to be gone before the next click, which is meant for the list beneath it.
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("vask-confirm-dialog")) == nullptr; }));
    ASSERT_TRUE(click(QStringLiteral("phase-task-s")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("vask-warning-dialog")));
    EXPECT_EQ(prop(QStringLiteral("vask-dialog-title"), "text"), QVariant(QStringLiteral("Cannot go in Phase a2")));
    ASSERT_TRUE(click(QStringLiteral("vask-warning-ok")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("vask-warning-dialog")) == nullptr; }));
    // p is already in the selection when s is clicked, and s is refused all the same. Nothing has
    // been saved yet, so p is still stored in a1, before a2.
    EXPECT_FALSE(picker->selection().contains(QStringLiteral("s")));

    // A task of another phase asks first; cancelling leaves it out.
    ASSERT_TRUE(click(QStringLiteral("phase-task-t3")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("vask-confirm-dialog")));
    EXPECT_EQ(prop(QStringLiteral("vask-dialog-title"), "text"), QVariant(QStringLiteral("Move to Phase a2?")));
    EXPECT_TRUE(prop(QStringLiteral("vask-dialog-message"), "text").toString().endsWith(
        QStringLiteral("\n\nIt changes phase when you save.")));
    ASSERT_TRUE(click(QStringLiteral("vask-confirm-cancel")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("vask-confirm-dialog")) == nullptr; }));
    EXPECT_FALSE(picker->selection().contains(QStringLiteral("t3")));

    // Unpicking and repicking a task of this phase asks nothing.
    ASSERT_TRUE(click(QStringLiteral("phase-task-t1")));
    // The selection held t1, t2 and p, so unpicking t1 leaves two and picking it again makes
    // three.
    ASSERT_TRUE(ui->waitFor([&] { return saveLabel() == QStringLiteral("Save 2 tasks"); }));
    ASSERT_TRUE(click(QStringLiteral("phase-task-t1")));
    ASSERT_TRUE(ui->waitFor([&] { return saveLabel() == QStringLiteral("Save 3 tasks"); }));
    EXPECT_EQ(item(QStringLiteral("vask-confirm-dialog")), nullptr);

    // "No phase" hides the phase's own tasks; a key in lower case finds its task.
    ASSERT_TRUE(click(QStringLiteral("phase-task-unphased")));
    // t1 belongs to a2 and t4 to no phase, so the filter drops the first and keeps the second.
    ASSERT_TRUE(ui->waitFor([&] { return !listed(QStringLiteral("t1")); }));
    EXPECT_TRUE(listed(QStringLiteral("t4")));
    ASSERT_TRUE(click(QStringLiteral("phase-task-unphased")));
    // The filter was switched off by the click above, so the query alone narrows the list. The
    // spaces around the key and its lower case must both be ignored for " tvk-6 " to find TVK-6.
    picker->setQuery(QStringLiteral(" tvk-6 "));
    ASSERT_TRUE(ui->waitFor([&] { return picker->rows()->count() == 1; }));
    EXPECT_TRUE(listed(QStringLiteral("t4")));
    picker->setQuery(QStringLiteral("zzz"));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("phase-task-empty")); }));
    EXPECT_EQ(prop(QStringLiteral("phase-task-empty"), "text"), QVariant(QStringLiteral("Nothing matches \"zzz\".")));
    picker->setQuery(QString());

    ASSERT_TRUE(click(QStringLiteral("phase-task-save")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("phase-task-picker")) == nullptr; }));
    // t2 stays in a2 although its row was hidden by the open filter: saving goes by the selection.
    EXPECT_EQ(phaseOfTask(QStringLiteral("t1")), QStringLiteral("a2"));
    EXPECT_EQ(phaseOfTask(QStringLiteral("t2")), QStringLiteral("a2"));
    // Accepted in the dialog, so the save moves it from a1 to a2.
    EXPECT_EQ(phaseOfTask(QStringLiteral("p")), QStringLiteral("a2"));
    // Cancelled in the dialog, so it keeps its old phase.
    EXPECT_EQ(phaseOfTask(QStringLiteral("t3")), QStringLiteral("a1"));
    // Refused, so it still has no phase of its own, even though its parent has just moved to a2.
    EXPECT_EQ(phaseOfTask(QStringLiteral("s")), std::nullopt);
}

TEST_F(RoadmapPickerTest, SavingWithNothingPickedEmptiesThePhase) {
    seed();
    ASSERT_TRUE(load());
    ASSERT_TRUE(openPicker(QStringLiteral("a2")));
    // The done task t2 has no row to click under the default filter, so the filter is widened
    // first.
    ASSERT_TRUE(click(QStringLiteral("phase-task-status-all")));
    ASSERT_TRUE(ui->waitFor([&] { return listed(QStringLiteral("t2")); }));
    ASSERT_TRUE(click(QStringLiteral("phase-task-t1")));
    ASSERT_TRUE(click(QStringLiteral("phase-task-t2")));
    // With nothing selected the label changes its wording instead of counting to zero, which tells
    // the user that the save will empty the phase.
    ASSERT_TRUE(ui->waitFor([&] { return saveLabel() == QStringLiteral("Save with nothing in this phase"); }));
    ASSERT_TRUE(click(QStringLiteral("phase-task-save")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("phase-task-picker")) == nullptr; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE scope_phase_id = 'a2'")), 0);
    // Emptying a2 must not touch the tasks of another phase.
    EXPECT_EQ(phaseOfTask(QStringLiteral("t3")), QStringLiteral("a1"));
}

// Tasks that stop being readable while the picker is open are not "no tasks": the picker says so,
// and Try again lists them once they read again.
TEST_F(RoadmapPickerTest, TasksThatCannotBeReadAreNotAnEmptyPicker) {
    seed();
    ASSERT_TRUE(load());
    ASSERT_TRUE(openPicker(QStringLiteral("a2")));
    ASSERT_TRUE(ui->waitFor([&] { return listed(QStringLiteral("t1")); }));
    // The picker has already listed its tasks, so the failure must reach it through a later read.
    // One write both changes a row and adds the column that makes reading the rows fail.
    write(*database, [](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE tasks SET title = 'Write the guide again' WHERE id = 't1'"));
        c.execute(QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    });
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("phase-task-load")); }));
    EXPECT_FALSE(shown(QStringLiteral("phase-task-empty")));
    // The rows read earlier must go too, so that old tasks are not shown beside the failure.
    EXPECT_FALSE(listed(QStringLiteral("t1")));
    for (const bool dark : {false, true}) {
        ui->setDarkTheme(dark);
        ui->settle(200);
        ui->saveScreenshot(QStringLiteral("phase-task-picker-unreadable-%1").arg(dark ? "dark" : "light"));
    }
    ui->setDarkTheme(false);

    // The column goes before the button is pressed, so that the new read has rows it can return.
    exec(*database, QStringLiteral("ALTER TABLE tasks DROP COLUMN unreadable"));
    QQuickItem *retry = item(QStringLiteral("phase-task-load"))->findChild<QQuickItem *>(QStringLiteral("load-state-retry"));
    ASSERT_NE(retry, nullptr);
    ui->click(retry);
    ASSERT_TRUE(ui->waitFor([&] { return listed(QStringLiteral("t1")); }));
    EXPECT_FALSE(shown(QStringLiteral("phase-task-load")));
}

// Three views of the order are compared: phaseOrder() reads the notifier's state, shownOrder() the
// positions on screen and storedOrder() the database. Each can lag behind the others after a drop.
class RoadmapReorderTest : public RoadmapScreenTest {
public:
    // Drags a row by its handle (the 44 wide strip right of the row's content) to the middle
    // of the target row, or `past` below it, and lets go once the list has taken the drag.
    void drag(const QString &row, const QString &targetRow, int past = 0) {
        QQuickItem *from = item(row);
        QQuickItem *to = item(targetRow);
        // A failed ASSERT here returns from drag() alone and the calling test goes on, so its
        // later checks may fail as well.
        ASSERT_TRUE(from && to);
        QQuickItem *list = reorderableListOf(from);
        ASSERT_TRUE(list);
        // Rows displaced by the last move slide for a moment.
        ASSERT_TRUE(rowsStandStill());
        // The handle lies outside the row's own width, so its middle is half of 44 past the right
        // edge: for a row 600 wide, x is 622 in the row's coordinates.
        const QPointF start = from->mapToScene(QPointF(from->width() + 22, from->height() / 2));
        // The x of the start is kept, so the pointer travels straight up or down along the
        // handles.
        const QPointF end(start.x(), to->mapToScene(QPointF(0, to->height() / 2 + past)).y());
        QQuickWindow *window = ui->window();
        // The list counts as dragging once draggingFrom is 0 or more, 0 being the first row.
        // Releasing before that would be no drop at all.
        ASSERT_TRUE(dragUntil(window, start.toPoint(), end.toPoint(), [list] { return list->property("draggingFrom").toInt() >= 0; }, 16))
            << "the drag never took hold";
        QTest::mouseRelease(window, Qt::LeftButton, {}, end.toPoint());
        ui->settle(50);
    }
    QStringList phaseOrder() {
        QStringList ids;
        for (const ScopePhase &p : notifier->state().phasesOf(QStringLiteral("A")))
            ids.append(p.id());
        return ids;
    }
    // Waits until what the last move wrote has come back and no row slides any more: two looks
    // a few frames apart find every row where it was.
    bool rowsStandStill() {
        // Rows may stand still while a write is on its way and then move when it arrives, so the
        // database has to settle before the positions are compared.
        if (!waitForQuietDatabase(*database))
            return false;
        // Walks the tree of visual items with its own stack and notes the scene position of each
        // item whose name starts with "reorder-". A row that appears or vanishes changes the list
        // just as a moving one does.
        const auto places = [&] {
            QList<QPointF> at;
            QList<QQuickItem *> open{ui->window()->contentItem()};
            while (!open.isEmpty()) {
                QQuickItem *next = open.takeLast();
                if (next->objectName().startsWith(QLatin1String("reorder-")))
                    at.append(next->mapToScene({}));
                open.append(next->childItems());
            }
            return at;
        };
        QList<QPointF> last = places();
        // Each look is compared with the one before it and then replaces it. With positions P0, P1
        // and P1 again, the first look says no and the second says yes.
        return ui->waitFor([&] {
            ui->settle(50);
            const QList<QPointF> now = places();
            const bool still = now == last;
            last = now;
            return still;
        });
    }
    // The phases as the rows stand on screen, top to bottom.
    QStringList shownOrder() {
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(rowsStandStill());
        QStringList ids{"a1", "a2", "a3"};
        // Needs the rows of a1, a2 and a3 to exist, as each comparison looks two of them up and
        // reads their y.
        std::sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) {
            return item(QStringLiteral("reorder-phase-") + a)->mapToScene({}).y() <
                   item(QStringLiteral("reorder-phase-") + b)->mapToScene({}).y();
        });
        return ids;
    }
    QStringList storedOrder() {
        QStringList ids;
        ids.resize(3);
        for (const char *id : {"a1", "a2", "a3"}) {
            // Puts each id in the slot its sort_order names: a2 at 0, a1 at 1 and a3 at 2 give a2,
            // a1, a3. A missing row or a number outside 0 to 2 leaves a slot blank, and of two ids
            // with the same number the later one stays, so the result is a full order only when
            // the numbers are exactly 0, 1 and 2.
            const qint64 at = integer(QStringLiteral("SELECT sort_order FROM scope_phases WHERE id = ?"), {db::toSql(QString::fromLatin1(id))}).value_or(-1);
            if (at >= 0 && at < 3)
                ids[at] = QString::fromLatin1(id);
        }
        return ids;
    }
};

TEST_F(RoadmapReorderTest, DraggingPhasesReportsTheFinalPlaceAndARefusedDropChangesNothing) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    phase(QStringLiteral("a2"), QStringLiteral("A"), 1);
    phase(QStringLiteral("a3"), QStringLiteral("A"), 2);
    ASSERT_TRUE(load({720, 1000}));
    notifier->startPhaseReordering();
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("reorder-phase-a3")));
    EXPECT_NE(item(QStringLiteral("phase-drag-handle-a3")), nullptr);
    EXPECT_EQ(prop(QStringLiteral("reorder-hint"), "text"),
              QVariant(QStringLiteral("Drag phases within each scope. Scopes stay in place.")));
    // The signal is named as text because it belongs to a QML item. Its two arguments are the
    // row's old index and its final index.
    QSignalSpy reordered(item(QStringLiteral("phase-reorder-A")), SIGNAL(reordered(int, int)));

    drag(QStringLiteral("reorder-phase-a1"), QStringLiteral("reorder-phase-a2"));
    ASSERT_EQ(reordered.size(), 1);
    // a1 goes from index 0 to index 1. Taking the entry out leaves the spy empty, so the next drag
    // is counted from zero again.
    EXPECT_EQ(reordered.takeFirst(), (QVariantList{0, 1}));
    ASSERT_TRUE(ui->waitFor([&] { return storedOrder() == QStringList({"a2", "a1", "a3"}); }));
    ASSERT_TRUE(waitForQuietDatabase(*database)) << "the stored order reaches the state";
    EXPECT_EQ(phaseOrder(), QStringList({"a2", "a1", "a3"}));
    EXPECT_EQ(shownOrder(), QStringList({"a2", "a1", "a3"}));

    drag(QStringLiteral("reorder-phase-a2"), QStringLiteral("reorder-phase-a3"));
    ASSERT_EQ(reordered.size(), 1);
    // a2 is now first and lands on the last row. Index 2 is its place after the others have moved
    // up: a2, a1, a3 becomes a1, a3, a2.
    EXPECT_EQ(reordered.takeFirst(), (QVariantList{0, 2}));
    ASSERT_TRUE(ui->waitFor([&] { return storedOrder() == QStringList({"a1", "a3", "a2"}); }));
    EXPECT_EQ(shownOrder(), QStringList({"a1", "a3", "a2"}));

    // A drop on its own place reports nothing: a drag past the drag threshold, still inside its row.
    drag(QStringLiteral("reorder-phase-a3"), QStringLiteral("reorder-phase-a3"), 14);
    EXPECT_EQ(reordered.size(), 0);
    EXPECT_EQ(shownOrder(), QStringList({"a1", "a3", "a2"}));

    // p ships in a2, its subtask s in a1: a1 may not move after a2.
    addTask(QStringLiteral("p"), 1, QStringLiteral("Parent"), QStringLiteral("todo"), QStringLiteral("a2"));
    addSubtask(QStringLiteral("s"), QStringLiteral("p"), 2, QStringLiteral("a1"));
    // The state must hold both tasks before the drag, as it is their link that makes the move
    // wrong.
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.tasks.size() == 2; }));
    drag(QStringLiteral("reorder-phase-a1"), QStringLiteral("reorder-phase-a2"));
    // The list reports the drop as usual, from 0 to 2; the refusal comes after that, with a toast.
    // The move would have put s in a phase after that of its parent p, the same rule that stops
    // the picker from taking s.
    EXPECT_EQ(reordered.first(), (QVariantList{0, 2}));
    ASSERT_EQ(reordered.size(), 1);
    ASSERT_TRUE(ui->waitFor([&] { return toastShown(); }));
    EXPECT_FALSE(toast().isEmpty());
    ASSERT_TRUE(waitForQuietDatabase(*database)) << "a refused move is not written";
    EXPECT_EQ(storedOrder(), QStringList({"a1", "a3", "a2"}));
    EXPECT_EQ(phaseOrder(), QStringList({"a1", "a3", "a2"}));
    // The rows must also return to their old places, since the drop itself had moved a1 on screen.
    EXPECT_EQ(shownOrder(), QStringList({"a1", "a3", "a2"}));
}

TEST_F(RoadmapReorderTest, TheScopeReorderViewShowsNoPhasesAndMovesWholeScopes) {
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("B"), 1);
    // A has a phase so that the missing phase row further down means it was hidden, not that there
    // was none.
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    ASSERT_TRUE(load());
    notifier->startScopeReordering();
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("reorder-scope-B")));
    EXPECT_NE(item(QStringLiteral("scope-drag-handle-B")), nullptr);
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("phase-row-a1")) == nullptr; }));
    EXPECT_EQ(prop(QStringLiteral("reorder-hint"), "text"),
              QVariant(QStringLiteral("Drag scopes into delivery order. Phases stay in place.")));
    EXPECT_FALSE(shown(QStringLiteral("scope-toggle-A")));
    drag(QStringLiteral("reorder-scope-A"), QStringLiteral("reorder-scope-B"));
    // A started above B, so dropping it on B makes B the first scope in the state.
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.orderedScopes().first().id() == QStringLiteral("B"); }));
    notifier->finishReordering();
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("scopes-list")));
}

TEST_F(RoadmapReorderTest, TheHeaderActionStartsTheChosenModeAndEndsIt) {
    ASSERT_TRUE(load());
    // Throws the whole screen away and loads the header action alone on the same container. The
    // notifier then shows which mode the action has set, with no roadmap list on screen.
    ui.reset();
    ui = std::make_unique<QmlHarness>();
    installContainer(ui->engine(), &ui->engine(), *container);
    ASSERT_NE(ui->loadInline(R"(
import QtQuick
import Tovrin.Scopes
Item { RoadmapReorderAction { projectId: "p1" } }
)",
                             {}, {720, 800}),
              nullptr);
    ASSERT_TRUE(click(QStringLiteral("roadmap-reorder")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("roadmap-reorder-sheet")));
    ASSERT_TRUE(click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("roadmap-reorder-sheet")) == nullptr; }));
    // Closing the sheet without a choice must not start a mode.
    EXPECT_EQ(notifier->reorderModeName(), QStringLiteral("none"));

    ASSERT_TRUE(click(QStringLiteral("roadmap-reorder")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("roadmap-reorder-sheet")));
    ASSERT_TRUE(click(QStringLiteral("roadmap-reorder-phases")));
    ASSERT_TRUE(ui->waitFor([&] { return notifier->reorderModeName() == QStringLiteral("phases"); }));
    // The button that ends the ordering shows up in the same action once a mode is on.
    ASSERT_TRUE(click(QStringLiteral("roadmap-done-ordering")));
    ASSERT_TRUE(ui->waitFor([&] { return notifier->reorderModeName() == QStringLiteral("none"); }));
}

} // namespace
} // namespace tovrin::test
