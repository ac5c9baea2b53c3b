#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// What an attachment row shows besides the name: its size text and the glyph of its kind.
class AttachmentFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString formatSize(qint64 bytes);
    // The icon font ligature for the file's kind, chosen by its extension.
    Q_INVOKABLE static QString iconFor(const QString &fileName);
};

} // namespace tovrin
