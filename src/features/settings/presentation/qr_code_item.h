#pragma once

#include "features/settings/domain/qr_code.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// A QR code of `text`, drawn over the item's whole square with `margin` blank logical pixels on
// each side. When the text cannot be encoded the square stays empty.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
    Q_PROPERTY(int version READ version NOTIFY textChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int margin() const { return m_margin; }
    void setMargin(int margin);
    bool valid() const { return !m_matrix.isNull(); }
    int version() const { return m_matrix.version; }
    int moduleCount() const { return m_matrix.width; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void marginChanged();

private:
    QString m_text;
    int m_margin = 10;
    QrMatrix m_matrix;
};

} // namespace tovrin
