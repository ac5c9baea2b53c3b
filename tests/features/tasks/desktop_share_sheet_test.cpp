/*
 * Tests the desktop share sheet first as a plain object and then through its QML pop-up. A share
 * call checks the request and marks the sheet as shown; a later choice is routed to one of two
 * callbacks and closes it again. The fixture replaces those callbacks with recorders, so no real
 * program is opened and the clipboard stays untouched. The pop-up tests install the same sheet on
 * a QML engine and make the choice with clicks or keys.
 */
#include "core/platform/desktop_share_sheet.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "support/coro.h"
#include "support/keyboard_walk.h"
#include "support/qml_harness.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

class DesktopShare : public ::testing::Test {
protected:
    void SetUp() override {
        // The file has to exist on disk, because the sheet refuses to share a missing one.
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
    // Declared last, since its callbacks write to the members above and must not outlive them.
    DesktopShareSheet sheet{nullptr, [this](const QUrl &url) {
                                opened.append(url);
                                return desktopAnswers;
                            },
                            [this](const QString &text) { copied.append(text); }};
};

TEST_F(DesktopShare, OffersFilesAndRoutesEachChoice) {
    // A refused request answers false and leaves the sheet hidden, so no empty pop-up appears.
    EXPECT_FALSE(test::await(sheet.shareFiles({{dir.filePath(QStringLiteral("missing.zip")), QStringLiteral("application/zip")}},
                                              QStringLiteral("S"), std::nullopt)));
    EXPECT_FALSE(sheet.shown());

    // The answer arrives once the request is on offer, not when the user has chosen, which is why
    // the sheet is still shown afterwards.
    ASSERT_TRUE(test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("My App files"),
                                             QRectF(10, 20, 30, 40))));
    EXPECT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.subject(), QStringLiteral("My App files"));
    EXPECT_EQ(sheet.fileNames(), QStringList{QStringLiteral("my-app-all-attachments.zip")});
    EXPECT_FALSE(sheet.isText());
    EXPECT_EQ(sheet.origin(), QRectF(10, 20, 30, 40));

    EXPECT_TRUE(sheet.showInFolder());
    // The folder that holds the file is opened, not the file.
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(dir.path()));
    EXPECT_FALSE(sheet.shown());

    // The choice before this closed the sheet, so each further one needs a new request.
    test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("S"), std::nullopt));
    EXPECT_TRUE(sheet.copyPath());
    EXPECT_EQ(copied.last(), file);

    test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("S"), std::nullopt));
    // When the desktop refuses, the caller gets false, but the address was still tried and the
    // sheet closes all the same.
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
    // Empty text is refused in the same way as a missing file.
    EXPECT_FALSE(test::await(sheet.shareText(QString(), QStringLiteral("S"), std::nullopt)));
}

TEST_F(DesktopShare, HostShowsTheRequestAndRunsTheChoice) {
    registerAppFonts();
    // Created outside the loop so that it outlives the engines it is installed on.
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
        // The button may not exist yet, so the pointer is checked first; full opacity means any
        // fade has ended before the screenshot and the click.
        ASSERT_TRUE(harness.waitFor([&] {
            QQuickItem *button = harness.find(QStringLiteral("share-copy-path"));
            return button && button->isVisible() && button->opacity() == 1.0;
        }));
        harness.settle(300);
        harness.saveScreenshot(QStringLiteral("share-sheet-%1").arg(dark ? "dark" : "light"));
        // A request for files must not offer the choice that belongs to text.
        EXPECT_FALSE(harness.find(QStringLiteral("share-copy-text"))->isVisible());
        ASSERT_TRUE(harness.click(QStringLiteral("share-copy-path")));
        // Only the last entry is compared, because the list keeps growing over both themes.
        EXPECT_EQ(copied.last(), file);
        // The sheet is shared by both passes, so it has to be closed before the next one begins.
        EXPECT_TRUE(harness.waitFor([&] { return !sheet.shown(); }));
        EXPECT_EQ(toasts.message(), QStringLiteral("Path copied."));
    }
}

// A keyboard user reaches everything in the pop-up: it takes the keyboard as it opens, Tab walks
// its buttons and stays inside it, and Escape closes it and puts the keyboard back where it was.
TEST_F(DesktopShare, TheKeyboardWalksThePopUpAndEscapeClosesIt) {
    registerAppFonts();
    Toasts toasts(nullptr);
    struct Case {
        const char *name;
        std::function<void()> share;
        // In the order Tab should reach them, which is compared exactly.
        QStringList buttons;
    };
    const QList<Case> cases{
        {"a file",
         [&] { test::await(sheet.shareFiles({{file, QStringLiteral("application/zip")}}, QStringLiteral("Files"), std::nullopt)); },
         {QStringLiteral("share-open"), QStringLiteral("share-show-in-folder"), QStringLiteral("share-copy-path")}},
        {"a text",
         [&] { test::await(sheet.shareText(QStringLiteral("https://tovrin.app/p/1"), QStringLiteral("Link"), std::nullopt)); },
         {QStringLiteral("share-copy-text")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::QmlHarness harness;
        DesktopShareSheet::installFor(harness.engine(), &sheet);
        Toasts::installFor(harness.engine(), &toasts);
        ASSERT_TRUE(harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle {
    color: Theme.canvas
    Item {
        anchors.fill: parent
        VaskButton { objectName: "page-share"; label: "Share link"; fullWidth: false; pressHandler: () => {} }
    }
    ShareSheetHost {}
}
)",
                                       {}, {720, 520}));
        QQuickItem *pageButton = harness.find(QStringLiteral("page-share"));
        ASSERT_TRUE(pageButton);
        // Gives the keyboard a known place on the page, so there is somewhere to return to after
        // Escape.
        pageButton->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pageButton->hasActiveFocus());

        c.share();
        QObject *popup = harness.findObject(QStringLiteral("share-sheet"));
        ASSERT_TRUE(popup);
        // A pop-up reports opened only once its enter transition has finished.
        ASSERT_TRUE(harness.waitFor([&] { return popup->property("opened").toBool(); }));
        QQuickItem *popupItem = nullptr;
        // Climbs from the focused item through its parents to the pop-up's root. That class is
        // private to Qt Quick Controls, so it is matched by name. If the focus is still on the
        // page, the climb ends with null.
        for (QQuickItem *at = harness.window()->activeFocusItem(); at && !popupItem; at = at->parentItem())
            if (at->inherits("QQuickPopupItem"))
                popupItem = at;
        ASSERT_TRUE(popupItem) << "the keyboard is still on the page beneath";

        const QList<test::FocusStop> stops = test::walkByTab(harness, 20);
        QStringList reached;
        for (const test::FocusStop &stop : stops)
            reached.append(stop.where);
        // An exact match also shows that Tab did not leave the pop-up, as the page button would
        // appear in the list.
        EXPECT_EQ(reached, c.buttons);
        EXPECT_EQ(test::unreached(popupItem, stops), QStringList());

        harness.pressKey(Qt::Key_Escape);
        // Both the pop-up and the sheet behind it must close; a sheet still marked as shown would
        // carry over into the next case.
        EXPECT_TRUE(harness.waitFor([&] { return !popup->property("visible").toBool() && !sheet.shown(); }));
        EXPECT_TRUE(harness.waitFor([&] { return pageButton->hasActiveFocus(); })) << "the keyboard goes back to the page";
    }
    // Neither list is cleared between cases, so these two checks cover the file and the text
    // alike.
    EXPECT_TRUE(copied.isEmpty()) << "Escape chose nothing";
    EXPECT_TRUE(opened.isEmpty()) << "Escape chose nothing";
}

} // namespace
} // namespace tovrin
