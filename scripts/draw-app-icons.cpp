// Draws assets/pngs/app_icon.png (512x512) and assets/pngs/launch_logo.png (336x336).
// Build and run once from the repository root:
//   g++ -std=c++20 -fPIC scripts/draw-app-icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-app-icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw-app-icons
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

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const bool ok = drawMark(512).save(QStringLiteral("assets/pngs/app_icon.png"))
        && drawMark(336).save(QStringLiteral("assets/pngs/launch_logo.png"));
    return ok ? 0 : 1;
}
