#include "core/widgets/keyboard_focus_follower.h"

#include <QEvent>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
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

// The item's box in the window as laid out: its scene box with the scroll of every flickable
// around it undone.
QRectF layoutBox(const QQuickItem *item) {
    QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            box.translate(up->property("contentX").toReal() - up->property("originX").toReal(),
                          up->property("contentY").toReal() - up->property("originY").toReal());
    }
    return box;
}

// The popup that holds the item (its sheet or dialog), or null.
QQuickItem *popupOf(QQuickItem *item) {
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem"))
            return up;
    }
    return nullptr;
}

// Whether `item` is `root` or lies inside it.
bool isWithin(const QQuickItem *item, const QQuickItem *root) {
    for (const QQuickItem *up = item; up && root; up = up->parentItem()) {
        if (up == root)
            return true;
    }
    return false;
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
    // Whether it was a Tab stop when it took the keyboard: one being destroyed may have left the
    // chain already (its handlers gone).
    const bool previousWasStop = std::exchange(m_focusedWasStop, false);
    m_focused = m_window ? m_window->activeFocusItem() : nullptr;
    // Looked at once the change is done: a removed row may still be in the window now.
    if (previous && previousWasStop)
        QMetaObject::invokeMethod(
            this, [this, previous, previousPlace] { rescueGone(previous, previousPlace); }, Qt::QueuedConnection);
    if (!m_focused || m_focused == m_window->contentItem())
        return;
    m_place = placeOf(m_focused);
    m_focusedWasStop = m_focused->activeFocusOnTab();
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

void KeyboardFocusFollower::rescue() {
    m_rescueQueued = false;
    if (!m_window || !m_focused || m_window->activeFocusItem() != m_focused)
        return;
    if (m_focused->isVisible())
        return;
    // After a key press it is the keyboard's place, so it shows its focus ring as Tab would.
    if (QQuickItem *next = successor(placeOf(m_focused), m_window, nullptr, m_focused))
        next->forceActiveFocus(m_keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

KeyboardFocusFollower::Place KeyboardFocusFollower::placeOf(QQuickItem *item) {
    Place place;
    place.box = layoutBox(item);
    place.kind = kindOf(item);
    place.editable = isEditable(item);
    place.control = item;
    place.layer = popupOf(item);
    place.inLayer = place.layer != nullptr;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        place.ancestors.append(up);
    if (place.editable) {
        for (QQuickItem *up = item->parentItem(); up && !up->inherits("QQuickPopupItem"); up = up->parentItem()) {
            if (up->activeFocusOnTab()) {
                place.holder = up;
                place.holderPlace = std::make_shared<const Place>(placeOf(up));
                break;
            }
        }
    }
    return place;
}

QString KeyboardFocusFollower::kindOf(const QQuickItem *item) {
    // QML names a type's meta-object after it with a suffix: "_QMLTYPE_n" for a file's type,
    // "_QML_n" added for a declaration with properties of its own.
    const QString name = QString::fromLatin1(item->metaObject()->className());
    const qsizetype suffix = name.indexOf(QLatin1String("_QML"));
    return suffix > 0 ? name.left(suffix) : name;
}

bool KeyboardFocusFollower::isEditable(const QQuickItem *item) {
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool();
}

QQuickItem *KeyboardFocusFollower::successor(const Place &place, const QQuickWindow *window, QQuickItem *scope,
                                             const QQuickItem *leaving) {
    if (!window)
        return nullptr;
    if (place.holderPlace && (!place.holder || place.holder->window() != window || !place.holder->parentItem() ||
                              !place.holder->isVisible()))
        return successor(*place.holderPlace, window, scope, leaving);
    QQuickItem *root = scope;
    if (!root && place.inLayer) {
        if (!place.layer || place.layer->window() != window || !place.layer->isVisible())
            return nullptr;
        root = place.layer;
    }
    if (!root)
        root = window->contentItem();
    if (!root || root->window() != window)
        return nullptr;
    const bool toField = place.editable && place.control && place.control->window() == window && place.control->parentItem();
    struct Score {
        bool otherKind;
        qreal gap;
        bool before;
        qreal distance;
        bool operator<(const Score &o) const {
            return std::tie(otherKind, gap, before, distance) < std::tie(o.otherKind, o.gap, o.before, o.distance);
        }
    };
    const QPointF centre = place.box.center();
    QQuickItem *best = nullptr;
    QQuickItem *first = nullptr;
    Score bestScore{};
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *current) {
        if (current == leaving || !current->isVisible() || !current->isEnabled() ||
            (current != root && current->inherits("QQuickPopupItem")))
            return;
        if (current->activeFocusOnTab() && current->width() > 0 && current->height() > 0 &&
            (toField || !isEditable(current))) {
            if (!first)
                first = current;
            const QRectF box = layoutBox(current);
            const qreal dx = std::max<qreal>({0, box.left() - place.box.right(), place.box.left() - box.right()});
            const qreal dy = std::max<qreal>({0, box.top() - place.box.bottom(), place.box.top() - box.bottom()});
            const QPointF d = box.center() - centre;
            // Whole units: a list laid out again a fraction apart still ties.
            const Score score{kindOf(current) != place.kind, std::round(std::hypot(dx, dy)),
                              d.y() < -1 || (std::abs(d.y()) <= 1 && d.x() < -1), std::hypot(d.x(), d.y())};
            if (!best || score < bestScore) {
                best = current;
                bestScore = score;
            }
        }
        for (QQuickItem *child : current->childItems())
            walk(child);
    };
    walk(root);
    // None of its kind left in a page shown again (what it held was made anew, the sign-in page
    // replaced the signed-out content): the page starts from its top, as Tab would.
    if (best && bestScore.otherKind && scope)
        return first;
    return best;
}

void KeyboardFocusFollower::rescueGone(const QPointer<QQuickItem> &gone, const Place &place) {
    if (!m_window || (gone && gone->window() == m_window && gone->parentItem()))
        return;
    // Only where the keyboard fell back up the tree with it, onto no control of the same layer (a
    // scope that takes no Tab), or to the row a list around it made current in its stead (given
    // for no key, so showing no ring); not where it went on to a control, or into a layer that
    // opened.
    QQuickItem *now = m_window->activeFocusItem();
    const auto holds = [now](const QPointer<QQuickItem> &up) {
        return up && (up == now || (up->inherits("QQuickItemView") && isWithin(now, up->property("currentItem").value<QQuickItem *>())));
    };
    if (now && now != m_window->contentItem() && std::none_of(place.ancestors.cbegin(), place.ancestors.cend(), holds) &&
        (now->activeFocusOnTab() || popupOf(now) != place.layer))
        return;
    // Keys typed into a field that went land on its successor: it shows where they go.
    if (QQuickItem *next = successor(place, m_window))
        next->forceActiveFocus(m_keyboard || place.editable ? Qt::TabFocusReason : Qt::OtherFocusReason);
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
