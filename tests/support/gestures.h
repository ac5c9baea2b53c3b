#pragma once

#include "support/patience.h"

#include <QPoint>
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

} // namespace tovrin::test
