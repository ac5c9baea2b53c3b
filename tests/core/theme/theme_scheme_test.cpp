/*
 * Compares each colour role and text style in two tables of expected values with the QML theme, in
 * light and then in dark. A probe item written in QML looks the values up by name, and the call
 * helper carries a name from a table row to it and brings the value back as a QVariant. The item's
 * dark property drives the theme, and the values are read once the darkness has reached its end.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

using tovrin::test::QmlHarness;

namespace {

// One colour role: the name is the property looked up on Theme, and the values are written as
// 0xAARRGGBB.
struct Role {
    const char *name;
    QRgb light;
    QRgb dark;
};

const Role kRoles[] = {
    {"primary", 0xFF2563EB, 0xFF4D8DFF},
    {"onPrimary", 0xFFFFFFFF, 0xFF001A44},
    {"primaryContainer", 0xFFDCE7FF, 0xFF1E3A8A},
    {"onPrimaryContainer", 0xFF1D4ED8, 0xFFDCE7FF},
    {"secondary", 0xFF8B5CF6, 0xFFA78BFA},
    {"onSecondary", 0xFFFFFFFF, 0xFF2A0F5C},
    {"secondaryContainer", 0xFFEADDFF, 0xFF4C1D95},
    {"onSecondaryContainer", 0xFF3B1A78, 0xFFEADDFF},
    {"tertiary", 0xFF10B981, 0xFF34D399},
    {"onTertiary", 0xFFFFFFFF, 0xFF00291D},
    {"tertiaryContainer", 0xFFCFF5E6, 0xFF065F46},
    {"onTertiaryContainer", 0xFF06432F, 0xFFCFF5E6},
    {"error", 0xFFEF4444, 0xFFFF8A80},
    {"onError", 0xFFFFFFFF, 0xFF5C0F09},
    {"errorContainer", 0xFFFFDAD6, 0xFF8C2019},
    {"onErrorContainer", 0xFF6B1109, 0xFFFFDAD6},
    {"surface", 0xFFFFFFFF, 0xFF121216},
    {"onSurface", 0xFF15161C, 0xFFECECEF},
    {"surfaceContainerLowest", 0xFFFFFFFF, 0xFF050506},
    {"surfaceContainerLow", 0xFFFBFBFD, 0xFF0E0E12},
    {"surfaceContainer", 0xFFF7F8FA, 0xFF121216},
    {"surfaceContainerHigh", 0xFFEFF1F5, 0xFF1B1B21},
    {"surfaceContainerHighest", 0xFFE7EAEF, 0xFF24242C},
    {"onSurfaceVariant", 0xFF61646E, 0xFF9A9AA4},
    {"outline", 0xFFDFE3EA, 0xFF2A2A32},
    {"outlineVariant", 0xFFECEEF2, 0xFF1E1E24},
    {"shadow", 0xFF0B0B10, 0xFF000000},
    {"scrim", 0xFF000000, 0xFF000000},
    {"inverseSurface", 0xFF14152B, 0xFFECECEF},
    {"onInverseSurface", 0xFFF3F4F7, 0xFF14152B},
    {"inversePrimary", 0xFF4D8DFF, 0xFF2563EB},
    {"surfaceTint", 0xFF2563EB, 0xFF4D8DFF},
    {"canvas", 0xFFF7F8FA, 0xFF08080A},
};

// Text styles: main colour is onSurface, secondary onSurfaceVariant.
struct Style {
    const char *name;
    const char *family;
    // A real number, since bodySmall is 12.5 pixels.
    qreal pixelSize;
    int weight;
    qreal letterSpacing;
    // Compared with the theme's own height property for the style, as a QFont holds no line
    // height.
    qreal height;
    bool secondary;
};

const Style kStyles[] = {
    {"displayLarge", "PlusJakartaSans", 40, 800, -1.2, 1.04, false},
    {"displayMedium", "PlusJakartaSans", 32, 800, -0.8, 1.08, false},
    {"displaySmall", "PlusJakartaSans", 28, 700, -0.6, 1.1, false},
    {"headlineMedium", "PlusJakartaSans", 24, 700, -0.4, 1.1, false},
    {"headlineSmall", "PlusJakartaSans", 20, 700, -0.2, 1.1, false},
    {"titleLarge", "PlusJakartaSans", 18, 600, -0.1, 1.1, false},
    {"titleMedium", "Inter", 16, 600, 0, 1.45, false},
    {"titleSmall", "Inter", 14, 600, 0, 1.45, false},
    {"bodyLarge", "Inter", 16, 400, 0, 1.45, false},
    {"bodyMedium", "Inter", 14, 400, 0, 1.45, false},
    {"bodySmall", "Inter", 12.5, 400, 0, 1.4, true},
    {"labelLarge", "Inter", 14, 600, 0, 1.45, false},
    {"labelMedium", "Inter", 12, 600, 0, 1.2, true},
    {"labelSmall", "Inter", 11, 600, 0, 1.2, true},
};

// The style helpers build the property name from the style's name: bodySmall reads bodySmallHeight
// and bodySmallColor.
const QByteArray kProbe = R"(
import QtQuick
import Tovrin.Core
Item {
    property bool dark: false
    onDarkChanged: Theme.dark = dark
    readonly property real darkness: Theme.darkness
    function role(name) { return Theme[name] }
    function style(name) { return Theme.type[name] }
    function styleHeight(name) { return Theme.type[name + "Height"] }
    function styleColor(name) { return Theme.type[name + "Color"] }
}
)";

// Calls a QML function by name. Functions without declared types take and return QVariant, so both
// sides are passed as QVariant or the call would find no match. When a call fails the result stays
// an invalid QVariant, which turns into an invalid colour or a default font.
QVariant call(QObject *root, const char *function, const char *name) {
    QVariant result;
    QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, QString::fromLatin1(name)));
    return result;
}

} // namespace

TEST(ThemeScheme, EveryRoleAndTextStyleInBothThemes) {
    QmlHarness harness;
    QObject *root = harness.loadInline(kProbe);
    ASSERT_TRUE(root);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        root->setProperty("dark", dark);
        ASSERT_TRUE(harness.waitFor([&] { return root->property("darkness").toReal() == (dark ? 1.0 : 0.0); }));

        for (const Role &role : kRoles) {
            const QColor c = call(root, "role", role.name).value<QColor>();
            // Needed beside the value check: an invalid QColor reads as opaque black, which is
            // just what scrim and the dark shadow expect.
            EXPECT_TRUE(c.isValid()) << role.name;
            EXPECT_EQ(c.rgba(), dark ? role.dark : role.light) << role.name;
        }

        // The same values as onSurface and onSurfaceVariant in the role table, so a change there
        // has to be made here too.
        const QRgb main = dark ? 0xFFECECEF : 0xFF15161C;
        const QRgb secondary = dark ? 0xFF9A9AA4 : 0xFF61646E;
        for (const Style &style : kStyles) {
            SCOPED_TRACE(style.name);
            const QFont font = call(root, "style", style.name).value<QFont>();
            EXPECT_EQ(font.family(), QString::fromLatin1(style.family));
            // Whole pixel sizes are set in pixels; 12.5 px in points at the 96 dpi logical density.
            const qreal px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
            // QFont holds pixel sizes as whole numbers, so 12.5 pixels is kept as 9.375 points,
            // and 9.375 * 96 / 72 = 12.5. pixelSize() is -1 for a font set in points.
            EXPECT_DOUBLE_EQ(px, style.pixelSize);
            EXPECT_EQ(font.weight(), style.weight);
            // Spacing is kept in steps of 1/64: -1.2 * 64 = -76.8 falls to step -76 or -77, that
            // is -1.1875 or -1.2031, both within the tolerance.
            EXPECT_NEAR(font.letterSpacing(), style.letterSpacing, 1.0 / 64);
            EXPECT_DOUBLE_EQ(call(root, "styleHeight", style.name).toReal(), style.height);
            EXPECT_EQ(call(root, "styleColor", style.name).value<QColor>().rgba(), style.secondary ? secondary : main);
        }
    }
}
