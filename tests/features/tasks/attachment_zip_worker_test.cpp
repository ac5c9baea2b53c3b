/*
 * Runs the attachment store against real files, links and named pipes in a temporary folder, and
 * reads the archives back to see what was packed. Most tests await the store's zip call and
 * compare its result with the progress recorded by the fixture; one calls the worker function
 * directly to see its raw replies. The last test covers the other direction, copying a chosen file
 * into the store. A refused attachment is skipped when packing but throws when storing.
 */
#include "features/tasks/data/attachment_zip_worker.h"
#include "features/tasks/domain/attachment_usecases.h"

#include "attachment_files_fixture.h"
#include "support/qml_harness.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tovrin {
namespace {

using test::AttachmentFolders;
using test::listZip;

using Progress = std::pair<int, int>;

constexpr QFile::Permissions k0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

class AttachmentZip : public ::testing::Test {
protected:
    AttachmentFolders folders;
    // Filled by record below. A fresh fixture is built for each test, so it starts empty.
    QList<Progress> progress;
    std::function<void(int, int)> record = [this](int done, int total) {
        // Progress arrives on the thread that asked for the archive.
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        progress.append({done, total});
    };
};

TEST_F(AttachmentZip, MissingSecondFileIsSkippedWithProgressInOrder) {
    folders.write(QStringLiteral("attachments/t1/one.txt"), "first");
    folders.write(QStringLiteral("attachments/t1/three.pdf"), "third");
    const ZipResult result = test::await(folders.store->zip(
        {{QStringLiteral("TVK-1-abc-one.txt"), QStringLiteral("attachments/t1/one.txt")},
         {QStringLiteral("TVK-1-abc-two.txt"), QStringLiteral("attachments/t1/two.txt")},
         {QStringLiteral("TVK-1-abc-three.pdf"), QStringLiteral("attachments/t1/three.pdf")}},
        QStringLiteral("my-app-all-attachments.zip"), record,
        {{QStringLiteral("tvk-tasks-2026-03-07.txt"), QStringLiteral("Task text ✓")}}));

    // The total counts the attachments asked for, not those found, so the missing second file
    // still advances progress. The text entry is not counted.
    EXPECT_EQ(progress, (QList<Progress>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.file, folders.exports + QStringLiteral("/my-app-all-attachments.zip"));
    const test::ZipListing zip = listZip(result.file);
    // Text entries come first in the archive, then the attachments in the order they were asked
    // for, without a gap for the missing one.
    EXPECT_EQ(zip.names, (QStringList{QStringLiteral("tvk-tasks-2026-03-07.txt"), QStringLiteral("TVK-1-abc-one.txt"),
                                      QStringLiteral("TVK-1-abc-three.pdf")}));
    EXPECT_EQ(zip.contents, (QList<QByteArray>{QStringLiteral("Task text ✓").toUtf8(), "first", "third"}));
    // The text entry is a plain 0644 file.
    EXPECT_EQ(zip.permissions.value(0), k0644);
    // Kept for a look with other tools (zipinfo shows -rw-r--r-- and the UTF-8 flag).
    QFile::remove(test::testArtifactsDir() + QStringLiteral("/attachment-zip-sample.zip"));
    // QFile::copy refuses to overwrite, so the sample of an earlier run has to be removed first.
    QFile::copy(result.file, test::testArtifactsDir() + QStringLiteral("/attachment-zip-sample.zip"));
    // Nothing but the archive is left in the export folder.
    EXPECT_EQ(QDir(folders.exports).entryList(QDir::Files), QStringList{QStringLiteral("my-app-all-attachments.zip")});
}

TEST_F(AttachmentZip, OnlyTextEntryGivesNoProgressAndNothingAdded) {
    const ZipResult result = test::await(folders.store->zip({}, QStringLiteral("p-all-attachments.zip"), record,
                                                            {{QStringLiteral("t.txt"), QStringLiteral("x")}}));
    // Progress steps stand for attachments, and there are none here; the archive is written all
    // the same.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(listZip(result.file).names, QStringList{QStringLiteral("t.txt")});
}

TEST_F(AttachmentZip, ReplacesAnEarlierArchiveOfTheSameName) {
    folders.write(QStringLiteral("attachments/t1/a.txt"), "new");
    // An absolute path, because the export folder lies outside the application support folder.
    folders.write(folders.exports + QStringLiteral("/same.zip"), "old and not a zip");
    const ZipResult result = test::await(folders.store->zip(
        {{QStringLiteral("a.txt"), QStringLiteral("attachments/t1/a.txt")}}, QStringLiteral("same.zip"), record));
    // A single entry with the new content shows that the old file was replaced and not added to.
    EXPECT_EQ(listZip(result.file).contents, QList<QByteArray>{"new"});
}

TEST_F(AttachmentZip, UnwritableOutputFailsAndLeavesNoArchive) {
    folders.write(QStringLiteral("attachments/t1/a.txt"), "a");
    // A folder that cannot exist: its parent is a file (refused even when running as root).
    const QString blocked = folders.write(folders.dir.filePath(QStringLiteral("plain-file")), "x") + QStringLiteral("/out");
    // A store of its own, since the fixture's one exports to a folder that works. The path is
    // captured by value.
    AttachmentFileStore store([this]() -> QCoro::Task<QString> { co_return QString(folders.appData); }, [blocked] { return blocked; });
    EXPECT_THROW(test::await(store.zip({{QStringLiteral("a.txt"), QStringLiteral("attachments/t1/a.txt")}},
                                       QStringLiteral("x-attachments.zip"), record)),
                 AttachmentFileError);
    // The failure has to come before the first attachment is reported as done.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(blocked + QStringLiteral("/x-attachments.zip")));
}

TEST_F(AttachmentZip, FailedWriteLeavesNeitherArchiveNorPartialFile) {
    // The worker itself: an output folder removed after the request was made.
    const QString out = folders.dir.filePath(QStringLiteral("gone/x.zip"));
    QList<QVariantMap> replies;
    // The replies are read straight after the call, so the worker must have sent them by the time
    // it returns. Exactly one is expected: the error, with no progress before it.
    zipAttachmentsWorker({out, {{folders.write(QStringLiteral("attachments/t1/a.txt"), "a"), QStringLiteral("a.txt")}}, {}},
                         [&](const QVariantMap &m) { replies.append(m); });
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().value(QStringLiteral("type")).toString(), QStringLiteral("error"));
    EXPECT_FALSE(replies.first().value(QStringLiteral("message")).toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out));
}

// Paths from the database are checked: nothing outside the attachments folder, no links, no
// pipes; such entries count as missing.
TEST_F(AttachmentZip, PathsThatLeadElsewhereAreNotPacked) {
    const QString secret = folders.write(folders.dir.filePath(QStringLiteral("secret.txt")), "secret");
    folders.write(QStringLiteral("attachments/t1/ok.txt"), "ok");
    // The path itself stays inside the attachments folder; only following the link leads out of
    // it.
    QFile::link(secret, folders.appData + QStringLiteral("/attachments/t1/link.txt"));
    QDir().mkpath(folders.appData + QStringLiteral("/attachments"));
    // Here the folder is the link, so attachments/t2/secret.txt reaches the real file although its
    // last part is no link. Checking only the file itself would miss this.
    QFile::link(folders.dir.path(), folders.appData + QStringLiteral("/attachments/t2"));
    // Opening a pipe for reading normally waits for a writer, so a worker that tried would hang
    // the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folders.appData + QStringLiteral("/attachments/t1/pipe.txt")).constData(), 0600), 0);

    // Entry 4 climbs from app/attachments up two levels to the folder that holds secret.txt, so it
    // names an existing file. Entry 5 is the absolute path with one more slash in front.
    const ZipResult result = test::await(folders.store->zip(
        {{QStringLiteral("1"), QStringLiteral("attachments/t1/ok.txt")},
         {QStringLiteral("2"), QStringLiteral("attachments/t1/link.txt")},
         {QStringLiteral("3"), QStringLiteral("attachments/t2/secret.txt")},
         {QStringLiteral("4"), QStringLiteral("attachments/../../secret.txt")},
         {QStringLiteral("5"), QStringLiteral("/") + secret},
         {QStringLiteral("6"), QStringLiteral("attachments/t1/pipe.txt")}},
        QStringLiteral("safe.zip"), record));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(listZip(result.file).names, QStringList{QStringLiteral("1")});
    // Refused paths count as steps just like missing files, so progress still reaches the end.
    EXPECT_EQ(progress.size(), 6);
}

} // namespace
} // namespace tovrin

namespace tovrin {
namespace {

// What the chooser can hand over besides a plain file: nothing of it is kept.
TEST(AttachmentStore, CopiesOnlyRegularFilesWithinTheLimit) {
    AttachmentFolders folders;
    const QString pipe = folders.dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_THROW(test::await(folders.store->store(QStringLiteral("id1"), QStringLiteral("pipe.txt"), pipe, QStringLiteral("t1"))),
                 AttachmentFileError);
    // A folder is refused even though the name given for it looks like a text file.
    EXPECT_THROW(test::await(folders.store->store(QStringLiteral("id2"), QStringLiteral("dir.txt"), folders.dir.path(),
                                                  QStringLiteral("t1"))),
                 AttachmentFileError);
    // A file that grew past the limit after its size was checked.
    const QString big = folders.dir.filePath(QStringLiteral("big.txt"));
    QFile grown(big);
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly));
    // Sets the length to one byte over the limit without having to write that much content.
    ASSERT_TRUE(grown.resize(AttachmentUsecases::kMaxBytes + 1));
    grown.close();
    EXPECT_THROW(test::await(folders.store->store(QStringLiteral("id3"), QStringLiteral("big.txt"), big, QStringLiteral("t1"))),
                 AttachmentFileError);
    // None of the three refusals may leave a partial copy behind. This also holds if the folder
    // was never made.
    EXPECT_TRUE(QDir(folders.appData + QStringLiteral("/attachments/t1")).isEmpty());

    const QString exact = folders.write(folders.dir.filePath(QStringLiteral("exact.txt")), QByteArray(1000, 'x'));
    const AttachmentFileStore::StoredCopy copy =
        test::await(folders.store->store(QStringLiteral("id4"), QStringLiteral("TVK-1-abc-Exact.TXT"), exact, QStringLiteral("t1")));
    // The stored name comes from the id and the lower-cased extension of the name passed in, and
    // the path is relative to the application support folder.
    EXPECT_EQ(copy.relativePath, QStringLiteral("attachments/t1/id4.txt"));
    EXPECT_EQ(copy.bytes, 1000);
}

} // namespace
} // namespace tovrin
