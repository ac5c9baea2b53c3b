/*
 * Loads the versions page from QML and works it as a user would, by clicks and typed text, then
 * checks what the items show and what reached the database. Items are found by object name. Saved
 * rows come back to the page asynchronously, so a check that follows a write usually waits for the
 * expected value. A test has to call open() before it uses the page's model; the seed data may be
 * written before or after that.
 */
#include "features/scopes/presentation/versions_screen_model.h"
#include "release_screens_fixture.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// The first shown item of that name under `root`, through the visual tree.
QQuickItem *visibleNamed(QQuickItem *root, const QString &name) {
    // Goes depth first and tests a child before its descendants. A hidden child is skipped with
    // everything below it, while a child without width is passed over but still searched. The root
    // itself is not tested.
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && child->width() > 0)
            return child;
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    }
    return nullptr;
}

// Adds to the release screens fixture the loaded versions page, its model and a set of versions
// that covers each state a card can show.
class VersionsScreenTest : public ReleaseScreensTest {
public:
    // A non-null result says that the QML loaded. The model and its tester are set only once the
    // page item has appeared and its model property holds a VersionsScreenModel; the cast gives
    // null for any other type.
    QObject *open(QSize size = {900, 800}, bool dark = false) {
        QObject *root = load(QStringLiteral("ProjectVersionsScreen.qml"), {}, size, dark);
        if (root && ui->waitForItem(QStringLiteral("versions-screen"))) {
            screen = qobject_cast<VersionsScreenModel *>(
                QQmlProperty::read(item(QStringLiteral("versions-screen")), QStringLiteral("model")).value<QObject *>());
            // Follows the list model for the rest of the test and checks its signals against its
            // rows on each change. In Fatal mode an inconsistent insert, move or removal ends the
            // run at once instead of surfacing later as a wrong card.
            if (screen)
                tester = std::make_unique<QAbstractItemModelTester>(
                    screen->versions(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return root;
    }

    // Reads the model's rows, not the drawn cards. The name is taken by its place in the row,
    // index 1, so a change to the order of the row's values has to be matched here. It includes
    // the build, as in "2.0+7".
    QStringList shownNames() const {
        QStringList names;
        for (const KeyedListModel::Row &row : screen->versions()->rows())
            names.append(row.values.at(1).toString());
        return names;
    }
    QString subtitle(const QString &versionId) const {
        return prop(QStringLiteral("version-subtitle-") + versionId, "text").toString();
    }

    // Fills in what the tests rarely care about: project p1, a creation time of 100 if none is
    // given, and an update time equal to the creation time. The fields are a copy, so the caller's
    // own stay unchanged.
    ProjectVersion stored(ProjectVersion::Fields fields) {
        fields.projectId = QStringLiteral("p1");
        if (!fields.createdAt.isValid())
            fields.createdAt = at(100);
        fields.updatedAt = fields.createdAt;
        ProjectVersion v(fields);
        await(repository->saveVersion(v));
        return v;
    }

    // v1: released and published, shipped by s1's default (a1) and by b1's own choice, and
    // s2's default; v2: released, a2's own; v3: target date passed; v4: planned, build 7.
    void seedRoadmap() {
        // The dates are relative to the present because the page compares target dates with the
        // clock; fixed dates would change a version's state as time passes. Creation times rise
        // from v1 to v4, which gives the newest-first order.
        const QDateTime now = QDateTime::currentDateTime();
        stored({.id = "v1", .name = "1.0", .releasedAt = now.addDays(-3), .releaseUrl = "https://example.com/1.0",
                .createdAt = at(100)});
        // Its target date has passed too, but it is released, so it must not be shown as overdue.
        // In that it differs from v3.
        stored({.id = "v2", .name = "1.1", .targetDate = now.addDays(-20), .releasedAt = now.addDays(-1),
                .createdAt = at(200)});
        stored({.id = "v3", .name = "1.2", .targetDate = now.addDays(-2), .createdAt = at(300)});
        stored({.id = "v4", .name = "2.0", .buildNumber = 7, .targetDate = now.addDays(30), .createdAt = at(400)});
        scope("s1", 0, QStringLiteral("v1"));
        scope("s2", 1, QStringLiteral("v1"));
        phase("a1", "s1", 0);
        phase("a2", "s1", 1, QStringLiteral("v2"));
        phase("b1", "s2", 0, QStringLiteral("v1"));
    }

    // The ASSERT macros need a function that returns void, and a failure here ends this helper,
    // not the test that called it.
    void openEditor(const QString &versionId) {
        ASSERT_TRUE(ui->click(QStringLiteral("version-edit-") + versionId));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-editor-sheet")));
    }
    // A closed sheet is no longer found by name, so tests wait for this to turn false after a save
    // or a close.
    bool editorOpen() const { return item(QStringLiteral("version-editor-sheet")) != nullptr; }

    // Belongs to the page, not to the test, and stays null until open() has found it.
    VersionsScreenModel *screen = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(VersionsScreenTest, CreateChecksItsFieldsOnAddAndListsTheNewestFirst) {
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(prop("versions-empty", "visible").toBool());
    EXPECT_EQ(prop("versions-empty", "title").toString(), "No versions yet");

    ASSERT_TRUE(ui->click(QStringLiteral("empty-state-action")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("new-version-name-input")));
    // Nothing is checked while typing; Add checks both fields.
    setText("new-version-build-number", "0");
    EXPECT_EQ(prop("new-version-build-number", "errorText").toString(), "");
    ASSERT_TRUE(ui->click(QStringLiteral("new-version-add")));
    EXPECT_EQ(prop("new-version-name", "errorText").toString(), "Enter a version");
    EXPECT_EQ(prop("new-version-build-number", "errorText").toString(), "Use a positive build number");

    // The name field has the focus: typing goes there.
    ASSERT_TRUE(ui->waitFor([&] { return input("new-version-name")->hasActiveFocus(); }));
    // Typed with blanks around it, while the list and the stored name below show "1.4.0": the name
    // is trimmed before it is saved.
    ui->typeText(QStringLiteral(" 1.4.0 "));
    // Twenty digits are more than a 64-bit integer can hold. The field must report this like the
    // zero above, not save a wrapped or cut-off number.
    setText("new-version-build-number", "99999999999999999999");
    ASSERT_TRUE(ui->click(QStringLiteral("new-version-add")));
    // Each Add checks both fields anew: the name is valid now and loses its message, while the
    // build number keeps its own.
    EXPECT_EQ(prop("new-version-name", "errorText").toString(), "");
    EXPECT_EQ(prop("new-version-build-number", "errorText").toString(), "Use a positive build number");
    setText("new-version-build-number", "12");
    ASSERT_TRUE(ui->click(QStringLiteral("new-version-add")));
    ASSERT_TRUE(ui->waitFor([&] { return item("version-create-dialog") == nullptr; }));
    ASSERT_TRUE(ui->waitFor([&] { return shownNames() == QStringList{"1.4.0+12"}; }));
    // The build is not part of the stored name; "1.4.0+12" is put together for display.
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM versions")), "1.4.0");
    EXPECT_TRUE(ui->waitFor([&] { return !prop("versions-empty", "visible").toBool(); }));

    // The same name and build again is refused by a toast; another build is accepted.
    ASSERT_TRUE(ui->click(QStringLiteral("new-version")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("new-version-name-input")));
    setText("new-version-name", "1.4.0");
    setText("new-version-build-number", "12");
    ASSERT_TRUE(ui->click(QStringLiteral("new-version-add")));
    EXPECT_TRUE(waitForToast("Version 1.4.0+12 already exists"));
    EXPECT_EQ(toasts->icon(), Toasts::kErrorIcon);

    ASSERT_TRUE(ui->click(QStringLiteral("new-version")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("new-version-name-input")));
    setText("new-version-name", "2.0");
    ASSERT_TRUE(ui->click(QStringLiteral("new-version-add")));
    // No build was entered, so the label has no plus sign, and the version stands first as the one
    // added later.
    ASSERT_TRUE(ui->waitFor([&] { return shownNames() == QStringList({"2.0", "1.4.0+12"}); }));

    // Cancel adds nothing.
    ASSERT_TRUE(ui->click(QStringLiteral("new-version")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("new-version-name-input")));
    setText("new-version-name", "3.0");
    ASSERT_TRUE(ui->click(QStringLiteral("new-version-cancel")));
    ASSERT_TRUE(ui->waitFor([&] { return item("version-create-dialog") == nullptr; }));
    // A write started by Cancel could land after the dialog is gone. Letting the database settle
    // first makes the count reliable: it must find 1.4.0 and 2.0 only.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions")), 2);
}

TEST_F(VersionsScreenTest, CardsSayWhetherEachVersionShippedAndHowManyPhasesShipInIt) {
    seedRoadmap();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ui->waitFor([&] { return shownNames().size() == 4; }));
    EXPECT_EQ(shownNames(), QStringList({"2.0+7", "1.2", "1.1", "1.0"}));

    struct Case {
        const char *id;
        const char *subtitle;
        const char *tone;
    };
    // The phase counts follow what a phase really ships in. For v1 these are a1, through the
    // default of s1, and b1, by its own choice; a2 chose v2 and is left out of v1. The default of
    // s2 adds nothing, since its only phase names a version itself. Of the two unreleased
    // versions, only v3 has a target date in the past, so it alone is overdue.
    for (const Case &c : {Case{"v1", "Released and published · 2 phases", "success"},
                          Case{"v2", "Released · 1 phase", "success"},
                          Case{"v3", "Target date passed · 0 phases", "warning"},
                          Case{"v4", "Planned · 0 phases", "muted"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(subtitle(c.id), c.subtitle);
        EXPECT_EQ(prop(QStringLiteral("version-card-") + c.id, "toneName").toString(), c.tone);
        EXPECT_EQ(prop(QStringLiteral("version-card-") + c.id, "isOverdue").toBool(), QString(c.id) == "v3");
    }

    // A sync that moves a phase shows at once.
    exec(*database, QStringLiteral("UPDATE scope_phases SET version_id = 'v4' WHERE id = 'a2'"));
    EXPECT_TRUE(ui->waitFor([&] { return subtitle("v4") == "Planned · 1 phase"; }));
    EXPECT_EQ(subtitle("v2"), "Released · 0 phases");
}

TEST_F(VersionsScreenTest, TappingACardOpensItsReleaseNotesAndBackReturns) {
    seedRoadmap();
    note(QStringLiteral("n1"), QStringLiteral("v4"), std::nullopt, 0);
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-card-v4")));
    // The click lands on the name inside the card, so this also shows that the text does not keep
    // the tap from the card.
    ASSERT_TRUE(ui->click(QStringLiteral("version-name-v4")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("release-notes-screen")));
    EXPECT_EQ(prop("release-notes-screen", "versionId").toString(), "v4");
    // The versions page's own back button is hidden (nothing below it here); the notes page's shows.
    QQuickItem *back = nullptr;
    ASSERT_TRUE(ui->waitFor([&] {
        // Both pages in the stack have a back button of this name, so a lookup by name alone could
        // return the hidden one.
        back = visibleNamed(ui->window()->contentItem(), QStringLiteral("vask-back-button"));
        return back != nullptr;
    }));
    // An entry edit in progress is stored when the page closes.
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("release-note-entry-n1")));
    QQuickItem *field = item(QStringLiteral("release-note-entry-n1"));
    // Focus comes first, so that the new text counts as an edit in progress. Nothing here asks for
    // a save: leaving the page has to store it.
    field->forceActiveFocus();
    QQmlProperty::write(field, QStringLiteral("text"), QStringLiteral("Written before leaving"));
    ui->click(back);
    // A depth of 1 means that the notes page is off the stack and the versions page is on top
    // again. The summary is waited for separately, because the write may finish after the page is
    // gone.
    EXPECT_TRUE(ui->waitFor([&] { return ui->root()->property("depth").toInt() == 1; }));
    EXPECT_TRUE(ui->waitFor([&] {
        return text(QStringLiteral("SELECT summary FROM release_notes WHERE id = 'n1'")) == "Written before leaving";
    }));
    EXPECT_NE(item("versions-screen"), nullptr);
}

TEST_F(VersionsScreenTest, EditorRefusesABadBuildNumberAndClearsBuildAndDate) {
    seedRoadmap();
    ASSERT_NE(open(), nullptr);
    openEditor("v4");
    EXPECT_EQ(prop("sheet-title", "text").toString(), "Edit 2.0+7");
    EXPECT_EQ(prop("sheet-subtitle", "text").toString(), "Not released yet.");
    EXPECT_EQ(prop("version-build-number-input", "text").toString(), "7");
    const QString shownDate = prop("version-target-date", "label").toString();
    // The expected label is built with a fixed US English locale, so the test does not depend on
    // the language settings of the machine it runs on.
    EXPECT_EQ(shownDate, QLocale(QLocale::English, QLocale::UnitedStates)
                             .toString(QDateTime::currentDateTime().addDays(30), QStringLiteral("ddd, MMM d")));

    // Unlike the create dialog, which marks the field, the editor answers a bad build number with
    // an information toast and stays open.
    setText("version-build-number", "0");
    ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
    EXPECT_TRUE(waitForToast("Build number must be a positive integer"));
    EXPECT_EQ(toasts->icon(), Toasts::kInfoIcon);
    EXPECT_TRUE(editorOpen());

    // An empty field means "no build number" and is valid, whereas "0" was refused.
    setText("version-build-number", "");
    ASSERT_TRUE(ui->click(QStringLiteral("version-clear-target-date")));
    EXPECT_EQ(prop("version-target-date", "label").toString(), "No target date");
    ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
    ASSERT_TRUE(ui->waitFor([&] { return !editorOpen(); }));
    // Without a target date an unreleased version cannot be overdue, so it stays "Planned". The
    // label loses "+7" together with the build.
    ASSERT_TRUE(ui->waitFor([&] { return subtitle("v4") == "Planned · 0 phases" && shownNames().first() == "2.0"; }));
    // Asks for NULL in both columns, so an empty field stored as 0 or as an empty text would fail
    // the test.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions WHERE id = 'v4' AND build_number IS NULL "
                                   "AND target_date IS NULL AND name = '2.0'")),
              1);

    // A save the store refuses keeps the sheet open with the typed name and says so.
    exec(*database, QStringLiteral("CREATE TEMP TRIGGER refuse_versions BEFORE UPDATE ON versions "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    openEditor("v4");
    setText("version-name", "2.5");
    ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
    EXPECT_TRUE(waitForToast("The change could not be saved."));
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(prop("version-name-input", "text").toString(), "2.5");
    exec(*database, QStringLiteral("DROP TRIGGER refuse_versions"));
    ASSERT_TRUE(ui->click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui->waitFor([&] { return !editorOpen(); }));

    // A released version says so; a picked date is shown and stored.
    openEditor("v2");
    EXPECT_EQ(prop("sheet-subtitle", "text").toString(), "Released.");
    ASSERT_TRUE(ui->click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui->waitFor([&] { return !editorOpen(); }));
    openEditor("v3");
    ASSERT_TRUE(ui->click(QStringLiteral("version-target-date")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-date-picker")));
    // The picker opens on the month of the version's date (two days ago).
    const QDate shown = QDate::currentDate().addDays(-2);
    // The 10th of the month the picker opens on, not the current day. On 1 May the picker opens on
    // 29 April, so this is 10 April. Day 10 exists in every month, so the click always has a
    // target.
    const QDate today(shown.year(), shown.month(), 10);
    ASSERT_TRUE(ui->click(QStringLiteral("date-picker-day-10")));
    EXPECT_EQ(prop("version-target-date", "label").toString(),
              QLocale(QLocale::English, QLocale::UnitedStates).toString(today, QStringLiteral("ddd, MMM d")));
    ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
    ASSERT_TRUE(ui->waitFor([&] { return !editorOpen(); }));
    ASSERT_TRUE(ui->waitFor([&] {
        // Reads the loaded state instead of the table, so the wait ends only when the save has
        // come back through the stream. Only the date is compared; the time of day does not matter
        // here.
        const auto v3 = roadmap().state().versionById(QStringLiteral("v3"));
        return v3 && v3->targetDate() && v3->targetDate()->date() == today;
    }));
}

TEST_F(VersionsScreenTest, DeleteSaysWhatGoesWithTheVersionAndDeletesOnlyOnConfirm) {
    seedRoadmap();
    ASSERT_NE(open(), nullptr);
    struct Case {
        const char *id;
        const char *title;
        const char *message;
    };
    // The number in the message counts who names the version, not who ships in it. For v1 that is
    // b1 and the defaults of s1 and s2, which makes 3, although its card says 2 phases. For v2 it
    // is a2 alone, hence the singular. Nothing names v4 and it is not released, so only the last
    // sentence remains.
    const Case cases[] = {
        {"v1", "Delete 1.0?",
         "This version has already been released, and its release notes go with it. It is the version for 3 "
         "scopes and phases, which will no longer ship in anything. The work itself is not touched."},
        {"v2", "Delete 1.1?",
         "This version has already been released, and its release notes go with it. It is the version for 1 "
         "scope or phase, which will no longer ship in anything. The work itself is not touched."},
        {"v4", "Delete 2.0+7?", "The work itself is not touched."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Asks the model directly, which covers all three texts without opening a dialog for each.
        // The dialog itself is compared with the first case below.
        EXPECT_EQ(screen->deleteTitle(c.id), c.title);
        EXPECT_EQ(screen->deleteMessage(c.id), c.message);
    }

    // What the confirmation shows; cancelling keeps the version and the sheet.
    openEditor("v1");
    ASSERT_TRUE(ui->click(QStringLiteral("version-delete")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("vask-dialog-message")));
    EXPECT_EQ(prop("vask-dialog-title", "text").toString(), cases[0].title);
    EXPECT_EQ(prop("vask-dialog-message", "text").toString(), cases[0].message);
    EXPECT_EQ(prop("vask-confirm-accept", "label").toString(), "Delete");
    ASSERT_TRUE(ui->click(QStringLiteral("vask-confirm-cancel")));
    // The closed alert fades out before it goes.
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *message = item("vask-dialog-message");
        return message == nullptr || !message->isVisible();
    }));
    // Cancelling closes only the alert; the editor underneath stays open and has to be closed
    // separately.
    EXPECT_TRUE(editorOpen());
    ASSERT_TRUE(ui->click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(ui->waitFor([&] { return !editorOpen(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions")), 4);

    openEditor("v3");
    ASSERT_TRUE(ui->click(QStringLiteral("version-delete")));
    // The accept button of the cancelled alert may still exist while hidden, so finding one by
    // name is not enough: it has to be visible before the click.
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *accept = item("vask-confirm-accept");
        return accept && accept->isVisible();
    }));
    ASSERT_TRUE(ui->click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui->waitFor([&] { return !editorOpen(); }));
    ASSERT_TRUE(ui->waitFor([&] { return shownNames() == QStringList({"2.0+7", "1.1", "1.0"}); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions WHERE id = 'v3'")), 0);
}

TEST_F(VersionsScreenTest, AViewOnlyUserCannotAddAndHisSaveIsRefused) {
    // Set before the page is opened, so that the page is loaded under the restriction from the
    // start.
    viewOnly();
    ASSERT_NE(open(), nullptr);
    EXPECT_FALSE(prop("new-version", "visible").toBool());
    EXPECT_FALSE(prop("versions-empty", "hasAction").toBool());

    // Seeding still works for a view-only user because it calls the repository directly; the
    // restriction is applied above it, where the page saves its changes.
    seedRoadmap();
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-card-v4")));
    // Opening the editor is allowed without the right to write. The refusal comes at the save,
    // which keeps the sheet open and leaves the stored name at 2.0.
    openEditor("v4");
    setText("version-name", "2.1");
    ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
    EXPECT_TRUE(waitForToast(ProjectWriteBlock::kToast));
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM versions WHERE id = 'v4'")), "2.0");
}

} // namespace
} // namespace tovrin::test
