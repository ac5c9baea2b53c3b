/*
 * Drives the focus screen as a user would, by clicks, keys and the accessibility tree, over the
 * same kind of notifier and database as the notifier tests. Items are looked up by object name; an
 * action goes through the screen to the notifier and the store, and each test waits for the result
 * to come back before it checks the texts. Time moves only when a test moves now. Several tests
 * break a table on purpose, to tell a failed read from an empty one, and others save screenshots
 * in both themes.
 */
#include "focus_ui_fixture.h"
#include "support/accessible_tree.h"
#include "support/database_quiet.h"

#include <QAbstractItemModelTester>

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;

class FocusScreenTest : public FocusUiFixture {
public:
    // Counts the task rows the picker shows, by walking the whole item tree from the window's
    // content item. Hidden rows are left out, and isVisible() is also false for an item whose
    // parent is hidden.
    int results() {
        int n = 0;
        // A std::function rather than auto, because the lambda calls itself through the captured
        // reference.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item)
                return;
            if (item->objectName() == QStringLiteral("task-picker-result") && item->isVisible())
                ++n;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(ui.window()->contentItem());
        return n;
    }
    // The sheet counts as open while its item can be found at all, so waiting for false waits
    // until it has gone from the tree, not just until it is hidden.
    bool sheetOpen() { return ui.find(QStringLiteral("task-picker-sheet")) != nullptr; }
};

TEST_F(FocusScreenTest, StartTickStopAndTheUnderAMinuteNotice) {
    // Aborts the test if the project model signals its rows inconsistently at any point of the
    // session below.
    QAbstractItemModelTester tester(notifier->projectsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-start-stop")); }));
    EXPECT_EQ(notifier->projectsModel()->count(), 2);
    EXPECT_EQ(textOf(QStringLiteral("focus-project-label")), QString::fromUtf8("Tovrin Desktop \u00b7 TVK"));
    EXPECT_EQ(textOf(QStringLiteral("focus-task-title")), QStringLiteral("No specific task"));
    EXPECT_EQ(textOf(QStringLiteral("focus-task-key")), QStringLiteral("Tap to choose"));
    // Today's minutes read: until then nothing stands for them.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->todayLoadState() == LoadState::Ready; }));
    EXPECT_EQ(notifier->subtitle(), QStringLiteral("Nothing tracked yet today."));
    EXPECT_EQ(textOf(QStringLiteral("focus-today")), QStringLiteral("No focused minutes kept yet."));
    EXPECT_EQ(QQmlProperty::read(ui.find(QStringLiteral("focus-start-stop")), "label").toString(),
              QStringLiteral("Start focus"));

    ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->running(); }));
    EXPECT_FALSE(visible(QStringLiteral("focus-task-row"))) << "the choices hide while a session runs";
    // The clock reads zero however long the click took, because now has not moved since the start.
    EXPECT_EQ(QQmlProperty::read(ui.find(QStringLiteral("focus-clock")), "text").toString(), QStringLiteral("00:00:00"));
    EXPECT_EQ(notifier->subtitle(), QStringLiteral("Session running."));
    EXPECT_EQ(textOf(QStringLiteral("focus-running-label")), QString::fromUtf8("Tovrin Desktop \u00b7 TVK"));

    // Only now changes, with no write to the store, so the new text can only come from the
    // screen's own ticking: 65 seconds show as 00:01:05.
    now = now.addSecs(65);
    ASSERT_TRUE(ui.waitFor([&] {
        return QQmlProperty::read(ui.find(QStringLiteral("focus-clock")), "text").toString() == QStringLiteral("00:01:05");
    })) << "the ticker follows the clock";

    ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
    ASSERT_TRUE(ui.waitFor([&] { return !notifier->running() && !notifier->busy(); }));
    // Stopping and reading today's minutes again are separate steps, hence the second wait. The 65
    // seconds are cut to one whole minute.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->trackedMinutesToday() == 1; }));
    EXPECT_EQ(textOf(QStringLiteral("focus-today")), QStringLiteral("1 focused minutes tracked."));
    EXPECT_EQ(notifier->subtitle(), QStringLiteral("1 focused minutes today."));
    EXPECT_EQ(notifier->clockText(), QStringLiteral("00:00:00"));

    // Thirty seconds: not kept, and the user is told.
    ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
    // Also waits for busy to end, so that the stop is clicked only after the start has been fully
    // worked off.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->running() && !notifier->busy(); }));
    now = now.addSecs(30);
    ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
    // The notice passes from the notifier to the toast, and the screen then clears it at the
    // notifier; without that it would still be set after being shown.
    ASSERT_TRUE(ui.waitFor([&] { return toasts.message() == FocusNotifier::kShortSessionNotice; }));
    EXPECT_TRUE(notifier->notice().isEmpty()) << "the screen clears the notice once shown";
    ASSERT_TRUE(ui.waitFor([&] { return !notifier->running(); }));
    // The one row left is the 65-second session from before; the 30-second one has been deleted,
    // so today's minutes do not move either.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(notifier->trackedMinutesToday(), 1);
}

// Started and stopped from the keyboard: the button hands the keyboard on while it works and takes
// it back with its new action, so Space goes on starting and stopping.
TEST_F(FocusScreenTest, StartAndStopByKeyboardKeepTheKeyboardOnTheButton) {
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-start-stop")); }));
    ASSERT_TRUE(ui.waitForScreen());
    // The same item is used through both rounds, so the test also needs the button to stay in
    // place while its label and action change.
    QQuickItem *button = ui.find(QStringLiteral("focus-start-stop"));
    // Focus is given as if by the Tab key, the way that calls for a focus ring; the ring is
    // checked after each press below.
    button->forceActiveFocus(Qt::TabFocusReason);
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "started" : "stopped");
        ui.pressKey(Qt::Key_Space);
        // Both conditions are needed: the button gives the keyboard away while it works, so focus
        // can be judged only once busy has ended.
        ASSERT_TRUE(ui.waitFor([&] { return notifier->running() == running && !notifier->busy(); }));
        ASSERT_TRUE(ui.waitForScreen());
        EXPECT_TRUE(button->hasActiveFocus()) << "the keyboard is on "
            << (ui.window()->activeFocusItem() ? ui.window()->activeFocusItem()->objectName().toStdString() : "nothing");
        EXPECT_TRUE(button->property("focused").toBool()) << "with its ring";
        EXPECT_EQ(QQmlProperty::read(button, "label").toString(), running ? "Stop session" : "Start focus");
    }
}

// Tasks that cannot be read are not a project without open tasks: the picker says so, and Try
// again offers them once they read again.
TEST_F(FocusScreenTest, ThePickerSaysWhenTheTasksCouldNotBeRead) {
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-task-row")) && notifier->state().tasks.size() == 3; }));
    // Both statements share one write, so the tasks read after the title change already meet the
    // new column. The value of a virtual column is worked out at reading: adding it succeeds, and
    // then abs() of the smallest 64-bit integer overflows in every read that includes it.
    write(*db, [](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE tasks SET title = 'Polish the timer card again' WHERE id = 't1'"));
        c.execute(QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    });
    ASSERT_TRUE(ui.waitFor([&] { return notifier->tasksLoadState() == LoadState::Failed; }));
    ASSERT_TRUE(ui.click(QStringLiteral("focus-task-row")));
    ASSERT_TRUE(ui.waitFor([&] { return sheetOpen() && visible(QStringLiteral("task-picker-load")); }));
    // Three tasks had been read before the failure, but the picker must not go on offering them as
    // if they were current.
    EXPECT_EQ(results(), 0);
    for (const bool dark : {false, true}) {
        ui.setDarkTheme(dark);
        ui.settle(300);
        ui.saveScreenshot(QStringLiteral("task-picker-unreadable-%1").arg(dark ? "dark" : "light"));
    }
    // Back to light before typing, as the loop ended on the dark theme.
    ui.setDarkTheme(false);
    // Text that no task title contains. While the tasks are unreadable, the load message must win
    // over "nothing matches", since it is not known what there is to match.
    ui.typeText(QStringLiteral("zzz"));
    ASSERT_TRUE(ui.waitFor([&] { return textOf(QStringLiteral("task-picker-search")) == QStringLiteral("zzz"); }))
        << "the search field took no keys";
    ASSERT_TRUE(ui.waitForScreen());
    EXPECT_FALSE(visible(QStringLiteral("task-picker-no-match")));

    // Mending the table is followed by a click on the retry inside the load message, the way back
    // that a user has.
    exec(*db, QStringLiteral("ALTER TABLE tasks DROP COLUMN unreadable"));
    ui.click(ui.find(QStringLiteral("task-picker-load"))->findChild<QQuickItem *>(QStringLiteral("load-state-retry")));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->tasksLoadState() == LoadState::Ready; }));
    EXPECT_FALSE(visible(QStringLiteral("task-picker-load")));
    // The search text outlived the retry: the same "zzz" that was held back during the failure is
    // now judged against tasks that were really read.
    EXPECT_TRUE(visible(QStringLiteral("task-picker-no-match")));
}

TEST_F(FocusScreenTest, ThePickerOffersOpenTasksSearchesAndSelects) {
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-task-row")) && notifier->state().tasks.size() == 3; }));

    ASSERT_TRUE(ui.click(QStringLiteral("focus-task-row")));
    // The project has three tasks but only two are offered, so the one that is not open is left
    // out.
    ASSERT_TRUE(ui.waitFor([&] { return sheetOpen() && results() == 2; })) << "open tasks of the selected project";
    ui.typeText(QStringLiteral("zzz"));
    ASSERT_TRUE(ui.waitFor([&] { return results() == 0; }));
    EXPECT_EQ(textOf(QStringLiteral("task-picker-no-match")), QStringLiteral("Nothing matches \"zzz\""));
    // One Backspace for each typed "z", which empties the field before the next search.
    ui.pressKey(Qt::Key_Backspace);
    ui.pressKey(Qt::Key_Backspace);
    ui.pressKey(Qt::Key_Backspace);
    // Typed in capitals while the title is "Polish the timer card", so the search must ignore
    // case.
    ui.typeText(QStringLiteral("TIMER"));
    ASSERT_TRUE(ui.waitFor([&] { return results() == 1; }));
    ui.settle();
    ASSERT_TRUE(ui.click(QStringLiteral("task-picker-result")));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->selectedTaskId() == QStringLiteral("t1"); }));
    // Choosing a result also closes the sheet, with no further click.
    ASSERT_TRUE(ui.waitFor([&] { return !sheetOpen(); }));
    EXPECT_EQ(textOf(QStringLiteral("focus-task-title")), QStringLiteral("Polish the timer card"));
    EXPECT_EQ(textOf(QStringLiteral("focus-task-key")), QStringLiteral("TVK-1-abc"));

    // "No specific task" clears the choice; dismissing changes nothing.
    ASSERT_TRUE(ui.click(QStringLiteral("focus-task-row")));
    ASSERT_TRUE(ui.waitFor([&] { return sheetOpen(); }));
    ui.settle();
    ASSERT_TRUE(ui.click(QStringLiteral("task-picker-none")));
    // The entry for no task both clears the selection and closes the sheet.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->selectedTaskId().isEmpty() && !sheetOpen(); }));
    // Selected through the notifier, so that closing the sheet has a choice it could wrongly lose.
    notifier->selectTask(QStringLiteral("t2"));
    ASSERT_TRUE(ui.click(QStringLiteral("focus-task-row")));
    ASSERT_TRUE(ui.waitFor([&] { return sheetOpen(); }));
    ui.settle();
    ASSERT_TRUE(ui.click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui.waitFor([&] { return !sheetOpen(); }));
    EXPECT_EQ(notifier->selectedTaskId(), QStringLiteral("t2"));
}

// Saves pictures of the idle, running, task picker and project choice states. Apart from the waits
// it compares nothing, so a change in looks does not fail here; a state that cannot be reached
// does.
TEST_F(FocusScreenTest, ScreenshotsInLightAndDarkAtThreeWidths) {
    for (const bool dark : {false, true}) {
        for (const int width : {400, 720, 1200}) {
            SCOPED_TRACE(width);
            ASSERT_TRUE(loadScreen({width, 820}));
            ui.setDarkTheme(dark);
            ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-start-stop")); }));
            // A visible button does not mean that the header has its final size, so the picture
            // waits until the header has grown.
            ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("focus-header"))->height() > 60; }));
            notifier->selectTask(QStringLiteral("t2"));
            ui.settle(150);
            ui.saveScreenshot(QStringLiteral("focus-idle-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
    }
    ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
    ASSERT_TRUE(ui.waitFor([&] { return notifier->running(); }));
    // 3 * 3600 + 7 * 60 + 5 is 11225 seconds, which fills all three parts of the clock with
    // different numbers: 03:07:05.
    now = now.addSecs(3 * 3600 + 7 * 60 + 5);
    ASSERT_TRUE(ui.waitFor([&] { return notifier->clockText() == QStringLiteral("03:07:05"); }));
    for (const bool dark : {false, true}) {
        ASSERT_TRUE(loadScreen({400, 820}));
        ui.setDarkTheme(dark);
        ui.settle(150);
        ui.saveScreenshot(QStringLiteral("focus-running-%1-400").arg(dark ? "dark" : "light"));
    }
    // Stopped through the service and not the button, so the screen has to learn of it from the
    // store.
    await(service->stop());
    for (const bool dark : {false, true}) {
        ASSERT_TRUE(loadScreen({720, 820}));
        ui.setDarkTheme(dark);
        // The task row is hidden while a session runs, so seeing it also shows that the stop has
        // reached the screen.
        ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-task-row")); }));
        ASSERT_TRUE(ui.click(QStringLiteral("focus-task-row")));
        ASSERT_TRUE(ui.waitFor([&] { return sheetOpen() && results() == 2; }));
        ui.settle(400);
        ui.saveScreenshot(QStringLiteral("focus-picker-%1-720").arg(dark ? "dark" : "light"));
    }
    // The project choice, in a narrow window: a bottom sheet.
    ASSERT_TRUE(loadScreen({400, 820}));
    ui.setDarkTheme(false);
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-project-choice")); }));
    ASSERT_TRUE(ui.click(QStringLiteral("focus-project-choice")));
    ASSERT_TRUE(ui.waitForItem(QStringLiteral("focus-project-option")));
    ui.settle(400);
    ui.saveScreenshot(QStringLiteral("focus-projects-light-400"));
    ASSERT_TRUE(ui.click(QStringLiteral("focus-project-option")));
    // Choosing a project closes its sheet; the options must be gone from the tree.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("focus-project-option")) == nullptr; }));
}

// Walked as a screen reader would, in every state of the tab and of the session page, with
// each of its sheets open.
TEST_F(FocusScreenTest, EveryPressableNodeHasAName) {
    // Compares with an empty list instead of checking the size, so a failure prints which nodes
    // lack a name, next to the state they were found in.
    const auto walk = [&](const char *state) {
        ui.settle(200);
        EXPECT_EQ(unnamedPressables(ui.window()), QStringList()) << state;
    };
    for (const QString &form : {QStringLiteral("tab"), QStringLiteral("page")}) {
        SCOPED_TRACE(form.toStdString());
        ASSERT_TRUE(loadScreen({720, 900}, form));
        ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-start-stop")); }));
        walk("no task chosen");
        notifier->selectTask(QStringLiteral("t2"));
        walk("a task chosen");

        ASSERT_TRUE(ui.click(QStringLiteral("focus-task-row")));
        ASSERT_TRUE(ui.waitFor([&] { return sheetOpen() && results() == 2; }));
        walk("the task picker");
        ASSERT_TRUE(ui.click(QStringLiteral("sheet-close")));
        ASSERT_TRUE(ui.waitFor([&] { return !sheetOpen(); }));
        // The sheet has left the tree, but the screen is given time to come to rest before the
        // next click.
        ui.settle(300);

        ASSERT_TRUE(ui.click(QStringLiteral("focus-project-choice")));
        ASSERT_TRUE(ui.waitForItem(QStringLiteral("focus-project-option")));
        walk("the project choice");
        ASSERT_TRUE(ui.click(QStringLiteral("sheet-close")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("focus-project-option")) == nullptr; }));
        ui.settle(300);

        ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
        ASSERT_TRUE(ui.waitFor([&] { return notifier->running() && !notifier->busy(); }));
        walk("a session running");
        // now does not move between the two clicks, so the session has no length and is deleted
        // instead of kept.
        ASSERT_TRUE(ui.click(QStringLiteral("focus-start-stop")));
        ASSERT_TRUE(ui.waitFor([&] { return !notifier->running() && !notifier->busy(); }));
    }
    // Tasks go before projects, so no task is left pointing at a project that has been removed.
    exec(*db, QStringLiteral("DELETE FROM tasks"));
    exec(*db, QStringLiteral("DELETE FROM projects"));
    ASSERT_TRUE(loadScreen({720, 900}));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-empty")); }));
    walk("no active project");
}

// Projects that cannot be read are not "No active project": the screen says so and Try again
// reads them again.
TEST_F(FocusScreenTest, ProjectsThatCannotBeReadSaySoAndTryAgainReadsThemAgain) {
    ASSERT_TRUE(loadScreen({720, 900}));
    exec(*db, QStringLiteral("DELETE FROM tasks"));
    exec(*db, QStringLiteral("DELETE FROM projects"));
    // The empty state must be showing first, so that the error seen later has really replaced it.
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-empty")); }));
    // A project arrives, and in the same write every read of a whole project row starts failing
    // (a column whose value cannot be worked out).
    write(*db, [](db::Connection &c) {
        c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                 "VALUES ('p3', 'NEW', 'New work', 1, 'active', 0, 0)"));
        c.execute(QStringLiteral("ALTER TABLE projects ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    });
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-error")); }));
    // The two messages exclude each other: a project exists, so "no active project" would be
    // wrong.
    EXPECT_FALSE(visible(QStringLiteral("focus-empty")));
    EXPECT_EQ(QQmlProperty::read(ui.find(QStringLiteral("focus-error"))->findChild<QQuickItem *>(QStringLiteral("empty-state-action")), "label").toString(),
              QStringLiteral("Try again"));
    // A toast of the failed read would have come with it.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    ASSERT_TRUE(ui.waitForScreen());
    EXPECT_FALSE(toasts.message().contains(QStringLiteral("overflow"))) << "the database's own text is no sentence";
    for (const bool dark : {false, true}) {
        for (const int width : {719, 720, 1200}) {
            // The column is still there, so every newly loaded screen has to arrive at the error
            // by itself, not just the one that saw the read fail.
            ASSERT_TRUE(loadScreen({width, 820}));
            ui.setDarkTheme(dark);
            ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-error")); }));
            ui.settle(150);
            ui.saveScreenshot(QStringLiteral("focus-error-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
    }

    // The error stands until this column is dropped; the click then reads again. Since p3 is the
    // only project left, its name and key must appear in the label.
    exec(*db, QStringLiteral("ALTER TABLE projects DROP COLUMN unreadable"));
    ui.click(ui.find(QStringLiteral("focus-error"))->findChild<QQuickItem *>(QStringLiteral("empty-state-action")));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("focus-start-stop")); }));
    EXPECT_FALSE(visible(QStringLiteral("focus-error")));
    EXPECT_EQ(textOf(QStringLiteral("focus-project-label")), QString::fromUtf8("New work \u00b7 NEW"));
}

// A session of today whose times no clock can hold (it ends before it starts, or at a second no
// date reaches) is not "nothing tracked": today's time says it could not be read, with "Try
// again", which reads it once the session is mended.
TEST_F(FocusScreenTest, ASessionWhoseTimesCannotBeTodayIsNotNothingTracked) {
    // Times are stored as seconds since the epoch, so the sessions below are built as plain
    // numbers around one hour before now.
    const qint64 nine = now.addSecs(-3600).toSecsSinceEpoch();
    exec(*db, QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES ('s1', 'p1', ?, ?)"),
         {nine - 3600, nine});
    ASSERT_TRUE(loadScreen({720, 900}));
    // The sound session s1 lasts 3600 seconds, so 60 minutes is the known total that each case
    // must hide and then bring back.
    ASSERT_TRUE(ui.waitFor([&] { return textOf(QStringLiteral("focus-today")) == QStringLiteral("60 focused minutes tracked."); }));
    // Qt keeps a date and time as milliseconds in 64 bits, so this many seconds cannot be turned
    // into one.
    const QString largest = QString::number(std::numeric_limits<qint64>::max());
    const struct {
        const char *what;
        QString startedAt;
        QString endedAt;
    } cases[] = {
        {"ends before it starts", QString::number(nine + 600), QString::number(nine)},
        {"ends beyond the dates", QString::number(nine), largest},
        {"starts beyond the dates", QStringLiteral("-") + largest, QString::number(nine)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(*db, QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES ('s2', 'p1', %1, %2)")
                      .arg(c.startedAt, c.endedAt));
        // Asks for today's minutes directly after the insert, so that the bad row is met by a new
        // read.
        notifier->retryToday();
        // The item is looked up before it is visible: it stays in the tree hidden, and only its
        // visibility and its "failed" property are waited for.
        QQuickItem *load = ui.find(QStringLiteral("focus-today-load"));
        ASSERT_TRUE(ui.waitFor([&] { return load->isVisible() && QQmlProperty::read(load, "failed").toBool(); }))
            << textOf(QStringLiteral("focus-today")).toStdString();
        // Even the 60 minutes that are known must not be shown, since one bad session makes the
        // whole total unreliable.
        EXPECT_FALSE(visible(QStringLiteral("focus-today")));
        EXPECT_NE(notifier->subtitle(), QStringLiteral("Nothing tracked yet today."));

        // Removing s2 mends the day and also frees its id for the next case.
        exec(*db, QStringLiteral("DELETE FROM work_sessions WHERE id = 's2'"));
        ui.click(load->findChild<QQuickItem *>(QStringLiteral("load-state-retry")));
        EXPECT_TRUE(ui.waitFor([&] { return textOf(QStringLiteral("focus-today")) == QStringLiteral("60 focused minutes tracked."); }));
    }
}
