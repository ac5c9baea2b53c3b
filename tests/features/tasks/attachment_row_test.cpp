/*
 * Checks the icon chosen for a file name, then a list of attachment rows in a real QML scene, once
 * per theme. Each row's signals are pushed as text into one events list, so the clicks made from
 * C++ can be compared with a single ordered result. Screenshots are saved on the way, before any
 * click.
 */
#include "core/theme/app_fonts.h"
#include "features/tasks/presentation/attachment_format.h"
#include "support/qml_harness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(AttachmentRow, IconByKind) {
    // The case of the extension does not matter, and both .ico and a name with no extension fall
    // back to the generic file icon.
    const std::pair<const char *, const char *> cases[] = {
        {"a.PDF", "picture_as_pdf"}, {"a.doc", "description"},  {"a.html", "description"}, {"a.xls", "table_chart"},
        {"a.ppt", "slideshow"},      {"a.tgz", "archive"},      {"a.wav", "audiotrack"},    {"a.3gp", "movie"},
        {"a.webp", "image"},         {"a.JPG", "image"},        {"a.ico", "insert_drive_file"},
        {"README", "insert_drive_file"},
    };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(AttachmentFormat::iconFor(QString::fromLatin1(name)), QString::fromLatin1(icon)) << name;
}

TEST(AttachmentRow, ActionsAndLook) {
    registerAppFonts();
    for (const bool dark : {false, true}) {
        // A new harness for each theme means the events list starts empty on the second pass as
        // well.
        test::QmlHarness harness;
        harness.setDarkTheme(dark);
        // The share handler records whether its origin has a width, which is what a pop-up would
        // need to be placed beside the button. The fourth name is far too long for a 400 pixel
        // window, so the screenshot also shows how a row copes with that.
        QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Tasks
Rectangle {
    color: Theme.surface
    property var events: []
    Column {
        x: 16; y: 16; width: parent.width - 32; spacing: 8
        Repeater {
            model: [["f1", "TVK-12-k3p-Brief.PDF", 1048576], ["f2", "TVK-12-k3p-screenshot.png", 24576],
                    ["f3", "TVK-12-k3p-logs.tgz", 900], ["f4", "TVK-12-k3p-a-rather-long-file-name-for-a-narrow-window.mp4", 3500000]]
            delegate: AttachmentRow {
                required property var modelData
                width: parent.width
                attachmentId: modelData[0]
                fileName: modelData[1]
                sizeBytes: modelData[2]
                onOpenRequested: events.push("open " + attachmentId)
                onShareRequested: origin => events.push("share " + attachmentId + " " + (origin.width > 0))
                onRemoveRequested: events.push("remove " + attachmentId)
            }
        }
    }
}
)",
                                           {}, {400, 300});
        ASSERT_TRUE(root);
        harness.settle(100);
        harness.saveScreenshot(QStringLiteral("attachment-rows-%1").arg(dark ? "dark" : "light"));
        ASSERT_TRUE(harness.click(QStringLiteral("attachment-share-f1")));
        ASSERT_TRUE(harness.click(QStringLiteral("attachment-remove-f2")));
        ASSERT_TRUE(harness.click(QStringLiteral("attachment-row-f3")));
        // The exact list also proves that pressing share or remove does not open the row as well:
        // three clicks give three events.
        EXPECT_EQ(root->property("events").toStringList(),
                  (QStringList{QStringLiteral("share f1 true"), QStringLiteral("remove f2"), QStringLiteral("open f3")}));
    }
}

} // namespace
} // namespace tovrin
