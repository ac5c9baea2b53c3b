/*
 * Loads a small QML scene with two pressables and sends it real key and mouse events, then reads
 * the results back through properties of the root item. The handlers in the scene raise counters
 * there, so a tap or long press shows up as a number. Each test loads its own scene, so the
 * counters start at zero.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QTest>

using tovrin::test::QmlHarness;

namespace {

// Two pressables side by side: the left one has no handler, the right one counts taps.
const QByteArray kTwoPressables = R"(
import QtQuick
import Tovrin.Core
Item {
    property int taps: 0
    property int longPresses: 0
    property bool withLongPress: false
    Row {
        VaskPressable {
            objectName: "inert"
            Rectangle { implicitWidth: 100; implicitHeight: 40; color: "gray" }
        }
        VaskPressable {
            objectName: "live"
            tapHandler: () => taps++
            longPressHandler: withLongPress ? () => longPresses++ : null
            Rectangle { implicitWidth: 100; implicitHeight: 40; color: "gray" }
        }
    }
}
)";

TEST(VaskPressable, WithoutHandlerTakesNoFocusAndIgnoresInput) {
    QmlHarness h;
    QObject *root = h.loadInline(kTwoPressables);
    // A fatal check, because the root is dereferenced below.
    ASSERT_TRUE(root);
    QQuickItem *inert = h.find("inert");
    QQuickItem *live = h.find("live");
    ASSERT_TRUE(inert && live);

    EXPECT_FALSE(inert->activeFocusOnTab());
    EXPECT_TRUE(live->activeFocusOnTab());
    // Tabbing around the window only ever lands on the live one.
    for (int i = 0; i < 4; ++i) {
        h.pressKey(Qt::Key_Tab);
        EXPECT_FALSE(inert->hasActiveFocus());
    }
    // The key presses further down go to the focused item, so they depend on the focus having
    // ended here.
    EXPECT_TRUE(live->hasActiveFocus());

    h.click(inert);
    EXPECT_EQ(root->property("taps").toInt(), 0);
    h.click(live);
    EXPECT_EQ(root->property("taps").toInt(), 1);

    // Enter (either key) and Space tap; a modifier makes them do nothing.
    h.pressKey(Qt::Key_Return);
    h.pressKey(Qt::Key_Space);
    // The keypad's Enter key carries KeypadModifier by nature, so it still counts as a tap, unlike
    // Space with Control. The total of 4 is the click, Return, Space and this key.
    h.pressKey(Qt::Key_Enter, Qt::KeypadModifier);
    h.pressKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(root->property("taps").toInt(), 4);

    // Hover tint and shrink only on the live one.
    QQuickItem *overlay = nullptr;
    for (QQuickItem *child : inert->findChildren<QQuickItem *>())
        if (child->objectName() == "vask-pressable-interaction-overlay")
            overlay = child;
    ASSERT_TRUE(overlay);
    // The rectangles are 100 by 40, so (50, 20) is the middle in the item's own coordinates; mouse
    // events need it in the window's.
    const QPointF centre = inert->mapToScene(QPointF(50, 20));
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_FALSE(inert->property("pressed").toBool());
    EXPECT_FALSE(inert->property("hoveredNow").toBool());
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());

    const QPointF liveCentre = live->mapToScene(QPointF(50, 20));
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, liveCentre.toPoint());
    // Press and release are sent apart because `pressed` can only be seen between them.
    EXPECT_TRUE(live->property("pressed").toBool());
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, liveCentre.toPoint());
}

TEST(VaskPressable, RightClickIsLongPressOnlyWithLongPressHandler) {
    QmlHarness h;
    QObject *root = h.loadInline(kTwoPressables);
    ASSERT_TRUE(root);
    h.click("live", Qt::RightButton);
    EXPECT_EQ(root->property("longPresses").toInt(), 0);
    EXPECT_EQ(root->property("taps").toInt(), 0);

    // The handler is bound to this property, so setting it swaps null for a function on the item
    // already loaded, and the same right click now counts.
    root->setProperty("withLongPress", true);
    h.click("live", Qt::RightButton);
    EXPECT_EQ(root->property("longPresses").toInt(), 1);
    EXPECT_EQ(root->property("taps").toInt(), 0);
}

} // namespace
