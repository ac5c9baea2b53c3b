/*
 * Shows a QR code in a QML scene, encoding when the text changes and drawing the stored matrix on
 * each paint.
 */
#include "features/settings/presentation/qr_code_item.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace tovrin {

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setOpaquePainting(false);
}

void QrCodeItem::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    // Encoded before the signal, because valid, version and moduleCount also notify through
    // textChanged.
    m_matrix = encodeQrCode(text);
    emit textChanged();
    update();
}

void QrCodeItem::setMargin(int margin) {
    if (margin == m_margin)
        return;
    m_margin = margin;
    emit marginChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter) {
    // Rendered at device pixels so module edges stay sharp on scaled screens.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The shorter side decides: 100 by 120 at ratio 1.5 gives 150 pixels.
    const int side = int(std::floor(std::min(width(), height()) * ratio));
    if (side <= 0)
        return;
    QImage image = renderQrCode(m_matrix, side, int(std::lround(m_margin * ratio)));
    // Makes the painter draw the image at its logical size again.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace tovrin
