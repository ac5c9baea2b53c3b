#include "support/qml_errors.h"
#include "support/qml_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using tovrin::test::checkQmlErrors;
using tovrin::test::expectQmlError;
using tovrin::test::QmlHarness;

namespace {

// Shows `qml` and takes it down again, then runs the check that ends every test.
void showAndCheck(const QByteArray &qml) {
    {
        QmlHarness h;
        ASSERT_TRUE(h.loadInline(qml));
        ASSERT_TRUE(h.waitForFrame());
    }
    checkQmlErrors();
}

struct Case {
    const char *what;
    QByteArray qml;
    const char *said;
};

const Case kErrors[] = {
    {"a binding reads a property of nothing",
     "import QtQuick\nItem { property Item other: null; width: other.width }", "TypeError: Cannot read property 'width' of null"},
    {"a handler calls a name that is not there",
     "import QtQuick\nItem { Component.onCompleted: noSuchFunction() }", "ReferenceError: noSuchFunction is not defined"},
    {"a value that does not fit its property",
     "import QtQuick\nItem { property int count: 0; Component.onCompleted: count = undefined }", "Cannot assign"},
    {"a binding loop", "import QtQuick\nItem { id: box; width: box.width + 1 }", "Binding loop detected"},
    {"an error in a call made later",
     "import QtQuick\nItem { property var thing: null; Component.onCompleted: Qt.callLater(() => thing.go()) }",
     "TypeError"},
};

} // namespace

TEST(QmlErrorCheck, AQmlErrorFailsTheTestItHappenedIn) {
    for (const Case &c : kErrors) {
        SCOPED_TRACE(c.what);
        EXPECT_NONFATAL_FAILURE(showAndCheck(c.qml), c.said);
    }
}

TEST(QmlErrorCheck, AnErrorTheTestNamesPassesAndOneThatNeverComesFails) {
    expectQmlError(QStringLiteral("of null"));
    showAndCheck("import QtQuick\nItem { property Item other: null; width: other.width }");

    expectQmlError(QStringLiteral("of null"));
    EXPECT_NONFATAL_FAILURE(showAndCheck("import QtQuick\nItem {}"), "an expected QML error did not come: of null");

    // A named error lets only itself through.
    expectQmlError(QStringLiteral("ReferenceError"));
    EXPECT_NONFATAL_FAILURE(
        showAndCheck("import QtQuick\nItem { property Item other: null; width: other.width; Component.onCompleted: nothingHere }"),
        "TypeError");
}

TEST(QmlErrorCheck, PlainMessagesAreNoErrors) {
    showAndCheck("import QtQuick\nItem { Component.onCompleted: { console.log('of null'); console.warn('a note') } }");
    using tovrin::test::isQmlError;
    EXPECT_FALSE(isQmlError(QStringLiteral("Tovrin: a TypeError in the server's reply"), "default"));
    EXPECT_TRUE(isQmlError(QStringLiteral("qrc:/Tovrin/Core/X.qml:3: TypeError: Cannot read property 'a' of null"), "default"));
}
