#include "app/unclaimed_tap_watcher.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace tovrin {

UnclaimedTapWatcher::UnclaimedTapWatcher(QObject *parent) : QObject(parent) {}

UnclaimedTapWatcher::~UnclaimedTapWatcher() { watch(nullptr); }

void UnclaimedTapWatcher::setItem(QQuickItem *item) {
    if (m_item == item)
        return;
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    if (m_item)
        connect(m_item, &QQuickItem::windowChanged, this, &UnclaimedTapWatcher::watch);
    watch(m_item ? m_item->window() : nullptr);
    emit itemChanged();
}

void UnclaimedTapWatcher::watch(QQuickWindow *window) {
    if (m_window == window)
        return;
    // On the application, not the window: the popup layer filters the window's presses itself
    // while a popup is open and would hide them from a window filter installed earlier.
    if (m_window)
        qApp->removeEventFilter(this);
    m_window = window;
    m_pressed = false;
    if (m_window)
        qApp->installEventFilter(this);
}

bool UnclaimedTapWatcher::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressed = mouse->button() == Qt::LeftButton;
        m_pressPosition = mouse->scenePosition();
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || mouse->points().isEmpty())
            return false;
        const QPointF moved = mouse->scenePosition() - m_pressPosition;
        if (moved.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
            return false;
        // The release has not been delivered yet, so the grabs of the press still stand.
        const QEventPoint &point = mouse->points().constFirst();
        if (!mouse->passiveGrabbers(point).isEmpty())
            return false;
        QObject *grabber = mouse->exclusiveGrabber(point);
        // A popup's own box takes every press that its content leaves.
        if (grabber && !grabber->inherits("QQuickFlickable") && !grabber->inherits("QQuickPopupItem"))
            return false;
        releaseFocus(mouse->scenePosition());
    }
    return false;
}

void UnclaimedTapWatcher::releaseFocus(QPointF scenePosition) {
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    // A scope holding the focus (the page, a popup) is no control.
    if (!focused || focused == m_sink || focused->isFocusScope() || focused == m_window->contentItem())
        return;
    if (focused->contains(focused->mapFromScene(scenePosition)))
        return;
    if (m_item && m_sink && m_item->isAncestorOf(focused))
        m_sink->forceActiveFocus(Qt::MouseFocusReason);
    else
        focused->setFocus(false, Qt::MouseFocusReason);
}

} // namespace tovrin
