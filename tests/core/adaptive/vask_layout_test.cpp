/*
 * Checks the width classes in C++ directly and the QML layout types through inline pages loaded in
 * a window of a chosen size. Items are found by objectName and their geometry is compared with
 * numbers worked out by hand. Each page gets its own harness, so no window or item carries over
 * between cases.
 */
#include "core/adaptive/vask_layout.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <cmath>

using tovrin::VaskLayoutSize;
using tovrin::test::QmlHarness;

TEST(VaskLayoutSize, UpperClassOwnsEachBound) {
    struct Case {
        double width;
        VaskLayoutSize::Value expected;
    };
    // A bound belongs to the class above it: 719.9 is Compact, 720 is Medium. NaN fails every
    // ordered comparison, so a width that matches no bound has to end up as Compact.
    const Case cases[] = {
        {0, VaskLayoutSize::Compact},        {719.9, VaskLayoutSize::Compact},
        {720, VaskLayoutSize::Medium},       {1199.9, VaskLayoutSize::Medium},
        {1200, VaskLayoutSize::Expanded},    {3840, VaskLayoutSize::Expanded},
        {std::nan(""), VaskLayoutSize::Compact},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VaskLayoutSize::forWidth(c.width), c.expected) << c.width;
}

TEST(VaskLayoutSize, QmlSeesTheSameClasses) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property var classes: [719.9, 720, 1199.9, 1200].map(w => VaskLayoutSize.of(w))
    property bool named: VaskLayoutSize.of(1200) === VaskLayoutSize.Expanded
}
)");
    ASSERT_TRUE(root);
    // The numbers fix the enum's values as QML sees them: Compact 0, Medium 1, Expanded 2.
    // Reordering the enum breaks this.
    EXPECT_EQ(root->property("classes").toList(), QVariantList({0, 1, 1, 2}));
    EXPECT_TRUE(root->property("named").toBool());
}

TEST(VaskConstrainedContent, ClampsToTheContentWidthAndCentres) {
    struct Case {
        int parentWidth;
        double childWidth;
        double childX;
    };
    // At 2000 the child stops at 760 and sits at (2000 - 760) / 2 = 620. A width of 0 must stay 0:
    // falling back to the window's 900 would give 760.
    for (const Case c : {Case{500, 500, 0}, Case{2000, 760, 620}, Case{0, 0, 0}}) {
        QmlHarness h;
        // The parent gives its width (0 too: a collapsed pane), in a window 900 wide.
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property real given
    VaskConstrainedContent {
        width: parent.given
        contentWidth: VaskContentWidth.Reading
        Rectangle { objectName: "child"; height: 10 }
    }
}
)", {{"given", c.parentWidth}}, {900, 300});
        ASSERT_TRUE(root);
        QQuickItem *child = h.find("child");
        EXPECT_DOUBLE_EQ(child->width(), c.childWidth) << c.parentWidth;
        EXPECT_DOUBLE_EQ(child->x(), c.childX) << c.parentWidth;
    }
    // Inside a row the width is unbounded: the window's width is used instead.
    QmlHarness h;
    ASSERT_TRUE(h.loadInline(R"(
import QtQuick
import Tovrin.Core
Row {
    VaskConstrainedContent {
        contentWidth: VaskContentWidth.Reading
        Rectangle { objectName: "child"; height: 10 }
    }
}
)", {}, {900, 300}));
    // The window's 900 is above the limit, so the fallback width is clamped too.
    EXPECT_DOUBLE_EQ(h.find("child")->width(), 760);
}

TEST(VaskAdaptiveGridAndSplitView, FollowTheWindowClass) {
    struct Case {
        QSize window;
        double cellWidth;
        double secondCellX;
        bool sideBySide;
    };
    // The grid is 808 wide in both cases, so only the window decides: 1300 gives two columns of
    // (808 - 8) / 2 = 400, the second at 408, and 1000 gives one.
    const Case cases[] = {
        {{1300, 600}, 400, 408, true},
        {{1000, 600}, 808, 0, false},
    };
    for (const Case &c : cases) {
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    VaskAdaptiveGrid {
        width: 808
        Rectangle { objectName: "cell-0"; height: 30 }
        Rectangle { objectName: "cell-1"; height: 50 }
        Rectangle { objectName: "cell-2"; height: 30 }
    }
    VaskSplitView {
        objectName: "split"
        width: 1000
        primary: Rectangle { objectName: "primary"; height: 100 }
        secondary: Rectangle { objectName: "secondary"; height: 60 }
    }
}
)", {}, c.window);
        ASSERT_TRUE(root);
        h.settle(20);
        EXPECT_DOUBLE_EQ(h.find("cell-0")->width(), c.cellWidth);
        EXPECT_DOUBLE_EQ(h.find("cell-1")->x(), c.secondCellX);
        // The third cell starts a new row 8 below the tallest cell above it.
        EXPECT_DOUBLE_EQ(h.find("cell-2")->y(), c.sideBySide ? 58 : 38 + 58);
        QQuickItem *secondary = h.find("secondary");
        if (c.sideBySide) {
            // Two equal panes of 490 with a gap of 20 put the second at 510; the taller pane sets
            // the height.
            EXPECT_DOUBLE_EQ(secondary->x(), 510);
            EXPECT_DOUBLE_EQ(secondary->y(), 0);
            EXPECT_DOUBLE_EQ(h.find("split")->implicitHeight(), 100);
        } else {
            // Stacked, the second pane starts below the first: 100 + 20 = 120.
            EXPECT_DOUBLE_EQ(secondary->x(), 0);
            EXPECT_DOUBLE_EQ(secondary->y(), 120);
            EXPECT_DOUBLE_EQ(secondary->width(), 1000);
        }
    }
}
