#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tovrin {

// The modules of one QR code: `width` × `width`, row by row, true for dark.
struct QrMatrix {
    int version = 0;
    int width = 0;
    QList<bool> modules;

    bool isNull() const { return width == 0; }
    bool dark(int x, int y) const { return modules.at(y * width + x); }
};

// The text as UTF-8 bytes in byte mode, at error correction level H, in the smallest version that
// holds it; a null matrix when it cannot be encoded (empty or too long).
QrMatrix encodeQrCode(const QString &text);

// The code drawn `side` pixels square with `margin` blank pixels on each side: square black
// modules on a transparent background, each module edge on a whole pixel.
QImage renderQrCode(const QrMatrix &matrix, int side, int margin);

} // namespace tovrin
