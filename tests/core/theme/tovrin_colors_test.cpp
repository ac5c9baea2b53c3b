/*
 * Checks the value type for the extra theme colours: how two sets are mixed by lerp, and that the
 * QML theme shows the same colours in light and dark. The QML part reads the colours as a list and
 * compares it by index with the list that fields builds, so both must keep the same order.
 */
#include "core/theme/tovrin_colors.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlHarness;

namespace {

std::vector<QColor> fields(const TovrinColors &c) {
    return {c.success, c.warning, c.info, c.danger, c.muted, c.glassFill, c.glassBorder, c.skeletonBase,
            c.skeletonHighlight};
}

} // namespace

TEST(TovrinColors, LerpAtTheEndsGivesEachSide) {
    const TovrinColors light = TovrinColors::light();
    const TovrinColors dark = TovrinColors::dark();
    EXPECT_EQ(light.lerp(dark, 0.0), light);
    EXPECT_EQ(light.lerp(dark, 1.0), dark);
    EXPECT_EQ(dark.lerp(light, 1.0), light);
}

// A mixed channel that ends in a half loses it: red of muted runs from 97 to 154, so the middle is
// 125.5 and 125 is expected, and the alpha of glassFill from 179 to 20 gives 99.5 and 99.
TEST(TovrinColors, LerpHalfWayMixesEachChannel) {
    const TovrinColors half = TovrinColors::light().lerp(TovrinColors::dark(), 0.5);
    // Same in both themes: unchanged.
    EXPECT_EQ(half.success.rgba(), 0xFF10B981u);
    EXPECT_EQ(half.warning.rgba(), 0xFFF59E0Bu);
    // 0xFFEF4444 -> 0xFFFF8A80: 239..255, 68..138, 68..128.
    EXPECT_EQ(half.danger.rgba(), qRgba(247, 103, 98, 255));
    // 0xFF61646E -> 0xFF9A9AA4.
    EXPECT_EQ(half.muted.rgba(), qRgba(125, 127, 137, 255));
    // Alpha is interpolated too: 0xB3 -> 0x14.
    EXPECT_EQ(half.glassFill.rgba(), qRgba(255, 255, 255, 99));
    EXPECT_EQ(half.glassBorder.rgba(), qRgba(255, 255, 255, 50));
    EXPECT_EQ(half.skeletonBase.rgba(), qRgba(130, 131, 136, 255));
    EXPECT_EQ(half.skeletonHighlight.rgba(), qRgba(143, 143, 148, 255));
}

// Through a QVariant the other side counts only when it holds a TovrinColors; a QColor or an empty
// variant gives the receiver back unchanged.
TEST(TovrinColors, LerpWithAnotherExtensionTypeKeepsTheReceiver) {
    const TovrinColors light = TovrinColors::light();
    EXPECT_EQ(light.lerp(QVariant::fromValue(QColor(Qt::red)), 0.5), light);
    EXPECT_EQ(light.lerp(QVariant(), 0.5), light);
    EXPECT_EQ(light.lerp(QVariant::fromValue(TovrinColors::dark()), 1.0), TovrinColors::dark());
}

// The QML theme carries the same nine colours as the C++ value, in both themes.
TEST(TovrinColors, QmlThemeMatchesTheValues) {
    QmlHarness harness;
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property bool dark: false
    onDarkChanged: Theme.dark = dark
    readonly property var colors: [Theme.tovrin.success, Theme.tovrin.warning, Theme.tovrin.info,
        Theme.tovrin.danger, Theme.tovrin.muted, Theme.tovrin.glassFill, Theme.tovrin.glassBorder,
        Theme.tovrin.skeletonBase, Theme.tovrin.skeletonHighlight]
    readonly property real darkness: Theme.darkness
}
)");
    ASSERT_TRUE(root);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        root->setProperty("dark", dark);
        ASSERT_TRUE(harness.waitFor([&] { return root->property("darkness").toReal() == (dark ? 1.0 : 0.0); }));
        const QVariantList qml = root->property("colors").toList();
        const std::vector<QColor> expected = fields(dark ? TovrinColors::dark() : TovrinColors::light());
        // Stops the test on a size mismatch, since the loop below indexes the QML list by the
        // expected size.
        ASSERT_EQ(qml.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const QColor c = qml[qsizetype(i)].value<QColor>();
            EXPECT_EQ(c.rgba(), expected[i].rgba()) << "colour " << i;
        }
    }
}
