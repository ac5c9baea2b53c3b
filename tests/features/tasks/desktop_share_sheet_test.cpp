#include "core/platform/desktop_share_sheet.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "support/coro.h"
#include "support/qml_harness.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

class DesktopShare : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.filePath(QStringLiteral("my-app-all-attachments.zip"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write("zip");
    }

    QTemporaryDir dir;
    QString file;
    QList<QUrl> opened;
    QStringList copied;
    bool desktopAnswers = true;
    DesktopShareSheet sheet{nullptr, [this](const QUrl &url) {
                                opened.append(url);
                                return desktopAnswers;
                            },
                            [this](const QString &text) { copied.append(text); }};
};

TEST_F(DesktopShare, OffersFilesAndRoutesEachChoice) {
    EXPECT_FALSE(test::await(sheet.shareFiles({{dir.filePath(QStringLiteral("missing.zip")), QStringLiteral("application/zip")}},
                                              QStringLiteral("S"), std::nullopt)));
    EXPECT_FALSE(sheet.shown());

    ASSERT_TRUE(test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("My App files"),
                                             QRectF(10, 20, 30, 40))));
    EXPECT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.subject(), QStringLiteral("My App files"));
    EXPECT_EQ(sheet.fileNames(), QStringList{QStringLiteral("my-app-all-attachments.zip")});
    EXPECT_FALSE(sheet.isText());
    EXPECT_EQ(sheet.origin(), QRectF(10, 20, 30, 40));

    EXPECT_TRUE(sheet.showInFolder());
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(dir.path()));
    EXPECT_FALSE(sheet.shown());

    test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("S"), std::nullopt));
    EXPECT_TRUE(sheet.copyPath());
    EXPECT_EQ(copied.last(), file);

    test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("S"), std::nullopt));
    desktopAnswers = false;
    EXPECT_FALSE(sheet.openFile());
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(file));
    EXPECT_FALSE(sheet.shown());
}

TEST_F(DesktopShare, TextIsCopied) {
    ASSERT_TRUE(test::await(sheet.shareText(QStringLiteral("# Notes"), QStringLiteral("Release notes 1.0"), std::nullopt)));
    EXPECT_TRUE(sheet.isText());
    EXPECT_TRUE(sheet.fileNames().isEmpty());
    EXPECT_TRUE(sheet.copyText());
    EXPECT_EQ(copied, QStringList{QStringLiteral("# Notes")});
    EXPECT_FALSE(test::await(sheet.shareText(QString(), QStringLiteral("S"), std::nullopt)));
}

TEST_F(DesktopShare, HostShowsTheRequestAndRunsTheChoice) {
    registerAppFonts();
    Toasts toasts(nullptr);
    for (const bool dark : {false, true}) {
        test::QmlHarness harness;
        DesktopShareSheet::installFor(harness.engine(), &sheet);
        Toasts::installFor(harness.engine(), &toasts);
        harness.setDarkTheme(dark);
        ASSERT_TRUE(harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle { color: Theme.canvas; ShareSheetHost {} }
)",
                                       {}, {720, 520}));
        test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("My App files"), std::nullopt));
        ASSERT_TRUE(harness.waitFor([&] {
            QQuickItem *button = harness.find(QStringLiteral("share-copy-path"));
            return button && button->isVisible() && button->opacity() == 1.0;
        }));
        harness.settle(300);
        harness.saveScreenshot(QStringLiteral("share-sheet-%1").arg(dark ? "dark" : "light"));
        EXPECT_FALSE(harness.find(QStringLiteral("share-copy-text"))->isVisible());
        ASSERT_TRUE(harness.click(QStringLiteral("share-copy-path")));
        EXPECT_EQ(copied.last(), file);
        EXPECT_TRUE(harness.waitFor([&] { return !sheet.shown(); }));
        EXPECT_EQ(toasts.message(), QStringLiteral("Path copied."));
    }
}

} // namespace
} // namespace tovrin
