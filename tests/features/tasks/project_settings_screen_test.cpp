/*
 * Loads the project settings page from its QML resource on a real test database and acts as a user
 * would: clicks, keys and typed names go in through the harness. What follows is checked on three
 * sides, the page's items, the shared task tree state and the rows in the database. Each test
 * calls loadSettings first, which builds the window and sets pageTree, and the checks after it
 * rely on both. As the page and its writes settle asynchronously, most checks wait for a condition
 * instead of reading once. Changes from another device are imitated by SQL run straight on the
 * database.
 */
#include "core/widgets/keyboard_focus_follower.h"
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The settings page of a project on the sheets' fixture (pinned zone, recorded toasts).
class ProjectSettingsScreen : public TaskSheetFixture {
public:
    // Builds the window, hands it the fixture's container before the page is loaded, and returns
    // once the project's tree is read and idle. False means that the page did not load or the tree
    // never came to rest, so callers assert on it. A viewer's role has to be set before this call.
    bool loadSettings(const QString &projectId = QStringLiteral("p1"), QSize size = {900, 900}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(QUrl("qrc:/Tovrin/Tasks/qml/ProjectSettingsScreen.qml"),
                      {{"projectId", projectId}, {"router", QVariant::fromValue(router.get())}}, size))
            return false;
        ui->setDarkTheme(dark);
        auto *state = ui->findObject(QStringLiteral("project-settings-state"));
        // Checks the tag model's signals against its contents for as long as the page lives. In
        // Fatal mode an inconsistent insert, move or removal ends the run at once, also in tests
        // that are about something else.
        tagModelTester = std::make_unique<QAbstractItemModelTester>(
            qvariant_cast<QAbstractItemModel *>(QQmlProperty::read(state, "tags")),
            QAbstractItemModelTester::FailureReportingMode::Fatal);
        pageTree = &container->read(taskTreeNotifierProvider, projectId);
        return ui->waitFor([&] { return pageTree->loaded() && !pageTree->busy(); });
    }
    // False both for an item that does not exist and for one that is hidden, so
    // EXPECT_FALSE(visible(...)) does not tell the two apart.
    bool visible(const QString &name) const { return item(name) && item(name)->isVisible(); }
    // The nearest name at or above the item with the keyboard.
    QString whereFocused() const {
        // The item with the keyboard is often an unnamed inner part of a control, so the walk goes
        // up its parents until one has a name to print.
        for (QQuickItem *at = ui->window()->activeFocusItem(); at; at = at->parentItem()) {
            if (!at->objectName().isEmpty())
                return at->objectName();
        }
        return QStringLiteral("nothing");
    }
    // Reads the stored row of p1, not what the page shows, whatever project the page was loaded
    // for.
    QString statusOf() { return std::get<QString>(scalar(*db, QStringLiteral("SELECT status FROM projects WHERE id = 'p1'"))); }
    void press(const QString &name) {
        // Settles on both sides of the click, so that one press does not run into the layout
        // changes of the one before.
        ui->settle(50);
        ui->click(name);
        ui->settle(50);
    }
    void TearDown() override {
        // The tester has to go before the base takes the fixture apart, or it would still be
        // attached to the page's model during that.
        tagModelTester.reset();
        TaskSheetFixture::TearDown();
    }
    std::unique_ptr<QAbstractItemModelTester> tagModelTester;
};

} // namespace

TEST_F(ProjectSettingsScreen, StatusRowsFollowTheProjectsStatus) {
    ASSERT_TRUE(loadSettings());
    // The rows appear some time after the tree is loaded, so the first one is waited for and the
    // others are then read directly.
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-park"); }));
    EXPECT_TRUE(visible("project-settings-versions"));
    EXPECT_TRUE(visible("project-settings-archive"));
    EXPECT_FALSE(visible("project-settings-activate")) << "the project is active";

    press("project-settings-park");
    // The stored status is waited for first and the page second, so a failure shows whether the
    // write or the page's reaction to it is at fault.
    ASSERT_TRUE(ui->waitFor([&] { return statusOf() == "parked"; }));
    // Both halves stand in one wait, because the two rows may change over at different moments.
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-activate") && !visible("project-settings-park"); }));
    EXPECT_TRUE(visible("project-settings-archive"));
    EXPECT_TRUE(toasts->errors.isEmpty());
}

TEST_F(ProjectSettingsScreen, EditOpensTheProjectEditorOnThisProject) {
    ASSERT_TRUE(loadSettings());
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-edit"); }));
    // The subtitle names what the editor can change; the sheet is then checked to have been given
    // this page's project id.
    EXPECT_EQ(prop("project-settings-edit", "subtitle"), "Name, description and colour");
    press("project-settings-edit");
    ASSERT_TRUE(ui->waitForItem("project-editor-sheet"));
    EXPECT_EQ(prop("project-editor-sheet", "projectId"), "p1");
    EXPECT_TRUE(toasts->errors.isEmpty());
}

TEST_F(ProjectSettingsScreen, AViewerSeesLockedRowsThatAnswerWithTheToast) {
    // Comes before loading, so the page is built for a viewer from the start.
    makeViewer();
    ASSERT_TRUE(loadSettings());
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-park"); }));
    for (const char *row : {"project-settings-edit", "project-settings-park", "project-settings-archive"}) {
        // The named item is a wrapper; its first child is the tile that carries the opacity, the
        // interactive flag and the accessible name.
        QQuickItem *tile = item(row)->childItems().first();
        // A bound instead of an exact value: a locked row must look clearly faded, by how much is
        // left to the page.
        EXPECT_LT(QQmlProperty::read(tile, "opacity").toDouble(), 0.5) << row;
        EXPECT_TRUE(visible(QString::fromLatin1(row) + "-locked")) << row;
        // Reachable by keyboard, and its spoken name says why it is locked.
        EXPECT_TRUE(QQmlProperty::read(tile, "interactive").toBool()) << row;
        EXPECT_TRUE(QQmlProperty::read(tile, "accessibleName").toString().endsWith(", locked: View-only access — you cannot change this project"))
            << row;
    }
    // A key press on a locked row answers as a tap does.
    item("project-settings-archive")->childItems().first()->forceActiveFocus();
    ui->pressKey(Qt::Key_Space);
    ASSERT_TRUE(ui->waitFor([&] { return toasts->errors.size() == 1; }));
    // Starts the count again, so the edit row has to bring it to one and the park row to two.
    toasts->errors.clear();
    press("project-settings-edit");
    ASSERT_TRUE(ui->waitFor([&] { return toasts->errors.size() == 1; }));
    EXPECT_EQ(item("project-editor-sheet"), nullptr) << "a viewer gets no editor";
    press("project-settings-park");
    ASSERT_TRUE(ui->waitFor([&] { return toasts->errors.size() == 2; }));
    EXPECT_EQ(toasts->errors.first(), "View-only access — you cannot change this project");
    EXPECT_EQ(toasts->errors.last(), "View-only access — you cannot change this project");
    // A write made in spite of the lock could still be on its way. Reading the status before the
    // database is quiet would find "active" too early and prove nothing.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(statusOf(), "active");

    // Versions and export still work.
    EXPECT_FALSE(visible("project-settings-versions-locked"));
    press("project-settings-export");
    ASSERT_TRUE(ui->waitForItem("project-export-sheet"));
    press("sheet-close");
    // The sheet has to be gone before the next press, which would otherwise meet the sheet instead
    // of the row below it.
    ASSERT_TRUE(ui->waitFor([&] { return item("project-export-sheet") == nullptr; }));
    press("project-settings-versions");
    ASSERT_TRUE(ui->waitFor([&] { return router->location() == "/project-versions/p1"; }));

    // No starter tags are made for a viewer: the empty tag list.
    EXPECT_EQ(prop("project-settings-tags-title", "title"), "Tags (0)");
    EXPECT_TRUE(visible("project-settings-no-tags"));
    EXPECT_EQ(prop("project-settings-no-tags", "text"), "No tags yet. They are shared across this project.");
    EXPECT_TRUE(visible("project-settings-add-tag"));
}

TEST_F(ProjectSettingsScreen, TagListRenamesRevertsAndDeletesAfterConfirming) {
    ASSERT_TRUE(loadSettings());
    // The three waits follow the tags on their way: into the tree state, into the title, and then
    // into rows of the list.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    ASSERT_TRUE(ui->waitFor([&] { return prop("project-settings-tags-title", "title") == "Tags (3)"; }));
    const TaskTag bug = pageTree->state().tags[0];
    // The list makes its rows after the title counts them.
    ASSERT_TRUE(ui->waitFor([&] { return item("tag-manager-name-" + bug.id()) != nullptr; }));
    QQuickItem *field = item("tag-manager-name-" + bug.id());
    EXPECT_EQ(QQmlProperty::read(field, "text").toString(), "bug");

    // Replaces the whole name as a user would and commits it with Enter. The empty case needs its
    // own key: typing nothing would leave the selected old name in the field.
    const auto edit = [&](const QString &text) {
        ui->click(field);
        QTest::keySequence(ui->window(), QKeySequence::SelectAll);
        if (text.isEmpty())
            QTest::keyClick(ui->window(), Qt::Key_Backspace);
        else
            ui->typeText(text);
        ui->pressKey(Qt::Key_Return);
    };
    edit(QStringLiteral("defect"));
    // The index 0 holds here because "defect" sorts first in this list just as "bug" did. Later
    // names do not, hence the lookup by id further down.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags[0].name() == "defect"; }));

    // Emptied and Enter: the old name comes back, nothing is stored.
    edit(QString());
    // Only once the database is quiet does an unchanged name show that nothing was written, not
    // merely that nothing was written yet.
    ASSERT_TRUE(waitForQuietDatabase(*db)) << "an emptied name is never written";
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_EQ(QQmlProperty::read(field, "text").toString(), "defect");
    EXPECT_EQ(pageTree->state().tags[0].name(), "defect");

    // A rename another device makes while the field has focus stays when the field is left untouched.
    // (The list is ordered by name, so the tag is found by its id.)
    const auto nameOf = [&](const QString &id) {
        for (const TaskTag &tag : pageTree->state().tags)
            if (tag.id() == id)
                return tag.name();
        return QString();
    };
    // Counts name writes from here on, so the rename to "defect" above is not included. The
    // trigger fires for an UPDATE that sets the name even to the value it has, so a needless
    // second write shows up too.
    exec(*db, QStringLiteral("CREATE TEMP TABLE name_writes (n INTEGER)"));
    exec(*db, QStringLiteral("CREATE TEMP TRIGGER count_name_writes AFTER UPDATE OF name ON labels "
                             "BEGIN INSERT INTO name_writes VALUES (1); END"));
    // Gives the field focus without typing, so its text is still "defect" when the stored name
    // changes under it.
    ui->click(field);
    exec(*db, QStringLiteral("UPDATE labels SET name = 'issue' WHERE id = ?"), {bug.id()});
    ASSERT_TRUE(ui->waitFor([&] { return nameOf(bug.id()) == "issue"; }));
    // Taking the focus away ends the edit. A field that stored its text on leaving would now put
    // "defect" back over "issue".
    ui->window()->contentItem()->forceActiveFocus();
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(nameOf(bug.id()), "issue");
    // The list's row takes the synced name on its own turn.
    EXPECT_TRUE(ui->waitFor([&] { return QQmlProperty::read(field, "text").toString() == "issue"; }));
    // Enter stores one edit once.
    edit(QStringLiteral("problem"));
    ASSERT_TRUE(ui->waitFor([&] { return nameOf(bug.id()) == "problem"; }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    // One write is the direct UPDATE to "issue", the other the typed "problem". Leaving the
    // untouched field added none, and Enter followed by the loss of focus would make three if both
    // stored.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM name_writes"), 2) << "the synced rename and one of ours";
    edit(QStringLiteral("defect"));
    ASSERT_TRUE(ui->waitFor([&] { return nameOf(bug.id()) == "defect"; }));
    // The row moves back to the top as the list is ordered by name again.
    ui->window()->contentItem()->forceActiveFocus();
    // Compares places on the screen, not the order of the state: every other tag must have a row,
    // and it must lie below the renamed one. The items are looked up again on each try, since rows
    // can be remade while the list reorders.
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *renamed = item("tag-manager-name-" + bug.id());
        if (!renamed)
            return false;
        for (const TaskTag &tag : pageTree->state().tags) {
            QQuickItem *other = item("tag-manager-name-" + tag.id());
            if (tag.id() != bug.id() && (!other || other->mapToScene(QPointF(0, 0)).y() <= renamed->mapToScene(QPointF(0, 0)).y()))
                return false;
        }
        return true;
    })) << "the renamed row is back on top";
    // A click goes to a place in the window, so the button must have stopped moving before it is
    // pressed.
    waitUntilStill(item("tag-manager-delete-" + bug.id()));

    // Delete asks first; only "Delete" deletes.
    press("tag-manager-delete-" + bug.id());
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    ui->settle(250);
    EXPECT_EQ(prop("vask-dialog-title", "text"), "Delete defect?");
    EXPECT_EQ(prop("vask-dialog-message", "text"),
              "It comes off every task that has it. The tasks themselves are not touched.");
    press("vask-confirm-cancel");
    ASSERT_TRUE(ui->waitFor([&] { return !shown("vask-confirm-dialog"); }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    // Checked after the database is quiet, so a deletion that went ahead in spite of Cancel would
    // be seen.
    EXPECT_EQ(pageTree->state().tags.size(), 3);
    press("tag-manager-delete-" + bug.id());
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    ui->settle(250);
    press("vask-confirm-accept");
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 2; }));
    ASSERT_TRUE(ui->waitFor([&] { return prop("project-settings-tags-title", "title") == "Tags (2)"; }));
}

// Tags deleted from the keyboard: the rows are made again with the list, and the keyboard goes to
// the delete button now standing where the deleted tag's stood (the last one's: the one above),
// never into a name field and never nowhere.
TEST_F(ProjectSettingsScreen, ATagDeletedFromTheKeyboardHandsItToTheNextTagsDelete) {
    ASSERT_TRUE(loadSettings());
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    // A copy from before the deletions: the indexes in the steps below keep their meaning while
    // the live list shrinks.
    const QList<TaskTag> tags = pageTree->state().tags;
    ASSERT_TRUE(ui->waitFor([&] { return item("tag-manager-delete-" + tags[2].id()) != nullptr; }));
    ASSERT_TRUE(ui->waitForScreen());
    // The window's focus follower, as the program has one.
    KeyboardFocusFollower follower;
    // This sets the visual parent only. The follower still belongs to this scope and is gone
    // before the fixture's teardown takes the window.
    follower.setParentItem(ui->window()->contentItem());
    // Indexes into the copy. Deleting tag 0 moves tag 1 into its place, so 1 gets the keyboard. Of
    // the remaining 1 and 2, deleting 2 leaves nothing below, so the keyboard goes up to 1.
    const struct {
        int deleted;
        int next;
    } steps[] = {{0, 1}, {2, 1}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.deleted);
        // The Tab reason makes this count as focus given by the keyboard, which is the case the
        // ring is for.
        item("tag-manager-delete-" + tags[step.deleted].id())->forceActiveFocus(Qt::TabFocusReason);
        ui->pressKey(Qt::Key_Space);
        ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
        ASSERT_TRUE(ui->waitForScreen());
        // Tabs until the accept button has the keyboard, at most four times, so a wrong tab order
        // ends in a failed wait below and not in an endless loop.
        for (int i = 0; i < 4 && !item("vask-confirm-accept")->hasActiveFocus(); ++i)
            ui->pressKey(Qt::Key_Tab);
        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitFor([&] { return !item("tag-manager-delete-" + tags[step.deleted].id()); }));
        const QString next = "tag-manager-delete-" + tags[step.next].id();
        // Looks the button up by name on each try, because the row found before the deletion may
        // have been replaced by a new one.
        ASSERT_TRUE(ui->waitFor([&] { return item(next) && item(next)->hasActiveFocus(); }))
            << "the keyboard is on "
            << whereFocused().toStdString();
        EXPECT_TRUE(item(next)->property("focused").toBool()) << "with its ring";
    }
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(pageTree->state().tags.size(), 1);
    EXPECT_EQ(pageTree->state().tags[0].name(), tags[1].name());
}

TEST_F(ProjectSettingsScreen, AMissingProjectShowsTheShortPage) {
    // No project has this id. Loading still has to succeed, since the tree of a missing project
    // also comes to rest.
    ASSERT_TRUE(loadSettings(QStringLiteral("gone")));
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-missing"); }));
    EXPECT_EQ(prop("project-settings-missing", "text"), "This project is no longer here.");
    EXPECT_FALSE(visible("project-settings-park"));
}

TEST_F(ProjectSettingsScreen, AProjectDeletedWhileShownTurnsIntoTheShortPage) {
    ASSERT_TRUE(loadSettings());
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-park"); }));
    // Goes past the page and its services, as a deletion made elsewhere would arrive.
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_TRUE(ui->waitFor([&] { return visible("project-settings-missing"); }));
    EXPECT_FALSE(visible("project-settings-list"));
}

TEST_F(ProjectSettingsScreen, ADroppedTagLandsWhereItWasDropped) {
    ASSERT_TRUE(loadSettings());
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    ASSERT_TRUE(ui->waitForItem("reorder-handle-0"));
    // The order before the drop. With [A, B, C], a move from 0 to 2 must give [B, C, A]: the old
    // first name is last and the old second name is first.
    QStringList before;
    for (const TaskTag &tag : pageTree->state().tags)
        before.append(tag.name());
    // The list reports the first of three dragged to the end as (0, 2).
    QMetaObject::invokeMethod(item("project-settings-tag-list"), "reordered", Q_ARG(int, 0), Q_ARG(int, 2));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.last().name() == before.first(); }));
    EXPECT_EQ(pageTree->state().tags.first().name(), before[1]);
    // The state is right at this point; the row of the moved tag still has to show its own name
    // after the list has followed.
    ASSERT_TRUE(ui->waitFor([&] {
        return QQmlProperty::read(item("tag-manager-name-" + pageTree->state().tags.last().id()), "text").toString() ==
               before.first();
    }));
}
