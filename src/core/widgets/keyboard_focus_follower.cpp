#include "core/widgets/keyboard_focus_follower.h"

#include <QEvent>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace tovrin {

namespace {

// How far one axis of a flickable must move so that [start, end) (viewport coordinates) shows.
qreal shiftToShow(qreal start, qreal end, qreal viewport, qreal margin) {
    if (end - start + 2 * margin > viewport)
        return start - std::min(margin, std::max<qreal>(0, (viewport - (end - start)) / 2));
    if (start < margin)
        return start - margin;
    if (end > viewport - margin)
        return end - (viewport - margin);
    return 0;
}

// Moves one axis of the flickable by `shift`, kept within its content.
void scrollAxis(QQuickItem *flickable, const char *position, qreal shift, const char *origin, const char *extent,
                const char *leadingMargin, const char *trailingMargin, qreal viewport) {
    if (shift == 0)
        return;
    const qreal first = flickable->property(origin).toReal() - flickable->property(leadingMargin).toReal();
    const qreal last = flickable->property(origin).toReal() + flickable->property(extent).toReal() +
                       flickable->property(trailingMargin).toReal() - viewport;
    const qreal now = flickable->property(position).toReal();
    const qreal wanted = std::clamp(now + shift, first, std::max(first, last));
    if (wanted != now)
        flickable->setProperty(position, wanted);
}

} // namespace

KeyboardFocusFollower::KeyboardFocusFollower(QQuickItem *parent) : QQuickItem(parent) {}

void KeyboardFocusFollower::reveal(QQuickItem *item, qreal margin) {
    if (!item)
        return;
    for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (!ancestor->inherits("QQuickFlickable"))
            continue;
        const QRectF box = item->mapRectToItem(ancestor, QRectF(0, 0, item->width(), item->height()));
        scrollAxis(ancestor, "contentY", shiftToShow(box.top(), box.bottom(), ancestor->height(), margin), "originY",
                   "contentHeight", "topMargin", "bottomMargin", ancestor->height());
        scrollAxis(ancestor, "contentX", shiftToShow(box.left(), box.right(), ancestor->width(), margin), "originX",
                   "contentWidth", "leftMargin", "rightMargin", ancestor->width());
    }
}

void KeyboardFocusFollower::orderListRows(QQuickItem *root) {
    if (!root || !root->isVisible())
        return;
    if (root->inherits("QQuickItemView")) {
        if (auto *content = root->property("contentItem").value<QQuickItem *>()) {
            QList<QQuickItem *> rows = content->childItems();
            std::stable_sort(rows.begin(), rows.end(), [](const QQuickItem *a, const QQuickItem *b) {
                return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
            });
            for (qsizetype i = 1; i < rows.size(); ++i)
                rows[i]->stackAfter(rows[i - 1]);
        }
    }
    for (QQuickItem *child : root->childItems())
        orderListRows(child);
}

void KeyboardFocusFollower::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange)
        watch(value.window);
    QQuickItem::itemChange(change, value);
}

void KeyboardFocusFollower::watch(QQuickWindow *window) {
    if (m_window == window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_focusChanged);
        disconnect(m_focusMoved);
    }
    m_window = window;
    m_keyboard = false;
    s_keyboard = false;
    watchFocused();
    if (!window)
        return;
    window->installEventFilter(this);
    // Queued: the newly focused item (a row just created, a sheet just opened) is laid out first.
    m_focusChanged = connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocusFollower::follow,
                             Qt::QueuedConnection);
    m_focusMoved = connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocusFollower::watchFocused);
}

void KeyboardFocusFollower::watchFocused() {
    disconnect(m_focusedGoes);
    const QPointer<QQuickItem> previous = m_focused;
    const Place previousPlace = std::exchange(m_place, {});
    m_focused = m_window ? m_window->activeFocusItem() : nullptr;
    // Looked at once the change is done: a removed row may still be in the window now.
    if (previous && previous->activeFocusOnTab())
        QMetaObject::invokeMethod(
            this, [this, previous, previousPlace] { rescueGone(previous, previousPlace); }, Qt::QueuedConnection);
    if (!m_focused || m_focused == m_window->contentItem())
        return;
    m_place = placeOf(m_focused);
    const auto goes = [this] {
        if (m_rescueQueued)
            return;
        // Queued: whatever hid it may be showing what comes instead, or giving the keyboard a
        // place of its own.
        m_rescueQueued = true;
        QMetaObject::invokeMethod(this, &KeyboardFocusFollower::rescue, Qt::QueuedConnection);
    };
    m_focusedGoes = connect(m_focused, &QQuickItem::visibleChanged, this, goes);
}

QQuickItem *KeyboardFocusFollower::nearestShown(QQuickItem *item) {
    if (!item || !item->window())
        return nullptr;
    // The stops Tab walks, in its order, within the popup that holds the item (a modal sheet keeps
    // the keyboard) or else the whole window; and where the item stood among them.
    QQuickItem *scope = item->window()->contentItem();
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem")) {
            scope = up;
            break;
        }
    }
    QList<QQuickItem *> stops;
    qsizetype at = -1;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *current) {
        if (current == item)
            at = stops.size();
        else if (current->activeFocusOnTab() && current->isVisible() && current->isEnabled())
            stops.append(current);
        for (QQuickItem *child : current->childItems())
            walk(child);
    };
    walk(scope);
    if (at < 0)
        return nullptr;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const auto distance = [&centre](QQuickItem *other) {
        const QPointF d = other->mapToScene(QPointF(other->width() / 2, other->height() / 2)) - centre;
        return d.x() * d.x() + d.y() * d.y();
    };
    QQuickItem *before = at > 0 ? stops.at(at - 1) : nullptr;
    QQuickItem *after = at < stops.size() ? stops.at(at) : nullptr;
    if (!before || !after)
        return before ? before : after;
    return distance(after) <= distance(before) ? after : before;
}

void KeyboardFocusFollower::rescue() {
    m_rescueQueued = false;
    if (!m_window || !m_focused || m_window->activeFocusItem() != m_focused)
        return;
    if (m_focused->isVisible())
        return;
    // After a key press it is the keyboard's place, so it shows its focus ring as Tab would.
    if (QQuickItem *nearest = nearestShown(m_focused))
        nearest->forceActiveFocus(m_keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

KeyboardFocusFollower::Place KeyboardFocusFollower::placeOf(QQuickItem *item) {
    Place place;
    place.centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // A few stops each way: the nearest ones may go with it (the rest of a removed row).
    for (const bool forward : {false, true}) {
        QQuickItem *stop = item;
        for (int i = 0; i < 3; ++i) {
            stop = stop->nextItemInFocusChain(forward);
            if (!stop || stop == item)
                break;
            place.around.append(stop);
        }
    }
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        place.ancestors.append(up);
    return place;
}

void KeyboardFocusFollower::rescueGone(const QPointer<QQuickItem> &gone, const Place &place) {
    if (!m_window || (gone && gone->window() == m_window && gone->parentItem()))
        return;
    // Only where the keyboard fell back up the tree with it, not where it went on to a control.
    QQuickItem *now = m_window->activeFocusItem();
    if (now && now != m_window->contentItem() &&
        std::none_of(place.ancestors.cbegin(), place.ancestors.cend(), [now](const QPointer<QQuickItem> &a) { return a == now; }))
        return;
    if (QQuickItem *nearest = nearestAround(place, m_window))
        nearest->forceActiveFocus(m_keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

QQuickItem *KeyboardFocusFollower::nearestAround(const Place &place, const QQuickWindow *window) {
    QQuickItem *nearest = nullptr;
    qreal best = 0;
    for (const QPointer<QQuickItem> &candidate : place.around) {
        if (!candidate || candidate->window() != window || !candidate->isVisible() || !candidate->isEnabled())
            continue;
        const QPointF d = candidate->mapToScene(QPointF(candidate->width() / 2, candidate->height() / 2)) - place.centre;
        const qreal distance = d.x() * d.x() + d.y() * d.y();
        if (!nearest || distance < best) {
            nearest = candidate;
            best = distance;
        }
    }
    return nearest;
}

bool KeyboardFocusFollower::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        m_keyboard = true;
        s_keyboard = true;
        const auto *press = static_cast<QKeyEvent *>(event);
        const bool tab = press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab;
        if (tab && m_window) {
            orderListRows(m_window->contentItem());
            if (leaveTextArea(press))
                return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        m_keyboard = false;
        s_keyboard = false;
        break;
    default:
        break;
    }
    return QQuickItem::eventFilter(watched, event);
}

bool KeyboardFocusFollower::leaveTextArea(const QKeyEvent *press) {
    QQuickItem *item = m_window->activeFocusItem();
    if (!item || !item->inherits("QQuickTextEdit") ||
        (press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool forward = press->key() == Qt::Key_Tab && !(press->modifiers() & Qt::ShiftModifier);
    QQuickItem *next = item->nextItemInFocusChain(forward);
    if (!next || next == item)
        return false;
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void KeyboardFocusFollower::follow() {
    if (m_keyboard && m_window)
        reveal(m_window->activeFocusItem());
}

} // namespace tovrin
