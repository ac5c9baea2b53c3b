#include "core/widgets/keyboard_return.h"

#include <QQuickWindow>

#include <functional>

namespace tovrin {

namespace {

bool within(const QQuickItem *item, const QQuickItem *root) {
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up == root)
            return true;
    }
    return false;
}

// How the control took the keyboard, so that it takes it back the same way (with its focus ring
// after Tab, without it after a click).
Qt::FocusReason reasonOf(const QQuickItem *item) {
    const QVariant reason = item ? item->property("focusReason") : QVariant();
    return reason.isValid() ? Qt::FocusReason(reason.toInt()) : Qt::OtherFocusReason;
}

// The sheet or dialog that holds the item, while it shows; null for an item of the pages.
QQuickItem *shownLayerOf(const QQuickItem *item) {
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem"))
            return up->isVisible() ? up : nullptr;
    }
    return nullptr;
}

bool fromKeys(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Gives `item` the keyboard for `reason`. One that kept it meanwhile (a popup's close may leave
// it there) takes the reason as well, which decides whether its focus ring shows.
// A control the keyboard reaches is scrolled into sight; after a click nothing scrolls.
void focusFor(QQuickItem *item, Qt::FocusReason reason) {
    item->forceActiveFocus(reason);
    if (item->hasActiveFocus() && item->property("focusReason").isValid() && reasonOf(item) != reason)
        item->setProperty("focusReason", int(reason));
    if (fromKeys(reason))
        KeyboardFocusFollower::reveal(item);
}

} // namespace

KeyboardReturn::KeyboardReturn(QObject *parent) : QObject(parent) {}

void KeyboardReturn::setScope(QQuickItem *scope) {
    if (m_scope == scope)
        return;
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &QQuickItem::windowChanged, this, &KeyboardReturn::watch);
    watch();
    emit scopeChanged();
}

void KeyboardReturn::setShown(bool shown) {
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (!shown)
        m_layerHadKeyboard = false;
    emit shownChanged();
    if (shown && m_scope)
        giveBack();
}

void KeyboardReturn::watch() {
    QQuickWindow *window = m_scope ? m_scope->window() : nullptr;
    if (window == m_window && m_focusChanged)
        return;
    disconnect(m_focusChanged);
    m_window = window;
    if (window)
        m_focusChanged = connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardReturn::followFocus);
}

void KeyboardReturn::followFocus() {
    if (!m_window || !m_scope)
        return;
    QQuickItem *focused = m_window->activeFocusItem();
    if (!m_shown) {
        // Covered: whether what covers the page takes the keyboard (a field of the sign-in page).
        // A sheet or dialog disables the page too, and holds the keyboard while open whoever
        // opened it; it gives it back itself as it closes, so it is no such cover.
        if (focused && focused != m_window->contentItem() && !within(focused, m_scope) && !shownLayerOf(focused))
            m_layerHadKeyboard = true;
        return;
    }
    if (!focused || focused == m_scope || !within(focused, m_scope))
        return;
    note(focused);
    // The control learns why it has the keyboard from its focus event, which may come after this.
    const QPointer<QQuickItem> noted = focused;
    QMetaObject::invokeMethod(
        this,
        [this, noted] {
            if (noted && noted == m_item && noted->hasActiveFocus())
                m_reason = reasonOf(noted);
        },
        Qt::QueuedConnection);
}

void KeyboardReturn::note(QQuickItem *item) {
    const bool changed = m_item != item || m_noted != (item != nullptr);
    m_item = item;
    m_noted = item != nullptr;
    m_reason = reasonOf(item);
    m_place = item ? KeyboardFocusFollower::placeOf(item) : KeyboardFocusFollower::Place{};
    if (changed)
        emit itemChanged();
}

void KeyboardReturn::take(QQuickItem *inWindow) {
    if (!m_scope)
        m_window = inWindow ? inWindow->window() : nullptr;
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    note(focused && focused != m_window->contentItem() ? focused : nullptr);
}

void KeyboardReturn::takeFrom(KeyboardReturn *other) {
    if (!other)
        return;
    const bool changed = m_item != other->m_item || m_noted != other->m_noted;
    m_item = other->m_item;
    m_noted = other->m_noted;
    m_reason = other->m_reason;
    m_place = other->m_place;
    if (changed)
        emit itemChanged();
}

bool KeyboardReturn::isInside(QQuickItem *item) const {
    return m_item && item && within(m_item, item);
}

QQuickItem *KeyboardReturn::firstStop(QQuickItem *root) const {
    QQuickItem *first = nullptr;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *current) {
        if (first || !current->isVisible() || !current->isEnabled())
            return;
        if (current->activeFocusOnTab()) {
            first = current;
            return;
        }
        for (QQuickItem *child : current->childItems())
            walk(child);
    };
    if (root)
        walk(root);
    return first;
}

bool KeyboardReturn::giveBack() {
    if (!m_window)
        return false;
    // Nothing on the page had the keyboard (it was left by a click), but what covered it did: the
    // page's first control takes it, not whatever stood near the control that went with the layer.
    if (!m_noted && m_scope && m_layerHadKeyboard) {
        m_layerHadKeyboard = false;
        QQuickItem *first = firstStop(m_scope);
        if (!first)
            return false;
        focusFor(first, KeyboardFocusFollower::keyboardInUse() ? Qt::TabFocusReason : Qt::OtherFocusReason);
        return true;
    }
    // Nothing had the keyboard when the layer opened: nothing gets it now.
    if (!m_noted)
        return false;
    // A layer opened from this one as it closed ("Edit" in an actions sheet opening the editor)
    // has put the keyboard on a control of its own: it stays there. The opener itself, given the
    // keyboard back by the layer under this one as it closed, still takes it from here, so it
    // shows the ring a keyboard close gives.
    if (QQuickItem *now = m_window->activeFocusItem();
        now && now != m_item && now->activeFocusOnTab() && shownLayerOf(now))
        return false;
    const auto usable = [this](QQuickItem *item) {
        return item && item->window() == m_window && item != m_window->contentItem() && item->isVisible() &&
               item->isEnabled() && (!m_scope || within(item, m_scope));
    };
    QQuickItem *target = usable(m_item) ? m_item.data() : nullptr;
    // What keys typed into a field that went come to shows its ring.
    const bool fromField = !target && m_place.editable;
    if (!target)
        target = KeyboardFocusFollower::successor(m_place, m_window, m_scope);
    if (!target)
        return false;
    // A layer closed from the keyboard hands it on as Tab would, with the ring showing.
    focusFor(target, KeyboardFocusFollower::keyboardInUse() || fromField ? Qt::TabFocusReason : m_reason);
    return true;
}

bool Keyboard::moveOn(QQuickItem *from) {
    if (!from || !from->hasActiveFocus() || !from->window())
        return false;
    QQuickItem *next = KeyboardFocusFollower::successor(KeyboardFocusFollower::placeOf(from), from->window(), nullptr, from);
    if (!next)
        return false;
    focusFor(next, reasonOf(from));
    m_lentBy = from;
    m_lentTo = next;
    return true;
}

bool Keyboard::takeBack(QQuickItem *to) {
    const bool lent = to && m_lentBy == to && m_lentTo && m_lentTo->hasActiveFocus();
    if (lent && to->isVisible() && to->isEnabled() && to->window() == m_lentTo->window())
        focusFor(to, reasonOf(m_lentTo));
    if (m_lentBy == to) {
        m_lentBy = nullptr;
        m_lentTo = nullptr;
    }
    return lent && to->hasActiveFocus();
}

} // namespace tovrin
