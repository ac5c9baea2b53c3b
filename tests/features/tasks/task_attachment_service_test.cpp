/*
 * Drives TaskAttachmentService against a real database and real folders, with only the share sheet
 * replaced by a recorder. Attaching checks the picked file, copies it under the task's folder and
 * adds a row; sharing goes the other way, from the stored copy to a named copy or a zip in the
 * exports folder, then to the sheet. The tests look at both sides, rows and files, because a
 * failure must not leave one without the other. Further tests cover clearing, the sweeper that
 * deletes folders of tasks without a row, the live query, and the plain text export, which uses
 * the same recorder and exports folder.
 */
#include "features/tasks/data/attachment_folder_sweeper.h"
#include "features/tasks/data/sql_task_attachment_repository.h"
#include "features/tasks/domain/task_attachment_service.h"
#include "features/tasks/domain/task_export_service.h"

#include "attachment_files_fixture.h"
#include "task_store_fixture.h"
#include "support/patience.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ctime>
#include <utime.h>

namespace tovrin {
namespace {

using test::listZip;

// Expected both when the zip cannot be written and when the share sheet turns it down.
const QString kPackaging = QStringLiteral("Those files could not be packaged. Try sharing them one at a time.");

// Gives each test a fresh store holding one task, t1, and a service whose ids and clock the test
// controls. Tests change ids, now or share->accept between calls to steer the next one.
class AttachmentService : public test::TaskStoreFixture {
protected:
    // The base fixture has to run first because the repository needs its db. The attachments and
    // share objects must exist before makeService, which hands them to the service. Task t1 needs
    // a row because attaching to a task without one fails.
    void SetUp() override {
        TaskStoreFixture::SetUp();
        attachments = std::make_shared<SqlTaskAttachmentRepository>(db);
        share = std::make_shared<test::RecordingShareSheet>();
        makeService(folders.store);
        store(test::task(QStringLiteral("t1")));
    }

    // Replaces the service but keeps the repository and the recorder, so rows attached earlier can
    // still be shared through a different file store. Both lambdas read the fixture at call time,
    // so setting ids or now later affects a service that already exists.
    void makeService(std::shared_ptr<AttachmentFileStore> files) {
        service = std::make_shared<TaskAttachmentService>(
            attachments, std::move(files), share,
            [this] { return ids.isEmpty() ? QStringLiteral("id-%1").arg(++idCounter) : ids.takeFirst(); },
            [this] { return now; });
    }

    // Attaches a file to t1 the way a picker would, from a source outside the attachments folder.
    // An error fails the test without stopping it, and the caller then gets a default
    // TaskAttachment.
    TaskAttachment attached(const QString &name, const QByteArray &content = "content") {
        const QString source = folders.write(folders.dir.filePath(QStringLiteral("picked/") + name), content);
        auto [attachment, error] = test::await(service->attach(name, source, QStringLiteral("t1"), key));
        EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
        return attachment.value_or(TaskAttachment());
    }

    // Counts the whole table, not only the rows of t1, so a row filed under a wrong task would
    // show up as well.
    qint64 rows() { return count(*db, QStringLiteral("SELECT count(*) FROM task_attachments")); }

    test::AttachmentFolders folders;
    std::shared_ptr<SqlTaskAttachmentRepository> attachments;
    std::shared_ptr<test::RecordingShareSheet> share;
    std::shared_ptr<TaskAttachmentService> service;
    // Ids to hand out next, taken from the front. Once the list is empty the service gets id-1,
    // id-2 and so on, so only tests that check an id need to fill it.
    QStringList ids;
    int idCounter = 0;
    // Goes in front of the shown file name with a dash: Brief.PDF becomes TVK-12-k3p-Brief.PDF.
    const QString key = QStringLiteral("TVK-12-k3p");
    // Progress callback for tests that do not look at progress.
    std::function<void(int, int)> ignore = [](int, int) {};
};

// The shown name and the stored name are separate. The shown one gets the key and keeps its case,
// while the stored one is the new id with the extension in lower case, so nothing else of the
// picked name reaches the disk. The path is kept relative to the app data folder.
TEST_F(AttachmentService, AttachCopiesIntoTheTaskFolderUnderANewId) {
    ids = {QStringLiteral("6f1c2a7e-0a4b-4c2d-9e8f-0123456789ab")};
    const TaskAttachment a = attached(QStringLiteral("Brief.PDF"), "pdf bytes");
    EXPECT_EQ(a.fileName(), QStringLiteral("TVK-12-k3p-Brief.PDF"));
    EXPECT_EQ(a.relativePath(), QStringLiteral("attachments/t1/6f1c2a7e-0a4b-4c2d-9e8f-0123456789ab.pdf"));
    EXPECT_EQ(a.sizeBytes(), 9);
    EXPECT_EQ(a.createdAt(), now);
    QFile copy(folders.appData + u'/' + a.relativePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "pdf bytes");
    // Masks the three unwanted bits and expects none of them set: no reading by group or others,
    // and no execute bit for the owner.
    EXPECT_EQ(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner), QFile::Permissions());
    EXPECT_EQ(test::await(service->resolvePath(a)), folders.appData + u'/' + a.relativePath());
    // Attaching the shared name again keeps it.
    EXPECT_EQ(attached(QStringLiteral("tvk-12-k3p-brief.pdf")).fileName(), QStringLiteral("tvk-12-k3p-brief.pdf"));
    // Both attachments have their own row, although their names differ only in case.
    EXPECT_EQ(test::await(attachments->fetchAllWithTasks(QStringLiteral("p1"))).size(), 2);
}

// These three are turned down with a text that tells the user why. The folder of t1 must not even
// be created, so the refusal has to come before anything is written.
TEST_F(AttachmentService, RefusalsLeaveNoRowAndNoCopy) {
    struct Case {
        QString name;
        QByteArray content;
        QString error;
    } cases[] = {
        {QStringLiteral("archive.7z"), "x", QStringLiteral(".7z files cannot be opened on both platforms.")},
        {QStringLiteral("README"), "x", QStringLiteral("That file has no extension, so nothing can open it.")},
        {QStringLiteral("a.txt"), "", QStringLiteral("That file is empty.")},
    };
    for (const Case &c : cases) {
        const QString source = folders.write(folders.dir.filePath(QStringLiteral("picked/") + c.name), c.content);
        const auto [attachment, error] = test::await(service->attach(c.name, source, QStringLiteral("t1"), key));
        EXPECT_FALSE(attachment);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(QFileInfo::exists(folders.appData + QStringLiteral("/attachments/t1")));
}

// Here the name and extension are acceptable and the failure comes later, so all the cases give
// the same general text instead of a specific reason.
TEST_F(AttachmentService, FailuresAfterTheCheckReadAsNotSaved) {
    const QString notSaved = QStringLiteral("That file could not be saved.");
    // A source that vanished, a pipe, and a task id that would leave the folder.
    EXPECT_EQ(test::await(service->attach(QStringLiteral("gone.txt"), folders.dir.filePath(QStringLiteral("gone.txt")),
                                          QStringLiteral("t1"), key)).second,
              notSaved);
    const QString hostileSource = folders.write(folders.dir.filePath(QStringLiteral("ok.txt")), "x");
    EXPECT_EQ(test::await(service->attach(QStringLiteral("ok.txt"), hostileSource, QStringLiteral("../../x"), key)).second,
              notSaved);
    // The row insert fails (no such task): the copy goes too.
    EXPECT_EQ(test::await(service->attach(QStringLiteral("ok.txt"), hostileSource, QStringLiteral("no-task"), key)).second,
              notSaved);
    EXPECT_EQ(rows(), 0);
    // Asks only that the folder holds no files, not that it is absent: the copy was made before
    // the insert failed, so an empty folder may remain.
    EXPECT_TRUE(QDir(folders.appData + QStringLiteral("/attachments/no-task")).isEmpty());
    // From the attachments folder, two steps up lead out of the app data folder, so this looks for
    // x outside it.
    EXPECT_FALSE(QFileInfo::exists(folders.dir.filePath(QStringLiteral("x"))));
}

// A chosen name so long that the key prefix breaks the column limit is shortened, not lost.
TEST_F(AttachmentService, VeryLongNamesAreShortenedToFit) {
    // The typed name has 304 characters and the key with its dash adds 11, making 315. To fit 255
    // the middle is cut: 11 for the prefix, 240 times n and 4 for ".txt", so both the key and the
    // extension survive.
    const QString name = QString(300, u'n') + QStringLiteral(".txt");
    const QString source = folders.write(folders.dir.filePath(QStringLiteral("long.txt")), "x");
    const auto [attachment, error] = test::await(service->attach(name, source, QStringLiteral("t1"), key));
    ASSERT_TRUE(attachment) << error.value_or(QString()).toStdString();
    EXPECT_EQ(attachment->fileName().size(), 255);
    EXPECT_TRUE(attachment->fileName().startsWith(key + QStringLiteral("-nnn")));
    EXPECT_TRUE(attachment->fileName().endsWith(QStringLiteral("n.txt")));
}

// The file of b is deleted behind the service's back. Removing b must still drop its row, or the
// user would be left with an entry that can never be removed.
TEST_F(AttachmentService, RemoveDeletesRowAndFileEvenWhenTheFileIsGone) {
    const TaskAttachment a = attached(QStringLiteral("a.txt"));
    const TaskAttachment b = attached(QStringLiteral("b.txt"));
    QFile::remove(folders.appData + u'/' + b.relativePath());
    test::await(service->remove(a));
    test::await(service->remove(b));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(QFileInfo::exists(folders.appData + u'/' + a.relativePath()));
}

// The sheet gets a copy in the exports folder, with the subject taken from the shown name. A
// refusal by the sheet and a missing stored file have different texts.
TEST_F(AttachmentService, ShareOne) {
    const TaskAttachment a = attached(QStringLiteral("a.pdf"));
    EXPECT_EQ(test::await(service->shareOne(a, std::nullopt)), std::nullopt);
    ASSERT_EQ(share->calls.size(), 1);
    EXPECT_EQ(share->calls.first().subject, a.fileName());
    EXPECT_EQ(share->calls.first().files.first().mimeType, QStringLiteral("application/pdf"));
    // The receiver gets a copy under the shown name, never the stored "<id>.pdf".
    const QString shared = share->calls.first().files.first().path;
    EXPECT_EQ(QFileInfo(shared).fileName(), a.fileName());
    EXPECT_TRUE(shared.startsWith(folders.exports + u'/'));
    QFile copy(shared);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "content");

    share->accept = false;
    EXPECT_EQ(test::await(service->shareOne(a, std::nullopt)), QStringLiteral("That file could not be shared."));
    // The sheet still refuses at this point, yet the text is about the missing file, so the file
    // is looked up before the sheet's answer matters.
    QFile::remove(folders.appData + u'/' + a.relativePath());
    EXPECT_EQ(test::await(service->shareOne(a, std::nullopt)), QStringLiteral("That file is no longer on this device."));
}

TEST_F(AttachmentService, ShareAllPacksUniqueSafeNames) {
    // Both picks end up with the shown name TVK-12-k3p-a.txt, which is fine in the database but
    // would clash inside one zip.
    QList<TaskAttachment> files{attached(QStringLiteral("a.txt"), "1"), attached(QStringLiteral("a.txt"), "2")};
    // Names as another program version or a hand-edited database might hold them.
    for (const QString &hostile : {QStringLiteral("../../evil.txt"), QStringLiteral("dir/x.txt"),
                                   QStringLiteral("nul") + QChar(0) + QStringLiteral(".txt")}) {
        // The file is attached normally so that there is something to pack; only the name in this
        // in-memory copy is swapped. The row keeps its ordinary name.
        TaskAttachment::Fields f = attached(QStringLiteral("h.txt"), "h").fields();
        f.fileName = hostile;
        files.append(TaskAttachment(f));
    }
    QList<std::pair<int, int>> progress;
    EXPECT_EQ(test::await(service->shareAll(files, [&](int d, int t) { progress.append({d, t}); }, QStringLiteral("My App"),
                                            std::nullopt, key)),
              std::nullopt);
    // One call per file: the two a.txt and the three renamed ones.
    EXPECT_EQ(progress.size(), 5);
    ASSERT_EQ(share->calls.size(), 1);
    EXPECT_EQ(share->calls.first().subject, key + QStringLiteral(" files"));
    const SharedFile zip = share->calls.first().files.first();
    EXPECT_EQ(zip.mimeType, QStringLiteral("application/zip"));
    // The project name and the key are lowercased and joined with dashes, so "My App" appears as
    // my-app.
    EXPECT_EQ(zip.path, folders.exports + QStringLiteral("/my-app-tvk-12-k3p-attachments.zip"));
    // Entries follow the order of the list passed in. A repeated name gets its number before the
    // extension. Each slash and the null character become an underscore, so "../../evil.txt" turns
    // into ".._.._evil.txt" and an unpacking program sees a single file name instead of a path
    // that climbs out of its folder.
    EXPECT_EQ(listZip(zip.path).names,
              (QStringList{key + QStringLiteral("-a.txt"), key + QStringLiteral("-a (2).txt"), QStringLiteral(".._.._evil.txt"),
                           QStringLiteral("dir_x.txt"), QStringLiteral("nul_.txt")}));
}

// Each way of failing has its own text except the last two, which share kPackaging. An empty list
// and a list whose files have all gone are told apart, and neither reaches the sheet.
TEST_F(AttachmentService, ShareAllTexts) {
    EXPECT_EQ(test::await(service->shareAll({}, ignore, QStringLiteral("P"), std::nullopt, key)),
              QStringLiteral("There is nothing to share."));
    const TaskAttachment a = attached(QStringLiteral("a.txt"));
    QFile::remove(folders.appData + u'/' + a.relativePath());
    EXPECT_EQ(test::await(service->shareAll({a}, ignore, QStringLiteral("P"), std::nullopt, key)),
              QStringLiteral("None of those files are on this device any more."));
    EXPECT_TRUE(share->calls.isEmpty());

    const TaskAttachment b = attached(QStringLiteral("b.txt"));
    // "plain" is a regular file, so no folder can be created beneath it and the zip has nowhere to
    // go.
    const QString blocked = folders.write(folders.dir.filePath(QStringLiteral("plain")), "x") + QStringLiteral("/out");
    // The app data folder stays the same, so the stored file of b is still found and only the
    // export side fails.
    makeService(std::make_shared<AttachmentFileStore>([this]() -> QCoro::Task<QString> { co_return QString(folders.appData); },
                                                      [blocked] { return blocked; }));
    EXPECT_EQ(test::await(service->shareAll({b}, ignore, QStringLiteral("P"), std::nullopt, key)), kPackaging);
    share->accept = false;
    // With the working store back, the zip can be written and the refusal by the sheet is the only
    // thing left to fail.
    makeService(folders.store);
    EXPECT_EQ(test::await(service->shareAll({b}, ignore, QStringLiteral("P"), std::nullopt, key)), kPackaging);
}

// A selection without files is refused even though there is a text to send, since the text only
// accompanies the files.
TEST_F(AttachmentService, ShareProjectSelectionPutsTheTextFirst) {
    EXPECT_EQ(test::await(service->shareProjectSelection(QStringLiteral("My App"), QStringLiteral("all"), {},
                                                         QStringLiteral("text"), QStringLiteral("tvk-tasks.txt"), ignore,
                                                         std::nullopt)),
              QStringLiteral("There are no files in that selection."));
    // A file named like the text entry gets a number instead of a second entry of that name.
    const TaskAttachment a = attached(QStringLiteral("tvk-tasks.txt"));
    TaskAttachment::Fields f = a.fields();
    // Attaching put the key in front of the name, so the plain name is set back by hand to make it
    // collide with the text entry.
    f.fileName = QStringLiteral("tvk-tasks.txt");
    EXPECT_EQ(test::await(service->shareProjectSelection(QStringLiteral("My App"), QStringLiteral("Launch • Beta"),
                                                         {TaskAttachment(f)}, QStringLiteral("the text"),
                                                         QStringLiteral("tvk-tasks.txt"), ignore, std::nullopt)),
              std::nullopt);
    ASSERT_EQ(share->calls.size(), 1);
    EXPECT_EQ(share->calls.first().subject, QStringLiteral("My App files"));
    const QString path = share->calls.first().files.first().path;
    // The selection's label joins the project in the zip name, with the bullet and the spaces
    // around it reduced to one dash. The subject names only the project.
    EXPECT_TRUE(path.endsWith(QStringLiteral("/my-app-launch-beta-attachments.zip")));
    const test::ZipListing zip = listZip(path);
    EXPECT_EQ(zip.names, (QStringList{QStringLiteral("tvk-tasks.txt"), QStringLiteral("tvk-tasks (2).txt")}));
    // The first entry holds the text itself, so it was the attachment that got renamed and not the
    // text.
    EXPECT_EQ(zip.contents.value(0), "the text");
}

TEST_F(AttachmentService, ClearAllRemovesOnlyOurFolder) {
    attached(QStringLiteral("a.txt"));
    test::await(folders.store->clearAll());
    EXPECT_FALSE(QFileInfo::exists(folders.appData + QStringLiteral("/attachments")));
    EXPECT_TRUE(QFileInfo::exists(folders.appData));

    // When "attachments" is a link, the link goes and what it points at stays.
    const QString elsewhere = folders.write(folders.dir.filePath(QStringLiteral("elsewhere/keep.txt")), "keep");
    // The first clearAll has removed the real folder, which frees its name for the link.
    QFile::link(QFileInfo(elsewhere).absolutePath(), folders.appData + QStringLiteral("/attachments"));
    test::await(folders.store->clearAll());
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    // Asks about the link itself, because QFileInfo::exists would follow it to the target.
    EXPECT_FALSE(QFileInfo(folders.appData + QStringLiteral("/attachments")).isSymLink());
}

// Two ways of cleaning the exports folder: by age, which leaves recent files alone, and clearAll,
// which empties it along with the attachments.
TEST_F(AttachmentService, ExportsAreClearedWithTheAttachmentsAndOldOnesAtStartUp) {
    const QString fresh = folders.write(folders.exports + QStringLiteral("/tvk-tasks.txt"), "text");
    const QString old = folders.write(folders.exports + QStringLiteral("/tvk-attachments.zip"), "zip");
    // QFile can set a file time only while the file is open, hence the open and close around it.
    // Two days back puts it before the one day cutoff used below, while the other export has just
    // been written.
    QFile stale(old);
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stale.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    stale.close();

    folders.store->removeExportsOlderThan(QDateTime::currentDateTime().addDays(-1));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(fresh));

    test::await(folders.store->clearAll());
    EXPECT_TRUE(QDir(folders.exports).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folders.exports)) << "the folder itself stays ours";
}

// Three folders cover the cases: t1 has a task row that is deleted later, t2 has a task row
// throughout, and "gone" never had one. The file under t2 has no attachment row and still stays,
// so it is the task row that decides.
TEST_F(AttachmentService, TheFilesOfATaskGoWhenItsRowGoesHowever) {
    attached(QStringLiteral("a.txt"));
    store(test::task(QStringLiteral("t2")));
    const QString keep = folders.write(QStringLiteral("attachments/t2/x-b.txt"), "b");
    const QString stale = folders.write(QStringLiteral("attachments/gone/x-c.txt"), "c");
    // Made before the sweep reads the rows, as a folder of a task deleted long ago would be.
    for (const char *folder : {"/attachments/t1", "/attachments/gone"}) {
        const QByteArray path = QFile::encodeName(folders.appData + QString::fromLatin1(folder));
        // Sets the folder's own times, not those of its files. This has to follow the writes
        // above, because adding a file to a folder renews its modification time.
        const struct utimbuf minuteAgo{std::time(nullptr) - 60, std::time(nullptr) - 60};
        ASSERT_EQ(::utime(path.constData(), &minuteAgo), 0);
    }

    AttachmentFolderSweeper sweeper(db, folders.store, 10);
    // The spy is connected before start so that the first sweep cannot finish unseen.
    QSignalSpy swept(&sweeper, &AttachmentFolderSweeper::swept);
    sweeper.start();
    ASSERT_TRUE(swept.wait(tovrin::test::kHangLimitMs));
    // One folder went in this sweep, "gone"; t1 and t2 still have their rows.
    EXPECT_EQ(swept.takeFirst().at(0).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(keep));

    // A deletion as sync applies it: straight SQL, no service involved.
    test::await(db->write([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM tasks WHERE id = 't1'")); }));
    // Nobody calls start again: the deleted row alone has to bring on the second sweep, which now
    // takes the folder of t1.
    ASSERT_TRUE(swept.wait(tovrin::test::kHangLimitMs));
    EXPECT_FALSE(QFileInfo::exists(folders.appData + QStringLiteral("/attachments/t1")));
    EXPECT_TRUE(QFileInfo::exists(keep));
}

TEST_F(AttachmentService, WatchForTaskFollowsTheTable) {
    auto stream = service->watchForTask(QStringLiteral("t1"));
    QSignalSpy changed(stream.get(), &db::QueryStreamBase::changed);
    // The first change delivers the result for the still empty table. Waiting for it here keeps it
    // from being mistaken for the attachments made below.
    ASSERT_TRUE(changed.wait(tovrin::test::kHangLimitMs));
    EXPECT_TRUE(stream->value()->isEmpty());
    // Moving the clock by ten seconds before each attach gives the two rows different creation
    // times, so their order is certain.
    now = now.addSecs(10);
    const TaskAttachment first = attached(QStringLiteral("a.txt"));
    now = now.addSecs(10);
    const TaskAttachment second = attached(QStringLiteral("b.txt"));
    // The two inserts may arrive as one change or two, and may have been delivered while
    // attaching. The size is therefore checked before each wait, and a wait that runs out ends the
    // loop so the comparison below fails instead of hanging.
    while (stream->value()->size() < 2 && changed.wait(tovrin::test::kHangLimitMs)) {
    }
    // The list of one task runs oldest first, while the project-wide list in the next check runs
    // newest first.
    EXPECT_EQ(*stream->value(), (QList<TaskAttachment>{first, second}));
    EXPECT_EQ(test::await(service->everything(QStringLiteral("p1"))), (QList<TaskAttachment>{second, first}));
}

// Reuses the whole fixture under its own suite name; only folders, share, now and the stored task
// t1 are needed here.
class TextExport : public AttachmentService {};

// The last argument holds the tasks to export. When it is empty the export is refused even though
// the first list still contains t, and the text names the selection if there is one, as with
// "Launch • Beta".
TEST_F(TextExport, WritesIntoThePrivateFolderAndShares) {
    TaskExportService exports(std::make_shared<TaskExportFileStore>(folders.exports), share, [this] { return now; });
    const Task t = get(QStringLiteral("t1"));
    EXPECT_EQ(test::await(exports.share({t}, std::nullopt, {}, QStringLiteral("TVK"), QStringLiteral("My App"),
                                        std::nullopt, {t})),
              std::nullopt);
    ASSERT_EQ(share->calls.size(), 1);
    EXPECT_EQ(share->calls.first().subject, QStringLiteral("My App tasks"));
    const SharedFile file = share->calls.first().files.first();
    EXPECT_EQ(file.mimeType, QStringLiteral("text/plain"));
    // The expected name is built from the same now that the service reads through its clock, so a
    // date in it cannot drift between the two.
    EXPECT_EQ(file.path, folders.exports + u'/' + TaskExportUsecases::fileName(now, std::nullopt, QStringLiteral("TVK")));
    QFile written(file.path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Only the heading and the task count are checked here, not the rest of the text.
    EXPECT_TRUE(written.readAll().startsWith("My App (TVK)\n1 task"));

    EXPECT_EQ(test::await(exports.share({t}, std::nullopt, {}, QStringLiteral("TVK"), QStringLiteral("P"), std::nullopt, {})),
              QStringLiteral("There are no tasks to export."));
    EXPECT_EQ(test::await(exports.share({t}, QStringLiteral("Launch • Beta"), {}, QStringLiteral("TVK"), QStringLiteral("P"),
                                        std::nullopt, {})),
              QStringLiteral("There are no tasks in Launch • Beta to export."));
    share->accept = false;
    EXPECT_EQ(test::await(exports.share({t}, std::nullopt, {}, QStringLiteral("TVK"), QStringLiteral("P"), std::nullopt, {t})),
              QStringLiteral("That export could not be shared."));
    TaskExportService blocked(std::make_shared<TaskExportFileStore>(folders.dir.filePath(QStringLiteral("none/at/all"))),
                              share);
    EXPECT_EQ(test::await(blocked.share({t}, std::nullopt, {}, QStringLiteral("TVK"), QStringLiteral("P"), std::nullopt, {t})),
              QStringLiteral("That export could not be shared."));
}

} // namespace
} // namespace tovrin
