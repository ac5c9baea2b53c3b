/*
 * Checks that an item's rectangle is given in screen coordinates, and that there is no rectangle
 * for an item without a size, a null item or one without a window.
 */
#include "core/utils/share_origin.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

using namespace tovrin;
using tovrin::test::QmlHarness;

TEST(ShareOrigin, GlobalRectangleOfALaidOutView) {
    QmlHarness harness;
    ASSERT_TRUE(harness.loadInline(R"(
import QtQuick
Item {
    Item { objectName: "share"; x: 40; y: 25; width: 120; height: 36 }
    Item { objectName: "unsized"; x: 10; y: 10 }
}
)"));
    QQuickItem *share = harness.find(QStringLiteral("share"));
    const QPoint windowOrigin = harness.window()->mapToGlobal(QPoint(0, 0));

    const std::optional<QRectF> origin = shareOriginOf(share);
    ASSERT_TRUE(origin);
    EXPECT_EQ(*origin, QRectF(windowOrigin + QPointF(40, 25), QSizeF(120, 36)));

    EXPECT_FALSE(shareOriginOf(harness.find(QStringLiteral("unsized"))));
    EXPECT_FALSE(shareOriginOf(nullptr));

    // The item leaves the scene but stays alive as a QObject child of the root, so the pointer can
    // still be used.
    share->setParentItem(nullptr); // detached from the window
    EXPECT_FALSE(shareOriginOf(share));
}
