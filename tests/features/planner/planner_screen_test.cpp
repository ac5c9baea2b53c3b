/*
 * Drives the planner screen and its block editor against a test database, a settable clock and a
 * fake scheduler. Blocks are written through the service, the notifier, the sheet or plain SQL.
 * The change then travels through the notifier to the screen, where the tests look items up by
 * object name and read their properties. That path is asynchronous, so a test waits for a visible
 * result before it goes on to checks that depend on it. The expected dates rest on Wednesday 29
 * April 2026 being today, in the week that starts on Monday the 27th.
 */
#include "features/planner/presentation/block_editor.h"
#include "planner_fixtures.h"
#include "support/accessible_tree.h"
#include "planner_ui_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/db/writes.h"
#include "core/widgets/load_state.h"
#include "support/database_quiet.h"
#include "support/patience.h"

namespace tovrin::test {

using PlannerScreenTest = PlannerUiFixture;

// The planned week adds up from 2h on Monday and on Wednesday, 1.5h more on Wednesday and 2h on
// Friday: 7.5h. Later tests lean on the same sum.
TEST_F(PlannerScreenTest, TheWeekItsDotsCardsAndPlannedHours) {
    ASSERT_TRUE(loadScreen({720, 900}));
    // The empty message has to be up before the blocks are written, so that the change of the
    // subtitle afterwards shows that an open screen follows the database.
    ASSERT_TRUE(ui.waitFor([&] { return read("planner-empty", "message") ==
                                        "Block time against a project and Tovrin will remind you when it starts."; }));
    EXPECT_EQ(read("planner-header", "subtitle"), "Which project gets which hours this week.");
    planTheWeek();
    ASSERT_TRUE(ui.waitFor([&] { return read("planner-header", "subtitle") == "7.5h planned this week."; }));
    EXPECT_EQ(read("planner-month", "label"), "April 2026");
    EXPECT_EQ(notifier->monthLabel(), "April 2026");
    // Monday, Wednesday and Friday carry dots.
    const QList<bool> dots{true, false, true, false, true, false, false};
    // Index 0 is Monday. A dot counts as shown above half opacity, so the check does not depend on
    // the exact value either state uses.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(read(QStringLiteral("planner-dot-%1").arg(i), "opacity").toDouble() > 0.5, dots[i]) << i;
    // Wednesday is today and selected: its two occurrences in start order.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-occurrence-1") != nullptr; }));
    EXPECT_EQ(read("planner-occurrence-0", "timeText"), "9:00 AM " + kDash + " 11:00 AM  ·  2h");
    EXPECT_EQ(read("planner-occurrence-1", "timeText"), "1:00 PM " + kDash + " 2:30 PM  ·  1h 30m");
    EXPECT_EQ(read("planner-occurrence-1", "label"), "Operations");
    EXPECT_EQ(read("planner-occurrence-0", "past"), "false");

    for (const bool dark : {false, true}) {
        for (const int width : {400, 720, 1200}) {
            // The screen is loaded anew for each width, so its cards have to be waited for again
            // before the picture is taken.
            ASSERT_TRUE(loadScreen({width, 860}));
            ui.setDarkTheme(dark);
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-occurrence-1") != nullptr; }));
            ui.settle(150);
            ui.saveScreenshot(QStringLiteral("planner-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
    }

    // Tuesday has nothing, while other days do.
    ASSERT_TRUE(ui.click("planner-day-1"));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->selectedDay() == QDate(2026, 4, 28); }));
    // The empty state has one message for a week without blocks and another for a clear day in a
    // planned week, so the text is checked as well as the visibility.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-empty")->isVisible(); }));
    EXPECT_EQ(read("planner-empty", "message"), "This day is clear. Another day this week may not be.");

    ASSERT_TRUE(ui.click("planner-next-week"));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->monthLabel() == "May 2026"; }));
    // Moving by a week selects that week's Monday and does not carry the selected Tuesday over.
    EXPECT_EQ(notifier->selectedDay(), QDate(2026, 5, 4));
    // The 1.5h block on Wednesday is for one date only, so the following week holds 7.5 - 1.5 = 6
    // hours.
    EXPECT_EQ(read("planner-header", "subtitle"), "6h planned this week.");
    // A click on the month label leads back to today, both its week and its day.
    ASSERT_TRUE(ui.click("planner-month"));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->selectedDay() == QDate(2026, 4, 29); }));
}

TEST_F(PlannerScreenTest, RemovingABlockFromACardRemovesEveryOccurrence) {
    planTheWeek();
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-remove-0") != nullptr; }));
    // Card 0 is Wednesday's occurrence of b1, which also falls on Monday. Removal works on the
    // block behind the card, not on the single date.
    ASSERT_TRUE(ui.click("planner-remove-0"));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->blocks().size() == 2; }));
    // The occurrences span the shown week, not just the selected day, so this catches a Monday
    // card left behind.
    for (const BlockOccurrence &o : notifier->occurrences())
        EXPECT_NE(o.block.id(), "b1") << "Monday's occurrence went too";
    // Two occurrences of 2h go: 7.5 - 4 = 3.5.
    EXPECT_EQ(read("planner-header", "subtitle"), "3.5h planned this week.");
}

TEST_F(PlannerScreenTest, AddingMovesTheSelectionToTheBlock) {
    // The first read must have ended before blocks are added, so that its result does not get
    // mixed up with what the additions do to the selection.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->status() == "empty"; }));
    notifier->showWeekOf(QDate(2026, 4, 29)); // Monday 27 April selected
    // The repeat starts on Monday the 27th but the block falls on Tuesdays, so the selection goes
    // to its first occurrence and not to the start date.
    ASSERT_TRUE(await(notifier->addBlock("p1", {2}, 540, 600, QDate(2026, 4, 27), std::nullopt)));
    EXPECT_EQ(notifier->selectedDay(), QDate(2026, 4, 28)) << "the Tuesday of the shown week";
    // Equal start and end dates make this a one-time block. Its Thursday lies outside the shown
    // week, so the planner has to change weeks to show it.
    ASSERT_TRUE(await(notifier->addBlock("p1", {4}, 540, 600, QDate(2026, 5, 14), QDate(2026, 5, 14))));
    EXPECT_EQ(notifier->weekStart(), QDate(2026, 5, 11));
    EXPECT_EQ(notifier->selectedDay(), QDate(2026, 5, 14));
    // An empty weekday list makes mask 0, which the block rule rejects. The call answers false and
    // leaves the sentence for the user in error().
    EXPECT_FALSE(await(notifier->addBlock("p1", {}, 540, 600, QDate(2026, 5, 14), std::nullopt)));
    EXPECT_EQ(notifier->error(), "That block could not be saved.");
    // A weekly Monday block added from a Thursday starts on that week's Monday.
    auto editor = std::unique_ptr<BlockEditor>(notifier->openEditor(QDate(2026, 5, 14)));
    // The editor opens with the weekday of its date selected. Thursday is therefore switched off
    // first, which leaves Monday as the single day.
    editor->setProject("p1");
    editor->toggleWeekday(4);
    editor->toggleWeekday(1);
    EXPECT_EQ(editor->repeatStart(), QDate(2026, 5, 11));
}

TEST_F(PlannerScreenTest, EditingKeepsTheProjectAndFollowsAOneTimeBlock) {
    planTheWeek();
    // The Friday block of Operations.
    const TimeBlock weekly = *std::find_if(notifier->blocks().cbegin(), notifier->blocks().cend(),
                                           [](const TimeBlock &b) { return b.id() == "b2"; });
    // The end equals the start, so the span is empty and the edit is refused. The block stays as
    // it was for the valid edit below.
    EXPECT_FALSE(await(notifier->editBlock(weekly, {1}, 600, 600, QDate(2026, 4, 6), std::nullopt)));
    EXPECT_EQ(notifier->error(), "That block could not be updated.");
    notifier->clearError();
    // Made one-time on a date two weeks on: the planner shows that week with the date selected.
    ASSERT_TRUE(await(notifier->editBlock(weekly, {3}, 600, 660, QDate(2026, 5, 13), QDate(2026, 5, 13))));
    // 13 May is a Wednesday, in the week that starts on Monday the 11th. The notifier has moved
    // there by the time the edit reports success.
    EXPECT_EQ(notifier->weekStart(), QDate(2026, 5, 11));
    EXPECT_EQ(notifier->selectedDay(), QDate(2026, 5, 13));
    // The selection moves with the edit, but the list of blocks changes only after the database
    // has been read again. Mask 4 is Wednesday alone, which tells the edited row from the old
    // Friday one.
    ASSERT_TRUE(ui.waitFor([&] {
        return std::any_of(notifier->blocks().cbegin(), notifier->blocks().cend(),
                           [](const TimeBlock &b) { return b.id() == "b2" && b.weekdayMask() == 4; });
    }));
    // Its Wednesday, and Monday and Wednesday of the weekly block.
    EXPECT_EQ(notifier->occurrences().size(), 3);
    // The editor of an edited one-time block starts as "one time only" on its date.
    auto editor = std::unique_ptr<BlockEditor>(notifier->openEditor(QDate(2026, 5, 13), weekly.id()));
    EXPECT_TRUE(editor->editing());
    EXPECT_FALSE(editor->repeatsWeekly());
    // The stored block does have an end date, the same as its start. The editor takes that as "one
    // time only" and does not offer it as the end of a repeat.
    EXPECT_FALSE(editor->hasRepeatEnd());
    EXPECT_EQ(editor->primaryText(), "Save changes");
    // Setting a project counts for a new block only; while editing, the call leaves the project as
    // it is.
    editor->setProject("p2");
    EXPECT_EQ(editor->projectId(), weekly.projectId()) << "the project of a block does not change";
}

// Three rules get broken at once here and are then mended one by one, so that each message shows
// which rule comes next: weekdays, then the end time, then the end of the repeat.
TEST_F(PlannerScreenTest, TheEditorChecksInOrderAndShiftsTheEnd) {
    auto editor = std::unique_ptr<BlockEditor>(notifier->openEditor(QDate(2026, 4, 30))); // a Thursday
    // Flags count from 0 for Monday, so index 3 is Thursday, the weekday of the date the editor
    // was opened with.
    EXPECT_EQ(editor->weekdayFlags()[3], true);
    EXPECT_EQ(editor->startText(), "From 9:00 AM");
    EXPECT_EQ(editor->endText(), "To 11:00 AM");
    EXPECT_FALSE(editor->canSubmit()) << "no project yet";
    editor->setProject("p1");
    EXPECT_TRUE(editor->canSubmit());

    // Thursday was the only day, so none is left. The end at 8:00 now lies before the start at
    // 9:00, and 1 April lies before the repeat starts.
    editor->toggleWeekday(4);
    editor->setEnd(8, 0);
    editor->setRepeatEnd(QDate(2026, 4, 1));
    EXPECT_EQ(editor->validation(), "Pick at least one day") << "the first rule that applies";
    // Going to one-time and back mends the weekdays alone, which lets the next rule show.
    editor->setRepeatsWeekly(false);
    editor->setRepeatsWeekly(true);
    EXPECT_EQ(editor->weekdayFlags()[3], true) << "switching back re-selects the date's weekday";
    EXPECT_EQ(editor->validation(), "The end must be after the start");
    EXPECT_FALSE(editor->canSubmit());
    // The old end at 8:00 is not after 14:00, so it is moved to 15:00. An end that still lies
    // after the new start is left alone: moving 9:00 to 10:00 keeps 11:00.
    editor->setStart(14, 0);
    EXPECT_EQ(editor->endMinute(), 15 * 60) << "the end follows one hour after the new start";
    EXPECT_EQ(editor->validation(), "The repeat ends before it starts.");
    editor->clearRepeatEnd();
    EXPECT_EQ(editor->validation(), QString());
    // One hour after 23:30 is minute 1470, which wraps to 1470 - 1440 = 30. The end then lies
    // before the start, and the user is told so.
    editor->setStart(23, 30);
    EXPECT_EQ(editor->endMinute(), 30) << "wraps to 0:30";
    EXPECT_EQ(editor->validation(), "The end must be after the start");
    editor->setStart(9, 0);
    // The clock time 0:00 is taken as minute 0 of the same day, not as minute 1440.
    editor->setEnd(0, 0);
    EXPECT_EQ(editor->validation(), "The end must be after the start") << "midnight is never after a start";
}

TEST_F(PlannerScreenTest, SavingFromTheSheetWithoutNotificationsShowsTheNotice) {
    // The scheduler's initialize() throws from here on. Saving must still work, with a notice in
    // place of the reminders.
    scheduler->missing = true;
    ASSERT_TRUE(loadScreen({1200, 900}));
    // The sheet is opened once both projects are there, because the drop-down is expected to list
    // them straight away.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->projects().size() == 2; }));
    ASSERT_TRUE(ui.click("planner-add-block"));
    ASSERT_TRUE(ui.waitForItem("block-editor-project"));
    ui.settle(400); // the sheet has opened and been laid out
    // No project yet: the button is dimmed and Tab passes it by.
    EXPECT_EQ(read("block-editor-submit", "opacity"), "0.4");
    EXPECT_FALSE(ui.find("block-editor-submit")->activeFocusOnTab());
    // The project drop-down lists the projects as name and key, in the projects list's order.
    ASSERT_TRUE(ui.click("block-editor-project"));
    // The option may not exist until the drop-down has opened, so the lookup is tested before the
    // visibility is asked for.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-project-option-1") && ui.find("block-editor-project-option-1")->isVisible(); }));
    ui.settle(200);
    EXPECT_EQ(read("block-editor-project-option-1"), "Operations · OPS");
    ASSERT_TRUE(ui.click("block-editor-project-option-1"));
    ASSERT_TRUE(ui.waitFor([&] { return read("block-editor-project", "displayText") == "Operations · OPS"; }));
    // The project was the only thing missing, since the default day and times are valid, so
    // picking one is enough to light the button.
    ASSERT_TRUE(ui.waitFor([&] { return read("block-editor-submit", "opacity") == "1"; }));
    EXPECT_EQ(notifier->selectedDay(), QDate(2026, 4, 29)) << "the click stayed in the sheet";
    ui.settle(400);
    ui.saveScreenshot("planner-editor-light-1200");
    ASSERT_TRUE(ui.click("block-editor-submit"));
    // The toast is the one sign of the missing service: the block below is stored as usual and the
    // sheet closes.
    ASSERT_TRUE(ui.waitFor([&] { return toasts.message() == "Planned time saved, but notification access is off."; }));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->blocks().size() == 1; }));
    EXPECT_EQ(notifier->blocks()[0].projectId(), "p2");
    EXPECT_EQ(notifier->blocks()[0].weekdayMask(), 4) << "Wednesday, the selected day";
    // A weekly block starts on the Monday of the selected day's week, so adding on Wednesday the
    // 29th stores the 27th.
    EXPECT_EQ(notifier->blocks()[0].startsOn(), moment(2026, 4, 27));
    // A closed sheet is removed from the tree and not just hidden, so the lookup has to come back
    // empty.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-sheet") == nullptr; }));
}

} // namespace tovrin::test

namespace tovrin::test {

// At this width the sheet and its time picker are opened in the dark theme, for a picture and for
// a look at the validation text of an untouched editor.
TEST_F(PlannerScreenTest, TheEditorInACompactDarkWindow) {
    ASSERT_TRUE(loadScreen({400, 860}));
    ui.setDarkTheme(true);
    ASSERT_TRUE(ui.waitFor([&] { return notifier->projects().size() == 2; }));
    ASSERT_TRUE(ui.click("planner-add-block"));
    ASSERT_TRUE(ui.waitForItem("block-editor-start"));
    ui.settle(400);
    // The time picker stays hidden until one of the two time labels is clicked.
    ASSERT_TRUE(ui.click("block-editor-end"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-time-picker")->isVisible(); }));
    ui.settle(300);
    ui.saveScreenshot("planner-editor-dark-400");
    // No project has been chosen, yet no message shows: a missing project only dims the button,
    // while the text is kept for the days, times and repeat end.
    EXPECT_EQ(read("block-editor-validation"), QString());
}

} // namespace tovrin::test

namespace tovrin::test {

// A screen reader names every day cell by weekday and date, and every other control too.
TEST_F(PlannerScreenTest, EveryPressableNodeHasAName) {
    ASSERT_TRUE(loadScreen({720, 900}));
    planTheWeek();
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-occurrence-1") != nullptr; }));
    ui.settle(200);
    // The whole window is searched, so a new control without a name fails here even if no other
    // test knows of it.
    EXPECT_EQ(unnamedPressables(ui.window()), QStringList());
    // Accessible is an attached property. It can be looked up by name only with the item's own QML
    // context, so a plain property read would not find it.
    const QString name = QQmlProperty(ui.find("planner-day-2"), "Accessible.name", qmlContext(ui.find("planner-day-2"))).read().toString();
    // The words after the date say what the dot on the cell shows to the eye.
    EXPECT_EQ(name, "Wednesday 29 April, planned time");
}

} // namespace tovrin::test

namespace tovrin::test {

// Left open across the end of a block and across midnight, the screen moves its marks along.
TEST_F(PlannerScreenTest, PastAndTodayFollowTheClockWhileTheScreenStaysOpen) {
    // The ticker reads the test's own clock, and check() is called by hand after each change, so
    // the test needs no real time to pass.
    WallClockTicker ticker([this] { return now; }, 0);
    notifier->follow(ticker);
    // 10:00 lies inside the first block, from 9:00 to 11:00. A block that has started is not past
    // until it ends.
    now = QDateTime(QDate(2026, 4, 29), QTime(10, 0));
    ticker.check();
    ASSERT_TRUE(loadScreen({720, 900}));
    planTheWeek();
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-occurrence-1") != nullptr; }));
    EXPECT_EQ(read("planner-occurrence-0", "past"), "false");
    EXPECT_EQ(read("planner-day-2", "isToday"), "true");

    // One minute after the first block's end. The second runs from 1:00 PM to 2:30 PM and must
    // keep its state, so the mark is set for each card and not for the day.
    now = QDateTime(QDate(2026, 4, 29), QTime(11, 1));
    ticker.check();
    ASSERT_TRUE(ui.waitFor([&] { return read("planner-occurrence-0", "past") == "true"; }));
    EXPECT_EQ(read("planner-occurrence-1", "past"), "false");

    // Twenty seconds into Thursday. The mark has to move from cell 2 to cell 3 without the screen
    // being loaded again.
    now = QDateTime(QDate(2026, 4, 30), QTime(0, 0, 20));
    ticker.check();
    ASSERT_TRUE(ui.waitFor([&] { return read("planner-day-3", "isToday") == "true"; }));
    EXPECT_EQ(read("planner-day-2", "isToday"), "false");
}

} // namespace tovrin::test

namespace tovrin::test {

// Blocks that cannot be read are not a clear day: the screen says so and Try again reads again.
TEST_F(PlannerScreenTest, BlocksThatCannotBeReadSaySoAndTryAgainReadsThemAgain) {
    ASSERT_TRUE(loadScreen({720, 900}));
    // The screen has to reach a good empty state first, so that the error can be told from a
    // screen that never got anything.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->status() == "empty"; }));
    // Every read of a whole block row fails from here (a column whose value cannot be worked out).
    // A block arrives, and in the same write every read of a whole block row starts failing (a
    // column whose value cannot be worked out).
    write(*db, [](db::Connection &c) {
        // The row is needed for the failure: a computed column is worked out per row, so an empty
        // table would still read without an error.
        c.execute("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, "
                  "created_at, updated_at) VALUES ('b1', 'p1', 540, 660, 4, ?, 0, 0)",
                  {db::toSql(moment(2026, 4, 6))});
        // The smallest 64-bit integer has no positive counterpart, so SQLite's abs() reports an
        // overflow. A virtual column is computed on reading and not stored, so adding it succeeds
        // and the row's own values stay whole.
        c.execute("ALTER TABLE time_blocks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL");
    });
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-error") && ui.find("planner-error")->isVisible(); }));
    EXPECT_FALSE(ui.find("planner-empty")->isVisible()) << "not \"Nothing planned\"";
    // The button is looked up inside the error item, because its name belongs to a shared empty
    // state and not to this one place.
    EXPECT_EQ(QQmlProperty::read(ui.find("planner-error")->findChild<QQuickItem *>("empty-state-action"), "label").toString(), "Try again");
    // A toast of the failed read would have come with it.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    ASSERT_TRUE(ui.waitForScreen());
    EXPECT_FALSE(toasts.message().contains(QStringLiteral("overflow"))) << "the database's own text is no sentence";
    for (const bool dark : {false, true}) {
        for (const int width : {719, 720, 1200}) {
            // The failing column is still there, so each newly loaded screen meets the same error
            // and has to show it at its own width.
            ASSERT_TRUE(loadScreen({width, 860}));
            ui.setDarkTheme(dark);
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-error") && ui.find("planner-error")->isVisible(); }));
            ui.settle(150);
            ui.saveScreenshot(QStringLiteral("planner-error-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
    }

    // Without the column the row can be read again. The block falls on Wednesdays, so it shows up
    // as card 0 of the selected day.
    exec(*db, "ALTER TABLE time_blocks DROP COLUMN unreadable");
    ui.click(ui.find("planner-error")->findChild<QQuickItem *>("empty-state-action"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-occurrence-0") != nullptr; }));
    EXPECT_FALSE(ui.find("planner-error")->isVisible());
}

} // namespace tovrin::test

namespace tovrin::test {

// The editor writes only what the user changed, compared with the block as it opened: an end
// time that sync moved to 12:00 while the sheet was open stays, and an untouched save writes nothing.
TEST_F(PlannerScreenTest, TheEditorKeepsWhatSyncChangedUnderIt) {
    // Each case opens an editor, changes the row behind its back and then makes one edit. The
    // expected text holds the whole stored row, so a column that should have been left alone is
    // checked too.
    struct Case {
        const char *name;
        std::function<void(BlockEditor &)> edit;
        const char *expected; // start, end, mask, starts_on, ends_on, written
    };
    // The end is 720 in every case, although each editor opened with 660. Monday and Wednesday
    // give mask 5, and Friday adds 16 to make 21.
    const Case cases[] = {
        {"untouched", [](BlockEditor &) {}, "540 720 5 2026-04-06 - unwritten"},
        {"a weekday added", [](BlockEditor &e) { e.toggleWeekday(5); }, "540 720 21 2026-04-06 - written"},
        {"the start moved", [](BlockEditor &e) { e.setStart(10, 0); }, "600 720 5 2026-04-06 - written"},
        {"a repeat end set", [](BlockEditor &e) { e.setRepeatEnd(QDate(2026, 5, 31)); },
         "540 720 5 2026-04-06 2026-05-31 written"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh block for each case, so that no edit carries over into the next.
        const auto block = await(service->create("p1", {1, 3}, 540, 660, QDate(2026, 4, 6), std::nullopt));
        ASSERT_TRUE(block);
        // The editor is opened by the block's id, so the notifier must have read the new block
        // first.
        ASSERT_TRUE(ui.waitFor([&] {
            return std::any_of(notifier->blocks().cbegin(), notifier->blocks().cend(),
                               [&](const TimeBlock &b) { return b.id() == block->id(); });
        }));
        auto editor = std::unique_ptr<BlockEditor>(notifier->openEditor(QDate(2026, 4, 27), block->id()));
        // Written straight to the table after the editor took its copy, as sync would do it. The
        // update leaves updated_at alone, so this write does not count as one of the editor's.
        exec(*db, "UPDATE time_blocks SET end_minute = 720 WHERE id = ?", {db::toSql(block->id())});
        // The clock moves on after the creation, so updated_at equals now only if the submit wrote
        // the row. Without this step an untouched save would look written.
        now = now.addSecs(60);
        c.edit(*editor);
        // The spy is set up before submit(), because the signal may come during the call.
        QSignalSpy finished(editor.get(), &BlockEditor::finished);
        editor->submit();
        // The count is looked at first: wait() waits for a further signal and would run to its
        // limit if the only one had already come.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(kHangLimitMs));
        // The row is read from the database and not from the notifier, whose list may still hold
        // the state before the save.
        const db::TimeBlockRecord stored = db::test::AppDbFixture::read(*db, [id = block->id()](db::Connection &conn) {
            return db::selectRecords<db::TimeBlocks>(conn, "SELECT * FROM time_blocks WHERE id = ?", {db::toSql(id)})
                .value(0);
        });
        const QString seen = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                 .arg(stored.startMinute)
                                 .arg(stored.endMinute)
                                 .arg(stored.weekdayMask)
                                 .arg(stored.startsOn.date().toString(Qt::ISODate))
                                 .arg(stored.endsOn ? stored.endsOn->date().toString(Qt::ISODate) : "-")
                                 .arg(stored.updatedAt == now ? "written" : "unwritten");
        EXPECT_EQ(seen, QString::fromLatin1(c.expected));
    }
}

} // namespace tovrin::test

namespace tovrin::test {

// The projects reach the sheet as a keyed list with a display name and a value per row, which a
// chip row and a drop-down read alike.
TEST_F(PlannerScreenTest, TheEditorOffersEachProjectByIdAndDisplayName) {
    ASSERT_TRUE(ui.waitFor([&] { return notifier->projects().size() == 2; }));
    auto editor = std::unique_ptr<BlockEditor>(notifier->openEditor(QDate(2026, 4, 30)));
    KeyedListModel *projects = editor->projectModel();
    // The tester checks the model against Qt's rules for item models and ends the run at the first
    // breach.
    QAbstractItemModelTester tester(projects, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Roles are looked up by name, as QML does it, so the test does not depend on their numbers.
    const QHash<int, QByteArray> roles = projects->roleNames();
    QStringList seen;
    for (int row = 0; row < projects->rowCount(); ++row)
        seen.append(projects->data(projects->index(row), roles.key("projectId")).toString() + u'=' +
                    projects->data(projects->index(row), roles.key("displayName")).toString());
    // Sorted because this test is about the pairs of id and name, not about the order of the rows.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"p1=Tovrin Desktop · TVK", "p2=Operations · OPS"}));
}

} // namespace tovrin::test

namespace tovrin::test {

// A wheel clicked after the project was chosen takes the keyboard: the arrow keys turn it and
// leave the block's project alone, and each turn reaches the editor as it is made.
TEST_F(PlannerScreenTest, AClickedWheelHoldsTheKeysAndTheProjectStays) {
    // Uses the sheet as a user would, by mouse and then by keyboard, and follows the result into
    // the stored block.
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->projects().size() == 2; }));
    ASSERT_TRUE(ui.click("planner-add-block"));
    ASSERT_TRUE(ui.waitForItem("block-editor-project"));
    ui.settle(400);
    ASSERT_TRUE(ui.click("block-editor-project"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-project-option-0") && ui.find("block-editor-project-option-0")->isVisible(); }));
    ui.settle(200);
    ASSERT_TRUE(ui.click("block-editor-project-option-0"));
    ASSERT_TRUE(ui.waitFor([&] { return read("block-editor-project", "displayText") == "Tovrin Desktop · TVK"; }));
    // This is the starting point that matters: with the focus still on the drop-down, arrow keys
    // would change the project.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-project")->hasActiveFocus(); }))
        << "the drop-down keeps the keyboard after a pick";
    ASSERT_TRUE(ui.waitForScreen());
    ASSERT_TRUE(ui.click("block-editor-end"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("time-picker-hours") && ui.find("time-picker-hours")->isVisible(); }));
    ui.settle(300);
    ASSERT_TRUE(ui.click("time-picker-minutes"));
    // The click alone has to move the focus, before any key is pressed.
    EXPECT_TRUE(ui.find("time-picker-minutes")->hasActiveFocus());
    // Each press turns the wheel by five minutes, so three presses take the end from 11:00 to
    // 11:15.
    for (int i = 0; i < 3; ++i)
        ui.pressKey(Qt::Key_Down);
    // Read while the picker is still open, which shows that a turn needs no confirmation to reach
    // the editor.
    EXPECT_EQ(read("block-editor-end", "label"), "To 11:15 AM");
    EXPECT_EQ(read("block-editor-project", "displayText"), "Tovrin Desktop · TVK");
    ASSERT_TRUE(ui.click("block-editor-submit"));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->blocks().size() == 1; }));
    EXPECT_EQ(notifier->blocks()[0].projectId(), "p1");
    // The start is still the default 9:00, so the wheel changed the end and nothing else.
    EXPECT_EQ(notifier->blocks()[0].startMinute(), 9 * 60);
    EXPECT_EQ(notifier->blocks()[0].endMinute(), 11 * 60 + 15);
}

} // namespace tovrin::test

namespace tovrin::test {

// A block whose minutes or days no day holds (as another device or a damaged file leaves them)
// is not drawn as "-1:00 AM" or counted into the week: the plan says it could not be read, with
// "Try again", which shows the week once the block is mended.
TEST_F(PlannerScreenTest, ABlockOutsideTheDayIsNotDrawnOrCounted) {
    planTheWeek();
    ASSERT_TRUE(loadScreen({720, 900}));
    // The good total is on the screen before anything breaks, so a case cannot pass on a plan that
    // was never read.
    ASSERT_TRUE(ui.waitFor([&] { return read("planner-header", "subtitle") == "7.5h planned this week."; }));
    // Each entry breaks one column: a start before the day, ends far outside it, an empty span,
    // and masks that are not weekdays. In -1 every bit is set, so testing single weekday bits
    // would take it for a full week.
    const char *const cases[] = {
        "start_minute = -60",
        "end_minute = -209700492",
        "end_minute = 209715200",
        "end_minute = start_minute",
        "weekday_mask = 0",
        "weekday_mask = -1",
    };
    for (const char *breaking : cases) {
        SCOPED_TRACE(breaking);
        // Project p1 has the one block b1, so the blocks of the other project stay valid. The
        // error still replaces the whole plan, because a total without b1 would be wrong.
        exec(*db, QStringLiteral("UPDATE time_blocks SET %1 WHERE project_id = 'p1'").arg(QString::fromLatin1(breaking)));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("planner-error") && ui.find("planner-error")->isVisible(); }));
        EXPECT_EQ(notifier->status(), "error");
        // A minus sign here would mean that the bad minutes had been counted into the week.
        EXPECT_FALSE(read("planner-header", "subtitle").contains(u'-')) << read("planner-header", "subtitle").toStdString();

        // All three columns are put back, whichever one the case broke, so the next case starts
        // from the same 7.5h week.
        exec(*db, "UPDATE time_blocks SET start_minute = 540, end_minute = 660, weekday_mask = 5 WHERE project_id = 'p1'");
        // The screen may already have read the mended row by itself; the button is clicked only
        // while the error is still up.
        if (ui.find("planner-error")->isVisible())
            ui.click(ui.find("planner-error")->findChild<QQuickItem *>("empty-state-action"));
        // Waits for the error to go and for the total to return, since an error that disappears
        // does not prove that the week was read again.
        EXPECT_TRUE(ui.waitFor([&] {
            return !ui.find("planner-error")->isVisible() && read("planner-header", "subtitle") == "7.5h planned this week.";
        }));
    }
}

// What could not be read is what is named, and what was read stays usable: a block that cannot
// be read leaves the block editor its projects and "Add block", and projects that cannot be
// read leave the plan shown while the editor says so.
TEST_F(PlannerScreenTest, TheEditorNamesOnlyWhatFailed) {
    planTheWeek();
    // Each case breaks one of the two reads and says which of them should fail. The other read has
    // to go on working.
    const struct {
        const char *what;
        const char *breaking;
        const char *healing;
        bool planFails;
        bool projectsFail;
    } cases[] = {
        {"a block", "UPDATE time_blocks SET start_minute = 'seven' WHERE project_id = 'p1'",
         "UPDATE time_blocks SET start_minute = 540 WHERE project_id = 'p1'", true, false},
        {"the projects", "ALTER TABLE projects ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL",
         "ALTER TABLE projects DROP COLUMN unreadable", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString breaking = QString::fromLatin1(c.breaking);
        // Adding a column changes no row, so the tables are named along with the write.
        write(*db, [breaking](db::Connection &con) { con.execute(breaking); },
              {QStringLiteral("projects"), QStringLiteral("time_blocks")});
        ASSERT_TRUE(loadScreen({1200, 900}));
        // The two reads report on their own: a failed plan shows in status(), failed projects in
        // projectsLoad().
        ASSERT_TRUE(ui.waitFor([&] {
            return c.planFails ? notifier->status() == "error" : notifier->projectsLoad() == tovrin::LoadState::Failed;
        }));
        EXPECT_EQ(ui.find("planner-error")->isVisible(), c.planFails);
        // Answers false for a missing item as well as for a hidden one, since the cards do not
        // exist while the plan cannot be read.
        const auto shown = [&](const char *name) {
            QQuickItem *item = ui.find(QString::fromLatin1(name));
            for (QQuickItem *i = item; i; i = i->parentItem())
                if (!i->isVisible())
                    return false;
            return item != nullptr;
        };
        EXPECT_EQ(shown("planner-occurrence-0"), !c.planFails) << "the plan read is shown";

        ASSERT_TRUE(ui.click("planner-add-block"));
        ASSERT_TRUE(ui.waitForItem("block-editor-load"));
        QQuickItem *load = ui.find("block-editor-load");
        // The editor's load notice is about the projects alone, so it has to stay hidden when only
        // a block is unreadable.
        ASSERT_TRUE(ui.waitFor([&] { return c.projectsFail ? load->isVisible() : !load->isVisible(); }));
        ui.settle(300);
        ui.saveScreenshot(QStringLiteral("planner-editor-unread-%1").arg(c.projectsFail ? "projects" : "block"));
        // The projects are mended while the sheet is open, because without them no block can be
        // added. In the other case the bad block stays, to show that adding works beside it.
        if (c.projectsFail) {
            EXPECT_EQ(read("block-editor-load", "errorTitle"), "Your projects could not be read");
            EXPECT_FALSE(ui.find("block-editor-no-projects")->isVisible()) << "not \"Add a project first\"";
            const QString healing = QString::fromLatin1(c.healing);
            write(*db, [healing](db::Connection &con) { con.execute(healing); });
            // Dropping the column does not clear the notice by itself here; the retry button asks
            // for the projects again.
            ui.click(load->findChild<QQuickItem *>("load-state-retry"));
            ASSERT_TRUE(ui.waitFor([&] { return !load->isVisible(); }));
        }
        // Taken anew for each case, since the first case leaves an added block behind. count(*)
        // reads no minutes, so it works with the unreadable block in the table.
        const qint64 before = count(*db, "SELECT count(*) FROM time_blocks");
        ASSERT_TRUE(ui.click("block-editor-project"));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-project-option-1") && ui.find("block-editor-project-option-1")->isVisible(); }));
        ui.settle(200);
        // Option 1 is the second project, so the new block does not belong to p1 and is not
        // touched by the statement that mends the broken one.
        ASSERT_TRUE(ui.click("block-editor-project-option-1"));
        ASSERT_TRUE(ui.waitFor([&] { return read("block-editor-submit", "opacity") == "1"; })) << "Add block stays dimmed";
        ASSERT_TRUE(ui.click("block-editor-submit"));
        // The database is asked and not the notifier, which in the first case still reports an
        // error and cannot show the new block.
        EXPECT_TRUE(ui.waitFor([&] { return count(*db, "SELECT count(*) FROM time_blocks") == before + 1; }));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("block-editor-sheet") == nullptr; }));
        // The block is mended last, so that the second case begins with a plan that can be read.
        if (!c.projectsFail)
            exec(*db, QString::fromLatin1(c.healing));
    }
}

} // namespace tovrin::test
