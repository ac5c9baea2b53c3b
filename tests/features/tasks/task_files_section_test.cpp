/*
 * Drives the files section of the task sheet through its user interface and checks what a user
 * would see. Tests seed a task, add attachments through the repository with attach(), and then
 * wait for the sheet to follow. Changes reach the screen some time after the database does, so the
 * checks wait on a condition instead of reading at once. Taps on sharing and opening end in the
 * fixture's recorded calls, opened paths and error toasts, which the tests inspect.
 */
#include "features/tasks/data/sql_task_attachment_repository.h"
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

class TaskFilesSection : public TaskSheetFixture {
public:
    // A stored file of the task, with its copy on disk unless told otherwise.
    void attach(const QString &taskId, const QString &id, const QString &name, bool onDisk = true) {
        // The file is written before its row is added, so a sheet that is already open finds the
        // file as soon as it learns of the row. With onDisk false the row exists alone, which is
        // how a lost file looks.
        const QString relative = QStringLiteral("attachments/%1/%2.txt").arg(taskId, id);
        if (onDisk)
            folders.write(relative, QByteArray(1024, 'x'));
        await(SqlTaskAttachmentRepository(db).add(TaskAttachment({.id = id,
                                                                  .taskId = taskId,
                                                                  .fileName = name,
                                                                  .relativePath = relative,
                                                                  .sizeBytes = 1024,
                                                                  .createdAt = now.addSecs(++m_order)})));
    }
    // Leaves a short pause after the tap so that its effects can start before the test goes on.
    void press(const QString &name) {
        tap(name);
        ui->settle(50);
    }

private:
    // Gives each attachment a creation time one second after the one before: now plus 1, then now
    // plus 2. GoogleTest makes a new fixture for each test, so the count starts again at 0.
    int m_order = 0;
};

// Pads n with zeros to twelve decimal digits, so uuid(1) ends in 000000000001. Ids are predictable
// this way, and tests can build item names from them.
QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')); }

} // namespace

TEST_F(TaskFilesSection, CountsHintsAndShareAllFollowTheFiles) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("With files"));
    // Opened before there are any files, so the later counts can only come from the section
    // updating itself.
    ASSERT_TRUE(openSheet(id));
    EXPECT_EQ(prop("task-files-title", "title"), "Files (0)");
    EXPECT_EQ(prop("task-files-hint", "text"),
              "Screenshots, specs, PDFs — anything the task needs. Up to 25.0 MB each, kept on this device.");
    EXPECT_TRUE(shown("task-files-add"));

    attach(id, uuid(1), QStringLiteral("brief.txt"));
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-files-title", "title") == "Files (1)"; }));
    EXPECT_EQ(prop("task-files-hint", "text"), "Up to 25.0 MB each, kept on this device.");
    EXPECT_FALSE(shown("task-files-share-all")) << "one file has no share-all";

    attach(id, uuid(2), QStringLiteral("shot.txt"));
    ASSERT_TRUE(ui->waitFor([&] { return shown("task-files-share-all"); }));
    EXPECT_EQ(prop("task-files-share-all", "label"), "Share all 2 files");
    // The sheet grows with the new button; let that layout and its animation finish first.
    ui->settle(300);
    waitUntilStill(ui->find(QStringLiteral("task-detail-sheet")));
    press("task-files-share-all");
    // The share call arrives only after the zip is made, so the test waits for it. The message
    // adds the error toasts and the sheet's state, as a missing call alone would not tell why.
    ASSERT_TRUE(ui->waitFor([&] { return share->calls.size() == 1; }))
        << "errors: " << toasts->errors.join(u'|').toStdString() << " sheet open: " << shown("task-detail-sheet");
    EXPECT_EQ(share->calls.first().files.size(), 1) << "one zip";
    ASSERT_TRUE(ui->waitFor([&] { return shown("task-files-share-all"); })) << "the progress card goes again";
}

TEST_F(TaskFilesSection, OpenSaysWhenTheFileIsGoneOrNothingOpensIt) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Open me"));
    attach(id, uuid(1), QStringLiteral("here.txt"));
    // Has a row but no file on disk, so the sheet lists it and opening it has to fail.
    attach(id, uuid(2), QStringLiteral("gone.txt"), false);
    ASSERT_TRUE(openSheet(id));
    ASSERT_TRUE(ui->waitForItem("attachment-row-" + uuid(2)));

    press("attachment-row-" + uuid(2));
    ASSERT_TRUE(ui->waitFor([&] { return toasts->errors.size() == 1; }));
    EXPECT_EQ(toasts->errors.last(), "That file is no longer on this device.");
    // A missing file must be noticed before anything is handed to the opener.
    EXPECT_TRUE(opened.isEmpty());

    press("attachment-row-" + uuid(1));
    ASSERT_TRUE(ui->waitFor([&] { return opened.size() == 1; }));
    EXPECT_TRUE(opened.first().endsWith(uuid(1) + ".txt"));
    openSucceeds = false;
    press("attachment-row-" + uuid(1));
    ASSERT_TRUE(ui->waitFor([&] { return toasts->errors.size() == 2; }));
    EXPECT_EQ(toasts->errors.last(), "Nothing on this device can open that file.");
}

TEST_F(TaskFilesSection, RemoveAsksAndOnlyYesRemoves) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Remove one"));
    attach(id, uuid(1), QStringLiteral("old.txt"));
    ASSERT_TRUE(openSheet(id));
    ASSERT_TRUE(ui->waitForItem("attachment-remove-" + uuid(1)));
    press("attachment-remove-" + uuid(1));
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    ui->settle(250);
    EXPECT_EQ(prop("vask-dialog-title", "text"), "Remove old.txt?");
    EXPECT_EQ(prop("vask-dialog-message", "text"), "The file is deleted from this device. The task stays.");
    ui->click("vask-confirm-cancel");
    ASSERT_TRUE(ui->waitFor([&] { return !shown("vask-confirm-dialog"); }));
    // A removal would have been queued by now; its stream would have counted the files again.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_EQ(prop("task-files-title", "title"), "Files (1)");
    press("attachment-remove-" + uuid(1));
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    ui->settle(250);
    ui->click("vask-confirm-accept");
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-files-title", "title") == "Files (0)"; }));
}

// Files that cannot be read are not "Files (0)": the section says so, and Try again lists them.
TEST_F(TaskFilesSection, FilesThatCannotBeReadSaySoAndTryAgainListsThem) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("With files"));
    attach(id, uuid(1), QStringLiteral("brief.txt"));
    // SQLite works out a virtual column when it is read. The subtraction gives the smallest 64-bit
    // integer, whose absolute value does not fit, so abs raises an overflow error and reading the
    // row fails. The stored data stays intact, and dropping the column later makes it readable
    // again.
    exec(*db, QStringLiteral("ALTER TABLE task_attachments ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    ASSERT_TRUE(openSheet(id));
    ASSERT_TRUE(ui->waitFor([&] { return shown("task-files-load") && prop("task-files-load", "failed") == "true"; }));
    EXPECT_EQ(prop("task-files-title", "title"), "Files");
    // Walks up from the error card to the scrolling list and moves it to its end, to bring the
    // card into the screenshots. The lower bound of 0 matters for short content: 400 high in a
    // view of 600 would otherwise scroll to -200.
    for (QQuickItem *p = item("task-files-load"); p; p = p->parentItem())
        if (p->objectName() == QLatin1String("sheet-list"))
            QQmlProperty::write(p, "contentY",
                                std::max(0.0, QQmlProperty::read(p, "contentHeight").toReal() - p->height()));
    ui->settle(300);
    ui->saveScreenshot(QStringLiteral("task-files-unreadable-light"));
    ui->setDarkTheme(true);
    ui->settle(300);
    ui->saveScreenshot(QStringLiteral("task-files-unreadable-dark"));
    ui->setDarkTheme(false);

    exec(*db, QStringLiteral("ALTER TABLE task_attachments DROP COLUMN unreadable"));
    // The section's own "Try again": the sheet's other parts keep theirs.
    QQuickItem *retry = item("task-files-load")->findChild<QQuickItem *>(QStringLiteral("load-state-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), "Try again");
    ui->click(retry);
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-files-title", "title") == "Files (1)"; }));
    EXPECT_FALSE(shown("task-files-load"));
}
