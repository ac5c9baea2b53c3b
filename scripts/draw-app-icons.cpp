// Draws assets/pngs/app_icon.png (512x512), assets/pngs/launch_logo.png (336x336) and the
// Windows executable's icon src/runner/tovrin.ico (16 to 256 pixels, each drawn at its size).
// Build and run once from the repository root:
//   g++ -std=c++20 -fPIC scripts/draw-app-icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-app-icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw-app-icons
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// A blue rounded square with a white "T" whose stem ends in a check mark: a task done.
QImage drawMark(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 512.0, size / 512.0);

    QLinearGradient fill(0, 0, 512, 512);
    fill.setColorAt(0, QColor(0xFF3B82F6));
    fill.setColorAt(1, QColor(0xFF2563EB));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(16, 16, 480, 480), 112, 112);

    QPen stroke(Qt::white, 58, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(130, 150), QPointF(362, 150));
    QPainterPath stemAndCheck;
    stemAndCheck.moveTo(246, 150);
    stemAndCheck.lineTo(246, 318);
    stemAndCheck.lineTo(290, 362);
    stemAndCheck.lineTo(382, 262);
    p.drawPath(stemAndCheck);
    return image;
}

// An .ico file whose images are stored as PNG (Windows Vista and later read them).
bool saveIco(const QString &path, const QList<int> &sizes) {
    QList<QByteArray> images;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !drawMark(size).save(&buffer, "PNG"))
            return false;
        images.append(png);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sizes.size());
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const quint8 side = sizes[i] >= 256 ? 0 : quint8(sizes[i]); // 0 stands for 256
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(images[i].size())
            << offset;
        offset += quint32(images[i].size());
    }
    for (const QByteArray &png : images)
        out.writeRawData(png.constData(), int(png.size()));
    return out.status() == QDataStream::Ok;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const bool ok = drawMark(512).save(QStringLiteral("assets/pngs/app_icon.png"))
        && drawMark(336).save(QStringLiteral("assets/pngs/launch_logo.png"))
        && saveIco(QStringLiteral("src/runner/tovrin.ico"), {16, 20, 24, 32, 40, 48, 64, 256});
    return ok ? 0 : 1;
}
