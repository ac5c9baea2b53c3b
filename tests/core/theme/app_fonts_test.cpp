/*
 * Checks that the bundled fonts are really the ones used, from a plain QFont up to the QML theme.
 * Each test registers the fonts first, then asks Qt which family, weight or width it resolved. The
 * last test loads a small QML scene through the harness and reads the resolved fonts back from its
 * items.
 */
#include "core/theme/app_fonts.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

using namespace tovrin;
using tovrin::test::QmlHarness;

TEST(AppFonts, EveryBundledFamilyResolvesToItsOwnFile) {
    ASSERT_TRUE(registerAppFonts());
    EXPECT_TRUE(registerAppFonts()); // a second call is harmless

    struct Case {
        QString asked;
        QString resolved;
        int weight;
    };
    // The text family is asked for without spaces but resolves to "Plus Jakarta Sans", so the
    // asked and resolved names are kept apart.
    const Case cases[] = {
        {QStringLiteral("PlusJakartaSans"), QStringLiteral("Plus Jakarta Sans"), 800},
        {QStringLiteral("PlusJakartaSans"), QStringLiteral("Plus Jakarta Sans"), 700},
        {QStringLiteral("PlusJakartaSans"), QStringLiteral("Plus Jakarta Sans"), 600},
        {QStringLiteral("Inter"), QStringLiteral("Inter"), 400},
        {QStringLiteral("Inter"), QStringLiteral("Inter"), 600},
        {QStringLiteral("Material Icons"), QStringLiteral("Material Icons"), 400},
        {QStringLiteral("Material Icons Outlined"), QStringLiteral("Material Icons Outlined"), 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.asked + QLatin1Char(' ') + QString::number(c.weight)).toStdString());
        QFont font(c.asked);
        font.setPixelSize(16);
        font.setWeight(QFont::Weight(c.weight));
        // QFontInfo reports the font Qt matched, while QFont only repeats the request; a silent
        // fallback to another family or weight would show up here.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), c.resolved);
        EXPECT_EQ(info.weight(), c.weight);
    }
}

TEST(AppFonts, IconFontsDrawANameAsOneGlyph) {
    ASSERT_TRUE(registerAppFonts());
    for (const QString &family : {kIconFontFamily, kOutlinedIconFontFamily}) {
        SCOPED_TRACE(family.toStdString());
        QFont font(family);
        // One icon is as wide as the pixel size, so 24 here is the advance expected below.
        font.setPixelSize(24);
        const QFontMetricsF metrics(font);
        // A ligature: the whole name is one 24 px wide icon, not thirteen letters.
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("error_outline")), 24.0);
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("check_circle")), 24.0);
    }
}

TEST(AppFonts, ThemeTextStylesAndIdentifierUseTheBundledFamilies) {
    ASSERT_TRUE(registerAppFonts());
    QmlHarness harness;
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    Text { objectName: "display"; text: "Tovrin"; font: Theme.type.displayLarge }
    Text { objectName: "body"; text: "Tovrin"; font: Theme.type.bodyMedium }
    VaskIcon { objectName: "glyph"; name: "info" }
    readonly property font identifierDefault: Theme.identifier()
    readonly property font identifierRow: Theme.identifier(12)
}
)");
    // Stops the test here if the scene did not load, since root is dereferenced below.
    ASSERT_TRUE(root);
    // Reads the family the item resolved, not the one it requested. The name must match an
    // objectName in the scene, because the found item is used unchecked.
    const auto family = [&](const char *name) {
        return harness.find(QString::fromLatin1(name))->property("fontInfo").toMap().value("family").toString();
    };
    EXPECT_EQ(family("display"), QStringLiteral("Plus Jakarta Sans"));
    EXPECT_EQ(family("body"), QStringLiteral("Inter"));
    EXPECT_EQ(family("glyph"), QStringLiteral("Material Icons"));
    EXPECT_DOUBLE_EQ(harness.find(QStringLiteral("glyph"))->implicitWidth(), 24.0);

    const QFont identifierDefault = root->property("identifierDefault").value<QFont>();
    const QFont identifierRow = root->property("identifierRow").value<QFont>();
    // Without an argument the size is 11 px; the row variant passes 12, and only the size differs
    // between the two.
    EXPECT_EQ(identifierDefault.pixelSize(), 11);
    EXPECT_EQ(identifierRow.pixelSize(), 12);
    for (const QFont &f : {identifierDefault, identifierRow}) {
        EXPECT_EQ(f.family(), QStringLiteral("Inter"));
        EXPECT_EQ(f.weight(), QFont::DemiBold);
        // 0.4 px is 25.6 steps of 1/64, so the stored value is a neighbouring step such as 25/64 =
        // 0.390625, within one step of 0.4.
        EXPECT_NEAR(f.letterSpacing(), 0.4, 1.0 / 64); // stored in 1/64 px
    }
}
