/*
 * Combines an item's top-left corner, mapped to the screen, with its size into one rectangle.
 */
#include "core/utils/share_origin.h"

#include <QQuickItem>

namespace tovrin {

std::optional<QRectF> shareOriginOf(const QQuickItem *view) {
    if (!view || !view->window() || view->width() <= 0 || view->height() <= 0)
        return std::nullopt;
    return QRectF(view->mapToGlobal(QPointF(0, 0)), view->size());
}

} // namespace tovrin
