#include "core/widgets/keyboard_focus_follower.h"
#include "support/gestures.h"
#include "task_screen_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

namespace {

QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

// Presses at `from`, drags to `to` and lets go there once the drag has taken hold.
bool dragTo(QQuickWindow *window, QPoint from, QPoint to, const std::function<bool()> &tookHold) {
    if (!dragUntil(window, from, to, tookHold))
        return false;
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    return true;
}

// Whether a text under `item` reads `text`.
bool showsText(QQuickItem *item, const QString &text) {
    if (!item)
        return false;
    if (item->property("text").toString() == text && item->isVisible())
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [&](QQuickItem *child) { return showsText(child, text); });
}

} // namespace

using TaskTreeScreen = TaskScreenFixture;

TEST_F(TaskTreeScreen, CompletingPlaysTheTransitionAndReopeningKeepsTheRow) {
    const QStringList ids = seed(2);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) && rowOf(ids[1]); }));

    ui->click("task-completion-" + ids[0]);
    EXPECT_TRUE(pageTree->state().isLeaving(ids[0]));
    EXPECT_NE(rowOf(ids[0]), nullptr) << "struck through for a moment";
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(ids[0])->isDone(); }));
    EXPECT_EQ(prop("task-completion-" + ids[0], "tooltip"), "Reopen");
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) == nullptr; })) << "gone after 1.2 s + 0.32 s";
    EXPECT_FALSE(pageTree->state().isLeaving(ids[0]));

    // Reopened at once, while the completion is still on its way: waiting for its write first
    // could outlast the row's 1.2 s on a loaded machine.
    ui->click("task-completion-" + ids[1]);
    ASSERT_TRUE(pageTree->state().isLeaving(ids[1]));
    ui->click("task-completion-" + ids[1]);
    EXPECT_FALSE(pageTree->state().isLeaving(ids[1]));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->busy() && !pageTree->state().taskById(ids[1])->isDone(); }));
    // Its leave would have ended by 1.52 s; load only makes a row that wrongly leaves go later.
    EXPECT_FALSE(ui->waitFor([&] { return rowOf(ids[1]) == nullptr; }, 2000)) << "reopened within 1.2 s stays";
    EXPECT_EQ(prop("task-leaving-" + ids[1], "opacity"), "1");
}

TEST_F(TaskTreeScreen, TitlesAreStoredOnEnterOnBlurAndWhenTheRowScrollsAway) {
    const QStringList ids = seed(60);
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));

    const auto edit = [&](const QString &id, const QString &text) {
        QQuickItem *field = item("task-title-" + id);
        ASSERT_NE(field, nullptr);
        ui->click(field);
        QTest::keySequence(ui->window(), QKeySequence::SelectAll);
        ui->typeText(text);
    };

    edit(ids[0], QStringLiteral("  By enter  "));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return titleOf(ids[0]) == "By enter"; }));

    edit(ids[1], QStringLiteral("By blur"));
    ui->click("task-quick-add-field");
    ASSERT_TRUE(ui->waitFor([&] { return titleOf(ids[1]) == "By blur"; }));

    // Unchanged but for spaces: nothing stored, the field shows the title again.
    const qint64 updated = countOf("SELECT updated_at FROM tasks WHERE id = ?", {ids[2]});
    edit(ids[2], QStringLiteral("  Task 3 "));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(countOf("SELECT updated_at FROM tasks WHERE id = ?", {ids[2]}), updated);
    EXPECT_EQ(prop("task-title-" + ids[2], "text"), "Task 3");

    // Only spaces: the previous title comes back.
    edit(ids[3], QStringLiteral("   "));
    ui->pressKey(Qt::Key_Return);
    EXPECT_EQ(prop("task-title-" + ids[3], "text"), "Task 4");
    EXPECT_EQ(titleOf(ids[3]), "Task 4");

    edit(ids[4], QStringLiteral("By scrolling away"));
    QQmlProperty::write(list(), "contentY", 4000);
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[4]) == nullptr; }));
    ASSERT_TRUE(ui->waitFor([&] { return titleOf(ids[4]) == "By scrolling away"; }));
}

// A title stored with blanks around it (written by another device) is shown as stored; a row that
// scrolls away untouched must not store it trimmed, nor overwrite a rename that sync brought.
TEST_F(TaskTreeScreen, AnUntouchedTitleStoredWithBlanksIsNotWrittenWhenItsRowScrollsAway) {
    const QStringList ids = seed(60);
    exec(*db, QStringLiteral("UPDATE tasks SET title = '  Spaced  ' WHERE id = ?"), {ids[0]});
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));
    exec(*db, QStringLiteral("CREATE TEMP TABLE title_writes (n INTEGER)"));
    exec(*db, QStringLiteral("CREATE TEMP TRIGGER count_title_writes AFTER UPDATE OF title ON tasks "
                             "BEGIN INSERT INTO title_writes VALUES (1); END"));
    QQmlProperty::write(list(), "contentY", 4000);
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) == nullptr; }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM title_writes"), 0);
    EXPECT_EQ(titleOf(ids[0]), "  Spaced  ");
}

TEST_F(TaskTreeScreen, ATitleIsJudgedByItsTextAtFocusAndEnterStoresItOnce) {
    const QStringList ids = seed(2);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));
    EXPECT_FALSE(item("project-read-only")->isVisible()) << "no banner while the project may be changed";
    exec(*db, QStringLiteral("CREATE TEMP TABLE title_writes (n INTEGER)"));
    exec(*db, QStringLiteral("CREATE TEMP TRIGGER count_title_writes AFTER UPDATE OF title ON tasks "
                             "BEGIN INSERT INTO title_writes VALUES (1); END"));

    // Another device renames the task while its field has focus; the user leaves it untouched.
    ui->click(item("task-title-" + ids[0]));
    exec(*db, QStringLiteral("UPDATE tasks SET title = 'Renamed elsewhere' WHERE id = ?"), {ids[0]});
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(ids[0])->title() == "Renamed elsewhere"; }));
    ui->click("task-quick-add-field");
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(titleOf(ids[0]), "Renamed elsewhere") << "leaving the field did not write the old title back";
    EXPECT_EQ(prop("task-title-" + ids[0], "text"), "Renamed elsewhere");
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM title_writes"), 1) << "only the synced rename";

    // Enter stores the edit once, not once for the key and again for the lost focus.
    ui->click(item("task-title-" + ids[1]));
    QTest::keySequence(ui->window(), QKeySequence::SelectAll);
    ui->typeText(QStringLiteral("Typed once"));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return titleOf(ids[1]) == "Typed once"; }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM title_writes"), 2);
}

// A list that cannot be read says so with Try again, never "0 open · 0 done" as if empty.
TEST_F(TaskTreeScreen, ATaskListThatCannotBeReadSaysSoAndTryAgainReadsItAgain) {
    ASSERT_TRUE(load());
    EXPECT_FALSE(item("project-tasks-error")->isVisible());
    // A task arrives, and in the same write every read of a whole task row starts failing (a
    // column whose value cannot be worked out).
    const QString id = QStringLiteral("t1");
    write(*db, [](db::Connection &c) {
        c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                                 "depth, sort_order, created_at, updated_at) "
                                 "VALUES ('t1', 'p1', 1, 'abc', 'Task 1', 'todo', 'none', '/', 0, 0, 0, 0)"));
        c.execute(QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    });
    ASSERT_TRUE(ui->waitFor([&] { return item("project-tasks-error")->isVisible(); }));
    EXPECT_FALSE(item("project-task-summary")->isVisible());
    EXPECT_EQ(QQmlProperty::read(item("project-tasks-error")->findChild<QQuickItem *>("empty-state-action"), "label").toString(), "Try again");
    // The failed read that would have raised a toast has been delivered by then.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_TRUE(toasts->errors.isEmpty()) << "the database's own text is no sentence: " << toasts->errors.join(", ").toStdString();
    for (const int width : {719, 720, 1200}) {
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(load({width, 600}, dark));
            ASSERT_TRUE(ui->waitFor([&] { return item("project-tasks-error")->isVisible(); }));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("project-tasks-error-%1-%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }

    exec(*db, QStringLiteral("ALTER TABLE tasks DROP COLUMN unreadable"));
    ui->click(item("project-tasks-error")->findChild<QQuickItem *>("empty-state-action"));
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(id) != nullptr; }));
    EXPECT_FALSE(item("project-tasks-error")->isVisible());
    EXPECT_EQ(prop("project-task-summary", "text"), QString::fromUtf8("1 open · 0 done"));
}

// Tags that cannot be read (the whole table, or one tag's name of the wrong type) are named as
// what failed, with Try again; the rows and the counts that were read stay.
TEST_F(TaskTreeScreen, TagsThatCannotBeReadAreNamedAndTheTasksStay) {
    exec(*db, QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                             "sort_order, created_at, updated_at) "
                             "VALUES ('t1', 'p1', 1, 'abc', 'Task 1', 'todo', 'none', '/', 0, 0, 0, 0)"));
    exec(*db, QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, sort_order, created_at) "
                             "VALUES ('l9', 'p1', 'late', 0, 9, 0)"));
    const struct {
        const char *what;
        QString breaking;
        QString healing;
    } cases[] = {
        {"every tag row", QStringLiteral("ALTER TABLE labels ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"),
         QStringLiteral("ALTER TABLE labels DROP COLUMN unreadable")},
        {"one tag's name", QStringLiteral("UPDATE labels SET name = CAST('late' AS BLOB) WHERE id = 'l9'"),
         QStringLiteral("UPDATE labels SET name = 'late' WHERE id = 'l9'")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(*db, c.breaking);
        ASSERT_TRUE(load());
        ASSERT_TRUE(ui->waitFor([&] { return item("task-tag-filter-load")->isVisible(); }));
        ASSERT_TRUE(waitForQuietDatabase(*db));
        ASSERT_TRUE(ui->waitForScreen());
        EXPECT_FALSE(item("project-tasks-error")->isVisible()) << "the tasks were read";
        EXPECT_NE(rowOf(QStringLiteral("t1")), nullptr);
        EXPECT_TRUE(item("project-task-summary")->isVisible());
        EXPECT_EQ(prop("project-task-summary", "text"), QString::fromUtf8("1 open · 0 done"));
        EXPECT_TRUE(toasts->errors.isEmpty()) << toasts->errors.join(", ").toStdString();

        exec(*db, c.healing);
        ui->click(item("task-tag-filter-load")->findChild<QQuickItem *>(QStringLiteral("load-state-retry")));
        ASSERT_TRUE(ui->waitFor([&] { return !item("task-tag-filter-load")->isVisible(); }));
        EXPECT_NE(rowOf(QStringLiteral("t1")), nullptr);
    }
}

TEST_F(TaskTreeScreen, DeleteAsksFirstAndCancelKeepsTheRow) {
    const QStringList ids = seed(2);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));

    rowOf(ids[0])->forceActiveFocus();
    ui->pressKey(Qt::Key_Delete);
    ASSERT_TRUE(ui->waitForItem("vask-confirm-dialog"));
    EXPECT_EQ(prop("vask-dialog-title", "text"), pageTree->state().taskById(ids[0])->key().prepend("Delete ") + "?");
    EXPECT_EQ(prop("vask-dialog-message", "text"), "Anything nested under it goes too.");
    ui->click("vask-confirm-cancel");
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM tasks"), 2);

    // A right-to-left swipe past 40 % asks too; "Delete" removes it.
    QQuickItem *row = rowOf(ids[1]);
    // On the meta line, clear of the title field and the buttons.
    const QPoint start = row->mapToScene(QPointF(row->width() * 0.6, row->height() - 10)).toPoint();
    QQuickItem *entry = item("task-leaving-" + ids[1]);
    ASSERT_TRUE(dragTo(ui->window(), start, start - QPoint(int(row->width() * 0.7), 0), [&] {
        return entry->mapFromItem(row, QPointF(0, 0)).x() < -entry->width() * 0.4;
    })) << "the row was never swiped past 40 %";
    ASSERT_TRUE(ui->waitFor([&] { return item("vask-confirm-dialog") && item("vask-confirm-dialog")->isVisible(); }));
    ui->click("vask-confirm-accept");
    ASSERT_TRUE(ui->waitFor([&] { return countOf("SELECT COUNT(*) FROM tasks") == 1 && rowOf(ids[1]) == nullptr; }));
}

// Tasks deleted in a row from the keyboard, as one clears a list: Delete, Tab to "Delete", Enter.
// Each time the keyboard goes to the next row (the previous one once the last went), never into a
// title field, so no later Delete takes a letter off a title.
TEST_F(TaskTreeScreen, TasksDeletedInARowByKeyboardLeaveEveryTitleUntouched) {
    const QStringList ids = seed(4);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[3]) != nullptr; }));
    // The window's focus follower, as the program has one.
    KeyboardFocusFollower follower;
    follower.setParentItem(ui->window()->contentItem());
    rowOf(ids[1])->forceActiveFocus(Qt::TabFocusReason);
    const struct {
        int deleted;
        int next;
    } steps[] = {{1, 2}, {2, 3}, {3, 0}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.deleted);
        ASSERT_TRUE(rowOf(ids[step.deleted])->hasActiveFocus());
        ui->pressKey(Qt::Key_Delete);
        ASSERT_TRUE(ui->waitForItem("vask-confirm-dialog"));
        ASSERT_TRUE(ui->waitForScreen());
        for (int i = 0; i < 4 && !item("vask-confirm-accept")->hasActiveFocus(); ++i)
            ui->pressKey(Qt::Key_Tab);
        ASSERT_TRUE(item("vask-confirm-accept")->hasActiveFocus());
        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[step.deleted]) == nullptr; }));
        ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[step.next]) && rowOf(ids[step.next])->hasActiveFocus(); }))
            << "the keyboard is on "
            << (ui->window()->activeFocusItem() ? ui->window()->activeFocusItem()->objectName().toStdString() : "nothing");
    }
    // One more Delete asks about the row left, and Escape keeps it.
    ui->pressKey(Qt::Key_Delete);
    ASSERT_TRUE(ui->waitForItem("vask-confirm-dialog"));
    ui->pressKey(Qt::Key_Escape);
    ASSERT_TRUE(ui->waitFor([&] { return !item("vask-confirm-dialog"); }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM tasks"), 1);
    EXPECT_EQ(titleOf(ids[0]), "Task 1");
    EXPECT_EQ(prop("task-title-" + ids[0], "text"), "Task 1");
}

TEST_F(TaskTreeScreen, DraggingNestsOntoARowAndBackOntoTheTopLevelZone) {
    const QStringList ids = seed(3);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[2]) != nullptr; }));

    const auto showsTheDrop = [&](const QString &id) { return QQmlProperty::read(item("task-leaving-" + id), "dropHovered").toBool(); };
    ASSERT_TRUE(dragTo(ui->window(), centre(item("task-drag-handle-" + ids[2])), centre(rowOf(ids[0])),
                       [&] { return showsTheDrop(ids[0]); }));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(ids[2])->parentId() == ids[0]; }));
    EXPECT_FALSE(pageTree->state().draggingTaskId);
    // The list has laid the nested task out under its parent, above task 2: only then do the
    // rows stand where the next drag reads them.
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[1]) && rowOf(ids[2]) && centre(rowOf(ids[2])).y() < centre(rowOf(ids[1])).y(); }));

    // Over its own row nothing happens, once the drop has been handled and anything it asked for
    // written.
    ASSERT_TRUE(dragTo(ui->window(), centre(item("task-drag-handle-" + ids[1])), centre(rowOf(ids[1])) + QPoint(0, 4),
                       [&] { return pageTree->state().draggingTaskId == ids[1]; }));
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().draggingTaskId && !pageTree->busy(); }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_FALSE(pageTree->state().taskById(ids[1])->parentId());

    // A subtask being dragged brings up the top-level zone, above the composer.
    const QPoint handle = centre(item("task-drag-handle-" + ids[2]));
    QTest::mousePress(ui->window(), Qt::LeftButton, {}, handle);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(ui->window(), handle + QPoint(0, -4 * i), 5);
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *zone = item("task-root-drop-zone");
        QQuickItem *field = item("task-quick-add-field");
        return zone && zone->isVisible() && field &&
               zone->mapToScene(QPointF(0, zone->height())).y() <= field->mapToScene(QPointF(0, 0)).y();
    }));
    const QPoint zone = centre(item("task-root-drop-zone"));
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(ui->window(), handle + (zone - handle) * i / 20, 5);
    ASSERT_TRUE(ui->waitFor([&] { return showsText(item("task-root-drop-zone"), "Release to make it a top-level task"); }));
    QTest::mouseRelease(ui->window(), Qt::LeftButton, {}, zone);
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().taskById(ids[2])->parentId(); }));
    EXPECT_FALSE(item("task-root-drop-zone")->isVisible());
}

TEST_F(TaskTreeScreen, TheComposerAddsAtDepthTwoInsetUnderItsParent) {
    const Task top = *await(service->create(std::nullopt, "p1", std::nullopt, "Top"));
    const Task mid = *await(service->create(top.id(), "p1", std::nullopt, "Mid"));
    const Task low = *await(service->create(mid.id(), "p1", std::nullopt, "Low"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(low.id()) != nullptr; }));

    ui->click("task-add-subtask-" + low.id());
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->composingUnderId() == low.id(); }));
    QQuickItem *field = item("task-quick-add-field");
    ASSERT_TRUE(ui->waitFor([&] { return field->hasActiveFocus(); }));
    EXPECT_EQ(item("task-quick-add-icon")->x(), (2 + 1) * 22 + 8);
    EXPECT_EQ(prop("task-composer-under", "text"), "Under " + low.key() + " · Low");

    ui->typeText(QStringLiteral("  Deeper  "));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return countOf("SELECT COUNT(*) FROM tasks WHERE parent_id = ?", {low.id()}) == 1; }));
    EXPECT_EQ(prop("task-quick-add-field", "text"), "");
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(pageTree->composingUnderId(), low.id()) << "the next one goes under the same parent";

    ui->click("task-composer-top-level");
    EXPECT_EQ(pageTree->composingUnderId(), "");
    EXPECT_EQ(item("task-quick-add-icon")->x(), 8);
}

TEST_F(TaskTreeScreen, IdleSyncEveryThirtySecondsThatPointerInputPostpones) {
    ASSERT_TRUE(load());
    clock.advance(95'000);
    EXPECT_EQ(sync->syncs, 3) << "at 30, 60 and 90 s";

    ASSERT_TRUE(load());
    const qint64 opened = clock.now;
    clock.advance(50'000);
    EXPECT_EQ(sync->syncs, 4) << "at 30 s";
    QTest::mouseMove(ui->window(), QPoint(200, 300));
    QTest::mouseMove(ui->window(), QPoint(210, 310));
    ui->settle(20);
    clock.advance(opened + 79'000 - clock.now);
    EXPECT_EQ(sync->syncs, 4);
    clock.advance(1'000);
    EXPECT_EQ(sync->syncs, 5) << "30 s after the pointer moved";

    // Typing does not postpone it.
    ui->click("task-quick-add-field");
    clock.advance(29'000);
    ui->typeText(QStringLiteral("typing"));
    clock.advance(1'000);
    EXPECT_EQ(sync->syncs, 6);
}

TEST_F(TaskTreeScreen, ThePopFlushesOnceAndDisposalSyncsNothing) {
    ASSERT_TRUE(load());
    ui.reset();
    EXPECT_EQ(sync->flushes, 0) << "disposal alone syncs nothing";
    ASSERT_TRUE(load());
    router->pop();
    ui->settle(20);
    EXPECT_EQ(sync->flushes, 1);
    router->pop();
    ui.reset();
    EXPECT_EQ(sync->flushes, 1);
}

TEST_F(TaskTreeScreen, ScrollIsRestoredPerProject) {
    seed(60);
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "count").toInt() == 60; }));
    EXPECT_EQ(QQmlProperty::read(list(), "contentY").toDouble(), 0.0) << "first visit starts at the top";
    QQmlProperty::write(list(), "contentY", 640.0);
    ui->settle(20);
    clock.advance(200);
    EXPECT_EQ(pageTree->savedScrollOffset(), 640.0);
    EXPECT_EQ(preferences->stored.value("p1").scrollOffset, 640.0);

    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "contentY").toDouble() == 640.0; }));
}

TEST_F(TaskTreeScreen, TheOffsetIsKeptAndSavedAgainAfterAnotherTab) {
    seed(60);
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "count").toInt() == 60; }));
    QQmlProperty::write(list(), "contentY", 640.0);
    ui->settle(20);
    clock.advance(200);
    ASSERT_EQ(pageTree->savedScrollOffset(), 640.0);

    // Tasks → Scopes → Tasks: the new list starts where the old one was, and saves again.
    QObject *screen = ui->findObject("project-detail-screen");
    ASSERT_NE(screen, nullptr);
    screen->setProperty("selectedTab", 1);
    ui->settle(50);
    screen->setProperty("selectedTab", 0);
    ASSERT_TRUE(ui->waitFor([&] { return list() && QQmlProperty::read(list(), "count").toInt() == 60; }));
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "contentY").toDouble() == 640.0; }));
    QQmlProperty::write(list(), "contentY", 1200.0);
    ui->settle(20);
    clock.advance(200);
    EXPECT_EQ(pageTree->savedScrollOffset(), 1200.0);
}

TEST_F(TaskTreeScreen, TheComposerBarsNeverHideTheLastRow) {
    const QStringList ids = seed(30);
    ASSERT_TRUE(load({400, 800}));
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "count").toInt() == 30; }));
    QMetaObject::invokeMethod(list(), "positionViewAtEnd");
    ui->settle(50);
    ASSERT_TRUE(ui->click("task-quick-add-field"));
    ui->settle(400);
    QQuickItem *last = rowOf(ids.last());
    ASSERT_NE(last, nullptr);
    const qreal lastBottom = last->mapToScene(QPointF(0, last->height())).y();
    const qreal listBottom = list()->mapToScene(QPointF(0, list()->height())).y();
    EXPECT_LE(lastBottom, listBottom + 1) << "the last row stays above the opened bars";
    ui->saveScreenshot(QStringLiteral("task-list-composer-open-400"));
}

TEST_F(TaskTreeScreen, ScreenshotsAtThreeWidths) {
    const Task top = *await(service->create(std::nullopt, "p1", std::nullopt, "Plan the launch checklist"));
    const Task mid = *await(service->create(top.id(), "p1", std::nullopt, "Draft release notes for the beta"));
    await(service->create(mid.id(), "p1", std::nullopt, "Collect screenshots"));
    const Task done = *await(service->create(std::nullopt, "p1", std::nullopt, "Fix the crash on start"));
    await(service->create(std::nullopt, "p1", std::nullopt,
                          "A long title that wraps over more than one line when the window is narrow enough"));
    for (const auto &[width, name] : {std::pair{400, "400"}, {720, "720"}, {1200, "1200"}}) {
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(load({width, 760}, dark));
            if (!pageTree->state().taskById(done.id())->isDone()) {
                pageTree->toggleShowDone();
                pageTree->toggleDone(done.id());
                ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(done.id())->isDone(); }));
                pageTree->toggleComposerUnder(mid.id());
            }
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("project-detail-%1-%2").arg(name, dark ? "dark" : "light"));
        }
    }
}

TEST_F(TaskTreeScreen, AViewerSeesNoComposerAndRefusalsBecomeToasts) {
    const QStringList ids = seed(1);
    makeViewer();
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));
    EXPECT_FALSE(item("task-quick-add-field")->isVisible()) << "no composer for a viewer";
    // The page says why, above its tabs.
    ASSERT_TRUE(ui->waitFor([&] { return item("project-read-only") && item("project-read-only")->isVisible(); }));
    EXPECT_FALSE(writeBlock->banner().isEmpty());
    EXPECT_EQ(prop("project-read-only", "text"), writeBlock->banner());
    // Every button of the row that would change the project says why it does nothing.
    for (const char *button : {"task-completion-", "task-add-subtask-"}) {
        toasts->errors.clear();
        ui->click(QString::fromLatin1(button) + ids[0]);
        ASSERT_TRUE(ui->waitFor([&] { return !toasts->errors.isEmpty(); })) << button;
        EXPECT_EQ(toasts->errors, QStringList{QString::fromUtf8("View-only access — you cannot change this project")})
            << button;
        EXPECT_FALSE(pageTree->state().error) << button << ": shown once, then cleared";
    }
    EXPECT_FALSE(pageTree->state().taskById(ids[0])->isDone());
    EXPECT_FALSE(pageTree->state().composingUnder) << "no parent chosen for a composer that is not there";
    // A title cannot be typed into: nothing refused is left on screen as if it were stored.
    const QString stored = pageTree->state().taskById(ids[0])->title();
    ui->click("task-title-" + ids[0]);
    ui->typeText(QStringLiteral(" renamed"));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForQuietDatabase(*db)) << "a refused title is never written";
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_EQ(prop("task-title-" + ids[0], "text"), stored);
    EXPECT_EQ(pageTree->state().taskById(ids[0])->title(), stored);

    for (const int width : {719, 720, 1200}) {
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(load({width, 600}, dark));
            ASSERT_TRUE(ui->waitFor([&] { return item("project-read-only")->isVisible(); }));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("project-detail-viewer-%1-%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
}

// A project whose access ended that is still on this device says so above its content, with why
// it is still here, and its refusals say the same; never that the user has view-only access.
TEST_F(TaskTreeScreen, AProjectWhoseAccessEndedSaysWhyItIsStillHere) {
    const QStringList ids = seed(1);
    const ProjectRoles viewer{{QStringLiteral("p1"), ProjectRole::viewer}};
    roles->setRoles(viewer, {{QStringLiteral("p1"), AccessEnded::archiveNotWritten}});
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));
    ASSERT_TRUE(ui->waitFor([&] { return item("project-read-only") && item("project-read-only")->isVisible(); }));
    EXPECT_EQ(prop("project-read-only", "text"), TeamUsecases::kAccessEndedKeptReason);
    EXPECT_FALSE(item("task-quick-add-field")->isVisible());
    ui->click("task-completion-" + ids[0]);
    ASSERT_TRUE(ui->waitFor([&] { return !toasts->errors.isEmpty(); }));
    EXPECT_EQ(toasts->errors, QStringList{TeamUsecases::kAccessEndedRefusal});
    EXPECT_FALSE(pageTree->state().taskById(ids[0])->isDone());

    // Waiting for a sync before it leaves, then the user's access as a viewer again.
    roles->setRoles(viewer, {{QStringLiteral("p1"), AccessEnded::leavingAtSync}});
    ASSERT_TRUE(ui->waitFor([&] { return prop("project-read-only", "text") == TeamUsecases::kAccessEndedLeavingReason; }));
    roles->setRoles(viewer);
    ASSERT_TRUE(ui->waitFor([&] { return prop("project-read-only", "text") == TeamUsecases::kViewOnlyReason; }));
    toasts->errors.clear();
    ui->click("task-completion-" + ids[0]);
    ASSERT_TRUE(ui->waitFor([&] { return !toasts->errors.isEmpty(); }));
    EXPECT_EQ(toasts->errors, QStringList{QString::fromUtf8("View-only access — you cannot change this project")});

    roles->setRoles(viewer, {{QStringLiteral("p1"), AccessEnded::archiveNotWritten}});
    for (const int width : {400, 1200}) {
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(load({width, 600}, dark));
            ASSERT_TRUE(ui->waitFor([&] { return item("project-read-only") && item("project-read-only")->isVisible(); }));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("project-detail-access-ended-%1-%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
}

TEST_F(TaskTreeScreen, ANewTaskIsScrolledTo) {
    seed(40);
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "count").toInt() == 40; }));
    ui->click("task-quick-add-field");
    ui->typeText(QStringLiteral("The newest"));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "count").toInt() == 41; }));
    ASSERT_TRUE(ui->waitFor([&] {
        const double contentY = QQmlProperty::read(list(), "contentY").toDouble();
        const double end = QQmlProperty::read(list(), "contentHeight").toDouble() - list()->height() +
                           QQmlProperty::read(list(), "originY").toDouble();
        return contentY > 0 && std::abs(contentY - end) < 2;
    }));
    EXPECT_FALSE(pageTree->state().scrollTargetTaskId) << "cleared once scrolled to";
}

// Deleted while its page is open (here, or by another device's deletion a sync brings): the page
// says so, and offers nothing more to add to it.
TEST_F(TaskTreeScreen, TheTitleFollowsTheProjectAndThePageSaysWhenItIsDeleted) {
    exec(*db, QStringLiteral("UPDATE projects SET name = 'Launch' WHERE id = 'p1'"));
    const QStringList ids = seed(1);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return prop("vask-app-bar-title", "text") == "Launch"; }));
    ASSERT_NE(item("project-gone"), nullptr);
    EXPECT_FALSE(item("project-gone")->isVisible());
    ASSERT_TRUE(item("task-quick-add-field") && item("task-quick-add-field")->isVisible());
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_TRUE(ui->waitFor([&] { return item("project-gone")->isVisible(); }));
    EXPECT_EQ(prop("project-gone", "text"), "That project is no longer here.");
    EXPECT_EQ(prop("vask-app-bar-title", "text"), "Project");
    EXPECT_TRUE(rowOf(ids[0]) == nullptr);
    EXPECT_FALSE(item("task-quick-add-field") && item("task-quick-add-field")->isVisible()) << "nothing to add a task to";
    EXPECT_FALSE(item("project-tabs")->isVisible());
    EXPECT_FALSE(item("project-settings-button")->isVisible());
    EXPECT_TRUE(item("page-back")->isVisible()) << "the way back stays";
    ui->settle(300);
    ui->saveScreenshot(QStringLiteral("project-detail-gone"));
}

// A project leaves an open page by a deletion, or because the account lost its access to it
// (a member removed from a shared project): the page says which.
struct Leaving {
    const char *how;
    bool accessEnded;
    const char *title;
    const char *message;
};

class ProjectLeavingThePage : public TaskScreenFixture, public ::testing::WithParamInterface<Leaving> {};

TEST_P(ProjectLeavingThePage, SaysWhyItWent) {
    const Leaving &c = GetParam();
    ASSERT_TRUE(load());
    ASSERT_FALSE(item("project-gone")->isVisible());
    if (c.accessEnded)
        roles->setLeft(QStringLiteral("p1"), true);
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_TRUE(ui->waitFor([&] { return item("project-gone")->isVisible(); }));
    EXPECT_EQ(prop("project-gone", "text"), c.title);
    EXPECT_EQ(prop("project-gone", "message"), c.message);
    ASSERT_TRUE(ui->waitForScreen());
    ui->saveScreenshot(QStringLiteral("project-detail-gone-") + QString::fromLatin1(c.how));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProjectLeavingThePage,
    ::testing::Values(
        Leaving{"deleted", false, "That project is no longer here.",
                "It was deleted, on this device or from the account. Go back to choose another project."},
        Leaving{"access-ended", true, "Your access to this project ended.",
                "This account is no longer one of its members, so it left this device. Go back to choose another "
                "project."}),
    [](const ::testing::TestParamInfo<Leaving> &info) {
        return info.param.accessEnded ? std::string("AccessEnded") : std::string("Deleted");
    });

TEST_F(TaskTreeScreen, HoldingADraggedTaskNearTheBottomEdgeScrollsTheList) {
    const QStringList ids = seed(40);
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));
    const QPoint handle = centre(item("task-drag-handle-" + ids[0]));
    const QPoint nearBottom = list()->mapToScene(QPointF(list()->width() / 2, list()->height() - 10)).toPoint();
    QTest::mousePress(ui->window(), Qt::LeftButton, {}, handle);
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(ui->window(), handle + (nearBottom - handle) * i / 20, 5);
    EXPECT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "contentY").toDouble() > 100; }));
    QTest::mouseRelease(ui->window(), Qt::LeftButton, {}, nearBottom);
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().draggingTaskId && !pageTree->busy(); }));
}

// The dragged row scrolls far out of the list while the card rests at the bottom edge; the drag
// still ends at the release and the list stops and takes input again.
TEST_F(TaskTreeScreen, ADragWhoseRowScrolledFarAwayStillEnds) {
    const QStringList ids = seed(60);
    ASSERT_TRUE(load({900, 600}));
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[0]) != nullptr; }));
    const QPoint handle = centre(item("task-drag-handle-" + ids[0]));
    const QPoint nearBottom = list()->mapToScene(QPointF(list()->width() / 2, list()->height() - 10)).toPoint();
    QTest::mousePress(ui->window(), Qt::LeftButton, {}, handle);
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(ui->window(), handle + (nearBottom - handle) * i / 20, 5);
    ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "contentY").toDouble() > 1500; }));
    QTest::mouseRelease(ui->window(), Qt::LeftButton, {}, nearBottom);
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().draggingTaskId && !pageTree->busy(); }));
    EXPECT_FALSE(item("task-drag-card")->isVisible());
    const double stopped = QQmlProperty::read(list(), "contentY").toDouble();
    // A scroll timer still running (16 ms) would move the list within this; load only delays the
    // check, it cannot make a stopped list move.
    ui->settle(200);
    EXPECT_EQ(QQmlProperty::read(list(), "contentY").toDouble(), stopped) << "no longer scrolling";
    EXPECT_TRUE(QQmlProperty::read(list(), "interactive").toBool());
}

// Rows move under a card held still (here a task synced from another device arrives at the top):
// the row now under the pointer shows the drop and takes it, not the one that was there before.
TEST_F(TaskTreeScreen, ADropGoesToTheRowUnderThePointerAfterTheRowsMovedBeneathIt) {
    const QStringList ids = seed(3);
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(ids[2]) != nullptr; }));
    const auto showsTheDrop = [&](const QString &id) { return QQmlProperty::read(item("task-leaving-" + id), "dropHovered").toBool(); };
    const QPoint handle = centre(item("task-drag-handle-" + ids[0]));
    const QPoint over = centre(rowOf(ids[2]));
    QTest::mousePress(ui->window(), Qt::LeftButton, {}, handle);
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(ui->window(), handle + (over - handle) * i / 20, 5);
    ASSERT_TRUE(ui->waitFor([&] { return showsTheDrop(ids[2]); }));

    exec(*db, QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                             "sort_order, created_at, updated_at) "
                             "VALUES ('t0', 'p1', 9, 'zzz', 'Synced', 'todo', 'none', '/', 0, -5, 0, 0)"));
    // One row lower: task 2 now lies under the pointer.
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *row = rowOf(ids[1]);
        return row && row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).contains(over);
    }));
    EXPECT_TRUE(ui->waitFor([&] { return showsTheDrop(ids[1]) && !showsTheDrop(ids[2]); }));
    QTest::mouseRelease(ui->window(), Qt::LeftButton, {}, over);
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().draggingTaskId && !pageTree->busy(); }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(pageTree->state().taskById(ids[0])->parentId(), ids[1]);
}
