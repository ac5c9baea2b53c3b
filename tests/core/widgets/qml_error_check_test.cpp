/*
 * Tests the check that turns QML errors into test failures, by showing small broken snippets and
 * running that check by hand. Errors can be announced beforehand in two ways: an expected one has
 * to come, a tolerated one may. Where a failure is the right outcome, the googletest SPI macro
 * catches it, so the surrounding test still passes.
 */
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
        // The inner scope destroys the harness before the check runs, so errors raised during
        // teardown are counted too. Waiting for a frame gives deferred calls, such as those from
        // Qt.callLater, time to run.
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

// Later tests pick entries 0 and 2 by index, so a new entry belongs at the end.
const Case kErrors[] = {
    {"a binding reads a property of nothing",
     "import QtQuick\nItem { property Item other: null; width: other.width }", "TypeError: Cannot read property 'width' of null"},
    {"a handler calls a name that is not there",
     "import QtQuick\nItem { Component.onCompleted: noSuchFunction() }", "ReferenceError: noSuchFunction is not defined"},
    {"a value that does not fit its property",
     "import QtQuick\nItem { property int count: 0; Component.onCompleted: count = undefined }", "Cannot assign"},
    {"a binding whose value the property refuses",
     "import QtQuick\nItem { property var thing: ({}); property string name: thing.missing }", "Unable to assign"},
    {"a binding loop", "import QtQuick\nItem { id: box; width: box.width + 1 }", "Binding loop detected"},
    {"the focused item taken out of the Tab chain",
     "import QtQuick\nItem { property bool stop: true; activeFocusOnTab: stop\n"
     "  onActiveFocusChanged: if (activeFocus) stop = false\n  Component.onCompleted: forceActiveFocus() }",
     "Cannot set activeFocusOnTab to false"},
    {"an error in a call made later",
     "import QtQuick\nItem { property var thing: null; Component.onCompleted: Qt.callLater(() => thing.go()) }",
     "TypeError"},
};

} // namespace

TEST(QmlErrorCheck, AQmlErrorFailsTheTestItHappenedIn) {
    for (const Case &c : kErrors) {
        SCOPED_TRACE(c.what);
        // The macro wants exactly one non-fatal failure whose text contains `said`; none, or two,
        // would fail this test.
        EXPECT_NONFATAL_FAILURE(showAndCheck(c.qml), c.said);
    }
}

TEST(QmlErrorCheck, AnErrorTheTestNamesPassesAndOneThatNeverComesFails) {
    expectQmlError(QStringLiteral("of null"));
    showAndCheck("import QtQuick\nItem { property Item other: null; width: other.width }");

    // The name has to be given again for each check. If this one outlived its check, it would also
    // let through the TypeError in the last case below, whose text ends in "of null".
    expectQmlError(QStringLiteral("of null"));
    EXPECT_NONFATAL_FAILURE(showAndCheck("import QtQuick\nItem {}"), "an expected QML error did not come: of null");

    // A named error lets only itself through.
    expectQmlError(QStringLiteral("ReferenceError"));
    // The snippet raises two errors: the missing name gives the expected ReferenceError, and the
    // null read is left over to fail.
    EXPECT_NONFATAL_FAILURE(
        showAndCheck("import QtQuick\nItem { property Item other: null; width: other.width; Component.onCompleted: nothingHere }"),
        "TypeError");
}

// A component made out of its place reads nothing from its stand-ins: the test may let the
// errors it says are those reads pass, come or not; any other error still fails it.
TEST(QmlErrorCheck, ToleratedReadsOfNothingPassAndOtherErrorsStillFail) {
    // Matches on the property name as well, so a null read of `height` is not covered, as the last
    // case shows.
    const auto readsOther = [](const QString &error) { return error.contains(QLatin1String("'width' of null")); };
    tovrin::test::tolerateQmlErrors(readsOther);
    showAndCheck("import QtQuick\nItem { property Item other: null; width: other.width }");
    tovrin::test::tolerateQmlErrors(readsOther);
    showAndCheck("import QtQuick\nItem {}");
    tovrin::test::tolerateQmlErrors(readsOther);
    EXPECT_NONFATAL_FAILURE(showAndCheck(kErrors[2].qml), kErrors[2].said);
    tovrin::test::tolerateQmlErrors(readsOther);
    EXPECT_NONFATAL_FAILURE(showAndCheck("import QtQuick\nItem { property Item other: null; height: other.height }"),
                            "'height' of null");
}

TEST(QmlErrorCheck, AnErrorWhileATestListensToQtsMessagesStillFailsIt) {
    tovrin::test::QtMessageTap tap;
    EXPECT_NONFATAL_FAILURE(showAndCheck(kErrors[0].qml), kErrors[0].said);
    // The tap has to receive the message as well as the check, so neither may swallow it from the
    // other.
    EXPECT_FALSE(tap.lines().filter(QStringLiteral("TypeError")).isEmpty());
}

TEST(QmlErrorCheck, PlainMessagesAreNoErrors) {
    showAndCheck("import QtQuick\nItem { Component.onCompleted: { console.log('of null'); console.warn('a note') } }");
    using tovrin::test::isQmlError;
    // Both calls pass the same category and both texts contain "TypeError", so the difference lies
    // in the rest of the text: only the second starts with a QML file and line.
    EXPECT_FALSE(isQmlError(QStringLiteral("Tovrin: a TypeError in the server's reply"), "default"));
    EXPECT_TRUE(isQmlError(QStringLiteral("qrc:/Tovrin/Core/X.qml:3: TypeError: Cannot read property 'a' of null"), "default"));
}
