/*
 * Opens sheets in a QML harness and checks their form, size, input handling and results. A test
 * loads an inline screen, has it call VaskSheet.show, waits for an item of the sheet and lets it
 * settle before measuring or tapping. Results come back through the callback given to show, which
 * the screens record in properties that C++ reads. Window width picks the form: a bottom sheet
 * below 720, a centred dialog from 720 on. The final test loads a sheet footer alone and sets its
 * keyboard inset directly.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using tovrin::test::QmlHarness;

namespace {

// A screen with one button that opens a sheet; the sheet offers "Save" (closes with 42).
const QByteArray kSheetTestScreen = R"(
import QtQuick
import Tovrin.Core
Item {
    id: screen
    property int outcomes: 0
    property var lastResult: "none"
    property var host: null
    function openSheet() {
        host = VaskSheet.show(screen, sheet, { title: "Edit project" }, result => {
            outcomes++
            lastResult = result
        })
    }
    Component {
        id: sheet
        VaskSheetLayout {
            id: layout
            Text { text: "body"; height: 40 }
            footer: VaskButton {
                objectName: "sheet-save"
                label: "Save"
                pressHandler: () => VaskSheet.close(layout, 42)
            }
        }
    }
}
)";

// Loads the shared screen at a given window size and opens its sheet, so a test starts with the
// sheet settled. The harness lives as long as this object, and screen belongs to what it loaded,
// so neither may be used after it goes out of scope.
struct Opened {
    QmlHarness h;
    QObject *screen = nullptr;

    explicit Opened(QSize size) {
        screen = h.loadInline(kSheetTestScreen, {}, size);
        // A constructor cannot use the fatal ASSERT macros, so a failed load leaves screen null.
        // Tests check screen first, because outcomes() and lastResult() dereference it.
        if (!screen)
            return;
        QMetaObject::invokeMethod(screen, "openSheet");
        EXPECT_TRUE(h.waitForItem("sheet-close"));
        h.settle(300);
    }
    int outcomes() const { return screen->property("outcomes").toInt(); }
    // The property starts as "none", and a dismissal passes undefined, which arrives here as an
    // invalid QVariant. That tells a dismissal from a callback that never ran, which would still
    // read as a valid string.
    QVariant lastResult() const { return screen->property("lastResult"); }
    bool waitClosed() {
        // Waits for both the callback and the removal of the sheet's items, since either may come
        // before the other.
        return h.waitFor([&] { return outcomes() > 0 && !h.find("sheet-close"); });
    }
};

// Only the newest modal popup takes a tap: a chip's or a button's tap in a sheet never also taps
// the control under the sheet, nor does a tap in a confirmation over the sheet reach the sheet;
// each takes taps again once what covered it has closed.
TEST(VaskSheet, ATapInTheSheetNeverReachesTheControlBeneath) {
    const QByteArray screen = R"(
import QtQuick
import Tovrin.Core
Item {
    id: screen
    property int beneath: 0
    property int chip: 0
    property int button: 0
    property int backdrop: 0
    VaskPressable {
        objectName: "beneath"
        anchors.fill: parent
        tapHandler: () => screen.beneath++
        Rectangle { color: "white" }
    }
    function openSheet() { VaskSheet.show(screen, sheet, {}) }
    Component {
        id: sheet
        VaskSheetLayout {
            id: layout
            title: "Pick"
            body: Item {
                implicitHeight: 420
                Column {
                    VaskChip {
                        objectName: "sheet-chip"
                        label: "Urgent"
                        selectionHandler: () => screen.chip++
                    }
                    VaskButton {
                        objectName: "sheet-button"
                        label: "Ask"
                        pressHandler: () => {
                            screen.button++
                            VaskDialogs.showVaskConfirm(layout, "Sure?", "It cannot be undone.", "Yes", () => {})
                        }
                    }
                }
                VaskPressable {
                    objectName: "sheet-backdrop"
                    y: 120
                    width: parent.width
                    height: 300
                    tapHandler: () => screen.backdrop++
                    Rectangle { color: "transparent" }
                }
            }
        }
    }
}
)";
    // One width on either side of 720, so the same taps are tried in the bottom sheet and in the
    // centred dialog.
    for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
        SCOPED_TRACE(size.width());
        QmlHarness h;
        QObject *root = h.loadInline(screen, {}, size);
        ASSERT_NE(root, nullptr);
        const auto count = [&](const char *name) { return root->property(name).toInt(); };
        QMetaObject::invokeMethod(root, "openSheet");
        ASSERT_TRUE(h.waitForOpenSheet("sheet-chip"));
        ASSERT_TRUE(h.click("sheet-chip"));
        ASSERT_TRUE(h.click("sheet-backdrop"));
        h.settle(50);
        EXPECT_EQ(count("chip"), 1);
        EXPECT_EQ(count("backdrop"), 1);
        // The control beneath fills the whole screen, so a tap that leaked through the sheet at
        // any point would be counted here.
        EXPECT_EQ(count("beneath"), 0) << "the sheet's taps stay in the sheet";

        ASSERT_TRUE(h.click("sheet-button"));
        ASSERT_TRUE(h.waitForItem("vask-confirm-cancel"));
        // The dialog has to come to rest before its button's position is measured below.
        h.settle(200);
        QQuickItem *cancel = h.find("vask-confirm-cancel");
        QQuickItem *backdrop = h.find("sheet-backdrop");
        const QPointF at = cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2));
        // Guards the test's own premise: were the Cancel button not above the backdrop, the
        // unchanged backdrop count further down would prove nothing. contains() takes item
        // coordinates, hence the mapping back from the scene.
        ASSERT_TRUE(backdrop->contains(backdrop->mapFromScene(at))) << "the dialog's button lies over the sheet's backdrop";
        h.click(cancel);
        // The sheet may be tapped again only once the confirmation is gone, so its removal is
        // awaited before the counts are read and the backdrop is clicked.
        ASSERT_TRUE(h.waitFor([&] { return h.find("vask-confirm-cancel") == nullptr; }));
        EXPECT_EQ(count("button"), 1);
        EXPECT_EQ(count("backdrop"), 1) << "the dialog's tap stays in the dialog";
        EXPECT_EQ(count("beneath"), 0);

        // Uncovered again, each takes its own taps.
        ASSERT_TRUE(h.click("sheet-backdrop"));
        h.settle(50);
        EXPECT_EQ(count("backdrop"), 2);
        h.pressKey(Qt::Key_Escape);
        // The chip's disappearance shows that the sheet has closed; until then a click would not
        // be expected to reach the control beneath.
        ASSERT_TRUE(h.waitFor([&] { return h.find("sheet-chip") == nullptr; }));
        ASSERT_TRUE(h.click("beneath"));
        h.settle(50);
        EXPECT_EQ(count("beneath"), 1);
    }
}

// The expected sizes follow from a margin of 48 on each side and a cap of 680 by 760. A window of
// 800x600 leaves 704x504, so the width is capped and the height is not. At 776x856 both limits
// meet exactly, and at 720x90 the width is 624 while the height, 90 - 96, stops at 0 instead of
// going negative.
TEST(VaskSheet, DesktopDialogSizeFollowsTheWindow) {
    struct Case {
        QSize window;
        QSizeF dialog;
    };
    const Case cases[] = {
        {{800, 600}, {680, 504}},
        {{1920, 1080}, {680, 760}},
        {{776, 856}, {680, 760}},
        {{720, 90}, {624, 0}},
    };
    for (const Case &c : cases) {
        Opened o(c.window);
        ASSERT_TRUE(o.screen);
        QQuickItem *dialog = o.h.find("vask-desktop-dialog");
        QQuickItem *content = o.h.find("vask-desktop-dialog-content");
        ASSERT_TRUE(dialog && content) << c.window.width();
        EXPECT_EQ(dialog->size(), c.dialog) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(content->size(), c.dialog);
        // Centred, 48 or more kept free on every side.
        const QPointF topLeft = dialog->mapToScene(QPointF(0, 0));
        // For the 800 wide window this is (800 - 680) / 2 = 60, and for the 720 wide one it is the
        // bare margin of 48.
        EXPECT_DOUBLE_EQ(topLeft.x(), std::round((c.window.width() - c.dialog.width()) / 2));
        // The bottom sheet may be absent or merely hidden; both count as not shown.
        EXPECT_FALSE(o.h.find("vask-sheet") && o.h.find("vask-sheet")->isVisible());
    }
}

TEST(VaskSheet, CompactWindowOpensABottomSheet) {
    // 700 lies below the 720 boundary, so the sheet takes the window's full width.
    Opened o({700, 900});
    ASSERT_TRUE(o.screen);
    QQuickItem *sheet = o.h.find("vask-sheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_DOUBLE_EQ(sheet->width(), 700);
    // It reaches down to the window's bottom edge.
    EXPECT_GE(sheet->mapToScene(QPointF(0, sheet->height())).y(), 900);
    QQuickItem *dialog = o.h.find("vask-desktop-dialog");
    EXPECT_TRUE(!dialog || !dialog->isVisible());
}

// A sheet asked for while the window is still being shown (before its root item has a width)
// takes the window's size class all the same.
TEST(VaskSheet, ASheetOpenedAsTheWindowShowsTakesTheWindowsSizeClass) {
    // 719 and 720 sit on the two sides of the boundary, where a width read too early or compared
    // the wrong way would pick the other form.
    for (const int width : {719, 720, 1200}) {
        SCOPED_TRACE(width);
        QmlHarness h;
        // The zero-interval timer opens the sheet as soon as the event loop runs, without the test
        // waiting for the window to settle first.
        QObject *screen = h.loadInline(R"(
            import QtQuick
            import Tovrin.Core
            Item {
                id: screen
                Component {
                    id: sheet
                    VaskSheetLayout { Text { text: "body"; height: 40 } }
                }
                Timer { interval: 0; running: true; onTriggered: VaskSheet.show(screen, sheet, {}, () => {}) }
            })", {}, {width, 860});
        ASSERT_TRUE(screen);
        ASSERT_TRUE(h.waitForItem("sheet-close"));
        h.settle(300);
        QQuickItem *dialog = h.find("vask-desktop-dialog");
        QQuickItem *sheet = h.find("vask-sheet");
        // Both forms have to exist here whichever one is in use, so the checks below compare
        // visibility and not presence.
        ASSERT_TRUE(dialog && sheet);
        EXPECT_EQ(dialog->isVisible(), width >= 720) << "a centred dialog from 720 on";
        EXPECT_EQ(sheet->isVisible(), width < 720) << "a bottom sheet below 720";
        if (width >= 720) {
            const QPointF topLeft = dialog->mapToScene(QPointF(0, 0));
            EXPECT_DOUBLE_EQ(topLeft.x(), std::round((width - dialog->width()) / 2));
        }
    }
}

// Ctrl+Escape goes first, while the sheet is still open to show that it was ignored. Plain Escape
// then closes it with one callback and no result.
TEST(VaskSheet, PlainEscapeDismissesWithNothingAndCtrlEscapeDoesNothing) {
    Opened o({800, 600});
    ASSERT_TRUE(o.screen);
    o.h.pressKey(Qt::Key_Escape, Qt::ControlModifier);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
    // unwanted close time to show itself.
    o.h.settle(200);
    EXPECT_TRUE(o.h.find("sheet-close"));
    EXPECT_EQ(o.outcomes(), 0);

    o.h.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(o.waitClosed());
    EXPECT_EQ(o.outcomes(), 1);
    EXPECT_FALSE(o.lastResult().isValid());
}

// Compares a close that carries a value with the ways of closing that carry none. Each block has
// its own Opened, so one window is torn down before the next is made and the recorded result
// starts at "none" again.
TEST(VaskSheet, ResultVersusDismissal) {
    {
        Opened o({1280, 800});
        ASSERT_TRUE(o.screen);
        ASSERT_TRUE(o.h.click("sheet-save"));
        ASSERT_TRUE(o.waitClosed());
        EXPECT_EQ(o.lastResult().toInt(), 42);
    }
    {
        Opened o({1280, 800});
        ASSERT_TRUE(o.screen);
        ASSERT_TRUE(o.h.click("sheet-close"));
        ASSERT_TRUE(o.waitClosed());
        EXPECT_FALSE(o.lastResult().isValid());
    }
    {
        // A tap outside the dialog dismisses it.
        Opened o({1280, 800});
        ASSERT_TRUE(o.screen);
        // At 1280x800 the dialog is 680 wide and 704 high, so it starts at x 300 and y 48, and the
        // point (10, 10) falls well outside it.
        QTest::mouseClick(o.h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        ASSERT_TRUE(o.waitClosed());
        EXPECT_FALSE(o.lastResult().isValid());
    }
    {
        // The compact sheet reports its result the same way.
        Opened o({600, 900});
        ASSERT_TRUE(o.screen);
        ASSERT_TRUE(o.h.click("sheet-save"));
        ASSERT_TRUE(o.waitClosed());
        EXPECT_EQ(o.lastResult().toInt(), 42);
        EXPECT_EQ(o.outcomes(), 1);
    }
}

// A given closeHandler takes the place of closing: the tap counts one call and the sheet stays
// until the handler closes it, which this one does not. The same sheet also supplies a body next
// to a plain child, to show which of the two is displayed.
TEST(VaskSheet, CloseButtonRunsItsOwnHandlerWhenGiven) {
    QmlHarness h;
    QObject *screen = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    id: screen
    property int handled: 0
    property int outcomes: 0
    Component {
        id: sheet
        VaskSheetLayout {
            title: "Pick"
            closeHandler: () => screen.handled++
            body: Rectangle { objectName: "own-body" }
            Text { objectName: "ignored-child"; text: "x" }
        }
    }
    function openSheet() { VaskSheet.show(screen, sheet, {}, () => outcomes++) }
}
)", {}, {1000, 800});
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(screen, "openSheet");
    ASSERT_TRUE(h.waitForItem("sheet-close"));
    h.settle(200);
    ASSERT_TRUE(h.click("sheet-close"));
    EXPECT_EQ(screen->property("handled").toInt(), 1);
    EXPECT_TRUE(h.find("sheet-close"));
    // With its own body the standard list is hidden, and without a subtitle only the title shows.
    EXPECT_TRUE(h.find("own-body")->isVisible());
    // The standard list and the subtitle are still created and can be found, only hidden, which is
    // why these lines may dereference them.
    EXPECT_FALSE(h.find("sheet-list")->isVisible());
    EXPECT_FALSE(h.find("sheet-subtitle")->isVisible());
}

// The keyboard comes back to the button that opened a sheet, however the sheet closed, in both
// forms; from there Tab goes on as before.
TEST(VaskSheet, FocusReturnsToTheOpenerOnClose) {
    enum class Way { Escape, Save, CloseButton };
    struct Case {
        Way way;
        QSize size;
    };
    // The dialog form is tried with three ways of closing, the bottom sheet with Escape.
    const Case cases[] = {
        {Way::Escape, {1280, 800}}, {Way::Save, {1280, 800}}, {Way::CloseButton, {1280, 800}}, {Way::Escape, {600, 900}},
    };
    for (const Case &c : cases) {
        // The trace prints the enum as a number: 0 is Escape, 1 is Save and 2 is the close button.
        SCOPED_TRACE(::testing::Message() << int(c.way) << " at " << c.size.width());
        QmlHarness h;
        QObject *screen = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    id: screen
    property int outcomes: 0
    Column {
        VaskButton { objectName: "before"; fullWidth: false; label: "Before"; pressHandler: () => {} }
        VaskButton {
            objectName: "opener"; fullWidth: false; label: "Open"
            pressHandler: () => VaskSheet.show(screen, sheet, {}, () => screen.outcomes++)
        }
        VaskButton { objectName: "after"; fullWidth: false; label: "After"; pressHandler: () => {} }
    }
    Component {
        id: sheet
        VaskSheetLayout {
            id: layout
            title: "Edit"
            Text { text: "body"; height: 40 }
            footer: VaskButton {
                objectName: "sheet-save"
                label: "Save"
                pressHandler: () => VaskSheet.close(layout, 42)
            }
        }
    }
}
)",
                                       {}, c.size);
        ASSERT_TRUE(screen);
        // The first Tab reaches "before" and the second the opener. Opening with Return keeps the
        // whole path on the keyboard, with no click to place the focus.
        h.pressKey(Qt::Key_Tab);
        h.pressKey(Qt::Key_Tab);
        QQuickItem *opener = h.find("opener");
        ASSERT_TRUE(opener->hasActiveFocus());
        h.pressKey(Qt::Key_Return);
        ASSERT_TRUE(h.waitForItem("sheet-close"));
        h.settle(300);
        switch (c.way) {
        case Way::Escape:
            h.pressKey(Qt::Key_Escape);
            break;
        case Way::Save:
            ASSERT_TRUE(h.click("sheet-save"));
            break;
        case Way::CloseButton:
            ASSERT_TRUE(h.click("sheet-close"));
            break;
        }
        ASSERT_TRUE(h.waitFor([&] { return screen->property("outcomes").toInt() == 1 && !h.find("sheet-close"); }));
        EXPECT_TRUE(opener->hasActiveFocus());
        // Holding focus is not enough: the next Tab has to land on "after", which shows that the
        // opener kept its place in the tab order.
        h.pressKey(Qt::Key_Tab);
        EXPECT_TRUE(h.find("after")->hasActiveFocus());
    }
}

// The padding values fit a third of the keyboard inset, capped at 16: 24 gives 8, 48 gives 16, and
// 300 stays at 16 instead of 100.
TEST(VaskSheetFooter, RidesOnTheKeyboard) {
    struct Case {
        double keyboard;
        double below;
    };
    for (const Case c : {Case{0, 0}, Case{24, 8}, Case{48, 16}, Case{300, 16}}) {
        QmlHarness h;
        QObject *footer = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskSheetFooter { Rectangle { implicitHeight: 52 } }
)");
        ASSERT_TRUE(footer);
        footer->setProperty("keyboardInset", c.keyboard);
        EXPECT_DOUBLE_EQ(footer->property("innerBottomPadding").toDouble(), c.below) << c.keyboard;
        // The padding is read at once, but the lift is awaited, as it may take time to reach the
        // full inset.
        EXPECT_TRUE(h.waitFor([&] { return footer->property("lift").toDouble() == c.keyboard; }));
    }
}

} // namespace
