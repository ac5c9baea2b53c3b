#pragma once

#include "support/patience.h"

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace tovrin::test {

// A drag with the left button as a hand makes it: pressed at `from` and moved to `to` in even
// steps, the button still down at the end. It has worked only once `tookHold` holds (the list is
// pulled past its threshold, the row is picked up): that is waited for, not a number of steps or
// milliseconds, since a loaded machine delivers and draws late. False, with the button let go,
// when the drag never took hold.
inline bool dragUntil(QQuickWindow *window, QPoint from, QPoint to, const std::function<bool()> &tookHold,
                      int steps = 20) {
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, from + (to - from) * i / steps);
    if (QTest::qWaitFor(tookHold, kHangLimitMs))
        return true;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    return false;
}

// The reorderable list that holds `item` (it tells which row is dragged), or null.
inline QQuickItem *reorderableListOf(QQuickItem *item) {
    while (item && !item->property("draggingFrom").isValid())
        item = item->parentItem();
    return item;
}

// Drags a row of a reorderable list by its handle, from the handle's centre by `dy`, and lets go
// once the list has taken the drag. False, with the button let go, when it never did.
inline bool dragRowBy(QQuickWindow *window, QQuickItem *handle, int dy) {
    QQuickItem *list = reorderableListOf(handle);
    if (!list)
        return false;
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    const QPoint to = from + QPoint(0, dy);
    if (!dragUntil(window, from, to, [list] { return list->property("draggingFrom").toInt() >= 0; }))
        return false;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

} // namespace tovrin::test
