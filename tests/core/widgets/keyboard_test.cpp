#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QQmlProperty>
#include <QTest>
#include <QWheelEvent>

using tovrin::test::QmlHarness;

namespace {

// A page of ten press targets, 60 high, in a flickable that shows about three of them.
const QByteArray kScrolledPage = R"(
import QtQuick
import Tovrin.Core
Item {
    property int taps: 0
    KeyboardFocusFollower {}
    Flickable {
        objectName: "page"
        width: 300
        height: 200
        contentHeight: column.height
        Column {
            id: column
            width: 300
            Repeater {
                model: 10
                VaskPressable {
                    required property int index
                    objectName: "row-" + index
                    width: 300
                    height: 60
                    accessibleName: "Row " + index
                    tapHandler: () => taps++
                    Rectangle { color: "gray" }
                }
            }
        }
    }
}
)";

double contentY(QmlHarness &h) { return h.find("page")->property("contentY").toDouble(); }

// Tab brings the row it focuses into the page's view, downwards and back up with Shift+Tab.
TEST(KeyboardFocusFollower, TabScrollsTheFocusedRowIntoView) {
    QmlHarness h;
    ASSERT_TRUE(h.loadInline(kScrolledPage, {}, {300, 200}));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
        const char *focused;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 6, "row-5"},
        {Qt::Key_Tab, Qt::NoModifier, 4, "row-9"},
        {Qt::Key_Tab, Qt::ShiftModifier, 8, "row-1"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.focused);
        for (int i = 0; i < step.presses; ++i)
            h.pressKey(step.key, step.modifiers);
        QQuickItem *row = h.find(step.focused);
        ASSERT_TRUE(row->hasActiveFocus());
        ASSERT_TRUE(h.waitFor([&] {
            const QRectF box = row->mapRectToItem(h.find("page"), QRectF(0, 0, row->width(), row->height()));
            return box.top() >= 0 && box.bottom() <= 200;
        })) << "contentY " << contentY(h);
    }
}

// A click focuses nothing new and never scrolls: only the keyboard moves the page.
TEST(KeyboardFocusFollower, APointerPressDoesNotScroll) {
    QmlHarness h;
    QObject *root = h.loadInline(kScrolledPage, {}, {300, 200});
    ASSERT_TRUE(root);
    h.pressKey(Qt::Key_Tab);
    ASSERT_TRUE(h.find("row-0")->hasActiveFocus());
    // Row 3 shows only its top 20 units; clicking there taps it where it is.
    QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 190));
    h.find("row-3")->forceActiveFocus(Qt::MouseFocusReason);
    h.settle(50);
    EXPECT_EQ(root->property("taps").toInt(), 1);
    EXPECT_EQ(contentY(h), 0);
}

// The empty state's call to action: with a handler Tab reaches it, Enter and Space press it and
// its ring shows outside the primary fill; without one it takes no focus and ignores keys.
TEST(PrimaryGradientButton, TakesFocusAndAnswersKeysOnlyWithAHandler) {
    struct Case {
        bool handler;
        bool focusable;
        int presses;
    };
    for (const Case c : {Case{true, true, 3}, Case{false, false, 0}}) {
        SCOPED_TRACE(c.handler);
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle {
    property bool withHandler
    property int presses: 0
    color: "white"
    PrimaryGradientButton {
        objectName: "action"
        x: 40; y: 40; width: 200
        label: "Add a project"
        pressHandler: withHandler ? () => presses++ : null
    }
}
)",
                                     {{"withHandler", c.handler}}, {300, 140});
        ASSERT_TRUE(root);
        h.pressKey(Qt::Key_Tab);
        QQuickItem *action = h.find("action");
        EXPECT_EQ(action->hasActiveFocus(), c.focusable);
        h.pressKey(Qt::Key_Return);
        h.pressKey(Qt::Key_Space);
        h.pressKey(Qt::Key_Enter, Qt::KeypadModifier);
        h.pressKey(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(root->property("presses").toInt(), c.presses);

        const QColor primary = h.singleton("Tovrin.Core", "Theme")->property("primary").value<QColor>();
        // The ring's colour fades to where focus puts it; the shot is taken once it got there.
        QObject *ringItem = h.findObject("primary-gradient-button-focus-ring");
        ASSERT_TRUE(ringItem);
        const QColor settled = action->hasActiveFocus() ? primary : QColor(Qt::transparent);
        ASSERT_TRUE(h.waitFor([&] { return QQmlProperty::read(ringItem, "border.color").value<QColor>() == settled; }));
        ASSERT_TRUE(h.waitForFrame());
        const QImage shot = h.grab();
        const QColor ring = shot.pixelColor(int(action->x() + action->width() / 2), int(action->y() - 3));
        EXPECT_EQ(ring == primary, c.focusable) << ring.name().toStdString();
    }
}

// Waits until the press targets' rings have ended their colour fades: each ring's colours hold
// over a stretch of drawn frames (a fade just begun has not moved by its first frame).
bool ringsStill(QmlHarness &h) {
    const auto colours = [&] {
        QStringList out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("vask-pressable-interaction-overlay"))
                out << QQmlProperty::read(item, "color").value<QColor>().name(QColor::HexArgb)
                    << QQmlProperty::read(item, "border.color").value<QColor>().name(QColor::HexArgb);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(h.window()->contentItem());
        return out;
    };
    QStringList last = colours();
    return h.waitFor([&] {
        h.settle(60);
        const QStringList now = colours();
        return std::exchange(last, now) == now;
    });
}

// Focus shows on every press target whatever its fill: the focused look differs from the
// unfocused one on the kit's button of each emphasis and on a chosen day, primary-filled ones
// included.
TEST(VaskPressable, FocusRingShowsOnEveryFill) {
    struct Case {
        const char *name;
        const char *item; // a press target in a white 300 x 400 window
        const char *focused;
    };
    const Case cases[] = {
        {"primary button", "VaskButton { objectName: 'target'; x: 40; y: 40; width: 200; fullWidth: false; label: 'Create'; "
                           "emphasis: VaskButtonEmphasis.Primary; pressHandler: () => {} }",
         "target"},
        {"secondary button", "VaskButton { objectName: 'target'; x: 40; y: 40; width: 200; fullWidth: false; label: 'Create'; "
                             "emphasis: VaskButtonEmphasis.Secondary; pressHandler: () => {} }",
         "target"},
        {"danger button", "VaskButton { objectName: 'target'; x: 40; y: 40; width: 200; fullWidth: false; label: 'Delete'; "
                          "emphasis: VaskButtonEmphasis.Danger; pressHandler: () => {} }",
         "target"},
        {"chosen day", "VaskDatePicker { width: 300; selectedDate: new Date(2026, 11, 16); dateHandler: d => {} }",
         "date-picker-day-16"},
        {"day not chosen", "VaskDatePicker { width: 300; selectedDate: new Date(2026, 11, 16); dateHandler: d => {} }",
         "date-picker-day-17"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness h;
        const QByteArray qml = QByteArray("import QtQuick\nimport Tovrin.Core\nRectangle {\n    color: 'white'\n    ") +
                               c.item + "\n}\n";
        ASSERT_TRUE(h.loadInline(qml, {}, {300, 400}));
        QQuickItem *target = h.find(c.focused);
        ASSERT_TRUE(target);
        // Two points on the middle row, clear of the antialiased edge: one on the rim and one
        // just inside it; a ring that shows changes one of them plainly.
        const auto probes = [&] {
            const QImage shot = h.grab();
            QList<QColor> colours;
            const QPointF origin = target->mapToScene(QPointF(0, target->height() / 2));
            for (const int x : {1, 4}) // the second pixel of a 2-wide ring on the rim, and 3 in
                colours << shot.pixelColor(int(origin.x()) + x, int(origin.y()));
            return colours;
        };
        ASSERT_TRUE(ringsStill(h));
        const QList<QColor> before = probes();
        for (int i = 0; i < 60 && !target->hasActiveFocus(); ++i)
            h.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(target->hasActiveFocus());
        ASSERT_TRUE(ringsStill(h)) << "the ring's colour change ends";
        const QList<QColor> after = probes();
        int change = 0;
        for (int i = 0; i < before.size(); ++i)
            change = std::max(change, std::abs(before[i].red() - after[i].red()) + std::abs(before[i].green() - after[i].green()) +
                                          std::abs(before[i].blue() - after[i].blue()));
        EXPECT_GT(change, 120);
    }
}

// The kit's drop-down shows the value it is given, from a plain array or from a list model
// alike, opens on Enter or Space, and reports a pick made with the keys without taking it as
// its own choice.
TEST(VaskDropdown, ShowsTheGivenValueAndReportsAKeyboardPick) {
    const char *sources[] = {
        "[{ value: 'p1', text: 'Website · WEB' }, { value: 'p2', text: 'Operations · OPS' }]",
        "listModel",
    };
    struct OpenKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const OpenKey open : {OpenKey{Qt::Key_Return, Qt::NoModifier}, OpenKey{Qt::Key_Enter, Qt::KeypadModifier},
                               OpenKey{Qt::Key_Space, Qt::NoModifier}}) {
        for (const char *source : sources) {
            SCOPED_TRACE(std::string(source) + " " + std::to_string(int(open.key)));
            QmlHarness h;
            QObject *root = h.loadInline(QByteArray(R"(
import QtQuick
import Tovrin.Core
Item {
    property string picked
    ListModel {
        id: listModel
        ListElement { value: "p1"; text: "Website · WEB" }
        ListElement { value: "p2"; text: "Operations · OPS" }
    }
    VaskDropdown {
        objectName: "choice"
        width: 280
        label: "Project"
        hint: "Choose a project"
        model: )") + source + R"(
        textRole: "text"
        valueRole: "value"
        selectedValue: "p1"
        changeHandler: value => picked = value
    }
}
)",
                                         {}, {320, 300});
            ASSERT_TRUE(root);
            QQuickItem *choice = h.find("choice");
            EXPECT_EQ(choice->property("displayText").toString(), QStringLiteral("Website · WEB"));
            h.pressKey(Qt::Key_Tab);
            ASSERT_TRUE(choice->hasActiveFocus());
            QObject *popup = choice->property("popup").value<QObject *>();
            h.pressKey(open.key, open.modifiers);
            ASSERT_TRUE(h.waitFor([&] { return popup->property("visible").toBool(); }));
            h.pressKey(Qt::Key_Down);
            h.pressKey(Qt::Key_Return);
            ASSERT_TRUE(h.waitFor([&] { return !popup->property("visible").toBool(); }));
            EXPECT_EQ(root->property("picked").toString(), QStringLiteral("p2"));
            // Still the given value until the screen gives the new one.
            EXPECT_EQ(choice->property("displayText").toString(), QStringLiteral("Website · WEB"));
            choice->setProperty("selectedValue", QStringLiteral("p2"));
            EXPECT_EQ(choice->property("displayText").toString(), QStringLiteral("Operations · OPS"));
        }
    }
}

} // namespace

namespace {

// Tab and Shift+Tab leave every form of the kit's field for the next and previous control,
// the multi-line one (a text area) included, and type nothing into it.
TEST(VaskTextField, TabMovesOnFromEveryFormOfTheField) {
    struct Form {
        const char *name;
        int maxLines;
        bool obscure;
    };
    for (const Form form : {Form{"single", 1, false}, Form{"multi", 4, false}, Form{"secret", 1, true}}) {
        SCOPED_TRACE(form.name);
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property int maxLines
    property bool obscure
    width: 300
    KeyboardFocusFollower {}
    VaskButton { objectName: "before"; label: "Before"; pressHandler: () => {} }
    VaskTextField { objectName: "field"; width: 300; hint: "Notes"; maxLines: parent.maxLines; obscure: parent.obscure }
    VaskButton { objectName: "after"; label: "After"; pressHandler: () => {} }
}
)",
                                     {{"maxLines", form.maxLines}, {"obscure", form.obscure}}, {300, 400});
        ASSERT_TRUE(root);
        QQuickItem *input = h.find("field")->property("field").value<QQuickItem *>();
        ASSERT_TRUE(input);
        h.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(h.find("before")->hasActiveFocus());
        h.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(input->hasActiveFocus());
        h.pressKey(Qt::Key_Tab);
        EXPECT_TRUE(h.find("after")->hasActiveFocus());
        h.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(input->hasActiveFocus());
        h.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(h.find("before")->hasActiveFocus());
        EXPECT_EQ(h.find("field")->property("text").toString(), QString());
    }
}

} // namespace

namespace {

// A drop-down above a time picker at 10:30, as the block editor lays them out.
const QByteArray kTimeBesideChoice = R"(
import QtQuick
import Tovrin.Core
Column {
    property string picked: "p1"
    property var reported: []
    width: 320
    VaskDropdown {
        objectName: "choice"
        width: 280
        label: "Project"
        model: [{ value: "p1", text: "Website" }, { value: "p2", text: "Operations" }]
        textRole: "text"
        valueRole: "value"
        selectedValue: picked
        changeHandler: value => picked = value
    }
    VaskTimePicker {
        objectName: "picker"
        hour: 10
        minute: 30
        changeHandler: (h, m) => { reported = reported.concat([h * 60 + m]); hour = h; minute = m }
    }
}
)";

// One notch of the mouse wheel over the item's middle; a negative delta turns it downwards.
void turnMouseWheel(QmlHarness &h, QQuickItem *item, int delta) {
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QWheelEvent event(at, h.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.window(), &event);
}

// Every change of a wheel is reported as it is made, by the keys, the mouse wheel or a press
// and the keys; the wheel so used holds the keyboard, so the drop-down behind it keeps its
// value; the wheel with the keyboard shows the ring.
TEST(VaskTimePicker, EveryChangeIsReportedAtOnceAndTheWheelUsedHoldsTheKeys) {
    struct Case {
        const char *name;
        std::function<void(QmlHarness &)> act;
        int reported; // the last time reported, in minutes
        const char *focused;
    };
    const Case cases[] = {
        {"tab and down", [](QmlHarness &h) { h.pressKey(Qt::Key_Tab); h.pressKey(Qt::Key_Tab); h.pressKey(Qt::Key_Down); },
         11 * 60 + 30, "time-picker-hours"},
        {"tab twice and up",
         [](QmlHarness &h) { for (int i = 0; i < 3; ++i) h.pressKey(Qt::Key_Tab); h.pressKey(Qt::Key_Up); },
         10 * 60 + 25, "time-picker-minutes"},
        {"click then down",
         [](QmlHarness &h) {
             h.pressKey(Qt::Key_Tab); // the drop-down has the keyboard first
             h.click(h.find("time-picker-minutes"));
             h.pressKey(Qt::Key_Down);
             h.pressKey(Qt::Key_Down);
         },
         10 * 60 + 40, "time-picker-minutes"},
        {"mouse wheel",
         [](QmlHarness &h) {
             h.pressKey(Qt::Key_Tab);
             turnMouseWheel(h, h.find("time-picker-hours"), -120);
             turnMouseWheel(h, h.find("time-picker-hours"), -120);
             turnMouseWheel(h, h.find("time-picker-hours"), 120);
             h.pressKey(Qt::Key_Down);
         },
         12 * 60 + 30, "time-picker-hours"},
        {"touchpad", [](QmlHarness &h) { for (int i = 0; i < 4; ++i) turnMouseWheel(h, h.find("time-picker-hours"), 60); },
         8 * 60 + 30, "time-picker-hours"},
        // Dragged slowly up by two rows (a row is 32 high), with nothing left to settle.
        {"drag",
         [](QmlHarness &h) {
             QQuickItem *wheel = h.find("time-picker-minutes");
             const QPoint at = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2 + 20)).toPoint();
             QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, at);
             for (int dy = 4; dy <= 64; dy += 4) {
                 QTest::mouseMove(h.window(), at - QPoint(0, dy), 20);
             }
             QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 64), 200);
             EXPECT_TRUE(h.waitFor([&] { return !wheel->property("moving").toBool(); })) << "the wheel comes to rest";
             EXPECT_TRUE(h.waitForScreen());
         },
         10 * 60 + 40, "time-picker-minutes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness h;
        QObject *root = h.loadInline(kTimeBesideChoice, {}, {320, 400});
        ASSERT_TRUE(root);
        h.settle(100);
        c.act(h);
        // At once: no flick has to end first.
        const QVariantList reported = root->property("reported").toList();
        EXPECT_FALSE(reported.isEmpty());
        EXPECT_EQ(reported.isEmpty() ? -1 : reported.last().toInt(), c.reported);
        QQuickItem *wheel = h.find(c.focused);
        EXPECT_TRUE(wheel->hasActiveFocus());
        EXPECT_EQ(root->property("picked").toString(), QStringLiteral("p1")) << "the keys went to the drop-down";
    }
}

} // namespace

// A control that holds the keyboard and goes (a step's field hidden, "Approve" gone once the
// request is decided) hands the keyboard to the nearest control still shown, above or below it,
// so the next key lands on something the user sees.
TEST(KeyboardFocusFollower, AControlThatGoesHandsTheKeyboardToTheNearestShownOne) {
    struct Case {
        const char *what;
        int gapAbove;
        int gapBelow;
        const char *expected;
    };
    for (const Case &c : {Case{"the next one is nearer", 200, 0, "after"}, Case{"the one before is nearer", 0, 200, "before"}}) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Teams
Column {
    property int gapAbove
    property int gapBelow
    property var request: ({ canDecide: true, canCancel: false })
    width: 400
    KeyboardFocusFollower {}
    VaskButton { objectName: "before"; label: "Before"; pressHandler: () => {} }
    Item { width: 1; height: parent.gapAbove }
    ReleaseApprovalActions {
        width: 400
        request: parent.request
        approveHandler: () => parent.request = { canDecide: false, canCancel: false }
        rejectHandler: () => {}
    }
    Item { width: 1; height: parent.gapBelow }
    VaskButton { objectName: "after"; label: "After"; pressHandler: () => {} }
}
)",
                                     {{"gapAbove", c.gapAbove}, {"gapBelow", c.gapBelow}}, {400, 600});
        ASSERT_TRUE(root);
        QQuickItem *approve = h.find("approve-release");
        ASSERT_TRUE(approve && approve->isVisible());
        approve->forceActiveFocus(Qt::TabFocusReason);
        h.pressKey(Qt::Key_Space);
        ASSERT_TRUE(h.waitFor([&] { return !approve->isVisible(); }));
        ASSERT_TRUE(h.waitFor([&] { return h.window()->activeFocusItem() != approve; }))
            << "the keyboard does not stay on a button that is gone";
        EXPECT_TRUE(h.find(c.expected)->hasActiveFocus());
        EXPECT_TRUE(h.find(c.expected)->property("focused").toBool()) << "the control that took the keyboard shows its ring";
        // And the next Tab goes on from there.
        h.pressKey(Qt::Key_Tab);
        QQuickItem *next = h.window()->activeFocusItem();
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->isVisible());
    }
}

// A control taken out of the window with the keyboard on it (a row that goes once its button is
// pressed, as an invitation joined) hands the keyboard to the nearest control that stood around
// it and is still shown, with its ring.
TEST(KeyboardFocusFollower, AControlRemovedWithTheKeyboardHandsItToTheNearestShownOne) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    width: 400
    KeyboardFocusFollower {}
    VaskButton { objectName: "before"; label: "Before"; pressHandler: () => {} }
    Item { width: 1; height: 200 }
    Repeater {
        id: rows
        model: ListModel { ListElement { name: "one" } ListElement { name: "two" } }
        Row {
            required property string name
            required property int index
            VaskButton { objectName: "join-" + parent.name; width: 150; label: "Join " + parent.name; pressHandler: () => rows.model.remove(parent.index) }
            VaskButton { objectName: "decline-" + parent.name; width: 150; label: "Decline"; pressHandler: () => {} }
        }
    }
    VaskButton { objectName: "after"; label: "After"; pressHandler: () => {} }
}
)",
                                 {}, {400, 600});
    ASSERT_TRUE(root);
    QPointer<QQuickItem> join = h.find("join-two");
    ASSERT_TRUE(join);
    join->forceActiveFocus(Qt::TabFocusReason);
    h.pressKey(Qt::Key_Space);
    ASSERT_TRUE(h.waitFor([&] { return !h.find("join-two"); }));
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *now = h.window()->activeFocusItem();
        return now && now != h.window()->contentItem() && now->activeFocusOnTab();
    })) << "the keyboard is left nowhere";
    // The row above and the control below stood equally near.
    QQuickItem *now = h.window()->activeFocusItem();
    EXPECT_TRUE(now == h.find("join-one") || now == h.find("after")) << now->objectName().toStdString();
    EXPECT_TRUE(now->property("focused").toBool()) << "with its ring";
}

namespace {

// A page with a "Remove" that asks first (and hides once removed), an "Edit" that opens a sheet,
// and a control on either side.
const QByteArray kOpeners = R"(
import QtQuick
import Tovrin.Core
Column {
    width: 400
    KeyboardFocusFollower {}
    VaskButton { objectName: "before"; label: "Before"; pressHandler: () => {} }
    Item { width: 1; height: 120 }
    VaskButton {
        id: remove
        objectName: "remove"
        label: "Remove"
        pressHandler: () => VaskDialogs.showVaskConfirm(remove, "Remove Ada?", "She loses access.", "Remove", true,
                                                        yes => { if (yes === true) remove.visible = false })
    }
    VaskButton {
        id: edit
        objectName: "edit"
        label: "Edit"
        pressHandler: () => VaskSheet.show(edit, sheet, {})
    }
    Item { width: 1; height: 120 }
    VaskButton { objectName: "after"; label: "After"; pressHandler: () => {} }
    VaskChip { id: pick; objectName: "pick"; label: "Pick"; selectionHandler: on => VaskSheet.show(pick, sheet, {}) }
    Component {
        id: sheet
        VaskSheetLayout { objectName: "edit-sheet"; title: "Edit"; Text { text: "Nothing to change" } }
    }
}
)";

// Presses Tab until the named control has the keyboard; false when it never gets there.
bool tabToName(QmlHarness &h, const QString &name) {
    for (int i = 0; i < 20; ++i) {
        QQuickItem *now = h.window()->activeFocusItem();
        if (now && now->objectName() == name)
            return true;
        h.pressKey(Qt::Key_Tab);
    }
    return false;
}

} // namespace

// A dialog or a sheet closed from the keyboard (Escape, Cancel) or by its answer gives the keyboard
// back to the control that opened it, with its ring; when that control went with the answer, to
// the nearest control still shown. The next Tab goes on from there, not from the top of the page.
TEST(KeyboardReturn, AClosedDialogOrSheetGivesTheKeyboardBackToItsOpener) {
    struct Case {
        const char *what;
        const char *opener;
        std::function<void(QmlHarness &)> close;
        const char *expected;
        const char *afterTab;
    };
    const Case cases[] = {
        {"a question closed with Escape", "remove", [](QmlHarness &h) { h.pressKey(Qt::Key_Escape); }, "remove", "edit"},
        {"a question answered Cancel from the keyboard", "remove",
         [](QmlHarness &h) {
             ASSERT_TRUE(tabToName(h, QStringLiteral("vask-confirm-cancel")));
             h.pressKey(Qt::Key_Space);
         },
         "remove", "edit"},
        {"a question whose yes took its opener away", "remove",
         [](QmlHarness &h) {
             ASSERT_TRUE(tabToName(h, QStringLiteral("vask-confirm-accept")));
             h.pressKey(Qt::Key_Return);
         },
         "edit", "after"},
        {"a sheet closed with Escape", "edit", [](QmlHarness &h) { h.pressKey(Qt::Key_Escape); }, "edit", "after"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        ASSERT_TRUE(h.loadInline(kOpeners, {}, {400, 600}));
        QQuickItem *opener = h.find(QString::fromLatin1(c.opener));
        ASSERT_TRUE(opener);
        opener->forceActiveFocus(Qt::TabFocusReason);
        h.pressKey(Qt::Key_Space);
        ASSERT_TRUE(h.waitFor([&] { return h.find(QStringLiteral("vask-confirm-dialog")) || h.find(QStringLiteral("edit-sheet")); }));
        ASSERT_TRUE(h.waitForScreen());
        ASSERT_NE(h.window()->activeFocusItem(), opener) << "the layer has the keyboard while open";
        ASSERT_NO_FATAL_FAILURE(c.close(h));
        ASSERT_TRUE(h.waitFor([&] { return !h.find(QStringLiteral("vask-confirm-dialog")) && !h.find(QStringLiteral("edit-sheet")); }));
        ASSERT_TRUE(h.waitForScreen());
        QQuickItem *now = h.window()->activeFocusItem();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->objectName(), QString::fromLatin1(c.expected));
        EXPECT_TRUE(now->property("focused").toBool()) << "with its ring";
        h.pressKey(Qt::Key_Tab);
        now = h.window()->activeFocusItem();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->objectName(), QString::fromLatin1(c.afterTab));
    }
}

// A sheet opened where nothing had the keyboard (a chip, which takes none, clicked) gives it to
// nothing when it closes: a key pressed next presses nothing unseen.
TEST(KeyboardReturn, ASheetOpenedWithoutTheKeyboardGivesItToNothing) {
    QmlHarness h;
    ASSERT_TRUE(h.loadInline(kOpeners, {}, {400, 700}));
    ASSERT_TRUE(h.waitForScreen());
    h.click(h.find(QStringLiteral("pick")));
    ASSERT_TRUE(h.waitFor([&] { return h.find(QStringLiteral("edit-sheet")); }));
    ASSERT_TRUE(h.waitForScreen());
    ASSERT_TRUE(h.click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(h.waitFor([&] { return !h.find(QStringLiteral("edit-sheet")); }));
    ASSERT_TRUE(h.waitForScreen());
    QQuickItem *now = h.window()->activeFocusItem();
    EXPECT_TRUE(!now || !now->activeFocusOnTab()) << now->objectName().toStdString();
}

// A page the keyboard left for one laid over it (a page pushed above, the sign-in page) gets it
// back where it was once shown again; the control that had it is scrolled into sight. When that
// control is gone, the next row of the page takes it (see KeyboardSuccessor for the whole rule).
TEST(KeyboardReturn, APageShownAgainTakesTheKeyboardBackWhereItWas) {
    struct Case {
        const char *what;
        const char *focused;
        bool hideFocused;
        const char *expected;
    };
    const Case cases[] = {
        {"the control is still there", "row-7", false, "row-7"},
        {"the control went", "row-7", true, "row-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property bool covered: false
    KeyboardFocusFollower {}
    Item {
        id: page
        objectName: "page"
        anchors.fill: parent
        enabled: !parent.covered
        KeyboardReturn { scope: page; shown: page.visible && page.enabled }
        Flickable {
            objectName: "list"
            anchors.fill: parent
            contentHeight: column.height
            Column {
                id: column
                width: 300
                Repeater {
                    model: 10
                    VaskPressable {
                        required property int index
                        objectName: "row-" + index
                        width: 300
                        height: 60
                        accessibleName: "Row " + index
                        tapHandler: () => {}
                        Rectangle { color: "gray" }
                    }
                }
            }
        }
    }
    VaskButton { objectName: "cover"; visible: parent.covered; label: "On top"; pressHandler: () => {} }
}
)",
                                     {}, {300, 200});
        ASSERT_TRUE(root);
        QQuickItem *focused = h.find(QString::fromLatin1(c.focused));
        ASSERT_TRUE(focused);
        focused->forceActiveFocus(Qt::TabFocusReason);
        root->setProperty("covered", true);
        QQuickItem *cover = h.find(QStringLiteral("cover"));
        cover->forceActiveFocus(Qt::TabFocusReason);
        // Scrolled away meanwhile, as a page kept below another may be.
        h.find(QStringLiteral("list"))->setProperty("contentY", 0);
        if (c.hideFocused)
            focused->setVisible(false);
        root->setProperty("covered", false);
        ASSERT_TRUE(h.waitFor([&] { return h.window()->activeFocusItem() != cover; })) << "the keyboard stays on a hidden cover";
        QQuickItem *now = h.window()->activeFocusItem();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->objectName(), QString::fromLatin1(c.expected));
        EXPECT_TRUE(now->property("focused").toBool()) << "with its ring";
        QQuickItem *list = h.find(QStringLiteral("list"));
        const QRectF box = now->mapRectToItem(list, QRectF(0, 0, now->width(), now->height()));
        EXPECT_GE(box.top(), 0);
        EXPECT_LE(box.bottom(), list->height()) << "scrolled into sight";
    }
}

// A press target that loses its action while it has the keyboard ("Save 1 task" while it saves)
// hands the keyboard on to a shown control first and then leaves the Tab chain: Qt would refuse to
// take the focused item out of it and leave a dimmed, inert button as a Tab stop.
TEST(VaskPressable, LosingItsActionWhileFocusedHandsTheKeyboardOnAndLeavesTheTabChain) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property bool saving: false
    width: 400
    KeyboardFocusFollower {}
    VaskButton { objectName: "before"; label: "Before"; pressHandler: () => {} }
    VaskButton { objectName: "save"; label: "Save 1 task"; pressHandler: parent.saving ? null : () => parent.saving = true }
    VaskButton { objectName: "after"; label: "After"; pressHandler: () => {} }
}
)",
                                 {}, {400, 400});
    ASSERT_TRUE(root);
    QQuickItem *save = h.find(QStringLiteral("save"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(tabToName(h, QStringLiteral("save")));
    h.pressKey(Qt::Key_Space);
    ASSERT_TRUE(root->property("saving").toBool());
    QQuickItem *now = h.window()->activeFocusItem();
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->objectName() == QLatin1String("before") || now->objectName() == QLatin1String("after"))
        << now->objectName().toStdString();
    EXPECT_TRUE(now->property("focused").toBool()) << "with its ring";
    EXPECT_FALSE(save->activeFocusOnTab());
    // Tab walks past it both ways.
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
        h.pressKey(Qt::Key_Tab);
        walked << (h.window()->activeFocusItem() ? h.window()->activeFocusItem()->objectName() : QString());
    }
    EXPECT_FALSE(walked.contains(QStringLiteral("save"))) << walked.join(QLatin1Char(' ')).toStdString();
    // With its action back it is a Tab stop again.
    root->setProperty("saving", false);
    EXPECT_TRUE(save->activeFocusOnTab());
}

// The keyboard's right click opens what a long press opens: the Menu key and Shift+F10 on a
// focused card with a long-press action; other keys, or a card without one, open nothing.
TEST(VaskPressable, TheMenuKeyAndShiftF10RunTheLongPress) {
    struct Case {
        const char *what;
        bool hasLongPress;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int longPresses;
        int taps;
    };
    const Case cases[] = {
        {"Menu key", true, Qt::Key_Menu, Qt::NoModifier, 1, 0},
        {"Shift+F10", true, Qt::Key_F10, Qt::ShiftModifier, 1, 0},
        {"F10 alone", true, Qt::Key_F10, Qt::NoModifier, 0, 0},
        {"Ctrl+Menu", true, Qt::Key_Menu, Qt::ControlModifier, 0, 0},
        {"Menu key without a long-press action", false, Qt::Key_Menu, Qt::NoModifier, 0, 0},
        {"Enter still taps", true, Qt::Key_Return, Qt::NoModifier, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskCard {
    property bool hasLongPress
    property int longPresses: 0
    property int taps: 0
    objectName: "card"
    width: 300
    tapHandler: () => taps++
    longPressHandler: hasLongPress ? () => longPresses++ : null
    Text { text: "Website" }
}
)",
                                     {{"hasLongPress", c.hasLongPress}}, {400, 300});
        ASSERT_TRUE(root);
        QQuickItem *card = h.find(QStringLiteral("card"));
        ASSERT_TRUE(card);
        QQuickItem *target = card->activeFocusOnTab() ? card : nullptr;
        for (QQuickItem *child : card->findChildren<QQuickItem *>()) {
            if (!target && child->activeFocusOnTab())
                target = child;
        }
        ASSERT_TRUE(target);
        target->forceActiveFocus(Qt::TabFocusReason);
        h.pressKey(c.key, c.modifiers);
        EXPECT_EQ(root->property("longPresses").toInt(), c.longPresses);
        EXPECT_EQ(root->property("taps").toInt(), c.taps);
    }
}

// A field that opens with the keyboard holding a suggested value ("Phase 1") has it selected, so
// typing replaces it; a field the user Tabs or clicks into keeps its text and types onto it.
TEST(VaskTextField, ASuggestionItOpensWithIsReplacedByTyping) {
    struct Case {
        const char *what;
        bool autofocus;
        const char *enter;
        const char *expected;
    };
    const Case cases[] = {
        {"opens with the keyboard", true, "", "Seedlings"},
        {"Tabbed into", false, "tab", "Phase 1Seedlings"},
        {"clicked into", false, "click", "Phase 1Seedlings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property bool autofocus
    width: 300
    VaskButton { objectName: "before"; label: "Before"; pressHandler: () => {} }
    VaskTextField { objectName: "name"; width: 300; label: "Name"; text: "Phase 1"; autofocus: parent.autofocus }
}
)",
                                     {{"autofocus", c.autofocus}}, {300, 300});
        ASSERT_TRUE(root);
        QQuickItem *input = h.find(QStringLiteral("name-input"));
        ASSERT_TRUE(input);
        if (std::strcmp(c.enter, "tab") == 0) {
            ASSERT_TRUE(tabToName(h, QStringLiteral("name-input")));
        } else if (std::strcmp(c.enter, "click") == 0) {
            h.click(input);
        }
        ASSERT_TRUE(h.waitFor([&] { return input->hasActiveFocus(); }));
        h.typeText(QStringLiteral("Seedlings"));
        EXPECT_EQ(input->property("text").toString(), QString::fromLatin1(c.expected));
        EXPECT_EQ(h.find(QStringLiteral("name"))->property("text").toString(), QString::fromLatin1(c.expected));
    }
}
