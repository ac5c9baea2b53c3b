/*
 * Opens the confirm and warning dialogs from small inline QML screens and checks what reaches
 * their callbacks. Each screen counts its callback calls in a property, which the tests poll from
 * C++ after a click, a key press or a tap. A fresh harness per case keeps one dialog's state out
 * of the next.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using tovrin::test::QmlHarness;

namespace {

// The answer starts as "none" so that a callback passing no value can be told from one that never
// ran. The message carries a bold tag to show whether markup is interpreted.
const QByteArray kConfirmScreen = R"(
import QtQuick
import Tovrin.Core
Item {
    id: screen
    property bool destructive: false
    property int outcomes: 0
    property var answer: "none"
    function ask() {
        VaskDialogs.showVaskConfirm(screen, "Delete project?", "<b>Tovrin</b> goes away.", "Delete",
                                    destructive, result => { outcomes++; answer = result })
    }
}
)";

enum class Way { Confirm, Cancel, Escape, TapOutside };

TEST(VaskConfirm, YieldsYesNoOrNothing) {
    struct Case {
        Way way;
        QVariant expected;
    };
    // Cancel is an explicit false, while Escape and a tap outside yield an invalid QVariant, so
    // callers can tell a refusal from a dialog merely closed.
    const Case cases[] = {
        {Way::Confirm, true},
        {Way::Cancel, false},
        {Way::Escape, QVariant()},
        {Way::TapOutside, QVariant()},
    };
    for (const Case &c : cases) {
        QmlHarness h;
        QObject *screen = h.loadInline(kConfirmScreen, {}, {900, 700});
        ASSERT_TRUE(screen);
        QMetaObject::invokeMethod(screen, "ask");
        ASSERT_TRUE(h.waitForItem("vask-confirm-accept"));
        h.settle(200);
        switch (c.way) {
        case Way::Confirm:
            h.click("vask-confirm-accept");
            break;
        case Way::Cancel:
            h.click("vask-confirm-cancel");
            break;
        case Way::Escape:
            h.pressKey(Qt::Key_Escape);
            break;
        case Way::TapOutside:
            // The window is 900 by 700, so (5, 5) lies in its top left corner, away from the
            // dialog.
            QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            break;
        }
        ASSERT_TRUE(h.waitFor([&] { return screen->property("outcomes").toInt() == 1; })) << int(c.way);
        EXPECT_EQ(screen->property("answer"), c.expected) << int(c.way);
        EXPECT_TRUE(h.waitFor([&] { return !h.find("vask-confirm-accept"); }));
        // Counted again once the accept button is gone, so a second callback made while the dialog
        // closes would fail here.
        EXPECT_EQ(screen->property("outcomes").toInt(), 1);
    }
}

TEST(VaskConfirm, ShowsTextsPlainAndColoursTheDestructiveLabel) {
    for (bool destructive : {false, true}) {
        QmlHarness h;
        QObject *screen = h.loadInline(kConfirmScreen, {{"destructive", destructive}}, {900, 700});
        ASSERT_TRUE(screen);
        QMetaObject::invokeMethod(screen, "ask");
        ASSERT_TRUE(h.waitForItem("vask-confirm-accept"));
        QQuickItem *message = h.find("vask-dialog-message");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("textFormat").toInt(), 0 /* Text.PlainText */);
        const auto colourOf = [&](const char *name) {
            return h.find(name)->property("textColor").value<QColor>();
        };
        if (destructive)
            EXPECT_NE(colourOf("vask-confirm-accept"), colourOf("vask-confirm-cancel"));
        else
            EXPECT_EQ(colourOf("vask-confirm-accept"), colourOf("vask-confirm-cancel"));
    }
}

TEST(VaskWarning, OkClosesIt) {
    QmlHarness h;
    QObject *screen = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    id: screen
    property int closed: 0
    function warn() { VaskDialogs.showVaskWarning(screen, "Cannot move", "Reason", () => closed++) }
}
)", {}, {600, 600});
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(screen, "warn");
    ASSERT_TRUE(h.waitForItem("vask-warning-ok"));
    h.settle(200);
    // The warning still has a cancel item in its tree, only hidden; find() must return it, as the
    // result is dereferenced unchecked.
    EXPECT_FALSE(h.find("vask-confirm-cancel")->isVisible());
    h.click("vask-warning-ok");
    EXPECT_TRUE(h.waitFor([&] { return screen->property("closed").toInt() == 1; }));
}

} // namespace
