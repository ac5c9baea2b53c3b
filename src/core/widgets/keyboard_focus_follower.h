#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QKeyEvent;
class QQuickWindow;

namespace tovrin {

// Keeps what the keyboard focuses in sight: whenever focus moves after a key press (Tab, an
// Enter that opened a sheet), every flickable around the newly focused item scrolls, innermost
// first, just far enough to show it. A pointer press ends that until the next key press, so a
// click never scrolls what it clicked. One per window; it takes no space and draws nothing.
//
// Tab follows the order of children, and a list view adds the rows it makes as it scrolls (and
// its footer, first of all) at the end of its children: before each Tab the rows of every shown
// list are put back in the order they are laid out, so Tab and Shift+Tab read a list in order.
// A text area would type Tab into its text and keep the keyboard there: Tab and Shift+Tab move
// on from it like from every other field.
//
// A control that is hidden keeps the keyboard, so keys would go somewhere unseen (a step of a
// form that hides its field, a button that goes once pressed); a control taken out of the window
// with the keyboard on it (a list row removed) leaves the keyboard nowhere. Either way the keyboard
// moves on to the control `successor` names.
class KeyboardFocusFollower : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KeyboardFocusFollower(QQuickItem *parent = nullptr);

    // Scrolls the flickables around `item` so that it shows with `margin` around it where the
    // content allows. An item larger than a viewport shows its top (or left) edge.
    static void reveal(QQuickItem *item, qreal margin = 12);
    // Orders the children of every shown list view under `root` by where they lie.
    static void orderListRows(QQuickItem *root);

    // Where a control stood, noted while it is in the window: it cannot be read once the
    // control is out of it.
    struct Place {
        // Its box in the window as laid out, every flickable around it unscrolled, so a place
        // noted before a scroll names the same spot of the content after it.
        QRectF box;
        QString kind;
        bool editable = false;
        // The control itself, while it lives.
        QPointer<QQuickItem> control;
        // The popup that held it, if any: once that has closed, the popup's own return point
        // says where the keyboard goes, so the place names no successor.
        bool inLayer = false;
        QPointer<QQuickItem> layer;
        QList<QPointer<QQuickItem>> ancestors;
        // For a field inside a control that takes the keyboard itself (a task's title in its
        // row): that control and its place. A field that goes with it was no field the user
        // chose to leave, so the control's place names the successor.
        QPointer<QQuickItem> holder;
        std::shared_ptr<const Place> holderPlace;
    };
    static Place placeOf(QQuickItem *item);
    // A control's kind: the QML type it is declared as (a declaration that adds properties of its
    // own counts as the type it builds on), else its C++ type. So task rows are of one kind, their
    // title fields of another, the kit's buttons of a third and its cards of a fourth.
    static QString kindOf(const QQuickItem *item);
    // Whether keys typed into the item edit text.
    static bool isEditable(const QQuickItem *item);
    // The one rule for where the keyboard goes when the control that had it at `place` is gone,
    // hidden or no longer takes it. Of the shown, enabled Tab stops in `scope` (by default the
    // popup that held the place, none once it has closed, else the window less its popups), other than
    // `leaving` and what it holds (a field gone or hidden with the control that holds it stands
    // for that control: a title deleted with its row hands the keyboard to a row):
    //   1. never an editable field, unless the control at the place was one and is still in the
    //      window (a field taken out went with what held it: a tag deleted as its name was typed);
    //   2. one of the place's kind, while any such stop is left; when none is and a `scope` is
    //      given (a page shown again), the first stop of the scope in Tab order, not 3 and 4;
    //   3. the one standing nearest the place (the gap between the boxes; one standing on the
    //      place, such as a control made again there, wins);
    //   4. on a tie, the one after the place in reading order: the next row, else the previous.
    // Null when no stop qualifies.
    static QQuickItem *successor(const Place &place, const QQuickWindow *window, QQuickItem *scope = nullptr,
                                 const QQuickItem *leaving = nullptr);
    // Whether the last input a follower saw was a key press (not a pointer): the keyboard is in
    // use, so a control it is handed to shows its focus ring.
    static bool keyboardInUse() { return s_keyboard; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    void follow();
    bool leaveTextArea(const QKeyEvent *press);
    void watchFocused();
    void rescue();
    void rescueGone(const QPointer<QQuickItem> &gone, const Place &place);

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusChanged;
    QMetaObject::Connection m_focusMoved;
    QPointer<QQuickItem> m_focused;
    Place m_place;
    bool m_focusedWasStop = false;
    QMetaObject::Connection m_focusedGoes;
    bool m_rescueQueued = false;
    bool m_keyboard = false;
    static inline bool s_keyboard = false;
};

} // namespace tovrin
