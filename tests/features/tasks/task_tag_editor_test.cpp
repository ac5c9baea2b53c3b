/*
 * Drives the tag editor sheet through the real UI, opened either from the page's filter bar or
 * from a task's sheet. Input goes in as key presses and clicks; results are read back from the
 * sheet's properties and from the page tree's state, which changes some time after the click,
 * hence the waits. Each test first waits for the three tags the project starts with, because the
 * later counts of three and four build on them.
 */
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

using TaskTagEditor = TaskSheetFixture;

namespace {

// Selects everything first so that the typed text replaces what an earlier case left in the field.
// An empty text types nothing and leaves the old content selected.
void typeInto(QmlHarness &ui, QQuickItem *field, const QString &text) {
    field->forceActiveFocus();
    QTest::keySequence(ui.window(), QKeySequence::SelectAll);
    ui.typeText(text);
}

} // namespace

TEST_F(TaskTagEditor, ChecksTheNameAndCreatesFromTheFilterBar) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    ui->click("task-tag-filter-new");
    ASSERT_TRUE(ui->waitForItem("task-tag-editor-sheet"));
    ui->settle(400);
    EXPECT_EQ(prop("sheet-title", "text"), "New tag");
    EXPECT_EQ(prop("sheet-subtitle", "text"), "Tags are shared across this project.");
    QQuickItem *field = item("task-tag-editor-name-input");
    ASSERT_NE(field, nullptr);

    struct Case {
        QString typed;
        QString message;
    };
    // 41 characters is one over the limit, and "  BUG " shows that spaces and case are ignored
    // when names are compared, as it collides with the existing bug.
    const Case refused[] = {
        {QString(), "A name is required"},
        {QString(41, u'x'), "At most 40 characters"},
        {QStringLiteral("  BUG "), "bug already exists"},
    };
    for (const Case &c : refused) {
        typeInto(*ui, field, c.typed);
        // With the old text still selected, one Backspace empties the field.
        if (c.typed.isEmpty())
            QTest::keyClick(ui->window(), Qt::Key_Backspace);
        ui->click("task-tag-editor-create");
        ASSERT_TRUE(ui->waitFor([&] { return prop("task-tag-editor-name", "errorText") == c.message; }))
            << c.message.toStdString() << " got " << prop("task-tag-editor-name", "errorText").toStdString();
        EXPECT_EQ(pageTree->state().tags.size(), 3);
    }

    // Forty characters pass; Enter submits and the sheet closes.
    typeInto(*ui, field, QString(40, u'y'));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 4; }));
    ASSERT_TRUE(ui->waitFor([&] { return item("task-tag-editor-sheet") == nullptr; }));
}

TEST_F(TaskTagEditor, CreatingFromTheTaskPutsTheNewTagOnIt) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Needs a tag"));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    ASSERT_TRUE(openSheet(id));
    tap("task-tag-create");
    ASSERT_TRUE(ui->waitForItem("task-tag-editor-sheet"));
    ui->settle(400);
    typeInto(*ui, item("task-tag-editor-name-input"), QStringLiteral("Design Review"));
    ui->click("task-tag-editor-create");
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 4; }));
    QString created;
    // The click returns no id, so the new tag is found by the name it was stored under.
    for (const TaskTag &tag : pageTree->state().tags)
        if (tag.name() == QStringLiteral("design review"))
            created = tag.id();
    ASSERT_FALSE(created.isEmpty()) << "stored under its normalised name";
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tagIdsByTask.value(id).contains(created); }));
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-tag-choice-" + created, "selected") == "true"; }));
}

TEST_F(TaskTagEditor, AViewersRefusalKeepsTheSheetOpen) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    // The role changes only once the three tags are listed: a project opened by a viewer gets no
    // starter tags, and the wait above would run out.
    makeViewer();
    ui->click("task-tag-filter-new");
    ASSERT_TRUE(ui->waitForItem("task-tag-editor-sheet"));
    ui->settle(400);
    typeInto(*ui, item("task-tag-editor-name-input"), QStringLiteral("ops"));
    ui->click("task-tag-editor-create");
    ASSERT_TRUE(ui->waitFor([&] { return toasts->errors.contains(ProjectWriteBlock::kToast); }));
    // Nothing written, and no sheet closing: it stays because it was refused, not because it is slow.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_NE(item("task-tag-editor-sheet"), nullptr);
    EXPECT_EQ(pageTree->state().tags.size(), 3);
}
