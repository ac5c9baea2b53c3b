/*
 * Runs the project export sheet, first through its model and then through its QML, on a seeded
 * database and real files, with a share sheet that records what it is given. A choice without
 * attached files shares a text file and asks for the sheet to close, while one with files packs a
 * zip and leaves the sheet open. Failures end up as toasts, or as a retry state when loading
 * itself fails. The tests look at the same share and toast objects the provider container was
 * built with, so data has to be seeded before a model or sheet is opened on it.
 */
#include "core/db/app_database.h"
#include "core/providers/qml_container.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/data/sql_task_attachment_repository.h"
#include "features/tasks/presentation/project_export_sheet_model.h"
#include "support/qml_harness.h"

#include "attachment_files_fixture.h"
#include "task_store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::listZip;

// One scope "Launch" with Alpha and Beta open and Gamma finished, and Delta without tasks; tasks
// a (Alpha, with a 2 KB file), b (Beta), c (no phase), d (Gamma).
class ProjectExportSheet : public test::TaskStoreFixture {
protected:
    // The base class comes first because it provides the database the statements below write to.
    // share and toasts have to exist before container() is first called, as the overrides take
    // their pointers then.
    void SetUp() override {
        TaskStoreFixture::SetUp();
        share = std::make_shared<test::RecordingShareSheet>();
        toasts = std::make_shared<Toasts>(nullptr);
        // The project name comes back in the share subject as "My App tasks" and in the zip name
        // as "my-app-".
        exec(*db, QStringLiteral("UPDATE projects SET name = 'My App' WHERE id = 'p1'"));
        exec(*db, QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) "
                                 "VALUES ('s1', 'p1', 'Launch', 0, 0)"));
        int order = 0;
        // The first entry spells out std::tuple and so fixes the element type for the plain braces
        // after it. The counter gives the phases the sort orders 0 to 3, the order in which the
        // open ones are listed.
        for (const auto &[id, name, status] : {std::tuple{"alpha", "Alpha", "active"}, {"beta", "Beta", "planned"},
                                               {"gamma", "Gamma", "finished"}, {"delta", "Delta", "planned"}})
            exec(*db,
                 QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, status, sort_order, created_at, updated_at) "
                                "VALUES (?, 's1', ?, ?, ?, 0, 0)"),
                 {QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(status), order++});
        store(test::task(QStringLiteral("a"), std::nullopt, 0, QStringLiteral("alpha")), 1, QStringLiteral("k3p"));
        store(test::task(QStringLiteral("b"), std::nullopt, 1, QStringLiteral("beta")), 2, QStringLiteral("x7q"));
        // Without a phase, c is counted under "All tasks" alone. With d in a finished phase, the
        // total is 4 although the phase rows add up to 2.
        store(test::task(QStringLiteral("c"), std::nullopt, 2), 3, QStringLiteral("m2d"));
        store(test::task(QStringLiteral("d"), std::nullopt, 3, QStringLiteral("gamma")), 4, QStringLiteral("pu5"));
    }

    // Puts the file on disk and its row in the database, with matching path and size. Summaries
    // show the 2048 bytes as 2 KB, while packing needs the file itself, so a test can remove one
    // and keep the other.
    void attachToA() {
        folders.write(QStringLiteral("attachments/a/f1.png"), QByteArray(2048, 'x'));
        test::await(SqlTaskAttachmentRepository(db).add(TaskAttachment({.id = QStringLiteral("f1"),
                                                                         .taskId = QStringLiteral("a"),
                                                                         .fileName = QStringLiteral("TVK-1-k3p-shot.png"),
                                                                         .relativePath = QStringLiteral("attachments/a/f1.png"),
                                                                         .sizeBytes = 2048,
                                                                         .createdAt = now})));
    }

    // Built on first use and then kept for the whole test, so every model and every QML engine in
    // it shares one set of providers. The recording share sheet goes in twice, as a provider of
    // its own and inside the text export service, which puts both kinds of export into the same
    // list of calls.
    ProviderContainer &container() {
        if (!m_container)
            m_container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
                ProviderOverride::of(appDatabaseProvider, db),
                ProviderOverride::of(attachmentFileStoreProvider, folders.store),
                ProviderOverride::of<ShareSheet>(shareSheetProvider, share),
                ProviderOverride::of(toastsProvider, toasts),
                ProviderOverride::of(taskExportServiceProvider,
                                     std::make_shared<TaskExportService>(
                                         std::make_shared<TaskExportFileStore>(folders.exports), share))});
        return *m_container;
    }

    // Returns a model that has finished loading. The tester is attached before the project is set,
    // so it also follows the list while it fills, and in Fatal mode a broken model rule aborts the
    // run.
    std::unique_ptr<ProjectExportSheetModel> openModel() {
        auto model = std::make_unique<ProjectExportSheetModel>(&container());
        tester = std::make_unique<QAbstractItemModelTester>(model->choices(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setProjectId(QStringLiteral("p1"));
        test::await(model->loaded());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->loading(); }, test::kHangLimitMs));
        return model;
    }

    // Reads one role of each row as text, so flags come out as "true" and "false".
    static QStringList rows(const ProjectExportChoices &choices, int role) {
        QStringList out;
        for (int i = 0; i < choices.rowCount(); ++i)
            out.append(choices.index(i).data(role).toString());
        return out;
    }

    // Counts the calls since the start of the test, not since the last wait: a second export is
    // awaited with 2. Returns false when the time runs out.
    bool waitForShare(int calls) {
        return QTest::qWaitFor([&] { return share->calls.size() >= calls; }, test::kHangLimitMs);
    }

    test::AttachmentFolders folders;
    std::shared_ptr<test::RecordingShareSheet> share;
    std::shared_ptr<Toasts> toasts;
    // Declared after the folders, share and toasts, so it is destroyed before them. Models are
    // local to a test and point at this container, so they are gone by then.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ProjectExportSheet, SummariesPerChoice) {
    attachToA();
    const auto model = openModel();
    // Hides the fixture's tester of the same name. That one watched the list fill; this one checks
    // it in its finished state.
    QAbstractItemModelTester tester(model->choices(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Finished phases are no choice.
    EXPECT_EQ(rows(*model->choices(), ProjectExportChoices::TitleRole),
              (QStringList{QStringLiteral("All tasks"), QStringLiteral("Launch • Alpha"), QStringLiteral("Launch • Beta"),
                           QStringLiteral("Launch • Delta")}));
    // Only a has a file, so "All tasks" and Alpha promise a zip and Beta a text file. Delta has no
    // tasks and is listed but not enabled.
    EXPECT_EQ(rows(*model->choices(), ProjectExportChoices::SummaryRole),
              (QStringList{QStringLiteral("4 tasks · 1 file · 2 KB zip"), QStringLiteral("1 task · 1 file · 2 KB zip"),
                           QStringLiteral("1 task · text file"), QStringLiteral("Nothing to export")}));
    EXPECT_EQ(rows(*model->choices(), ProjectExportChoices::EnabledRole),
              (QStringList{QStringLiteral("true"), QStringLiteral("true"), QStringLiteral("true"), QStringLiteral("false")}));
    EXPECT_EQ(model->note(), QStringLiteral("Attached files stay on this device and are not part of sync."));
    EXPECT_TRUE(model->hasOpenPhases());
}

// Whole phase rows cannot be read (a column whose value cannot be worked out fails every
// "SELECT *"); the sheet still settles with its choices instead of waiting for ever.
TEST_F(ProjectExportSheet, APhaseListThatCannotBeReadDoesNotKeepTheSheetLoading) {
    // abs() of the smallest 64-bit integer overflows, which SQLite reports as an error. Because
    // the column is virtual, this happens when it is read and not when it is added, and queries
    // that name their own columns still work.
    exec(*db, QStringLiteral("ALTER TABLE scope_phases ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    auto model = std::make_unique<ProjectExportSheetModel>(&container());
    // The spy has to be there before the project is set, as loading may end within that call.
    QSignalSpy finished(model.get(), &ProjectExportSheetModel::loadFinished);
    model->setProjectId(QStringLiteral("p1"));
    // wait() only notices signals sent after it starts, so the ones already recorded are checked
    // first.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(tovrin::test::kHangLimitMs));
    EXPECT_EQ(rows(*model->choices(), ProjectExportChoices::TitleRole),
              (QStringList{QStringLiteral("All tasks"), QStringLiteral("Launch • Alpha"), QStringLiteral("Launch • Beta"),
                           QStringLiteral("Launch • Delta")}));
}

TEST_F(ProjectExportSheet, EachOpeningReadsTheFilesAgain) {
    // An empty optional asks for the summary of "All tasks". The three openings share one
    // container, so a file list kept from the first would show up as a wrong summary in the later
    // ones.
    EXPECT_EQ(openModel()->summary(std::nullopt), QStringLiteral("4 tasks · text file"));

    // Files attached after the first opening are in the next one; a task gone takes its files.
    attachToA();
    EXPECT_EQ(openModel()->summary(std::nullopt), QStringLiteral("4 tasks · 1 file · 2 KB zip"));
    // Takes the total from 4 tasks to 3 and removes the only file, which turns the zip back into a
    // text file.
    exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = 'a'"));
    const auto model = openModel();
    EXPECT_EQ(model->summary(std::nullopt), QStringLiteral("3 tasks · text file"));
    EXPECT_EQ(model->note(), QStringLiteral("There are no attached files, so this export will be a text file."));
}

TEST_F(ProjectExportSheet, WithoutFilesEveryChoiceSharesText) {
    const auto model = openModel();
    EXPECT_EQ(model->note(), QStringLiteral("There are no attached files, so this export will be a text file."));
    EXPECT_EQ(model->summary(std::nullopt), QStringLiteral("4 tasks · text file"));

    QSignalSpy closed(model.get(), &ProjectExportSheetModel::closeRequested);
    model->choose(QStringLiteral("beta"), nullptr);
    // Checked without waiting: the request to close is sent before choose() returns, ahead of the
    // wait for the share.
    EXPECT_EQ(closed.size(), 1);
    ASSERT_TRUE(waitForShare(1));
    EXPECT_EQ(share->calls.first().subject, QStringLiteral("My App tasks"));
    const SharedFile file = share->calls.first().files.first();
    EXPECT_EQ(file.mimeType, QStringLiteral("text/plain"));
    // The name is put together from the scope and the phase. Only its beginning is compared.
    EXPECT_TRUE(QFileInfo(file.path).fileName().startsWith(QStringLiteral("tvk-launch-beta-tasks-")));

    // A choice with nothing in it does nothing.
    model->choose(QStringLiteral("delta"), nullptr);
    // Still the one request from Beta; the empty choice added none.
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(ProjectExportSheet, AProjectThatIsGoneIsRefusedWithASentence) {
    // Deleted before the sheet opens, so the model has to finish loading for a project that has no
    // row.
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    const auto model = openModel();
    QSignalSpy closed(model.get(), &ProjectExportSheetModel::closeRequested);
    model->choose(QString(), nullptr);
    EXPECT_EQ(toasts->message(), ProjectExportSheetModel::kProjectGone);
    // A refusal leaves the sheet open, with the toast as the only answer.
    EXPECT_TRUE(closed.isEmpty());
    // A call that must not come cannot be waited for, so the test gives a late one 100 ms to show
    // up.
    QTest::qWait(100);
    EXPECT_TRUE(share->calls.isEmpty()) << "nothing named \"project-tasks-…\" is handed over";
}

TEST_F(ProjectExportSheet, WithFilesTheSheetStaysAndPacksAZip) {
    attachToA();
    const auto model = openModel();
    QSignalSpy closed(model.get(), &ProjectExportSheetModel::closeRequested);
    QList<QString> progressTexts;
    // changed is also sent when the text is the same, so a text is kept only if it differs from
    // the last one. The list then holds the steps in order, whatever the number of signals.
    QObject::connect(model.get(), &ProjectExportSheetModel::changed, [&] {
        if (model->packaging() && (progressTexts.isEmpty() || progressTexts.last() != model->progressText()))
            progressTexts.append(model->progressText());
    });
    model->choose(QStringLiteral("alpha"), nullptr);
    // The flag is already set when choose() returns, and that is what makes the next call a second
    // choice during packing.
    EXPECT_TRUE(model->packaging());
    // A second choice while the zip is built does nothing.
    model->choose(QString(), nullptr);
    ASSERT_TRUE(waitForShare(1));
    // The share may be recorded before the flag is cleared, so the end of packing is awaited
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->packaging(); }, test::kHangLimitMs));
    EXPECT_EQ(closed.size(), 0);
    // One call in all shows that the second choice was dropped and not queued.
    EXPECT_EQ(share->calls.size(), 1);
    // value() gives an empty string for a missing index, so a missing step fails the comparison
    // instead of crashing the test.
    EXPECT_EQ(progressTexts.value(0), QStringLiteral("Packaging 0 of 1 files…"));
    EXPECT_EQ(progressTexts.value(1), QStringLiteral("Packaging 1 of 1 files…"));
    EXPECT_EQ(share->calls.first().subject, QStringLiteral("My App files"));
    const QString zip = share->calls.first().files.first().path;
    // Project, scope and phase in lower case, joined by hyphens: My App, Launch and Alpha.
    EXPECT_EQ(QFileInfo(zip).fileName(), QStringLiteral("my-app-launch-alpha-attachments.zip"));
    const QStringList names = listZip(zip).names;
    // The task text comes first and the attachment second, under its stored file name and without
    // its folder.
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.first().startsWith(QStringLiteral("tvk-launch-alpha-tasks-")));
    EXPECT_EQ(names.last(), QStringLiteral("TVK-1-k3p-shot.png"));
}

TEST_F(ProjectExportSheet, ZipFailuresBecomeErrorToasts) {
    attachToA();
    const auto model = openModel();
    // Removed after loading, so the model still counts one file and starts on a zip; the loss is
    // noticed only while packing.
    QFile::remove(folders.appData + QStringLiteral("/attachments/a/f1.png"));
    QSignalSpy toasted(toasts.get(), &Toasts::toastChanged);
    model->choose(QString(), nullptr);
    // Only a toast sent after this point ends the wait, so the failure has to arrive after
    // choose() has returned.
    ASSERT_TRUE(toasted.wait(tovrin::test::kHangLimitMs));
    EXPECT_EQ(toasts->message(), QStringLiteral("None of those files are on this device any more."));
    EXPECT_FALSE(model->packaging());
    // The error was handed over and cleared.
    EXPECT_FALSE(container().get(attachmentLibraryProvider, QStringLiteral("p1"))->state().error);
    EXPECT_TRUE(share->calls.isEmpty());
}

class ProjectExportSheetUi : public ProjectExportSheet {
protected:
    // Opens the sheet in the fixture's own window. The longer form takes any harness, so one test
    // can open several windows on the same container.
    QObject *load(QSize size, bool dark) { return load(harness, size, dark); }

    QObject *load(test::QmlHarness &harness, QSize size, bool dark) {
        registerAppFonts();
        // Container and toasts go into the engine before the QML is loaded, so the items find them
        // as they are created.
        installContainer(harness.engine(), &harness.engine(), container());
        Toasts::installFor(harness.engine(), toasts.get());
        harness.setDarkTheme(dark);
        QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Tasks
Rectangle {
    color: Theme.surface
    ProjectExportSheet { objectName: "sheet"; anchors.fill: parent; projectId: "p1" }
}
)",
                                           {}, size);
        // EXPECT is used because the ASSERT macros cannot be used in a function that returns a
        // value. Callers check the returned root themselves.
        EXPECT_TRUE(harness.waitFor([&] {
            QQuickItem *note = harness.find(QStringLiteral("export-note"));
            return note && note->isVisible() && harness.find(QStringLiteral("export-choice-alpha"));
        }));
        harness.settle(100);
        return root;
    }

    // Being a member of the derived class, the window and its engine are destroyed before the
    // container in the base class that they use.
    test::QmlHarness harness;
};

TEST_F(ProjectExportSheetUi, ShowsChoicesAndRoutesATap) {
    attachToA();
    ASSERT_TRUE(load({720, 760}, false));
    harness.saveScreenshot(QStringLiteral("project-export-sheet-720-light"));
    EXPECT_FALSE(harness.find(QStringLiteral("export-choice-gamma")));
    QQuickItem *delta = harness.find(QStringLiteral("export-choice-delta"));
    ASSERT_TRUE(delta);
    // A phase with nothing to export stays in the list but is dimmed, unlike the finished Gamma,
    // which has no row at all.
    EXPECT_LT(delta->opacity(), 1.0);
    EXPECT_EQ(harness.find(QStringLiteral("export-choice-beta"))->property("subtitle").toString(),
              QStringLiteral("1 task · text file"));

    // A phase with a file: the zip is built and shared with the sheet open.
    ASSERT_TRUE(harness.click(QStringLiteral("export-choice-alpha")));
    ASSERT_TRUE(waitForShare(1));
    EXPECT_EQ(share->calls.first().files.first().mimeType, QStringLiteral("application/zip"));
    EXPECT_TRUE(harness.find(QStringLiteral("sheet")));
    // A phase without files: the text is shared.
    ASSERT_TRUE(harness.waitFor([&] { return harness.find(QStringLiteral("export-choice-beta"))->isVisible(); }));
    // Can be clicked only once the row is visible again, because the progress card takes the place
    // of the choices while the zip is built.
    ASSERT_TRUE(harness.click(QStringLiteral("export-choice-beta")));
    ASSERT_TRUE(waitForShare(2));
    EXPECT_EQ(share->calls.last().files.first().mimeType, QStringLiteral("text/plain"));
}

TEST_F(ProjectExportSheetUi, Screenshots) {
    attachToA();
    for (const auto &[width, dark] : {std::pair{400, false}, {400, true}, {720, true}, {1200, false}}) {
        // A new harness for each picture, so neither size nor theme carries over from the one
        // before.
        test::QmlHarness local;
        ASSERT_TRUE(load(local, {width, 760}, dark));
        local.saveScreenshot(QStringLiteral("project-export-sheet-%1-%2").arg(width).arg(dark ? "dark" : "light"));
    }
    // The progress card that takes the choices' place while a zip is built.
    for (const bool dark : {false, true}) {
        test::QmlHarness local;
        local.setDarkTheme(dark);
        // The cards are placed directly with fixed values, so no export has to be caught halfway.
        // 2 of 5 files gives 0.4; with 0 of 0 there is no fraction to show, hence known: false.
        ASSERT_TRUE(local.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Tasks
Rectangle {
    color: Theme.surface
    Column {
        x: 20; y: 20; width: parent.width - 40; spacing: 12
        ProjectExportProgress { width: parent.width; text: "Packaging 2 of 5 files…"; value: 0.4 }
        ProjectExportProgress { width: parent.width; text: "Packaging 0 of 0 files…"; known: false }
    }
}
)",
                                     {}, {400, 240}));
        local.settle(200);
        local.saveScreenshot(QStringLiteral("project-export-progress-%1").arg(dark ? "dark" : "light"));
    }
}

} // namespace
} // namespace tovrin

namespace tovrin {
namespace {

// Opened through the sheet host, as the settings screen will: a text export closes the sheet.
TEST_F(ProjectExportSheetUi, TextChoiceClosesTheSheetItWasOpenedIn) {
    // load() is not used here, since it places the sheet straight in the page, where there is no
    // host to close it.
    registerAppFonts();
    installContainer(harness.engine(), &harness.engine(), container());
    Toasts::installFor(harness.engine(), toasts.get());
    ASSERT_TRUE(harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle {
    id: root
    color: Theme.canvas
    function open() {
        VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Tasks/qml/ProjectExportSheet.qml"), { projectId: "p1" })
    }
}
)",
                                   {}, {1000, 800}));
    // The sheet is opened only after the page has loaded, by calling its QML function by name.
    QMetaObject::invokeMethod(harness.root(), "open");
    ASSERT_TRUE(harness.waitFor([&] {
        QQuickItem *beta = harness.find(QStringLiteral("export-choice-beta"));
        return beta && beta->isVisible();
    }));
    harness.settle(400);
    harness.saveScreenshot(QStringLiteral("project-export-sheet-in-host"));
    ASSERT_TRUE(harness.click(QStringLiteral("export-choice-beta")));
    ASSERT_TRUE(waitForShare(1));
    EXPECT_EQ(share->calls.first().files.first().mimeType, QStringLiteral("text/plain"));
    // Closing may go on after the share was recorded, so the test waits until the sheet can no
    // longer be found.
    EXPECT_TRUE(harness.waitFor([&] { return !harness.find(QStringLiteral("project-export-sheet")); }));
}

} // namespace
} // namespace tovrin

namespace tovrin {
namespace {

// The parameter is the name of the table made unreadable. WithParamInterface is added on its own
// because the fixture is already a gtest Test, and TestWithParam would bring in a second one.
class ProjectExportSheetUnreadable : public ProjectExportSheet, public ::testing::WithParamInterface<const char *> {
protected:
    test::QmlHarness harness;
};

// Tasks or attached files that cannot be read are not an empty project: the sheet says so with
// "Try again" instead of listing nothing, and Try again with the source healed lists the choices.
TEST_P(ProjectExportSheetUnreadable, SaysSoAndTryAgainListsTheChoices) {
    // Has to run before the table is broken, while the row can still be written and read as usual.
    attachToA();
    const QString table = QString::fromLatin1(GetParam());
    // A table name cannot be bound as a statement parameter, so it is put into the text.
    exec(*db, QStringLiteral("ALTER TABLE %1 ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL").arg(table));
    registerAppFonts();
    const auto open = [&](test::QmlHarness &ui, QSize size, bool dark) {
        installContainer(ui.engine(), &ui.engine(), container());
        Toasts::installFor(ui.engine(), toasts.get());
        ui.setDarkTheme(dark);
        return ui.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Tasks
Rectangle {
    color: Theme.surface
    ProjectExportSheet { objectName: "sheet"; anchors.fill: parent; projectId: "p1" }
}
)",
                             {}, size) != nullptr;
    };
    // Both are needed: the load item has to be on screen and has to report a failure, as opposed
    // to merely being present.
    const auto failedShown = [](test::QmlHarness &ui) {
        QQuickItem *load = ui.find(QStringLiteral("export-load"));
        return load && load->isVisible() && load->property("failed").toBool();
    };
    for (const bool dark : {false, true}) {
        for (const int width : {400, 1200}) {
            test::QmlHarness local;
            ASSERT_TRUE(open(local, {width, 600}, dark));
            ASSERT_TRUE(local.waitFor([&] { return failedShown(local); }));
            local.settle(150);
            // The first call fills %1 and %2 together and the second fills %3, so each of the four
            // pictures per table gets its own name.
            local.saveScreenshot(QStringLiteral("project-export-unreadable-%1-%2-%3").arg(table, dark ? "dark" : "light").arg(width));
        }
    }
    ASSERT_TRUE(open(harness, {720, 600}, false));
    ASSERT_TRUE(harness.waitFor([&] { return failedShown(harness); }));
    // The cards still exist while the failure is shown and are only hidden, so each is looked up
    // and asked for its visibility.
    for (const char *name : {"export-note", "export-all-card", "export-phase-card"})
        EXPECT_FALSE(harness.find(QString::fromLatin1(name))->isVisible()) << name;

    // Repairs the table behind the sheet's back. The click on retry then has to read everything
    // again for the choices to appear.
    exec(*db, QStringLiteral("ALTER TABLE %1 DROP COLUMN unreadable").arg(table));
    ASSERT_TRUE(harness.click(QStringLiteral("load-state-retry")));
    ASSERT_TRUE(harness.waitFor([&] {
        QQuickItem *alpha = harness.find(QStringLiteral("export-choice-alpha"));
        return alpha && alpha->isVisible();
    }));
    EXPECT_FALSE(harness.find(QStringLiteral("export-load"))->isVisible());
    EXPECT_TRUE(harness.find(QStringLiteral("export-note"))->isVisible());
}

// Each table is broken in a run of its own, so a failure in any one of the three sources must lead
// to the same retry state. The table name becomes the suffix of the test name, which gtest limits
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EverySource, ProjectExportSheetUnreadable, ::testing::Values("tasks", "task_attachments", "projects"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
} // namespace tovrin
