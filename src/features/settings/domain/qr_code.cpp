/*
 * Encodes text into a grid of QR modules with libqrencode and paints such a grid into an image.
 * The two halves meet only in QrMatrix, and a null matrix passes through as a fully transparent
 * image.
 */
#include "features/settings/domain/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>

namespace tovrin {

QrMatrix encodeQrCode(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    // Version 0 asks for the smallest version that holds the data; encodeData is byte mode.
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_H);
    if (!code)
        return {};
    QrMatrix matrix;
    matrix.version = code->version;
    matrix.width = code->width;
    matrix.modules.reserve(code->width * code->width);
    // Only the lowest bit of each libqrencode byte says dark or light; the others describe the
    // module's role.
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.modules.append((code->data[i] & 1) != 0);
    QRcode_free(code);
    return matrix;
}

QImage renderQrCode(const QrMatrix &matrix, int side, int margin) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (matrix.isNull() || side <= 2 * margin)
        return image;
    const double module = double(side - 2 * margin) / matrix.width;
    // Rounding each edge, not the module size, avoids gaps and drift. Side 100, margin 10 and
    // width 21 give edges 10, 14, 18, 21 and finally 90.
    const auto edge = [&](int i) { return margin + int(std::lround(i * module)); };
    QPainter painter(&image);
    for (int y = 0; y < matrix.width; ++y) {
        for (int x = 0; x < matrix.width; ++x) {
            if (matrix.dark(x, y))
                painter.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), Qt::black);
        }
    }
    return image;
}

} // namespace tovrin
