#include "support/log_capture.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <functional>

using tovrin::test::QmlHarness;
using tovrin::test::QmlWarnings;

// A grid's cells still report their size and visibility while they are torn down with it, after
// the grid's own functions are gone: however its page goes, the engine reports no error.
TEST(VaskAdaptiveGrid, TornDownWithItsPageLeavesNoQmlError) {
    struct Case {
        const char *name;
        std::function<void(QmlHarness &)> tearDown;
    };
    const Case cases[] = {
        {"the page is deleted at once", [](QmlHarness &h) { delete h.root(); }},
        {"the page's loader lets it go", [](QmlHarness &h) { h.root()->setProperty("loaded", false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness h;
        ASSERT_TRUE(h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property bool loaded: true
    Loader {
        anchors.fill: parent
        active: parent.loaded
        sourceComponent: Item {
            VaskAdaptiveGrid {
                objectName: "grid"
                width: 400
                Rectangle { height: 20 }
                Rectangle { height: 30 }
            }
        }
    }
}
)"));
        QPointer<QQuickItem> grid = h.find(QStringLiteral("grid"));
        ASSERT_TRUE(grid);
        QmlWarnings warnings(h.engine());
        c.tearDown(h);
        // Delayed calls run in the order they were queued: once this one has run, so has any
        // the grid queued while it went.
        bool after = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { after = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(h.waitFor([&] { return after && !grid; }));
        EXPECT_EQ(warnings.lines, QStringList());
    }
}
