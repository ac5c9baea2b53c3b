/*
 * Hands one local and two remote URLs straight to the picker's pass function and reads back what
 * its picked signal delivered to the QML list.
 */
#include "support/qml_harness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Only local files come out of the chooser.
TEST(AttachmentFilePicker, PassesLocalFilesOnly) {
    test::QmlHarness harness;
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Tasks
Item {
    property var received: []
    AttachmentFilePicker { objectName: "picker"; onPicked: url => received.push(String(url)) }
}
)");
    ASSERT_TRUE(root);
    QObject *picker = harness.findObject(QStringLiteral("picker"));
    ASSERT_TRUE(picker);
    for (const QString &url : {QStringLiteral("file:///home/me/Brief.pdf"), QStringLiteral("https://example.com/x.pdf"),
                               QStringLiteral("smb://server/share/x.pdf")})
        QMetaObject::invokeMethod(picker, "pass", Q_ARG(QVariant, QUrl(url)));
    // Comparing the whole list catches both a local file that was dropped and a remote one that
    // got through.
    EXPECT_EQ(root->property("received").toStringList(), QStringList{QStringLiteral("file:///home/me/Brief.pdf")});
}

} // namespace
} // namespace tovrin
