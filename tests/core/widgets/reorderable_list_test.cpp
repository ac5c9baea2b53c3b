/*
 * Drives a three- or four-row list with simulated mouse input and checks what it reports and
 * shows. In the first two tests the root collects each reordered signal in its reports property,
 * which C++ reads back after the gesture. The last test moves a ListModel from the signal handler
 * instead, then compares the model's order with the rows' order on screen. dragHandle performs the
 * drags for both kinds, and the list has to settle before results are read.
 */
#include "support/gestures.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using tovrin::test::dragRowBy;
using tovrin::test::QmlHarness;

namespace {

// The double brackets matter: concat flattens one level, so a drag from 0 to 2 adds the pair [0,
// 2] rather than two loose numbers.
const QByteArray kList = R"(
import QtQuick
import Tovrin.Core
VaskReorderableList {
    property var reports: []
    rows: ["Discovery", "Build", "Release"]
    rowDelegate: Component { VaskListTile { property var rowData; title: rowData || "" } }
    onReordered: (from, to) => reports = reports.concat([[from, to]])
}
)";

// Drags the handle of `row` by `dy`, letting go once the list has taken the drag.
void dragHandle(QmlHarness &h, int row, int dy) {
    QQuickItem *handle = h.find(QStringLiteral("reorder-handle-%1").arg(row));
    ASSERT_TRUE(handle);
    // A fatal assertion here leaves only this helper, so the calling test runs on and its own
    // checks then fail as well.
    ASSERT_TRUE(dragRowBy(h.window(), handle, dy)) << "the drag never took hold";
}

// The new index counts the list with the dragged row taken out. Moving row 0 of three to the end
// therefore reports 2, not 3, and a drop in place reports nothing at all.
TEST(VaskReorderableList, ReportsOldAndNewIndexWithoutTheDraggedRow) {
    struct Case {
        int row;
        int dy;
        QVariantList expected;
    };
    const Case cases[] = {
        {0, 150, {QVariant(QVariantList{0, 2})}},  // first of three to the end
        {2, -150, {QVariant(QVariantList{2, 0})}}, // last to the top
        {0, 55, {QVariant(QVariantList{0, 1})}},   // one place down
        {1, 12, {}},                               // dropped in place
    };
    for (const Case &c : cases) {
        // A fresh harness per case starts reports empty and the rows in their first order.
        QmlHarness h;
        QObject *root = h.loadInline(kList, {}, {400, 300});
        ASSERT_TRUE(root);
        h.settle(20);
        dragHandle(h, c.row, c.dy);
        h.settle(20);
        EXPECT_EQ(root->property("reports").toList(), c.expected) << c.row << " by " << c.dy;
    }
}

TEST(VaskReorderableList, RowBodyDoesNotStartADrag) {
    QmlHarness h;
    QObject *root = h.loadInline(kList, {}, {400, 300});
    ASSERT_TRUE(root);
    // The pointer travels 146 down, about as far as the handle drag of 150 that moves row 0 to the
    // end, so the empty report comes from where the press began.
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 24));
    for (int y = 30; y <= 170; y += 10)
        QTest::mouseMove(h.window(), QPoint(50, y));
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 170));
    EXPECT_TRUE(root->property("reports").toList().isEmpty());
}

} // namespace

namespace {

// The caller moves its model as the list reports; the rows then show the new order, drag after
// drag (the view's own row order once drifted from the model's after a drag to the end).
TEST(VaskReorderableList, CallerMoveShowsTheNewOrder) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskReorderableList {
    id: list
    rows: ListModel {
        id: phases
        ListElement { name: "Discovery" }
        ListElement { name: "Build" }
        ListElement { name: "Release" }
        ListElement { name: "Launch" }
    }
    rowDelegate: Component { VaskListTile { property var rowData; title: rowData ? rowData.name : "" } }
    onReordered: (from, to) => phases.move(from, to, 1)
    // The names as the rows stand on screen, top to bottom, each read from its own row.
    function shown() {
        const out = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            out.push({ y: row.mapToItem(list, 0, 0).y, name: row.rowData.name })
        }
        return out.sort((a, b) => a.y - b.y).map(r => r.name)
    }
    function stored() {
        const out = []
        for (let i = 0; i < phases.count; ++i)
            out.push(phases.get(i).name)
        return out
    }
}
)", {}, {400, 400});
    ASSERT_TRUE(root);
    const auto read = [&](const char *function) {
        // An untyped QML function returns a QVariant, so the return argument has to name that
        // type.
        QVariant out;
        QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, out));
        return out.toStringList();
    };
    h.settle(20);
    const QStringList expected[] = {{"Build", "Release", "Launch", "Discovery"},
                                    {"Release", "Launch", "Discovery", "Build"},
                                    {"Launch", "Release", "Discovery", "Build"}};
    // The drags build on one another: Discovery goes to the end, then Build, then Launch at row 1
    // moves up past Release.
    const std::pair<int, int> drags[] = {{0, 300}, {0, 300}, {1, -60}};
    for (int i = 0; i < 3; ++i) {
        dragHandle(h, drags[i].first, drags[i].second);
        h.settle(300);
        EXPECT_EQ(read("stored"), expected[i]) << "drag " << i;
        EXPECT_EQ(read("shown"), expected[i]) << "drag " << i;
    }
}

} // namespace
