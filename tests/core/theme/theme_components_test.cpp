/*
 * Mirrors theme values into the properties of a small QML item and reads them from C++, first two
 * fixed sizes and then two tinted colours in the light and the dark theme.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

using tovrin::test::QmlHarness;

// The component values that are colours derived from the scheme follow the active theme.
TEST(ThemeComponents, DisabledFilledButtonIsPrimaryAtFortyPercent) {
    QmlHarness harness;
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property bool dark: false
    onDarkChanged: Theme.dark = dark
    readonly property real darkness: Theme.darkness
    readonly property color disabledFill: Theme.components.filledButtonDisabledBackground
    readonly property color indicator: Theme.components.navigationIndicator
    readonly property real navigationBarHeight: Theme.components.navigationBarHeight
    readonly property real sheetRadius: Theme.components.bottomSheetTopRadius
}
)");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("navigationBarHeight").toReal(), 72);
    EXPECT_EQ(root->property("sheetRadius").toReal(), 30);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The item's flag is already false, so the first round fires no change handler and checks
        // the state the theme starts in.
        root->setProperty("dark", dark);
        ASSERT_TRUE(harness.waitFor([&] { return root->property("darkness").toReal() == (dark ? 1.0 : 0.0); }));
        const QColor fill = root->property("disabledFill").value<QColor>();
        const QColor indicator = root->property("indicator").value<QColor>();
        const QRgb primary = dark ? 0xFF4D8DFF : 0xFF2563EB;
        // Building the colour from three channels makes it opaque, so it compares with the
        // scheme's value, and alpha is checked on its own.
        EXPECT_EQ(QColor(fill.red(), fill.green(), fill.blue()).rgba(), primary);
        EXPECT_NEAR(fill.alphaF(), 0.40, 0.005);
        EXPECT_EQ(QColor(indicator.red(), indicator.green(), indicator.blue()).rgba(), primary);
        // If alpha is rounded to eight bits, 0.16 * 255 = 40.8 becomes 41 and reads back as
        // 0.1608, so an exact match would fail.
        EXPECT_NEAR(indicator.alphaF(), 0.16, 0.005);
    }
}
