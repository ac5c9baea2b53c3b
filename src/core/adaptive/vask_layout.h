#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tovrin {

// Size class of a window width. The upper class owns each bound: 720 is medium, 1200 expanded.
class VaskLayoutSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Value { Compact, Medium, Expanded };
    Q_ENUM(Value)

    static constexpr double mediumFrom = 720;
    static constexpr double expandedFrom = 1200;

    // A width that is not a number counts as compact.
    static Value forWidth(double width);

    Q_INVOKABLE tovrin::VaskLayoutSize::Value of(double width) const { return forWidth(width); }

    static VaskLayoutSize *create(QQmlEngine *, QJSEngine *) { return new VaskLayoutSize; }
};

// Maximum width of a page's content.
class VaskContentWidth : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Value { Reading, Working, Grid };
    Q_ENUM(Value)

    static double maxWidthOf(Value value);
    Q_INVOKABLE double maxWidth(tovrin::VaskContentWidth::Value value) const { return maxWidthOf(value); }

    static VaskContentWidth *create(QQmlEngine *, QJSEngine *) { return new VaskContentWidth; }
};

// Depth of a surface box.
class VaskSurfaceLevel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VaskSurfaceLevel only holds an enum")

public:
    enum Value { Flat, Raised, Floating };
    Q_ENUM(Value)
};

} // namespace tovrin
