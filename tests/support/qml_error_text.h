#pragma once

#include <QLatin1StringView>
#include <QRegularExpression>
#include <QString>

namespace tovrin::test {

// Whether a line of Qt's log is a QML error: a script error, an assignment QML refused, a
// binding loop, said about a place in a QML file (or by a script's console); or a focused item
// Qt would not take out of the Tab chain. Shared by the tests and the screen benchmarks.
inline bool isQmlError(const QString &message, const char *category) {
    // Said by QML about a place in a QML file (or by a script's console).
    static const QRegularExpression fromQml(QStringLiteral("^(qrc:|file:|<Unknown File>)"));
    static const QRegularExpression error(QStringLiteral(
        "\\b(TypeError|ReferenceError|SyntaxError|RangeError|URIError|EvalError)\\b|\\bof (null|undefined)\\b|"
        "Cannot assign|Unable to assign|Binding loop detected"));
    // Said by Qt itself when a screen takes the focused item out of the Tab chain: it refuses,
    // and the item stays a Tab stop.
    if (message.contains(QLatin1StringView("Cannot set activeFocusOnTab to false")))
        return true;
    const QLatin1StringView cat(category ? category : "");
    const bool qml = message.contains(fromQml) || cat == QLatin1StringView("qml") || cat == QLatin1StringView("js");
    return qml && message.contains(error);
}

} // namespace tovrin::test
