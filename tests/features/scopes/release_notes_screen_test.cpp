/*
 * Runs the release notes page of version v1 in its real QML on a real database, and compares what
 * the page shows with what the tables hold. Each test seeds rows first, opens the page, then acts
 * through clicks or text writes and waits for a toast, a state change or a quiet database before
 * it checks. The page reads the roadmap state kept in the fixture's container, so that state
 * outlives a reopened page. Direct SQL writes play the part of a change from elsewhere. Seeding
 * has to come before opening, because loading waits until the state matches the row counts.
 */
#include "features/scopes/domain/release_note_usecases.h"
#include "features/scopes/presentation/release_notes_screen_model.h"
#include "release_screens_fixture.h"
#include "support/patience.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

class ReleaseNotesScreenTest : public ReleaseScreensTest {
public:
    // The base call has to come first, as it creates the repository that the helpers save through.
    // The rows then go in the order they refer to each other: s1 names v1 as its default version
    // and a1 names s1. Phase a1 has no version of its own.
    void SetUp() override {
        ReleaseScreensTest::SetUp();
        version(QStringLiteral("v1"), QStringLiteral("1.0"));
        scope(QStringLiteral("s1"), 0, QStringLiteral("v1"));
        phase(QStringLiteral("a1"), QStringLiteral("s1"));
    }

    // Loads the page for v1 and returns its root, or nullptr if loading, the model cast or the
    // wait fails, so tests wrap it in ASSERT_NE. It can be called again in one test: load() then
    // builds a new harness, and page and tester are replaced to match it.
    QObject *open(QSize size = {900, 900}, bool dark = false) {
        QObject *root = load(QStringLiteral("ReleaseNotesScreen.qml"), {{"versionId", "v1"}}, size, dark);
        if (!root)
            return nullptr;
        // The model is taken from the root's own property, so the tests see the same rows that the
        // page displays. The tester watches those rows from here on, and a broken model signal or
        // index ends the run as a fatal failure.
        page = qobject_cast<ReleaseNotesScreenModel *>(root->property("model").value<QObject *>());
        if (page)
            tester = std::make_unique<QAbstractItemModelTester>(page->rows(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Loaded once the first reload has listed what the store holds.
        const qint64 stored = count(QStringLiteral("SELECT COUNT(*) FROM release_notes"));
        // The stored count has no version filter, so it equals the page's count only while every
        // stored entry belongs to v1. The wait also covers the body input, since that item has to
        // exist before body() can read it.
        if (!page || !ui->waitFor([&] { return page->entryCount() == stored && item("release-note-body-input"); }))
            return nullptr;
        ui->settle(20);
        return root;
    }

    // Two stored entries of v1: a feature and a fix, both from tasks of phase a1.
    void seedEntries() {
        // The task keys are plain text on the entries; no tasks are created for them. The kind of
        // n2 is set by SQL because note() has no parameter for it, while n1 keeps the default,
        // which the page lists under "New".
        note(QStringLiteral("n1"), QStringLiteral("v1"), QStringLiteral("TVK-1"), 0, QStringLiteral("a1"));
        note(QStringLiteral("n2"), QStringLiteral("v1"), QStringLiteral("TVK-2"), 1, QStringLiteral("a1"));
        exec(*database, QStringLiteral("UPDATE release_notes SET kind = 'fix' WHERE id = 'n2'"));
    }

    // Reads the inner input of the editor, so it gives the text as it stands there, saved or not.
    // A missing item reads as an empty string.
    QString body() const { return prop("release-note-body-input", "text").toString(); }
    void typeBody(const QString &text) { setText("release-note-body", text); }
    // Asks the database and not the page, so it tells a proposed or typed body from a saved one.
    // The tests take nullopt to mean that no body is stored.
    std::optional<QString> storedBody() { return text(QStringLiteral("SELECT notes FROM versions WHERE id = 'v1'")); }

    // What the export must be: the stored entries and body, rendered by the markdown rule.
    QString expectedExport() {
        // Version and entries are read afresh from the repository, so unsaved editor text can't
        // get in. Only the phases come from the roadmap state. The result is dereferenced without
        // a check, so v1 has to exist.
        const std::optional<ProjectVersion> stored = await(repository->findVersion(QStringLiteral("v1")));
        return ReleaseNoteUsecases::toMarkdown(await(repository->fetchNotes(QStringLiteral("v1"))),
                                               roadmap().state().phases, *stored);
    }

    // Edits an entry's field as a user would: into it, new text, then out of it.
    void editEntry(const QString &noteId, const QString &text) {
        // A failed assertion here leaves only this helper, and the calling test goes on. Moving
        // the focus to the body input at the end is what makes the entry field lose it, and that
        // is the moment an edit is stored.
        QQuickItem *field = item(QStringLiteral("release-note-entry-") + noteId);
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        QQmlProperty::write(field, QStringLiteral("text"), text);
        input(QStringLiteral("release-note-body"))->forceActiveFocus();
    }

    // Points into the page that open() loaded last, so it must not be used once ui has been reset
    // or replaced.
    ReleaseNotesScreenModel *page = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ReleaseNotesScreenTest, ABlankStoredBodyIsSeededFromTheEntriesAndAStoredOneIsShownAsItIs) {
    seedEntries();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(prop("vask-app-bar-title", "text").toString(), "1.0");
    // The expected text is built by the use case and then also compared with a literal, so a
    // mistake in the rule can't hide by showing up on both sides. Kind headings come in the order
    // New, Fixed, and each entry ends with its task key in brackets.
    const QString seeded = ReleaseNoteUsecases::editableBody(await(repository->fetchNotes(QStringLiteral("v1"))),
                                                             roadmap().state().phases);
    EXPECT_EQ(seeded, "**New**\n\n- Entry n1 (TVK-1)\n\n**Fixed**\n\n- Entry n2 (TVK-2)");
    EXPECT_TRUE(ui->waitFor([&] { return body() == seeded; }));
    // Proposed, not stored.
    EXPECT_EQ(storedBody(), std::nullopt);

    EXPECT_EQ(prop("generated-entries-header", "title").toString(), "Generated entries (2)");
    EXPECT_FALSE(prop("release-notes-empty", "visible").toBool());
    QStringList shown;
    // Joins the row type with values 1 and 3, which gives strings such as "kind:New" and
    // "entry:Entry n1". One comparison then covers both the text and the order: the phase, then
    // each kind followed by its entries.
    for (const KeyedListModel::Row &row : page->rows()->rows())
        shown.append(row.values.at(0).toString() + ":" + row.values.at(1).toString() + row.values.at(3).toString());
    EXPECT_EQ(shown, QStringList({"phase:Phase a1", "kind:New", "entry:Entry n1", "kind:Fixed", "entry:Entry n2"}));
    EXPECT_EQ(prop("release-note-entry-n1", "text").toString(), "Entry n1");
    EXPECT_EQ(prop("release-note-task-key-n2", "text").toString(), "TVK-2");

    // A stored body is shown unchanged; the entries are not merged into it.
    exec(*database, QStringLiteral("UPDATE versions SET notes = 'Our own words' WHERE id = 'v1'"));
    // The second page reads the same container. Opened before this wait ends, it could still find
    // the version without a body and propose one from the entries.
    ASSERT_TRUE(ui->waitFor([&] { return roadmap().state().versionById(QStringLiteral("v1"))->notes().has_value(); }));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(body(), "Our own words");
}

TEST_F(ReleaseNotesScreenTest, NoBodyIsProposedBeforeTheStoredOneHasArrived) {
    seedEntries();
    exec(*database, QStringLiteral("UPDATE versions SET notes = 'Stored body' WHERE id = 'v1'"));
    // The versions cannot be read yet while the roadmap itself is there.
    exec(*database, QStringLiteral("ALTER TABLE versions RENAME TO versions_away"));
    // Repeats the steps of load() by hand, because load() counts the rows of versions before it
    // shows a page and that table is away at this point. Container and toasts have to be on the
    // engine before the QML is loaded.
    ui = std::make_unique<QmlHarness>();
    installContainer(ui->engine(), &ui->engine(), *container);
    Toasts::installFor(ui->engine(), toasts.get());
    ASSERT_TRUE(ui->waitFor([&] { return roadmap().ready(); }));
    QObject *root = ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Scopes/qml/ReleaseNotesScreen.qml")),
                             {{"versionId", "v1"}, {"projectId", "p1"}}, {900, 900});
    ASSERT_NE(root, nullptr);
    // The page has read all it could before the versions come back.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());

    exec(*database, QStringLiteral("ALTER TABLE versions_away RENAME TO versions"));
    // The rename changes only the schema. This write touches the row of v1 itself and leaves its
    // notes as they were, so "Stored body" is still what the page has to end up with.
    exec(*database, QStringLiteral("UPDATE versions SET updated_at = 1 WHERE id = 'v1'"));
    ASSERT_TRUE(ui->waitFor([&] { return roadmap().state().versionById(QStringLiteral("v1")).has_value(); }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(body(), "Stored body") << "a proposal made earlier would have taken the stored body's place";
}

TEST_F(ReleaseNotesScreenTest, PreviewShowsTheUnsavedTextAndWriteKeepsIt) {
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(prop("release-notes-empty", "visible").toBool());
    EXPECT_FALSE(prop("release-note-preview", "visible").toBool());

    // Empty: the preview's placeholder.
    clickAt(item("release-note-mode"), 0.75);
    ASSERT_TRUE(ui->waitFor([&] { return prop("release-note-preview", "visible").toBool(); }));
    EXPECT_FALSE(prop("release-note-body", "visible").toBool());
    EXPECT_TRUE(prop("release-markdown-placeholder", "visible").toBool());
    EXPECT_EQ(prop("release-markdown-placeholder", "text").toString(),
              "Nothing written yet. Switch to Write, or draft from what shipped.");

    clickAt(item("release-note-mode"), 0.25);
    ASSERT_TRUE(ui->waitFor([&] { return prop("release-note-body", "visible").toBool(); }));
    // Mixes markdown with a raw HTML tag, so the comparison after switching back shows that the
    // round trip through the preview changes neither. Switching modes doesn't save either, so the
    // stored body stays absent.
    typeBody(QStringLiteral("**Big** news <img src=x>"));
    clickAt(item("release-note-mode"), 0.75);
    ASSERT_TRUE(ui->waitFor([&] { return prop("release-note-preview", "visible").toBool(); }));
    EXPECT_FALSE(prop("release-markdown-placeholder", "visible").toBool());
    clickAt(item("release-note-mode"), 0.25);
    ASSERT_TRUE(ui->waitFor([&] { return prop("release-note-body", "visible").toBool(); }));
    EXPECT_EQ(body(), "**Big** news <img src=x>");
    EXPECT_EQ(storedBody(), std::nullopt);
}

TEST_F(ReleaseNotesScreenTest, DraftingReportsWhatItAddedAndFillsOnlyABlankBody) {
    // The task is done and sits in phase a1, whose scope has v1 as its default version, so
    // drafting for v1 picks it up.
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Dark mode"), QStringLiteral("done"), QStringLiteral("a1"));
    ASSERT_NE(open(), nullptr);

    ASSERT_TRUE(ui->click(QStringLiteral("draft-release-notes")));
    ASSERT_TRUE(waitForToast("Added 1 note"));
    EXPECT_EQ(toasts->icon(), Toasts::kInfoIcon);
    // The key is made of the project key TVK, the task number 1 and the suffix abc that addTask()
    // gives each task. The body is read without a wait, so it has to be filled by the time the
    // toast is seen.
    EXPECT_EQ(body(), "**New**\n\n- Dark mode (TVK-1-abc)");
    EXPECT_EQ(prop("generated-entries-header", "title").toString(), "Generated entries (1)");
    clearToast();

    // With a body that is not blank, drafting leaves it alone.
    typeBody(QStringLiteral("Hand-written"));
    // Adds tasks 2, 3 and 4. Task 1 is already listed, so the second draft reports three new notes
    // and the page then holds 1 + 3 = 4 entries.
    for (int n = 2; n <= 4; ++n)
        addTask(QStringLiteral("t%1").arg(n), n, QStringLiteral("Task %1").arg(n), QStringLiteral("done"),
                QStringLiteral("a1"));
    ASSERT_TRUE(ui->click(QStringLiteral("draft-release-notes")));
    ASSERT_TRUE(waitForToast("Added 3 notes"));
    EXPECT_EQ(body(), "Hand-written");
    EXPECT_EQ(page->entryCount(), 4);
    clearToast();

    // A third draft finds the four tasks already listed and must not add them twice. The body is
    // still not stored after three drafts, since only saving writes it.
    ASSERT_TRUE(ui->click(QStringLiteral("draft-release-notes")));
    ASSERT_TRUE(waitForToast("Nothing new to add — everything that shipped is already listed"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes")), 4);
    EXPECT_EQ(storedBody(), std::nullopt);
}

TEST_F(ReleaseNotesScreenTest, AnEntryEditIsStoredWhenTheFieldIsLeftAndRemoveTakesEffectAtOnce) {
    seedEntries();
    ASSERT_NE(open(), nullptr);

    editEntry(QStringLiteral("n1"), QStringLiteral("  Reworded entry  "));
    ASSERT_TRUE(ui->waitFor([&] {
        return text(QStringLiteral("SELECT summary FROM release_notes WHERE id = 'n1'")) == "Reworded entry";
    }));
    EXPECT_EQ(integer(QStringLiteral("SELECT is_edited FROM release_notes WHERE id = 'n1'")), 1);
    // A blank entry is not stored.
    editEntry(QStringLiteral("n2"), QStringLiteral("   "));
    // Nothing is expected to change, so there is no condition to wait for. A quiet database means
    // that a wrong write would have landed by now; without this wait the checks could pass too
    // early.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(text(QStringLiteral("SELECT summary FROM release_notes WHERE id = 'n2'")), "Entry n2");
    EXPECT_EQ(prop("release-note-entry-n2", "text").toString(), "Entry n2");

    // Removing an entry with an unsaved edit does not bring it back.
    QQuickItem *field = item(QStringLiteral("release-note-entry-n2"));
    field->forceActiveFocus();
    QQmlProperty::write(field, QStringLiteral("text"), QStringLiteral("Half typed"));
    // The field still has the focus and an unsaved text when remove is clicked, so storing the
    // edit and deleting the entry could meet. The quiet wait after it gives a late write the time
    // to bring the row back before it is counted.
    ASSERT_TRUE(ui->click(QStringLiteral("release-note-remove-n2")));
    ASSERT_TRUE(ui->waitFor([&] { return page->entryCount() == 1; }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes WHERE id = 'n2'")), 0);
    EXPECT_EQ(prop("generated-entries-header", "title").toString(), "Generated entries (1)");
    EXPECT_EQ(item("release-note-n2"), nullptr);
    EXPECT_EQ(prop("release-note-entry-n1", "text").toString(), "Reworded entry");
}

// An entry stored with blanks around it (drafted elsewhere) that the user only passes through is
// neither rewritten nor marked as edited.
TEST_F(ReleaseNotesScreenTest, AnEntryStoredWithBlanksIsNotWrittenWhenLeftUntouched) {
    seedEntries();
    exec(*database, QStringLiteral("UPDATE release_notes SET summary = '  Entry n1 ' WHERE id = 'n1'"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ui->waitFor([&] { return prop("release-note-entry-n1", "text").toString() == "  Entry n1 "; }));
    // Enters and leaves the field without typing. The stored text differs from its trimmed form, "
    // Entry n1 " against "Entry n1", so a comparison with the trimmed text would take this for an
    // edit and set is_edited.
    item(QStringLiteral("release-note-entry-n1"))->forceActiveFocus();
    input(QStringLiteral("release-note-body"))->forceActiveFocus();
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(text(QStringLiteral("SELECT summary FROM release_notes WHERE id = 'n1'")), "  Entry n1 ");
    EXPECT_EQ(integer(QStringLiteral("SELECT is_edited FROM release_notes WHERE id = 'n1'")), 0);
}

TEST_F(ReleaseNotesScreenTest, ExportCopiesTheStoredBodyAndOffersItToTheShareSheet) {
    seedEntries();
    exec(*database, QStringLiteral("UPDATE versions SET notes = 'Stored words' WHERE id = 'v1'"));
    ASSERT_NE(open(), nullptr);
    // Makes the editor differ from the store, so the export shows which of the two it takes.
    typeBody(QStringLiteral("Unsaved words"));

    ASSERT_TRUE(ui->click(QStringLiteral("export-release-notes")));
    ASSERT_TRUE(waitForToast("Markdown copied"));
    EXPECT_EQ(toasts->icon(), Toasts::kSuccessIcon);
    const QString expected = expectedExport();
    // Guards the comparison below: without it, an expected text that had lost the body would go
    // unnoticed as long as the export had lost it too.
    EXPECT_TRUE(expected.contains("Stored words"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    // The toast may be up before the share sheet has been called, so the call is waited for before
    // calls[0] is read.
    ASSERT_TRUE(ui->waitFor([&] { return share->calls.size() == 1; }));
    EXPECT_EQ(share->calls[0].text, expected);
    EXPECT_EQ(share->calls[0].subject, "Release notes 1.0");
}

TEST_F(ReleaseNotesScreenTest, SavingTrimsTheBodyAndAnEmptySaveClearsIt) {
    exec(*database, QStringLiteral("UPDATE versions SET notes = 'Old words' WHERE id = 'v1'"));
    ASSERT_NE(open(), nullptr);

    typeBody(QStringLiteral("  New words \n"));
    ASSERT_TRUE(ui->click(QStringLiteral("save-release-note")));
    ASSERT_TRUE(waitForToast("Release note saved"));
    EXPECT_EQ(storedBody(), "New words");
    // The editor keeps what was typed.
    EXPECT_EQ(body(), "  New words \n");
    clearToast();

    // Blanks alone trim to nothing, and the body is then removed and not stored as an empty
    // string, which is why nullopt is expected.
    typeBody(QStringLiteral("   "));
    ASSERT_TRUE(ui->click(QStringLiteral("save-release-note")));
    ASSERT_TRUE(waitForToast("Release note saved"));
    EXPECT_EQ(storedBody(), std::nullopt);
    // The save is in the database already, but the roadmap state follows later. Export is clicked
    // only after the state has dropped the old body too.
    ASSERT_TRUE(ui->waitFor([&] { return !roadmap().state().versionById(QStringLiteral("v1"))->notes(); }));
    ASSERT_TRUE(ui->click(QStringLiteral("export-release-notes")));
    ASSERT_TRUE(ui->waitFor([&] { return share->calls.size() == 1; }));
    EXPECT_EQ(share->calls[0].text, "## 1.0\n\nNothing recorded for this version yet.\n");
    EXPECT_EQ(share->calls[0].text, expectedExport());
}

TEST_F(ReleaseNotesScreenTest, NeitherASyncNorADraftReplacesTheBodyBeingWritten) {
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Dark mode"), QStringLiteral("done"), QStringLiteral("a1"));
    ASSERT_NE(open(), nullptr);
    typeBody(QStringLiteral("Typing away"));

    // Writes past the page, as a sync would. The test waits until the roadmap state has the new
    // notes and the database is quiet, so the page has had its chance to replace the typed text.
    exec(*database, QStringLiteral("UPDATE versions SET notes = 'From another device' WHERE id = 'v1'"));
    ASSERT_TRUE(ui->waitFor([&] {
        return roadmap().state().versionById(QStringLiteral("v1"))->notes() == "From another device";
    }));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(body(), "Typing away");

    ASSERT_TRUE(ui->click(QStringLiteral("draft-release-notes")));
    ASSERT_TRUE(waitForToast("Added 1 note"));
    EXPECT_EQ(body(), "Typing away");
}

TEST_F(ReleaseNotesScreenTest, ADraftThatFinishesAfterThePageClosedShowsNothing) {
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Dark mode"), QStringLiteral("done"), QStringLiteral("a1"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ui->click(QStringLiteral("draft-release-notes")));
    // Destroys the page while its draft may still be running; the container and the database stay
    // alive, so the write can finish. From here ui is null, which is why the next wait uses QTest
    // directly.
    ui.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("SELECT COUNT(*) FROM release_notes")) == 1; }, kHangLimitMs));
    // The draft has been resumed with its write's result: a toast it would show is up by now.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes")), 1);
    EXPECT_FALSE(toasts->shown());
}

TEST_F(ReleaseNotesScreenTest, AViewOnlyUserIsRefusedEveryChangeButCanExport) {
    seedEntries();
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Dark mode"), QStringLiteral("done"), QStringLiteral("a1"));
    // The role is set after seeding and before the page opens. The seeding helpers write through
    // the repository or plain SQL, not through the page.
    viewOnly();
    ASSERT_NE(open(), nullptr);
    // All four refused changes show this same message, so the toast is cleared after each one. A
    // leftover toast would satisfy the next wait at once, even if that change had not been
    // refused.
    const QString refusal = ProjectWriteBlock::kToast;

    ASSERT_TRUE(ui->click(QStringLiteral("draft-release-notes")));
    EXPECT_TRUE(waitForToast(refusal));
    EXPECT_EQ(toasts->icon(), Toasts::kErrorIcon);
    clearToast();

    typeBody(QStringLiteral("Mine"));
    ASSERT_TRUE(ui->click(QStringLiteral("save-release-note")));
    EXPECT_TRUE(waitForToast(refusal));
    clearToast();

    editEntry(QStringLiteral("n1"), QStringLiteral("Reworded"));
    EXPECT_TRUE(waitForToast(refusal));
    clearToast();
    EXPECT_EQ(prop("release-note-entry-n1", "text").toString(), "Entry n1") << "the refused text does not stay";

    ASSERT_TRUE(ui->click(QStringLiteral("release-note-remove-n2")));
    EXPECT_TRUE(waitForToast(refusal));
    clearToast();

    ASSERT_TRUE(waitForQuietDatabase(*database));
    // Two entries means that neither the draft added one for t1 nor the removal took n2 away.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes")), 2);
    EXPECT_EQ(text(QStringLiteral("SELECT summary FROM release_notes WHERE id = 'n1'")), "Entry n1");
    EXPECT_EQ(storedBody(), std::nullopt);

    ASSERT_TRUE(ui->click(QStringLiteral("export-release-notes")));
    ASSERT_TRUE(waitForToast("Markdown copied"));
    // The export is built from what is stored, so neither "Mine" nor "Reworded" may appear in it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expectedExport());
    EXPECT_EQ(share->calls.size(), 1);
}

} // namespace
} // namespace tovrin::test
