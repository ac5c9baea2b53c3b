#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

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
// A control that is hidden keeps the keyboard, so keys would go somewhere unseen
// (a step of a form that hides its field, a button that goes once pressed): the keyboard moves
// to the nearest control still shown, before or after it in Tab order. A control taken out of
// the window with the keyboard on it (a list row removed) leaves the keyboard nowhere: it moves
// to the nearest of the controls that stood around it in Tab order and are still shown.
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
    // Of the controls before and after `item` in Tab order, the one nearest to it; null when
    // there is none.
    static QQuickItem *nearestShown(QQuickItem *item);

    // Where a control stood, noted while it is in the window: it cannot be read once the
    // control is out of it.
    struct Place {
        QPointF centre;
        QList<QPointer<QQuickItem>> around;
        QList<QPointer<QQuickItem>> ancestors;
    };
    static Place placeOf(QQuickItem *item);
    // Of the controls that stood around a place, the nearest one still shown in `window`; null
    // when there is none.
    static QQuickItem *nearestAround(const Place &place, const QQuickWindow *window);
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
    QMetaObject::Connection m_focusedGoes;
    bool m_rescueQueued = false;
    bool m_keyboard = false;
    static inline bool s_keyboard = false;
};

} // namespace tovrin
