// Where the keyboard goes when the control that had it is gone, and what a layer closed over a
// page gives back: the one rule of KeyboardFocusFollower::successor and its users.
#include "core/widgets/keyboard_focus_follower.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

using tovrin::KeyboardFocusFollower;
using tovrin::test::QmlHarness;

namespace {

QString focusedName(QmlHarness &h) {
    QQuickItem *now = h.window()->activeFocusItem();
    return now ? now->objectName() : QString();
}

// Presses Tab until the named control has the keyboard; false when it never gets there.
bool tabTo(QmlHarness &h, const QString &name) {
    for (int i = 0; i < 30; ++i) {
        if (focusedName(h) == name)
            return true;
        h.pressKey(Qt::Key_Tab);
    }
    return false;
}

// Rows as a task list lays them out: the row itself takes the keyboard (Delete asks, then removes
// it), then its completion button, its editable title, and three more buttons, the last asking
// the same as Delete.
const QByteArray kRows = R"(
import QtQuick
import Tovrin.Core
Item {
    function removeRow(name) {
        for (let i = 0; i < list.model.count; ++i) {
            if (list.model.get(i).name === name)
                list.model.remove(i)
        }
    }
    KeyboardFocusFollower {}
    ListView {
        id: list
        objectName: "list"
        width: 420
        height: 560
        spacing: 4
        model: ListModel {
            ListElement { name: "one" }
            ListElement { name: "two" }
            ListElement { name: "three" }
            ListElement { name: "four" }
        }
        delegate: Rectangle {
            id: row
            required property string name
            required property int index
            objectName: "row-" + name
            width: 420
            height: 56
            activeFocusOnTab: true
            border.width: 2
            border.color: activeFocus ? "blue" : "transparent"
            function ask() {
                VaskDialogs.showVaskConfirm(row, "Delete " + name + "?", "It goes for good.", "Delete", true,
                                            yes => { if (yes === true) list.model.remove(row.index) })
            }
            Keys.onDeletePressed: ask()
            Row {
                x: 4
                y: 6
                VaskIconButton { objectName: "done-" + row.name; icon: "check"; tooltip: "Complete"; pressHandler: () => {} }
                TextEdit { objectName: "title-" + row.name; width: 200; text: "Title " + row.name; activeFocusOnTab: true }
                VaskIconButton { objectName: "details-" + row.name; icon: "description"; tooltip: "Details"; pressHandler: () => {} }
                VaskIconButton { objectName: "sub-" + row.name; icon: "add"; tooltip: "Add subtask"; pressHandler: () => {} }
                VaskIconButton { objectName: "remove-" + row.name; icon: "delete"; tooltip: "Delete"; pressHandler: row.ask }
            }
        }
    }
}
)";

} // namespace

// A row deleted from the keyboard hands it to the next row, else the previous one: never into a
// title field, so the next Delete deletes the next row and edits no title.
TEST(KeyboardSuccessor, ARowDeletedByKeyboardHandsItToTheNextRowNeverIntoAField) {
    QmlHarness h;
    ASSERT_TRUE(h.loadInline(kRows, {}, {420, 560}));
    ASSERT_TRUE(h.waitFor([&] { return h.find(QStringLiteral("row-four")); }));
    h.find(QStringLiteral("row-two"))->forceActiveFocus(Qt::TabFocusReason);
    struct Step {
        const char *deleted;
        const char *next;
    };
    for (const Step step : {Step{"two", "row-three"}, Step{"three", "row-four"}, Step{"four", "row-one"}}) {
        SCOPED_TRACE(step.deleted);
        const QString row = QStringLiteral("row-") + QLatin1String(step.deleted);
        ASSERT_EQ(focusedName(h), row);
        h.pressKey(Qt::Key_Delete);
        ASSERT_TRUE(h.waitForItem(QStringLiteral("vask-confirm-dialog")));
        ASSERT_TRUE(h.waitForScreen());
        ASSERT_TRUE(tabTo(h, QStringLiteral("vask-confirm-accept")));
        h.pressKey(Qt::Key_Return);
        ASSERT_TRUE(h.waitFor([&] { return !h.find(row) && !h.find(QStringLiteral("vask-confirm-dialog")); }));
        ASSERT_TRUE(h.waitFor([&] { return focusedName(h) == QLatin1String(step.next); }))
            << "the keyboard is on " << focusedName(h).toStdString();
        EXPECT_TRUE(h.window()->activeFocusItem()->property("border").isValid());
    }
    // Once more: the last row asks, and no title lost a letter on the way.
    h.pressKey(Qt::Key_Delete);
    ASSERT_TRUE(h.waitForItem(QStringLiteral("vask-confirm-dialog")));
    h.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(h.waitFor([&] { return !h.find(QStringLiteral("vask-confirm-dialog")); }));
    EXPECT_EQ(h.find(QStringLiteral("title-one"))->property("text").toString(), QStringLiteral("Title one"));
}

// A title being edited whose row is deleted with the mouse hands the keyboard to a row, never
// into the next title: what is typed next renames nothing. The row goes once the question closed
// (the keyboard came back to the title first), or while it is open (a sync took it).
TEST(KeyboardSuccessor, ATitleDeletedWithItsRowHandsTheKeyboardToARow) {
    struct Case {
        const char *what;
        bool goesWhileAsking;
    };
    for (const Case c : {Case{"gone once the question closed", false}, Case{"gone while the question is open", true}}) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        QObject *root = h.loadInline(kRows, {}, {420, 560});
        ASSERT_TRUE(root);
        ASSERT_TRUE(h.waitFor([&] { return h.find(QStringLiteral("row-four")); }));
        ASSERT_TRUE(h.waitForScreen());
        QPointer<QQuickItem> title = h.find(QStringLiteral("title-two"));
        h.click(title);
        ASSERT_TRUE(h.waitFor([&] { return title->hasActiveFocus(); }));
        h.click(h.find(QStringLiteral("remove-two")));
        ASSERT_TRUE(h.waitForItem(QStringLiteral("vask-confirm-dialog")));
        ASSERT_TRUE(h.waitForScreen());
        if (c.goesWhileAsking) {
            ASSERT_TRUE(QMetaObject::invokeMethod(root, "removeRow", Q_ARG(QVariant, QStringLiteral("two"))));
            ASSERT_TRUE(h.waitFor([&] { return !title; }));
            h.click(h.find(QStringLiteral("vask-confirm-cancel")));
        } else {
            h.click(h.find(QStringLiteral("vask-confirm-accept")));
        }
        ASSERT_TRUE(h.waitFor([&] { return !title && !h.find(QStringLiteral("vask-confirm-dialog")); }));
        EXPECT_TRUE(h.waitFor([&] { return focusedName(h).startsWith(QLatin1String("row-")); }))
            << "the keyboard is on " << focusedName(h).toStdString();
        h.typeText(QStringLiteral("zz"));
        h.pressKey(Qt::Key_Tab);
        for (const char *name : {"one", "three", "four"})
            EXPECT_EQ(h.find(QStringLiteral("title-") + QLatin1String(name))->property("text").toString(),
                      QStringLiteral("Title ") + QLatin1String(name));
    }
}

// The rule itself, for a control about to go: the same kind wins over a nearer control of another
// kind, a field is never chosen for anything but a field, and of two equally near the one after
// the place wins.
TEST(KeyboardSuccessor, TheSameKindStandingNearestWinsAndAFieldOnlyForAField) {
    QmlHarness h;
    ASSERT_TRUE(h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    VaskButton { objectName: "rail"; x: 0; y: 0; width: 80; fullWidth: false; label: "Rail"; pressHandler: () => {} }
    Column {
        x: 100
        width: 300
        VaskCard { objectName: "card-a"; width: 300; height: 80; tapHandler: () => {} }
        VaskCard { objectName: "card-b"; width: 300; height: 80; tapHandler: () => {} }
        VaskCard { objectName: "card-c"; width: 300; height: 80; tapHandler: () => {} }
        VaskTextField { objectName: "field-a"; width: 300; label: "A" }
        VaskTextField { objectName: "field-b"; width: 300; label: "B" }
        VaskButton { objectName: "save"; label: "Save"; pressHandler: () => {} }
        Rectangle { objectName: "lone"; width: 300; height: 40; activeFocusOnTab: true }
    }
}
)",
                             {}, {420, 700}));
    ASSERT_TRUE(h.waitForScreen());
    const auto focusTarget = [&](const char *name) {
        QQuickItem *item = h.find(QString::fromLatin1(name));
        for (QQuickItem *inner : item->findChildren<QQuickItem *>()) {
            if (!item->activeFocusOnTab() && inner->activeFocusOnTab())
                return inner;
        }
        return item;
    };
    struct Case {
        const char *what;
        const char *gone;
        const char *expected;
    };
    const Case cases[] = {
        {"a card between two: the next", "card-b", "card-c"},
        {"the last card: the previous, not the nearer field below", "card-c", "card-b"},
        {"a field: the next field", "field-a", "field-b-input"},
        {"the last field: the previous field", "field-b", "field-a-input"},
        {"a button: a button far off, not the nearer card", "save", "rail"},
        {"the only one of its kind: the nearest control that is no field", "lone", "save"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QQuickItem *gone = focusTarget(c.gone);
        const KeyboardFocusFollower::Place place = KeyboardFocusFollower::placeOf(gone);
        QQuickItem *next = KeyboardFocusFollower::successor(place, h.window(), nullptr, gone);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->objectName(), QString::fromLatin1(c.expected));
    }
}

namespace {

// A routed page as the router lays it out: a rail entry first, cards made from a model, its
// return point shown while the page is shown and enabled (a modal sheet disables it). A card's
// long press (a right click) opens its actions; "Edit" there closes them and opens an editor
// whose name field takes the keyboard, as the projects screen does. `covered` stands for a page
// pushed above.
const QByteArray kRoutedPage = R"(
import QtQuick
import Tovrin.Core
Item {
    id: window
    property bool covered: false
    property int homes: 0
    property var names: ["Website", "Operations", "Garden"]
    KeyboardFocusFollower {}
    Item {
        id: page
        objectName: "page"
        anchors.fill: parent
        visible: !window.covered
        KeyboardReturn { scope: page; shown: page.visible && page.enabled }
        VaskButton { objectName: "home"; x: 0; y: 0; width: 90; fullWidth: false; label: "Home"; pressHandler: () => window.homes++ }
        Column {
            x: 120
            y: 0
            width: 280
            spacing: 8
            Repeater {
                model: window.names
                VaskCard {
                    id: card
                    required property string modelData
                    objectName: "card-" + modelData
                    width: 280
                    height: 70
                    tapHandler: () => window.covered = true
                    longPressHandler: () => VaskSheet.show(card, actions, { name: modelData })
                    Text { text: card.modelData }
                }
            }
        }
    }
    Component {
        id: actions
        VaskSheetLayout {
            id: sheet
            property string name
            objectName: "actions-sheet"
            title: name
            VaskButton {
                objectName: "actions-edit"
                label: "Edit"
                pressHandler: () => { VaskSheet.close(sheet); VaskSheet.show(page, editor, { name: sheet.name }) }
            }
        }
    }
    Component {
        id: editor
        VaskSheetLayout {
            id: editorSheet
            property string name
            objectName: "editor-sheet"
            title: "Edit project"
            VaskTextField { objectName: "editor-name"; width: 300; label: "Name"; text: editorSheet.name; autofocus: true }
        }
    }
}
)";

bool noSheet(QmlHarness &h) { return !h.find(QStringLiteral("actions-sheet")) && !h.find(QStringLiteral("editor-sheet")); }

} // namespace

// A sheet opened and closed with the mouse on a routed page gives the keyboard to nothing, though
// the sheet disabled the page and held the keyboard while open: the next Space presses nothing.
TEST(KeyboardSuccessor, ASheetOpenedAndClosedWithTheMouseOnARoutedPageGivesTheKeyboardToNothing) {
    QmlHarness h;
    QObject *root = h.loadInline(kRoutedPage, {}, {420, 600});
    ASSERT_TRUE(root);
    ASSERT_TRUE(h.waitForScreen());
    h.click(h.find(QStringLiteral("card-Operations")), Qt::RightButton);
    ASSERT_TRUE(h.waitForOpenSheet(QStringLiteral("actions-sheet")));
    ASSERT_FALSE(h.find(QStringLiteral("page"))->isEnabled());
    ASSERT_TRUE(h.click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(h.waitFor([&] { return noSheet(h); }));
    ASSERT_TRUE(h.waitForScreen());
    QQuickItem *now = h.window()->activeFocusItem();
    EXPECT_TRUE(!now || !now->activeFocusOnTab()) << focusedName(h).toStdString();
    h.pressKey(Qt::Key_Space);
    h.pressKey(Qt::Key_Return);
    EXPECT_EQ(root->property("homes").toInt(), 0);
}

// "Edit" in one sheet closes it and opens another whose field takes the keyboard: the closing
// sheet leaves it there, by keyboard or by mouse; closing the editor gives it back to the card
// the first sheet was opened from (by keyboard), or to nothing (by mouse).
TEST(KeyboardSuccessor, ASheetOpenedFromAnotherSheetsActionKeepsTheKeyboardWhereItPutIt) {
    for (const bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "keyboard" : "mouse");
        QmlHarness h;
        ASSERT_TRUE(h.loadInline(kRoutedPage, {}, {420, 600}));
        ASSERT_TRUE(h.waitForScreen());
        QQuickItem *card = h.find(QStringLiteral("card-Operations"));
        if (keyboard) {
            card->forceActiveFocus(Qt::TabFocusReason);
            h.pressKey(Qt::Key_Menu);
        } else {
            h.click(card, Qt::RightButton);
        }
        ASSERT_TRUE(h.waitForOpenSheet(QStringLiteral("actions-edit")));
        if (keyboard) {
            ASSERT_TRUE(tabTo(h, QStringLiteral("actions-edit")));
            h.pressKey(Qt::Key_Return);
        } else {
            ASSERT_TRUE(h.click(QStringLiteral("actions-edit")));
        }
        ASSERT_TRUE(h.waitFor([&] { return !h.find(QStringLiteral("actions-sheet")) && h.find(QStringLiteral("editor-sheet")); }));
        ASSERT_TRUE(h.waitForScreen());
        EXPECT_EQ(focusedName(h), QStringLiteral("editor-name-input"));
        h.pressKey(Qt::Key_Escape);
        ASSERT_TRUE(h.waitFor([&] { return noSheet(h); }));
        ASSERT_TRUE(h.waitForScreen());
        if (keyboard) {
            EXPECT_EQ(focusedName(h), QStringLiteral("card-Operations"));
        } else {
            QQuickItem *now = h.window()->activeFocusItem();
            EXPECT_TRUE(!now || !now->activeFocusOnTab()) << focusedName(h).toStdString();
        }
    }
}

// A page shown again whose list was made again meanwhile (a count changed under it) gives the
// keyboard to the control now standing where the one that had it stood, not to the rail entry
// that stood beside it.
TEST(KeyboardSuccessor, APageShownAgainFindsTheControlMadeAgainInPlace) {
    QmlHarness h;
    QObject *root = h.loadInline(kRoutedPage, {}, {420, 600});
    ASSERT_TRUE(root);
    ASSERT_TRUE(h.waitForScreen());
    QPointer<QQuickItem> card = h.find(QStringLiteral("card-Website"));
    card->forceActiveFocus(Qt::TabFocusReason);
    h.pressKey(Qt::Key_Return);
    ASSERT_TRUE(root->property("covered").toBool());
    root->setProperty("names", QStringList{QStringLiteral("Website"), QStringLiteral("Operations"), QStringLiteral("Garden")});
    ASSERT_TRUE(h.waitFor([&] { return !card; })) << "the cards are made again";
    root->setProperty("covered", false);
    ASSERT_TRUE(h.waitFor([&] { return !focusedName(h).isEmpty(); }));
    EXPECT_EQ(focusedName(h), QStringLiteral("card-Website"));
}

// A button that loses its action while it stops ("Stop session") hands the keyboard on and takes
// it back with its action ("Start focus"); not when the keyboard was moved on meanwhile.
TEST(KeyboardSuccessor, AButtonTakesTheKeyboardBackWithItsAction) {
    for (const bool movedOn : {false, true}) {
        SCOPED_TRACE(movedOn ? "moved on meanwhile" : "left alone");
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property bool busy: false
    property bool running: true
    KeyboardFocusFollower {}
    Column {
        x: 10
        width: 90
        VaskButton { objectName: "rail-focus"; label: "Focus"; pressHandler: () => {} }
        VaskButton { objectName: "rail-settings"; label: "Settings"; pressHandler: () => {} }
    }
    VaskButton {
        objectName: "start-stop"
        x: 120
        y: 200
        width: 260
        label: parent.running ? "Stop session" : "Start focus"
        pressHandler: parent.busy ? null : () => parent.busy = true
    }
}
)",
                                     {}, {420, 400});
        ASSERT_TRUE(root);
        QQuickItem *button = h.find(QStringLiteral("start-stop"));
        button->forceActiveFocus(Qt::TabFocusReason);
        h.pressKey(Qt::Key_Space);
        ASSERT_TRUE(root->property("busy").toBool());
        ASSERT_TRUE(focusedName(h).startsWith(QLatin1String("rail-"))) << focusedName(h).toStdString();
        if (movedOn)
            h.pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        const QString elsewhere = focusedName(h);
        root->setProperty("running", false);
        root->setProperty("busy", false);
        EXPECT_EQ(focusedName(h), movedOn ? elsewhere : QStringLiteral("start-stop"));
        EXPECT_EQ(button->property("focused").toBool(), !movedOn) << "with its ring";
    }
}

namespace {

// Cards made from a model, as the versions page lays them out: the card takes the keyboard, and
// so do its edit button, whose sheet deletes the card's entry, and its name field. The sheet closes as it asks;
// the entry goes with it (`removesAsItAsks`) or when the test removes it.
const QByteArray kCards = R"(
import QtQuick
import Tovrin.Core
Item {
    id: window
    property bool removesAsItAsks: false
    property string asked: ""
    function removeCard(name) {
        for (let i = 0; i < cards.count; ++i) {
            if (cards.get(i).name === name)
                cards.remove(i)
        }
    }
    KeyboardFocusFollower {}
    ListModel {
        id: cards
        ListElement { name: "one" }
        ListElement { name: "two" }
        ListElement { name: "three" }
    }
    ListView {
        id: list
        anchors.fill: parent
        spacing: 10
        model: cards
        delegate: VaskCard {
            id: card
            required property string name
            objectName: "card-" + name
            width: 400
            height: 70
            tapHandler: () => {}
            Row {
                VaskIconButton {
                    objectName: "edit-" + card.name
                    icon: "edit"
                    tooltip: "Edit"
                    pressHandler: () => VaskSheet.show(card, editor, { name: card.name })
                }
                VaskTextField { objectName: "name-" + card.name; width: 200; label: "Name" }
            }
        }
    }
    Component {
        id: editor
        VaskSheetLayout {
            id: sheet
            property string name
            objectName: "editor-sheet"
            title: "Edit " + name
            VaskButton {
                objectName: "editor-delete"
                label: "Delete"
                pressHandler: () => {
                    window.asked = sheet.name
                    if (window.removesAsItAsks)
                        window.removeCard(sheet.name)
                    VaskSheet.close(sheet, true)
                }
            }
        }
    }
}
)";

} // namespace

// A card deleted from its editor by the keys: the keyboard lands on the next card's edit button,
// in sight and with its ring, whether the card goes before the sheet has closed or after the
// keyboard came back to the button (the list then makes the next card current, for no key).
TEST(KeyboardSuccessor, ACardDeletedFromItsEditorLeavesTheKeyboardWithItsRing) {
    struct Case {
        const char *what;
        bool removesAsItAsks;
    };
    for (const Case c : {Case{"gone before the close", true}, Case{"gone after the close", false}}) {
        SCOPED_TRACE(c.what);
        QmlHarness h;
        QObject *root = h.loadInline(kCards, {}, {420, 400});
        ASSERT_TRUE(root);
        root->setProperty("removesAsItAsks", c.removesAsItAsks);
        ASSERT_TRUE(h.waitForScreen());
        QPointer<QQuickItem> edit = h.find(QStringLiteral("edit-one"));
        ASSERT_TRUE(tabTo(h, QStringLiteral("edit-one")));
        h.pressKey(Qt::Key_Return);
        ASSERT_TRUE(h.waitForOpenSheet(QStringLiteral("editor-delete")));
        ASSERT_TRUE(tabTo(h, QStringLiteral("editor-delete")));
        h.pressKey(Qt::Key_Return);
        ASSERT_TRUE(h.waitFor([&] { return !h.find(QStringLiteral("editor-sheet")); }));
        if (!c.removesAsItAsks) {
            ASSERT_TRUE(h.waitFor([&] { return focusedName(h) == QLatin1String("edit-one"); }))
                << "the keyboard came back to " << focusedName(h).toStdString();
            ASSERT_TRUE(QMetaObject::invokeMethod(root, "removeCard", Q_ARG(QVariant, root->property("asked"))));
        }
        ASSERT_TRUE(h.waitFor([&] { return !edit; }));
        ASSERT_TRUE(h.waitFor([&] { return focusedName(h) == QLatin1String("edit-two"); }))
            << "the keyboard is on " << focusedName(h).toStdString();
        EXPECT_TRUE(h.window()->activeFocusItem()->property("focused").toBool()) << "with its ring";
    }
}

// A name being typed as its card goes while a sheet is open over it (a sync took the entry): as
// the sheet closes, the keyboard goes to the next card, not into its name, and shows its ring,
// for keys typed next land there.
TEST(KeyboardSuccessor, AFieldWhoseCardWentUnderASheetHandsTheKeyboardToACardWithItsRing) {
    QmlHarness h;
    QObject *root = h.loadInline(kCards, {}, {420, 400});
    ASSERT_TRUE(root);
    ASSERT_TRUE(h.waitForScreen());
    QPointer<QQuickItem> name = h.find(QStringLiteral("name-one-input"));
    ASSERT_TRUE(name);
    h.click(name);
    ASSERT_TRUE(h.waitFor([&] { return name->hasActiveFocus(); }));
    h.click(h.find(QStringLiteral("edit-one")));
    ASSERT_TRUE(h.waitForOpenSheet(QStringLiteral("editor-delete")));
    ASSERT_TRUE(QMetaObject::invokeMethod(root, "removeCard", Q_ARG(QVariant, QStringLiteral("one"))));
    ASSERT_TRUE(h.waitFor([&] { return !name; }));
    ASSERT_TRUE(h.click(QStringLiteral("sheet-close")));
    ASSERT_TRUE(h.waitFor([&] { return !h.find(QStringLiteral("editor-sheet")); }));
    ASSERT_TRUE(h.waitFor([&] { return focusedName(h) == QLatin1String("card-two"); }))
        << "the keyboard is on " << focusedName(h).toStdString();
    EXPECT_TRUE(h.window()->activeFocusItem()->property("focused").toBool()) << "with its ring";
}
