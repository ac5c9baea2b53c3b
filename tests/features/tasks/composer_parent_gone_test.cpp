#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

using ComposerParentGone = TaskSheetFixture;

// The task being composed under is deleted by another device while the user types a task's notes:
// the composer moves up to the parent still here, and the keyboard stays in the notes.
TEST_F(ComposerParentGone, TheComposerMovesUpWithoutTakingTheKeyboard) {
    ASSERT_TRUE(load());
    const QString top = seedTask(QStringLiteral("Top"));
    const QString middle = seedTask(QStringLiteral("Middle"), top);
    ASSERT_TRUE(ui->waitFor([&] { return item("task-add-subtask-" + middle) != nullptr; }));
    ui->click("task-add-subtask-" + middle);
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->composingUnderId() == middle; }));

    ASSERT_TRUE(openSheet(top));
    QQuickItem *notes = item("task-detail-notes-input");
    ASSERT_NE(notes, nullptr);
    ui->click(notes);
    ASSERT_TRUE(ui->waitFor([&] { return notes->hasActiveFocus(); }));
    ui->typeText(QStringLiteral("Half"));

    exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = ?"), {middle});
    const QString topKey = pageTree->state().taskById(top)->key();
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-composer-under", "text") == "Under " + topKey + " · Top"; }));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_TRUE(notes->hasActiveFocus());
    ui->typeText(QStringLiteral(" typed"));
    EXPECT_EQ(prop("task-detail-notes-input", "text"), "Half typed");
}
