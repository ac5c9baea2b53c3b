#pragma once

#include "core/widgets/keyboard_focus_follower.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace tovrin {

// Where the keyboard goes when a layer over the window closes (a dialog, a sheet, a page
// pushed over another, the sign-in page): back to the control that had it when the layer
// opened; when that control is gone or no longer shown, to the control
// KeyboardFocusFollower::successor names for its place (a control made again there first), or
// to none when it names none. When nothing had the
// keyboard, nothing gets it; but a page whose cover took the keyboard (left by a click for the
// sign-in page, typed into) gives it to its first control. A sheet or dialog is no such cover:
// it gives the keyboard back itself. A layer that closes while one opened from it has put the
// keyboard on a control of its own leaves it there. A control that takes it from the keyboard
// is scrolled into sight.
//
// A popup notes the place as it opens, `take(anyItemOfTheWindow)`, and gives the keyboard back
// once it has closed, `giveBack()`. A page sets `scope` to itself and `shown` to whether it is
// shown and enabled: it follows the keyboard inside it, and gives it back as `shown` turns true.
class KeyboardReturn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The control noted, while it lives.
    Q_PROPERTY(QQuickItem *item READ item NOTIFY itemChanged)
    // Whether a control had the keyboard when noted (it may be gone since).
    Q_PROPERTY(bool noted READ noted NOTIFY itemChanged)

public:
    explicit KeyboardReturn(QObject *parent = nullptr);

    QQuickItem *scope() const { return m_scope; }
    void setScope(QQuickItem *scope);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QQuickItem *item() const { return m_item; }
    bool noted() const { return m_noted; }

    // Notes where the keyboard is now in the window of `inWindow`.
    Q_INVOKABLE void take(QQuickItem *inWindow);
    // Notes what `other` noted (a layer that closes under one opened from inside it).
    Q_INVOKABLE void takeFrom(KeyboardReturn *other);
    // Whether the noted control lies inside `item`.
    Q_INVOKABLE bool isInside(QQuickItem *item) const;
    // Gives the keyboard back; false when no control could take it.
    Q_INVOKABLE bool giveBack();

signals:
    void scopeChanged();
    void shownChanged();
    void itemChanged();

private:
    void note(QQuickItem *item);
    void watch();
    void followFocus();
    QQuickItem *firstStop(QQuickItem *root) const;

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickWindow> m_window;
    bool m_shown = true;
    QPointer<QQuickItem> m_item;
    // Whether a control had the keyboard when noted (it may be gone since).
    bool m_noted = false;
    // Whether, while the page was covered, what covered it took the keyboard.
    bool m_layerHadKeyboard = false;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
    KeyboardFocusFollower::Place m_place;
    QMetaObject::Connection m_focusChanged;
};

// Moves the keyboard between controls for the kit's own controls.
class Keyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Hands the keyboard from `from` (a control about to stop taking it) on to the control
    // KeyboardFocusFollower::successor names; false when there is none, and the keyboard stays
    // where it is.
    Q_INVOKABLE bool moveOn(QQuickItem *from);
    // `to` takes the keyboard again (its action is back: "Start focus" after "Stop session") when
    // it handed the keyboard on last and the control it went to still has it, nothing having moved
    // it since. True when it took it.
    Q_INVOKABLE bool takeBack(QQuickItem *to);

private:
    QPointer<QQuickItem> m_lentBy;
    QPointer<QQuickItem> m_lentTo;
};

} // namespace tovrin
