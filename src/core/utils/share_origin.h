#pragma once

#include <QRectF>

#include <optional>

class QQuickItem;

namespace tovrin {

// The rectangle, in global screen coordinates, that `view` occupies: where a share sheet opens
// from. Nothing when the view is gone, not in a window, or not laid out yet (no size).
std::optional<QRectF> shareOriginOf(const QQuickItem *view);

} // namespace tovrin
