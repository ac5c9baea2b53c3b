/*
 * Checks the share code in three steps: the module matrix on its own, the image drawn from it, and
 * the sheet that shows it in a window. Whether a code can be scanned is decided by the external
 * tool zbarimg where it is installed; without it the layout checks still run. The sheet tests use
 * the settings fixture under another name and look for their results in its fakes: the clipboard
 * text, the launcher's addresses and the share sheet's lists.
 */
#include "settings_ui_fixture.h"

#include "features/settings/domain/qr_code.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace tovrin::test {
namespace {

// What zbarimg reads from the image, or nothing when the tool is not installed.
std::optional<QString> decodeQr(const QImage &image, const QString &file) {
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        return std::nullopt;
    // Scanners want dark modules on light paper.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    // The unnamed painter is destroyed at the end of this statement, so the drawing is finished
    // before the image is saved.
    QPainter(&paper).drawImage(0, 0, image);
    EXPECT_TRUE(paper.save(file));
    QProcess process;
    process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file});
    EXPECT_TRUE(process.waitForFinished(tovrin::test::kHangLimitMs));
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

TEST(QrCode, UsesTheSmallestVersionThatHoldsTheBytesAtLevelH) {
    struct Case {
        QString text;
        int version;
    };
    // Byte capacity at level H: 7 bytes in version 1, 14 in version 2, 24 in version 3.
    const Case cases[] = {
        {"https:/", 1},
        {"https://", 2},
        {"https://tovrin", 2},
        {"https://tovrin.", 3},
        {"https://tovrin.app", 3},
        {QStringLiteral("https://tövrin.app"), 3},
        {"https://download.tovrin.app", 4},
    };
    // The length counts in UTF-8 bytes: 7, 8, 14, 15, 18, 19 and 27 for the texts above. The ö
    // takes two bytes, so that address of 18 characters has 19; the last one passes the 24 of
    // version 3 and goes to 4.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QrMatrix matrix = encodeQrCode(c.text);
        EXPECT_EQ(matrix.version, c.version);
        EXPECT_EQ(matrix.width, 17 + 4 * c.version);
        // The three finder patterns: dark 7×7 rings in three corners.
        for (const auto &[x0, y0] : {std::pair{0, 0}, {matrix.width - 7, 0}, {0, matrix.width - 7}}) {
            // At each origin the outer corners and the centre are dark, and one step in is the
            // light ring. In version 3 the right-hand origin is 29 - 7 = 22.
            EXPECT_TRUE(matrix.dark(x0, y0) && matrix.dark(x0 + 6, y0 + 6) && matrix.dark(x0 + 3, y0 + 3));
            EXPECT_FALSE(matrix.dark(x0 + 1, y0 + 1));
        }
    }
    EXPECT_TRUE(encodeQrCode(QString()).isNull());
    EXPECT_TRUE(encodeQrCode(QString(4000, u'x')).isNull()) << "too long for any version";
}

TEST(QrCode, DrawnCodeReadsBackAsTheAddress) {
    QTemporaryDir dir;
    // The two sizes the sheet uses. With a margin of 10 they leave 180 and 200 pixels for 29
    // modules, a little over 6 and almost 7 each, so pixel 11 is still in the first module.
    for (const int side : {200, 220}) {
        SCOPED_TRACE(side);
        const QImage image = renderQrCode(encodeQrCode("https://tovrin.app"), side, 10);
        ASSERT_EQ(image.size(), QSize(side, side));
        EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0) << "the margin is transparent";
        EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::black)) << "the finder starts at the margin";
        const auto decoded = decodeQr(image, dir.filePath(QStringLiteral("qr.png")));
        // Skipping leaves the test at once, so without the tool only the first size is checked.
        if (!decoded)
            GTEST_SKIP() << "zbarimg is not installed (scripts/setup installs it); the layout was checked";
        EXPECT_EQ(*decoded, "https://tovrin.app");
    }
}

using ShareAppSheet = SettingsUiFixture;

TEST_F(ShareAppSheet, OffersTheAddressAsCodeAndLink) {
    ASSERT_TRUE(openShareSheet({1200, 800}));
    EXPECT_EQ(read("sheet-title"), "Share Tovrin");
    EXPECT_EQ(read("sheet-subtitle"), "Scan the code or share the link for all platform downloads.");
    QQuickItem *code = ui.find("share-app-qr-code");
    ASSERT_NE(code, nullptr);
    // The address has 18 bytes, more than the 14 of version 2, so the code is version 3 with 17 +
    // 4 * 3 = 29 modules a side.
    EXPECT_EQ(QQmlProperty::read(code, "version").toInt(), 3);
    EXPECT_EQ(QQmlProperty::read(code, "moduleCount").toInt(), 29);
    EXPECT_EQ(code->width(), 200) << "medium and expanded windows";
    EXPECT_EQ(ui.find("share-app-qr")->property("radius").toInt(), 20);
    EXPECT_EQ(ui.find("share-app-qr")->width(), 224) << "12 inside the card on each side";
    EXPECT_EQ(read("share-app-open-website", "label"), "Open website");
    EXPECT_EQ(read("share-app-native-share", "label"), "Share link");
    EXPECT_EQ(read("share-app-copy-link", "label"), "Copy link");
    QQuickItem *open = ui.find("share-app-open-website");
    QQuickItem *share = ui.find("share-app-native-share");
    EXPECT_EQ(share->mapToScene({0, 0}).y() - open->mapToScene({0, open->height()}).y(), 12);
    EXPECT_LT(code->mapToScene({0, 0}).x() + code->width(), open->mapToScene({0, 0}).x()) << "side by side";

    // The code as drawn on screen reads back as the address.
    QTemporaryDir dir;
    // The grab is cut by scene coordinates, which are its pixels at a device pixel ratio of 1.
    const QPointF at = code->mapToScene({0, 0});
    const QImage shot = ui.grab().copy(QRectF(at, code->size()).toRect());
    if (const auto decoded = decodeQr(shot, dir.filePath(QStringLiteral("screen-qr.png")))) {
        EXPECT_EQ(*decoded, "https://tovrin.app");
    }

    ASSERT_TRUE(ui.click("share-app-copy-link"));
    EXPECT_EQ(clipboard, "https://tovrin.app");
    EXPECT_EQ(toasts.message(), "Website link copied");

    ASSERT_TRUE(ui.click("share-app-native-share"));
    ASSERT_TRUE(ui.waitFor([&] { return !shareSheet->texts.isEmpty(); }));
    EXPECT_EQ(shareSheet->texts, QStringList{QStringLiteral("Tovrin — Finish what you start.\nhttps://tovrin.app")});
    EXPECT_EQ(shareSheet->subjects, QStringList{"Tovrin"});
    ASSERT_TRUE(shareSheet->origins.first().has_value());
    EXPECT_GT(shareSheet->origins.first()->width(), 0);

    // Both are switched after the sheet has opened; neither may add anything to the address.
    ui.setDarkTheme(true);
    adsEnabled = true;
    ASSERT_TRUE(ui.click("share-app-open-website"));
    ASSERT_TRUE(ui.waitFor([&] { return !launcher->opened.isEmpty(); }));
    EXPECT_EQ(launcher->opened, QStringList{"https://tovrin.app"}) << "the plain address, no display flags";
}

// Opened as its window shows, it takes the window's size class as every sheet does: the centred
// dialog from 720 on, the bottom sheet below.
TEST_F(ShareAppSheet, IsTheCentredDialogFrom720AndTheBottomSheetBelow) {
    for (const int width : {719, 720, 1200}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(openShareSheet({width, 860}));
        QQuickItem *dialog = ui.find("vask-desktop-dialog");
        QQuickItem *sheet = ui.find("vask-sheet");
        // Both items exist at each width and only their visibility differs, so the width decides
        // which one shows.
        ASSERT_TRUE(dialog && sheet);
        EXPECT_EQ(dialog->isVisible(), width >= 720);
        EXPECT_EQ(sheet->isVisible(), width < 720);
        if (width >= 720) {
            EXPECT_LT(dialog->width(), width);
            // The position is rounded to a whole pixel: a dialog 561 wide in a window of 1200
            // would stand at 319.5 and so goes to 320.
            EXPECT_DOUBLE_EQ(dialog->mapToScene(QPointF(0, 0)).x(), std::round((width - dialog->width()) / 2));
        }
    }
}

TEST_F(ShareAppSheet, CompactWindowsStackALargerCode) {
    ASSERT_TRUE(openShareSheet({400, 860}));
    QQuickItem *code = ui.find("share-app-qr-code");
    QQuickItem *open = ui.find("share-app-open-website");
    ASSERT_TRUE(code && open);
    EXPECT_EQ(code->width(), 220);
    EXPECT_LT(code->mapToScene({0, code->height()}).y(), open->mapToScene({0, 0}).y()) << "the code stands above";
}

} // namespace
} // namespace tovrin::test
