/*
 * Plays a user's steps on the roadmap page and checks what the screen shows, what the state holder
 * reports and what the database stores. Most tests seed rows, call load(), tap through a sheet and
 * then wait, because a write reaches the screen only by way of the database's streams. Changes
 * made with direct SQL while the page is open stand for sync, and temporary triggers stand for a
 * store that refuses a write. Where a test expects that nothing happens, it first lets the
 * database and the screen come to rest, so that a late effect would still be caught.
 */
#include "roadmap_screen_fixture.h"
#include "core/utils/wall_clock_ticker.h"
#include "support/patience.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QPointer>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

using RoadmapViewTest = RoadmapScreenTest;

// Walks from nothing to one scope with three phases, each saved with the name the editor suggests.
TEST_F(RoadmapViewTest, AnEmptyRoadmapOffersAScopeAndNewPhasesAreNumberedOnFromTheirScope) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(shown(QStringLiteral("scopes-empty")));
    // Even a reorder mode shows the empty state while there is nothing to order.
    notifier->startScopeReordering();
    EXPECT_TRUE(shown(QStringLiteral("scopes-empty")));
    notifier->finishReordering();

    ASSERT_TRUE(click(QStringLiteral("empty-state-action")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    EXPECT_EQ(prop(QStringLiteral("sheet-title"), "text"), QVariant(QStringLiteral("New scope")));
    // A new scope has no default version to choose, though the project has one.
    EXPECT_FALSE(shown(QStringLiteral("scope-editor-version")));
    EXPECT_FALSE(shown(QStringLiteral("scope-editor-delete")));

    // Blanks alone save nothing and keep the sheet open.
    retype(QStringLiteral("scope-editor-name"), QStringLiteral("   "));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    // A save would have been queued at once; a sheet closing would be seen to the end.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_NE(item(QStringLiteral("scope-editor-sheet")), nullptr);
    // The scope list is still empty, so a name of blanks counts as no name.
    EXPECT_TRUE(notifier->state().scopes.isEmpty());

    retype(QStringLiteral("scope-editor-name"), QStringLiteral("v1"));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.scopes.size() == 1; }));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
    // The id is made when the scope is saved, so the item names that follow are built from what
    // the state reports.
    const QString scopeId = notifier->state().scopes.first().id();
    EXPECT_EQ(notifier->state().scopes.first().name(), QStringLiteral("v1"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("scope-summary-") + scopeId));
    EXPECT_EQ(prop(QStringLiteral("scope-summary-") + scopeId, "text"), QVariant(QStringLiteral("No phases yet")));

    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(click(QStringLiteral("scope-add-phase-") + scopeId));
        ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
        EXPECT_EQ(prop(QStringLiteral("sheet-title"), "text"), QVariant(QStringLiteral("New phase")));
        // The suggestion counts the scope's phases: with two stored, the third pass is offered
        // "Phase 3". The digit in the scope's own name, "v1", plays no part.
        EXPECT_EQ(prop(QStringLiteral("scope-editor-name-input"), "text"), QVariant(QStringLiteral("Phase %1").arg(n)));
        EXPECT_EQ(prop(QStringLiteral("scope-editor-save"), "label"), QVariant(QStringLiteral("Add phase")));
        EXPECT_EQ(prop(QStringLiteral("scope-editor-version"), "chosenId"), QVariant(QString()));
        ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
        // The new phase has to be in the state before the next pass, which expects a suggestion
        // that counts it.
        ASSERT_TRUE(stateHas([&](const ScopesState &s) { return s.phases.size() == n; }));
        ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
    }
    QStringList names;
    for (const ScopePhase &p : notifier->state().phasesOf(scopeId))
        names.append(p.name());
    // The phases come back in the order they were added, so each new one goes to the end of its
    // scope.
    EXPECT_EQ(names, (QStringList{"Phase 1", "Phase 2", "Phase 3"}));
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("scope-summary-") + scopeId, "text") ==
                                         QVariant(QStringLiteral("3 phases · 0/0 tasks done")); }));
}

// Sets both values in one save and clears both in another, checking the stored result each time.
TEST_F(RoadmapViewTest, APhaseTakesAVersionAndADeadlineFromTheCalendarAndBothCanBeCleared) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    version(QStringLiteral("v2"), QStringLiteral("2.0"), 12);
    ASSERT_TRUE(load());

    ASSERT_TRUE(click(QStringLiteral("phase-row-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    EXPECT_EQ(prop(QStringLiteral("sheet-title"), "text"), QVariant(QStringLiteral("Edit phase")));
    // The editor's chip adds the build number 12 to the name, while the chip on the phase's row,
    // checked further down, shows "2.0" alone.
    EXPECT_EQ(prop(QStringLiteral("version-choice-v2"), "label"), QVariant(QStringLiteral("2.0+12")));
    EXPECT_EQ(prop(QStringLiteral("phase-deadline-button"), "label"), QVariant(QStringLiteral("No deadline")));
    EXPECT_FALSE(shown(QStringLiteral("phase-deadline-clear")));
    ASSERT_TRUE(click(QStringLiteral("version-choice-v2")));
    ASSERT_TRUE(click(QStringLiteral("phase-deadline-button")));
    ASSERT_TRUE(shown(QStringLiteral("phase-deadline-picker")));
    EXPECT_EQ(prop(QStringLiteral("phase-deadline-picker"), "minimumDate").toDateTime(), localDay(2025, 1, 1));
    EXPECT_EQ(prop(QStringLiteral("phase-deadline-picker"), "maximumDate").toDateTime(), localDay(2036, 1, 1));
    // Without a deadline to start from, the calendar opens on the month of the fixture's fixed
    // day.
    EXPECT_EQ(prop(QStringLiteral("date-picker-month"), "text"), QVariant(QStringLiteral("June 2026")));
    ASSERT_TRUE(click(QStringLiteral("date-picker-day-20")));
    EXPECT_EQ(prop(QStringLiteral("phase-deadline-button"), "label"), QVariant(QStringLiteral("Sat, Jun 20")));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    // One save carries both values, so once the deadline is there the version is checked without a
    // wait of its own.
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.phases.first().deadline().has_value(); }));
    // A day picked in the calendar is stored as local midnight of that day, here 20 June 2026 at
    // 00:00.
    EXPECT_EQ(*notifier->state().phases.first().deadline(), localDay(2026, 6, 20));
    EXPECT_EQ(notifier->state().phases.first().versionId(), std::optional<QString>(QStringLiteral("v2")));
    // The state can be ahead of the screen, so the row's chip gets its own wait.
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("phase-version-a1"), "label") == QVariant(QStringLiteral("2.0")); }));
    // The next tap is meant for the row, so the sheet has to be out of the way first.
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));

    // Tapping the chosen chip and the clear button takes both away.
    ASSERT_TRUE(click(QStringLiteral("phase-row-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    ASSERT_TRUE(shown(QStringLiteral("phase-deadline-clear")));
    EXPECT_EQ(prop(QStringLiteral("version-choice-v2"), "selected"), QVariant(true));
    ASSERT_TRUE(click(QStringLiteral("version-choice-v2")));
    ASSERT_TRUE(click(QStringLiteral("phase-deadline-clear")));
    EXPECT_EQ(prop(QStringLiteral("phase-deadline-button"), "label"), QVariant(QStringLiteral("No deadline")));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return !s.phases.first().deadline().has_value(); }));
    // Taking the choice away stores no version at all. The scope has no default here, so the phase
    // is left without one.
    EXPECT_EQ(notifier->state().phases.first().versionId(), std::nullopt);
}

// An editor compares its fields with the values it opened with and sends only those the user
// changed, so an untouched field cannot overwrite what sync brought in meanwhile.
TEST_F(RoadmapViewTest, EditorsWriteOnlyWhatChangedSinceTheyOpenedAndStayOpenWhenTheSaveFails) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    ASSERT_TRUE(load());

    // A phase opened without a deadline; sync adds one and renames it meanwhile.
    ASSERT_TRUE(click(QStringLiteral("phase-row-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    setDeadline(QStringLiteral("a1"), localDay(2026, 7, 1));
    exec(*database, QStringLiteral("UPDATE scope_phases SET name = 'Synced phase' WHERE id = 'a1'"));
    // The rename was written after the deadline, so a state that shows the new name was read when
    // both were stored.
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.phases.first().name() == "Synced phase"; }));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
    // The sheet may close before a wrong write has landed, so the values are compared once the
    // database is at rest.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(notifier->state().phases.first().deadline(), std::optional(localDay(2026, 7, 1)))
        << "a deadline sync added is not cleared";
    EXPECT_EQ(notifier->state().phases.first().name(), "Synced phase") << "the opened name is not written back";

    // The scope editor likewise: sync renames the scope while it is open, the user saves untouched.
    ASSERT_TRUE(click(QStringLiteral("scope-edit-A")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    exec(*database, QStringLiteral("UPDATE project_scopes SET name = 'Synced scope' WHERE id = 'A'"));
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.scopes.first().name() == "Synced scope"; }));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(notifier->state().scopes.first().name(), "Synced scope");

    // A save the store refuses keeps the sheet open with the typed name and says so.
    exec(*database, QStringLiteral("CREATE TEMP TRIGGER refuse_phase_edits BEFORE UPDATE ON scope_phases "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger makes every update of a phase fail, and ABORT undoes the statement it stops.
    // Being temporary, it belongs to the connection that created it and is not stored in the
    // database itself.
    ASSERT_TRUE(click(QStringLiteral("phase-row-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    retype(QStringLiteral("scope-editor-name"), QStringLiteral("Mine"));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(ui->waitFor([&] { return toast() == ScopesNotifier::kSaveFailed; }));
    // The toast alone does not prove the sheet stays, as a closing could still be under way. Both
    // waits give it time to show.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_NE(item(QStringLiteral("scope-editor-sheet")), nullptr);
    EXPECT_EQ(prop(QStringLiteral("scope-editor-name-input"), "text"), QVariant(QStringLiteral("Mine")));
    // With the trigger gone, the second tap on save succeeds from the same sheet, so the typed
    // name did not have to be entered again.
    exec(*database, QStringLiteral("DROP TRIGGER refuse_phase_edits"));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.phases.first().name() == "Mine"; }));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
}

// A new scope or phase whose save fails keeps its sheet open with the typed name and says why.
TEST_F(RoadmapViewTest, ANewScopeOrPhaseKeepsItsSheetUntilItIsStored) {
    scope(QStringLiteral("A"), 0);
    ASSERT_TRUE(load());

    // The scope goes (sync removed it) while its new phase's sheet is open.
    ASSERT_TRUE(click(QStringLiteral("scope-add-phase-A")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    retype(QStringLiteral("scope-editor-name"), QStringLiteral("Mine"));
    exec(*database, QStringLiteral("DELETE FROM project_scopes WHERE id = 'A'"));
    // Saves at once, without waiting for the page to hear of the deletion, so the answer has to be
    // the same whether or not the state still lists the scope.
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(ui->waitFor([&] { return toast() == ScopesNotifier::kScopeGone; }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_NE(item(QStringLiteral("scope-editor-sheet")), nullptr);
    EXPECT_EQ(prop(QStringLiteral("scope-editor-name-input"), "text"), QVariant(QStringLiteral("Mine")));
    // No phase was stored for the scope that is gone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases")), 0);
    ASSERT_TRUE(click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));

    // A new scope the store refuses, then takes.
    exec(*database, QStringLiteral("CREATE TEMP TRIGGER refuse_scopes BEFORE INSERT ON project_scopes "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Scope A was the only one, so its deletion has brought back the empty state, whose button
    // opens the editor for a new scope.
    ASSERT_TRUE(click(QStringLiteral("empty-state-action")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    retype(QStringLiteral("scope-editor-name"), QStringLiteral("Launch"));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    // Waits for this exact message and not just for a toast, because the one about the missing
    // scope may still be standing.
    ASSERT_TRUE(ui->waitFor([&] { return toast() == ScopesNotifier::kSaveFailed; }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_NE(item(QStringLiteral("scope-editor-sheet")), nullptr);
    EXPECT_EQ(prop(QStringLiteral("scope-editor-name-input"), "text"), QVariant(QStringLiteral("Launch")));
    exec(*database, QStringLiteral("DROP TRIGGER refuse_scopes"));
    // Saves again from the sheet that stayed open. The single scope then found under the name
    // "Launch" shows that the refused attempt left nothing behind.
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.scopes.size() == 1; }));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
    EXPECT_EQ(notifier->state().scopes.first().name(), QStringLiteral("Launch"));
}

// "Add a phase" opens with the keyboard in the name, holding the suggested "Phase 1" selected:
// typing a name and Enter stores the name as typed, not appended to the suggestion.
TEST_F(RoadmapViewTest, ANewPhaseTypedOverItsSuggestionIsStoredAsTyped) {
    scope(QStringLiteral("A"), 0);
    ASSERT_TRUE(load());
    ASSERT_TRUE(click(QStringLiteral("scope-add-phase-A")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    QQuickItem *input = item(QStringLiteral("scope-editor-name-input"));
    ASSERT_TRUE(input);
    // Keys go to whichever item has the focus, and that may arrive after the sheet has opened, so
    // typing has to wait for it.
    ASSERT_TRUE(ui->waitFor([&] { return input->hasActiveFocus(); }));
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("Phase 1"));
    // Typed directly and not through retype(), which empties the field itself and would hide
    // whether the suggestion was selected.
    ui->typeText(QStringLiteral("Seedlings"));
    // Enter alone has to save; the button is not touched in this test.
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.phases.size() == 1; }));
    EXPECT_EQ(notifier->state().phases.first().name(), QStringLiteral("Seedlings"));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
}

TEST_F(RoadmapViewTest, ARefusalRaisedBeforeTheRoadmapShowedDoesNotPopUpOnIt) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    // Another screen's change is refused while the roadmap is not on screen.
    ScopesNotifier &holder = container->read(scopesNotifierProvider, QStringLiteral("p1"));
    // There is no page and no harness yet, so the wait runs on Qt Test's event loop. The page
    // opened later asks for the same provider and key and so gets this state holder, old error
    // included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.ready(); }, kHangLimitMs));
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}});
    await(holder.reopenPhase(QStringLiteral("a1")));
    // Makes sure a refusal is left over; without one the rest of the test would prove nothing.
    ASSERT_FALSE(holder.errorText().isEmpty());
    // Lifts the view-only role again, so a toast seen later could only come from the old refusal.
    roles->setRoles(ProjectRoles{});

    ASSERT_TRUE(load());
    // A change delivered to the open page gives it a reason to look at the state again, and the
    // old error must not come up with it.
    exec(*database, QStringLiteral("UPDATE project_scopes SET name = 'Renamed' WHERE id = 'A'"));
    ASSERT_TRUE(stateHas([](const ScopesState &s) { return s.scopes.first().name() == "Renamed"; }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_FALSE(toastShown()) << toast().toStdString();
}

// Covers the three wordings of the finish sheet, then finishes one phase with the preset version
// and one without, and reopens the first.
TEST_F(RoadmapViewTest, FinishingShowsTheRightSummaryKeepsOpenTasksOpenAndReopenTakesItBack) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    scope(QStringLiteral("A"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("empty"), QStringLiteral("A"), 0);
    phase(QStringLiteral("done"), QStringLiteral("A"), 1);
    phase(QStringLiteral("part"), QStringLiteral("A"), 2);
    addTask(QStringLiteral("t1"), 1, QStringLiteral("One"), QStringLiteral("done"), QStringLiteral("done"));
    addTask(QStringLiteral("t2"), 2, QStringLiteral("Two"), QStringLiteral("done"), QStringLiteral("done"));
    addTask(QStringLiteral("t3"), 3, QStringLiteral("Three"), QStringLiteral("done"), QStringLiteral("part"));
    addTask(QStringLiteral("t4"), 4, QStringLiteral("Four"), QStringLiteral("done"), QStringLiteral("part"));
    addTask(QStringLiteral("t5"), 5, QStringLiteral("Five"), QStringLiteral("todo"), QStringLiteral("part"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("phase-progress-text-part"), "text") ==
                                         QVariant(QStringLiteral("2 of 3 done")); }));
    EXPECT_EQ(prop(QStringLiteral("phase-progress-text-empty"), "text"), QVariant(QStringLiteral("No tasks assigned yet")));

    // The wording follows from the counts: no tasks, two of two done, and two of three done, which
    // leaves 3 - 2 = 1 open.
    const struct {
        const char *phase;
        const char *summary;
    } cases[] = {
        {"empty", "This phase has no tasks in it."},
        {"done", "All 2 tasks in this phase are done."},
        {"part", "2 of 3 tasks are done. The 1 still open stays open — finishing the phase does not close them."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase);
        ASSERT_TRUE(click(QStringLiteral("phase-finish-") + c.phase));
        ASSERT_TRUE(sheetOpens(QStringLiteral("finish-phase-sheet")));
        EXPECT_EQ(prop(QStringLiteral("sheet-title"), "text"), QVariant(QStringLiteral("Finish Phase %1?").arg(c.phase)));
        EXPECT_EQ(prop(QStringLiteral("finish-phase-summary"), "text"), QVariant(QString::fromUtf8(c.summary)));
        // The version it ships in now (its scope's default) comes preset.
        EXPECT_EQ(prop(QStringLiteral("version-choice-v1"), "selected"), QVariant(true));
        // Dismissed in each pass, so the three cases stay independent and the next sheet starts
        // from unchanged phases.
        ASSERT_TRUE(click(QStringLiteral("sheet-close")));
        ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("finish-phase-sheet")) == nullptr; }));
    }
    // Dismissing changed nothing.
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM scope_phases WHERE id = 'part'")), QStringLiteral("planned"));

    // Keeping the preset from the scope's default makes it the phase's own.
    ASSERT_TRUE(click(QStringLiteral("phase-finish-part")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("finish-phase-sheet")));
    ASSERT_TRUE(click(QStringLiteral("finish-phase-confirm")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("finish-phase-sheet")) == nullptr; }));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-reopen-part")));
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM scope_phases WHERE id = 'part'")), QStringLiteral("finished"));
    // The phase had no version of its own when it was seeded; v1 came from scope A and is now
    // written to the phase's row.
    EXPECT_EQ(text(QStringLiteral("SELECT version_id FROM scope_phases WHERE id = 'part'")), QStringLiteral("v1"));
    // The open task keeps its status, as the sheet's summary promised.
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM tasks WHERE id = 't5'")), QStringLiteral("todo"));

    // Clearing the preset finishes without a version of its own.
    ASSERT_TRUE(click(QStringLiteral("phase-finish-done")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("finish-phase-sheet")));
    // The chip comes selected, so this tap takes the choice away.
    ASSERT_TRUE(click(QStringLiteral("version-choice-v1")));
    ASSERT_TRUE(click(QStringLiteral("finish-phase-confirm")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("finish-phase-sheet")) == nullptr; }));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-reopen-done")));
    // Null here means the phase has no version of its own; scope A still has v1 as its default.
    EXPECT_EQ(text(QStringLiteral("SELECT version_id FROM scope_phases WHERE id = 'done'")), std::nullopt);

    ASSERT_TRUE(click(QStringLiteral("phase-reopen-part")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-finish-part")));
    // Reopening makes the phase active and does not bring back "planned", the status it had before
    // it was finished.
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM scope_phases WHERE id = 'part'")), QStringLiteral("active"));
}

// Puts a phase of each kind side by side: released, due today, overdue, and finished with a past
// deadline.
TEST_F(RoadmapViewTest, RowsShowReleaseDueAndOverdueMarksAndAScopeWithoutPhasesHasNoToggle) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"), 7);
    exec(*database, QStringLiteral("UPDATE versions SET released_at = ? WHERE id = 'v1'"), {db::toSql(at(1000))});
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("E"), 1);
    phase(QStringLiteral("rel"), QStringLiteral("A"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("today"), QStringLiteral("A"), 1);
    phase(QStringLiteral("late"), QStringLiteral("A"), 2);
    phase(QStringLiteral("shut"), QStringLiteral("A"), 3);
    // A deadline counts by its day. At noon on the 15th, 23:00 that day is due, while 23:00 on the
    // 14th is overdue although only 13 hours have passed.
    setDeadline(QStringLiteral("today"), localDay(2026, 6, 15).addSecs(23 * 3600));
    setDeadline(QStringLiteral("late"), localDay(2026, 6, 14).addSecs(23 * 3600));
    setDeadline(QStringLiteral("shut"), localDay(2026, 6, 14));
    // Its deadline is on the same past day as that of "late", but a finished phase is not called
    // overdue.
    setPhaseStatus(QStringLiteral("shut"), QStringLiteral("finished"));
    addTask(QStringLiteral("t1"), 1, QStringLiteral("One"), QStringLiteral("done"), QStringLiteral("today"));
    addTask(QStringLiteral("t2"), 2, QStringLiteral("Two"), QStringLiteral("todo"), QStringLiteral("late"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-row-shut")));

    // Released: the name without its build on a selected chip, "Released" and no buttons. The
    // versions arrive on their own stream, possibly after the phases.
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("phase-released-rel")); }));
    EXPECT_EQ(prop(QStringLiteral("phase-version-rel"), "label"), QVariant(QStringLiteral("1.0")));
    EXPECT_EQ(prop(QStringLiteral("phase-version-rel"), "selected"), QVariant(true));
    EXPECT_FALSE(shown(QStringLiteral("phase-add-tasks-rel")));
    EXPECT_FALSE(shown(QStringLiteral("phase-finish-rel")));
    EXPECT_FALSE(shown(QStringLiteral("phase-released-today")));
    EXPECT_TRUE(shown(QStringLiteral("phase-add-tasks-today")));

    // The colours are read from the theme, so the checks hold when its palette changes.
    const QColor muted = ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Theme"))->property("onSurfaceVariant").value<QColor>();
    const QColor error = ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Theme"))->property("error").value<QColor>();
    const struct {
        const char *phase;
        const char *text;
        QColor color;
    } deadlines[] = {
        {"today", "Due Mon, Jun 15", muted},
        {"late", "Overdue Sun, Jun 14", error},
        {"shut", "Due Sun, Jun 14", muted},
    };
    for (const auto &d : deadlines) {
        SCOPED_TRACE(d.phase);
        const QString name = QStringLiteral("phase-deadline-") + d.phase;
        EXPECT_EQ(prop(name, "text"), QVariant(QString::fromUtf8(d.text)));
        EXPECT_EQ(prop(name, "color").value<QColor>(), d.color);
    }

    // Past midnight with the roadmap still open, today's deadline is overdue.
    today = today.addDays(1);
    // The today member is a plain value that nothing watches, so the ticker's signal has to tell
    // the page that the day has changed. The clock then gives 16 June, and the deadline of the
    // 15th has passed.
    emit container->get(wallClockTickerProvider)->dayChanged();
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("phase-deadline-today"), "text") == QVariant(QStringLiteral("Overdue Mon, Jun 15")); }));
    EXPECT_EQ(prop(QStringLiteral("phase-deadline-today"), "color").value<QColor>(), error);
    // Puts the day back and tells the page again, so the remaining checks run on the original
    // date.
    today = today.addDays(-1);
    emit container->get(wallClockTickerProvider)->dayChanged();

    // The tasks arrive on their own stream too.
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("scope-summary-A"), "text") == QVariant(QStringLiteral("4 phases · 1/2 tasks done")); }));
    EXPECT_TRUE(shown(QStringLiteral("scope-toggle-A")));
    EXPECT_EQ(prop(QStringLiteral("scope-summary-E"), "text"), QVariant(QStringLiteral("No phases yet")));
    EXPECT_FALSE(shown(QStringLiteral("scope-toggle-E")));
    // A tap on the header of a scope without phases remembers nothing.
    ASSERT_TRUE(click(QStringLiteral("scope-header-E")));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    // The in-memory store gains an entry with any save, even one of default values, so a missing
    // key proves that nothing was saved.
    EXPECT_FALSE(preferences->stored.contains(QStringLiteral("p1")));
    ASSERT_TRUE(click(QStringLiteral("scope-header-A")));
    // A collapsed scope's rows are gone from the page and not merely hidden, so this waits for the
    // item to disappear.
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("phase-row-rel")) == nullptr; }));
}

// Tries to delete a phase that shipped in a published version, then one that has no version.
TEST_F(RoadmapViewTest, APublishedPhaseIsNotDeletedAndNoConfirmationIsAsked) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"), {}, QStringLiteral("https://example.com/r/1"));
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("pub"), QStringLiteral("A"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("free"), QStringLiteral("A"), 1);
    // Gives the deletable phase one task, which the confirmation counts and which has to survive
    // the deletion.
    addTask(QStringLiteral("t1"), 1, QStringLiteral("One"), QStringLiteral("todo"), QStringLiteral("free"));
    ASSERT_TRUE(load());

    ASSERT_TRUE(click(QStringLiteral("phase-row-pub")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-delete")));
    // The refusal comes straight from the delete button, before any dialog, and leaves the editor
    // open with the phase still stored.
    ASSERT_TRUE(ui->waitFor([&] { return toastShown(); }));
    EXPECT_EQ(toast(), QStringLiteral("This shipped in a published version. Remove it from that release first."));
    EXPECT_EQ(item(QStringLiteral("vask-confirm-dialog")), nullptr);
    EXPECT_NE(item(QStringLiteral("scope-editor-sheet")), nullptr);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases WHERE id = 'pub'")), 1);
    ASSERT_TRUE(click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));

    // Any other phase asks first; cancelling keeps the sheet and the phase.
    ASSERT_TRUE(click(QStringLiteral("phase-row-free")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-delete")));
    // The dialog gets the same wait as a sheet, since it too has to finish opening before its
    // buttons are tapped.
    ASSERT_TRUE(sheetOpens(QStringLiteral("vask-confirm-dialog")));
    EXPECT_EQ(prop(QStringLiteral("vask-dialog-message"), "text"),
              QVariant(QStringLiteral("1 task will be moved out of it, not deleted.")));
    ASSERT_TRUE(click(QStringLiteral("vask-confirm-cancel")));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("vask-confirm-dialog")) == nullptr; }));
    EXPECT_NE(item(QStringLiteral("scope-editor-sheet")), nullptr);
    ASSERT_TRUE(click(QStringLiteral("scope-editor-delete")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("vask-confirm-dialog")));
    ASSERT_TRUE(click(QStringLiteral("vask-confirm-accept")));
    // Accepting closes the dialog and the editor behind it, as the phase being edited no longer
    // exists.
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases WHERE id = 'free'")), 0);
    // The task loses its phase but keeps its row. The count that follows is needed because an
    // empty phase alone would not prove that the task is still there.
    EXPECT_EQ(phaseOfTask(QStringLiteral("t1")), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't1'")), 1);
}

// Tries a finish, a task assignment and a new scope as a viewer. The page still offers these
// actions, and the refusal comes when the user confirms them.
TEST_F(RoadmapViewTest, AViewOnlyProjectsRefusalsShowAsToastsAndChangeNothing) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    addTask(QStringLiteral("t1"), 1, QStringLiteral("One"), QStringLiteral("todo"), std::nullopt);
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}});
    ASSERT_TRUE(load());

    ASSERT_TRUE(click(QStringLiteral("phase-finish-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("finish-phase-sheet")));
    ASSERT_TRUE(click(QStringLiteral("finish-phase-confirm")));
    ASSERT_TRUE(ui->waitFor([&] { return toastShown(); }));
    EXPECT_EQ(toast(), QStringLiteral("View-only access — you cannot change this project"));
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM scope_phases WHERE id = 'a1'")), QStringLiteral("planned"));
    // Unlike an editor whose save failed, the finish sheet closes after a refusal.
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("finish-phase-sheet")) == nullptr; }));

    // The picker's save is refused as a whole.
    QMetaObject::invokeMethod(ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts")), "dismiss");
    // With the first toast dismissed, the next one shown has to come from the picker's save. Both
    // refusals use the same text, so the message could not tell them apart.
    ASSERT_TRUE(click(QStringLiteral("phase-add-tasks-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("phase-task-picker")));
    ASSERT_TRUE(click(QStringLiteral("phase-task-t1")));
    // The button counts the picked tasks, so its label shows that the tap was taken before save is
    // pressed.
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("phase-task-save"), "label") == QVariant(QStringLiteral("Save 1 task")); }));
    ASSERT_TRUE(click(QStringLiteral("phase-task-save")));
    ASSERT_TRUE(ui->waitFor([&] { return toastShown(); }));
    EXPECT_EQ(toast(), QStringLiteral("View-only access — you cannot change this project"));
    // The task had no phase before and still has none.
    EXPECT_EQ(phaseOfTask(QStringLiteral("t1")), std::nullopt);
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("phase-task-picker")) == nullptr; }));

    // A refused editor save, which answers nothing, still reaches the user once.
    QMetaObject::invokeMethod(ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts")), "dismiss");
    ASSERT_TRUE(click(QStringLiteral("scopes-add-scope")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    retype(QStringLiteral("scope-editor-name"), QStringLiteral("v2"));
    ASSERT_TRUE(click(QStringLiteral("scope-editor-save")));
    ASSERT_TRUE(ui->waitFor([&] { return toastShown(); }));
    EXPECT_EQ(toast(), QStringLiteral("View-only access — you cannot change this project"));
    // The error is empty again once it has been shown, so a later change of the state cannot raise
    // the same toast a second time.
    EXPECT_EQ(notifier->errorText(), QString());
    // Only the seeded scope A is stored; the refused "v2" left no row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_scopes")), 1);
}

// The version chips of an open editor are kept across deliveries: a new version or any other
// change of the roadmap updates the list in place instead of making every chip again.
TEST_F(RoadmapViewTest, VersionChipsSurviveADelivery) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    version(QStringLiteral("v2"), QStringLiteral("2.0"), 12);
    ASSERT_TRUE(load());
    // Watches the model for the rest of the test and ends the run at once if its change signals
    // and its rows disagree. It is made before the editor opens, so it sees the updates that
    // follow.
    QAbstractItemModelTester tester(notifier->versionChoiceModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(click(QStringLiteral("phase-row-a1")));
    ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
    // The guarded pointer turns null when the chip is destroyed, so a new chip placed at the same
    // address could not pass for the old one.
    const QPointer<QQuickItem> v2 = item(QStringLiteral("version-choice-v2"));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(prop(QStringLiteral("version-choice-v2"), "label"), QVariant(QStringLiteral("2.0+12")));

    // Changes a phase and adds a version while the editor is open, so the chips live through both
    // kinds of update.
    exec(*database, QStringLiteral("UPDATE scope_phases SET name = 'Synced' WHERE id = 'a1'"));
    version(QStringLiteral("v3"), QStringLiteral("3.0"));
    // The chip for v3 appears only after the new list has been delivered, which is the moment when
    // the old chips could have been replaced.
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("version-choice-v3")) != nullptr; }));
    // Compares the items themselves and not their labels, as a chip that was made again would show
    // the same text.
    EXPECT_EQ(item(QStringLiteral("version-choice-v2")), v2.data()) << "the chip was made again";
}

} // namespace
} // namespace tovrin::test
