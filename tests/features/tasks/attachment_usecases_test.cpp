/*
 * Pins down the naming and acceptance rules for attachments with tables of inputs and exact
 * results, calling static helpers directly without touching a file. The rules cover the shared
 * name, the name on disk, the archive and its entries, and the size and rejection texts. Several
 * build on each other: archive names must already be valid entry names, and numbering must respect
 * names that an earlier numbering produced. A change to one helper can therefore fail a test
 * written for another.
 */
#include "features/tasks/domain/attachment_usecases.h"
#include "features/tasks/domain/task_attachment.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using U = AttachmentUsecases;

TEST(AttachmentNames, CopyLayoutAndSharedNames) {
    // The task key and a dash go in front, and the file's own upper and lower case is kept.
    EXPECT_EQ(U::shareNameFor(QStringLiteral("Brief.PDF"), QStringLiteral("TVK-12-k3p")), QStringLiteral("TVK-12-k3p-Brief.PDF"));
    // Already prefixed (case aside): not prefixed twice.
    EXPECT_EQ(U::shareNameFor(QStringLiteral("tvk-12-k3p-brief.pdf"), QStringLiteral("TVK-12-k3p")),
              QStringLiteral("tvk-12-k3p-brief.pdf"));
    // Blanks around the name are trimmed before the prefix goes on, otherwise they would end up in
    // the middle.
    EXPECT_EQ(U::shareNameFor(QStringLiteral("  notes.txt "), QStringLiteral("TVK-1-abc")), QStringLiteral("TVK-1-abc-notes.txt"));
    // On disk only the id and the lower-cased extension are used, so two files of the same name
    // cannot collide. A missing extension, or a name ending in a dot, leaves the bare id with no
    // dot after it.
    EXPECT_EQ(U::storedNameFor(QStringLiteral("TVK-12-k3p-Brief.PDF"), QStringLiteral("id1")), QStringLiteral("id1.pdf"));
    EXPECT_EQ(U::storedNameFor(QStringLiteral("README"), QStringLiteral("id1")), QStringLiteral("id1"));
    EXPECT_EQ(U::storedNameFor(QStringLiteral("trailing."), QStringLiteral("id1")), QStringLiteral("id1"));
    EXPECT_EQ(U::directoryFor(QStringLiteral("t-1")), QStringLiteral("attachments/t-1"));
    // Both parts are reduced to lower-case words joined by dashes. The exclamation mark leaves no
    // dash behind, and the bullet with its two blanks becomes a single one.
    EXPECT_EQ(U::zipNameFor(QStringLiteral("My App!"), QStringLiteral("TVK-12-k3p")),
              QStringLiteral("my-app-tvk-12-k3p-attachments.zip"));
    EXPECT_EQ(U::zipNameFor(QStringLiteral("My App"), QStringLiteral("Launch • Beta")),
              QStringLiteral("my-app-launch-beta-attachments.zip"));
}

TEST(AttachmentNames, ExtensionAndImage) {
    // The extension is what follows the last dot, so a.b.webp gives webp. A leading dot counts
    // here, which makes env the extension of .env; numbering, tested further down, treats that
    // same name as having none.
    struct Case {
        QString name;
        QString extension;
        bool image;
    } cases[] = {
        {QStringLiteral("a.PNG"), QStringLiteral("png"), true},   {QStringLiteral("a.b.webp"), QStringLiteral("webp"), true},
        {QStringLiteral("a.pdf"), QStringLiteral("pdf"), false},  {QStringLiteral("README"), QString(), false},
        {QStringLiteral("ends."), QString(), false},              {QStringLiteral(".env"), QStringLiteral("env"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(U::extensionOf(c.name), c.extension);
        EXPECT_EQ(TaskAttachment({.fileName = c.name}).isImage(), c.image);
    }
}

TEST(AttachmentNames, RejectionTexts) {
    // An empty reason means the file is accepted. The limit is 25 x 1024 x 1024 = 26,214,400
    // bytes: a file of exactly that size passes and one byte more is refused. A negative size is
    // reported like an empty file.
    struct Case {
        QString name;
        qint64 size;
        std::optional<QString> reason;
    } cases[] = {
        {QStringLiteral("archive.7z"), 10, QStringLiteral(".7z files cannot be opened on both platforms.")},
        {QStringLiteral("README"), 10, QStringLiteral("That file has no extension, so nothing can open it.")},
        {QStringLiteral("a.txt"), 0, QStringLiteral("That file is empty.")},
        {QStringLiteral("a.txt"), -1, QStringLiteral("That file is empty.")},
        {QStringLiteral("big.MP4"), 26'214'401, QStringLiteral("That file is larger than 25.0 MB.")},
        {QStringLiteral("edge.pdf"), 26'214'400, std::nullopt},
        {QStringLiteral("ok.JPEG"), 1, std::nullopt},
        // The size does not matter for a refused type.
        {QStringLiteral("tool.exe"), 0, QStringLiteral(".exe files cannot be opened on both platforms.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(U::rejectionReason(c.name, c.size), c.reason);
    }
    for (const char *ext : {"3gp", "avi", "bmp", "doc", "gif", "gz", "gzip", "htm", "html", "ico", "jpeg", "jpg", "mp3",
                            "mp4", "mpeg", "mpg", "pdf", "png", "ppt", "rtf", "tar", "tgz", "txt", "wav", "wm", "wmv",
                            "xls", "xml", "zip"})
        EXPECT_TRUE(U::isSupported(QStringLiteral("f.") + QString::fromLatin1(ext))) << ext;
    // The whole extension has to match, so docx does not slip in through doc.
    EXPECT_FALSE(U::isSupported(QStringLiteral("f.docx")));
}

TEST(AttachmentNames, FormatSize) {
    // The unit is picked from the byte count before rounding. 1535 / 1024 is just under 1.5 and
    // gives 1 KB, 1536 gives 2 KB, and 1048575 stays in kilobytes as 1024 KB although it rounds to
    // a full megabyte. Only megabytes carry a decimal.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1 KB"},       {1535, "1 KB"},     {1536, "2 KB"},
        {1048575, "1024 KB"}, {1048576, "1.0 MB"},  {26214400, "25.0 MB"}, {1572864, "1.5 MB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(U::formatSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(AttachmentNames, SlugAndNumbering) {
    // A run of other characters becomes one dash, and none is left at either end.
    EXPECT_EQ(U::slug(QStringLiteral("  My App! — Beta 2 ")), QStringLiteral("my-app-beta-2"));
    // Accented letters are dropped, not turned into plain ones, so only the t remains. A name made
    // up of nothing else gives an empty slug, which callers have to expect.
    EXPECT_EQ(U::slug(QStringLiteral("Été")), QStringLiteral("t"));
    EXPECT_EQ(U::slug(QStringLiteral("!!!")), QString());
    // The number goes before the extension so the file type survives. In .env the dot starts the
    // name, so the number goes to the end.
    EXPECT_EQ(U::numbered(QStringLiteral("notes.txt"), 2), QStringLiteral("notes (2).txt"));
    EXPECT_EQ(U::numbered(QStringLiteral(".env"), 2), QStringLiteral(".env (2)"));
    EXPECT_EQ(U::numbered(QStringLiteral("b"), 3), QStringLiteral("b (3)"));

    // The first use of a name keeps it, and repeats count up from 2 separately for each name.
    EXPECT_EQ(U::uniqueNames({QStringLiteral("a.txt"), QStringLiteral("a.txt"), QStringLiteral("b"), QStringLiteral("b"),
                              QStringLiteral("b")}),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("a (2).txt"), QStringLiteral("b"), QStringLiteral("b (2)"),
                           QStringLiteral("b (3)")}));
    EXPECT_EQ(U::uniqueNames({QStringLiteral(".env"), QStringLiteral(".env")}),
              (QStringList{QStringLiteral(".env"), QStringLiteral(".env (2)")}));
    // Unpacked where case is ignored these would be one file.
    EXPECT_EQ(U::uniqueNames({QStringLiteral("Plan.pdf"), QStringLiteral("plan.pdf"), QStringLiteral("PLAN (2).pdf")},
                             {QStringLiteral("NOTES.txt")}),
              (QStringList{QStringLiteral("Plan.pdf"), QStringLiteral("plan (2).pdf"), QStringLiteral("PLAN (2) (2).pdf")}));
    // The second list holds names already taken: a file gives way to them even on its first
    // appearance, and they are not part of the result.
    EXPECT_EQ(U::uniqueNames({QStringLiteral("notes.txt")}, {QStringLiteral("NOTES.txt")}),
              (QStringList{QStringLiteral("notes (2).txt")}));
}

TEST(AttachmentNames, ZipNamesFitAndNeverStartWithADash) {
    struct Case {
        QString first;
        QString second;
        QString expected;
    };
    // 25 characters repeated 8 times give 200, enough to test the length bound below.
    const QString longName = QStringLiteral("A very long project name ").repeated(8);
    // Cyrillic text slugs to nothing, so such a part is left out together with its dash; if both
    // go, only attachments.zip remains. The empty expected name in the last row means that just
    // the general checks apply.
    const Case cases[] = {
        {QStringLiteral("My App"), QStringLiteral("Launch • Beta"), QStringLiteral("my-app-launch-beta-attachments.zip")},
        {QStringLiteral("Проект"), QStringLiteral("Этап"), QStringLiteral("attachments.zip")},
        {QStringLiteral("Проект"), QStringLiteral("TVK-12"), QStringLiteral("tvk-12-attachments.zip")},
        {longName, longName, QString()},
    };
    for (const Case &c : cases) {
        const QString name = U::zipNameFor(c.first, c.second);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(name, c.expected);
        }
        // The archive name must pass through the entry rules unchanged, so it can be used as a
        // file name as it is.
        EXPECT_EQ(name, U::safeEntryName(name)) << name.toStdString();
        // The 20 spare bytes cover the dash between the parts and the 16 of "-attachments.zip", 17
        // in all.
        EXPECT_LE(name.toUtf8().size(), 2 * U::kMaxZipNamePart + 20);
        // A double dash would appear if a part cut to length ended in a dash and was then joined.
        EXPECT_FALSE(name.contains(QStringLiteral("--"))) << name.toStdString();
    }
}

// A name that a numbering produced, given again, must not give a second entry of that name.
TEST(AttachmentNames, UniqueNamesNeverRepeat) {
    // The second a.txt takes "a (2).txt", so the file that really has that name must move on to "a
    // (2) (2).txt". Counting repeats of the original names alone would miss this clash.
    const QStringList names = U::uniqueNames(
        {QStringLiteral("a.txt"), QStringLiteral("a.txt"), QStringLiteral("a (2).txt"), QStringLiteral("notes.txt")},
        {QStringLiteral("notes.txt")});
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("a (2).txt"), QStringLiteral("a (2) (2).txt"),
                                  QStringLiteral("notes (2).txt")}));
}

TEST(AttachmentNames, HostileNamesBecomeSafeEntries) {
    // Each forbidden character becomes one underscore, so the colon and backslash after C give
    // two. Trailing dots and blanks are cut, and a name with nothing usable left becomes file.
    // Windows device names are recognised by the part before the first dot in either case, which
    // is why Com1.tar.gz gets a prefix and console.txt does not.
    struct Case {
        QString name;
        QString safe;
    } cases[] = {
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral("/abs/path.txt"), QStringLiteral("_abs_path.txt")},
        {QStringLiteral("C:\\Windows\\x.txt"), QStringLiteral("C__Windows_x.txt")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt"), QStringLiteral("a_b.txt")},
        {QStringLiteral("tab\there?.txt"), QStringLiteral("tab_here_.txt")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("."), QStringLiteral("file")},
        {QStringLiteral("   "), QStringLiteral("file")},
        {QStringLiteral("name. . "), QStringLiteral("name")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral("nul.txt"), QStringLiteral("_nul.txt")},
        {QStringLiteral("Com1.tar.gz"), QStringLiteral("_Com1.tar.gz")},
        {QStringLiteral("console.txt"), QStringLiteral("console.txt")},
        {QStringLiteral(".env"), QStringLiteral(".env")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(U::safeEntryName(c.name), c.safe);
    }

    // Very long names keep their extension and fit in the byte budget, never splitting a
    // character in two.
    const QString longAscii = QString(1000, u'x') + QStringLiteral(".pdf");
    const QString safeAscii = U::safeEntryName(longAscii);
    // 1004 bytes go in and the budget is filled exactly; the cut comes out of the part before the
    // extension.
    EXPECT_EQ(safeAscii.toUtf8().size(), U::kMaxEntryNameBytes);
    EXPECT_TRUE(safeAscii.endsWith(QStringLiteral("x.pdf")));
    // One of these takes four bytes in UTF-8 and two QChars, so 300 of them make 1200 bytes and a
    // cut at an arbitrary position could split one.
    QString emoji;
    for (int i = 0; i < 300; ++i)
        emoji += QString::fromUtf8("😀");
    const QString safeEmoji = U::safeEntryName(emoji + QStringLiteral(".png"));
    // At most, not exactly: dropping whole characters can leave up to three bytes of the budget
    // unused.
    EXPECT_LE(safeEmoji.toUtf8().size(), U::kMaxEntryNameBytes);
    EXPECT_TRUE(safeEmoji.endsWith(QString::fromUtf8("😀.png")));
    // Half a surrogate pair would turn into a replacement character in UTF-8, and the text would
    // not come back the same.
    EXPECT_EQ(QString::fromUtf8(safeEmoji.toUtf8()), safeEmoji);
}

TEST(AttachmentNames, PathSegmentsFromData) {
    EXPECT_TRUE(U::isSafePathSegment(QStringLiteral("6f1c2a7e-0a4b-4c2d-9e8f-0123456789ab")));
    // Separators, blanks, an embedded null and the empty string are all refused. Length counts
    // too: the 36 characters above pass, 65 do not.
    for (const QString &bad : {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral("../x"), QStringLiteral("a b"), QString(65, u'a'),
                               QStringLiteral("a") + QChar(0)})
        EXPECT_FALSE(U::isSafePathSegment(bad)) << bad.toStdString();
}

} // namespace
} // namespace tovrin
