#include "support/qml_harness.h"

#include <gtest/gtest.h>

using tovrin::test::QmlHarness;

// A header made while its page has no width yet (a tab not shown, a loader before layout) lays
// out once the width arrives: the title takes the room, the actions stand at the right.
TEST(ScreenHeader, LaysOutWhenItsWidthArrivesAfterCreation) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property alias header: header
    ScreenHeader {
        id: header
        objectName: "header"
        width: 0
        title: "Projects"
        subtitle: "What you are working on"
        actions: [
            VaskIconButton { objectName: "header-action"; icon: "search"; tooltip: "Search"; pressHandler: () => {} }
        ]
    }
}
)", {}, {720, 400});
    ASSERT_NE(root, nullptr);
    h.settle(50);
    QQuickItem *header = h.find("header");
    ASSERT_NE(header, nullptr);
    header->setWidth(720);
    h.settle(50);
    QQuickItem *title = h.find("screen-header-title");
    QQuickItem *action = h.find("header-action");
    ASSERT_TRUE(title && action);
    EXPECT_GT(title->width(), 200);
    EXPECT_GT(header->height(), 40);
    const qreal actionRight = action->mapToItem(header, QPointF(action->width(), 0)).x();
    EXPECT_GT(actionRight, 600) << "the actions stand at the right";
    EXPECT_FALSE(title->property("truncated").toBool());
}
