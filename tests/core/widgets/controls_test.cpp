#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using tovrin::test::QmlHarness;

namespace {

TEST(VaskButton, LoadingIgnoresTapsAndKeysAndStaysAtFullStrength) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property int presses: 0
    property bool loading: true
    VaskButton { objectName: "save"; label: "Save"; loading: parent.loading; pressHandler: () => presses++ }
    VaskButton { objectName: "inert"; label: "Nothing" }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *save = h.find("save");
    ASSERT_TRUE(save);
    h.click(save);
    save->forceActiveFocus();
    h.pressKey(Qt::Key_Space);
    h.pressKey(Qt::Key_Return);
    EXPECT_EQ(root->property("presses").toInt(), 0);
    EXPECT_DOUBLE_EQ(save->opacity(), 1.0);
    EXPECT_TRUE(h.find("vask-button-spinner")->isVisible());
    const QPoint centre = save->mapToScene(QPointF(save->width() / 2, 26)).toPoint();
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(save->property("pressed").toBool());
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, centre);

    root->setProperty("loading", false);
    h.click(save);
    EXPECT_EQ(root->property("presses").toInt(), 1);

    // Without a handler: dimmed and never focused.
    QQuickItem *inert = h.find("inert");
    EXPECT_TRUE(h.waitFor([&] { return inert->opacity() == 0.4; }));
    EXPECT_FALSE(inert->activeFocusOnTab());
}

TEST(VaskSegmented, TapsClampToTheEndsAndOnlyReportChanges) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskSegmented {
    property var reported: []
    width: 306
    labels: ["Day", "Week", "Month"]
    selectedIndex: 1
    changeHandler: i => reported = reported.concat([i])
}
)", {}, {306, 40});
    ASSERT_TRUE(root);
    auto tapAt = [&](int x) { QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 20)); };
    tapAt(1);    // left of the first segment's inner edge
    tapAt(150);  // the selected segment: nothing
    tapAt(305);  // the last segment
    EXPECT_EQ(root->property("reported").toList(), QVariantList({0, 2}));
    // The control keeps showing what it was given.
    EXPECT_EQ(root->property("selectedIndex").toInt(), 1);
}

TEST(VaskSwitch, TapReportsTheOppositeAndDragNeedsHalfTheTravel) {
    struct Case {
        int dragBy;
        QVariantList expected;
    };
    for (const Case &c : {Case{0, {true}}, Case{9, {}}, Case{12, {true}}}) {
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskSwitch {
    property var reported: []
    changeHandler: v => reported = reported.concat([v])
}
)", {}, {51, 31});
        ASSERT_TRUE(root);
        if (c.dragBy == 0) {
            QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
        } else {
            QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
            // Past the drag threshold first, then back to the wanted distance.
            QTest::mouseMove(h.window(), QPoint(10 + c.dragBy + 20, 15));
            QTest::mouseMove(h.window(), QPoint(10 + c.dragBy, 15));
            QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10 + c.dragBy, 15));
        }
        EXPECT_EQ(root->property("reported").toList(), c.expected) << c.dragBy;
        EXPECT_FALSE(root->property("value").toBool());
        EXPECT_FALSE(root->property("dragPosition").isValid() && !root->property("dragPosition").isNull());
    }
}

TEST(VaskChipAndEmptyState, ShowOnlyWhatTheyAreGiven) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property var chipReports: []
    VaskChip { objectName: "plain"; label: "All"; selected: true; selectionHandler: v => chipReports = chipReports.concat([v]) }
    EmptyState { objectName: "no-handler"; width: 300; title: "Empty"; actionLabel: "Add" }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *chip = h.find("plain");
    QQuickItem *dot = nullptr;
    for (auto *child : chip->findChildren<QQuickItem *>())
        if (child->objectName() == "vask-chip-color-indicator")
            dot = child;
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->isVisible());
    h.click(chip);
    EXPECT_EQ(root->property("chipReports").toList(), QVariantList({false}));
    EXPECT_FALSE(h.find("empty-state-action")->isVisible());
}

TEST(VaskTextField, ObscureShowsOneLineAndTheFormValidates) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskForm {
    width: 300
    VaskTextField { objectName: "password"; obscure: true; maxLines: 4 }
    VaskTextField { objectName: "name"; validator: t => t.length === 0 ? "Enter a name" : null }
}
)");
    ASSERT_TRUE(root);
    EXPECT_EQ(h.find("password")->property("lines").toInt(), 1);
    QVariant valid;
    QMetaObject::invokeMethod(root, "validate", Q_RETURN_ARG(QVariant, valid));
    EXPECT_FALSE(valid.toBool());
    EXPECT_EQ(h.find("name")->property("errorText").toString(), "Enter a name");
}

} // namespace
