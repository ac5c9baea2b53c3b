#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// How strongly a VaskButton asks to be pressed.
class VaskButtonEmphasis : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VaskButtonEmphasis only holds an enum")

public:
    enum Value { Primary, Secondary, Danger };
    Q_ENUM(Value)
};

} // namespace tovrin
