#include "support/qml_errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

struct Seen {
    QMutex mutex;
    QStringList errors;
    QStringList expected;
    QtMessageHandler previous = nullptr;
};

Seen &seen() {
    static Seen s;
    return s;
}

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    Seen &s = seen();
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlError(message, context.category)) {
        QMutexLocker lock(&s.mutex);
        s.errors << message;
    }
    if (s.previous)
        s.previous(type, context, message);
}

// Checks at the end of each test, before the result is printed: listeners hear a test's end in
// the reverse order they were added, so this one comes before gtest's printer.
class QmlErrorCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        Seen &s = seen();
        QMutexLocker lock(&s.mutex);
        s.errors.clear();
        s.expected.clear();
    }
    void OnTestEnd(const ::testing::TestInfo &) override { checkQmlErrors(); }
};

} // namespace

bool isQmlError(const QString &message, const char *category) {
    // Said by QML about a place in a QML file (or by a script's console).
    static const QRegularExpression fromQml(QStringLiteral("^(qrc:|file:|<Unknown File>)"));
    static const QRegularExpression error(QStringLiteral(
        "\\b(TypeError|ReferenceError|SyntaxError|RangeError|URIError|EvalError)\\b|\\bof (null|undefined)\\b|"
        "Cannot assign|Binding loop detected"));
    const QLatin1StringView cat(category ? category : "");
    const bool qml = message.contains(fromQml) || cat == QLatin1StringView("qml") || cat == QLatin1StringView("js");
    return qml && message.contains(error);
}

void failTestsOnQmlErrors() {
    seen().previous = qInstallMessageHandler(collect);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QmlErrorCheck);
}

void expectQmlError(const QString &part) {
    Seen &s = seen();
    QMutexLocker lock(&s.mutex);
    s.expected << part;
}

void checkQmlErrors() {
    // What the test's screens left to be deleted goes now, while its errors still count as its own.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Seen &s = seen();
    QStringList errors;
    QStringList expected;
    {
        QMutexLocker lock(&s.mutex);
        errors.swap(s.errors);
        expected.swap(s.expected);
    }
    // A line said again (a binding that fails at every change) is one fault.
    errors.removeDuplicates();
    QStringList unmet = expected;
    for (const QString &error : std::as_const(errors)) {
        bool named = false;
        for (const QString &part : std::as_const(expected)) {
            if (error.contains(part)) {
                named = true;
                unmet.removeAll(part);
            }
        }
        if (!named)
            ADD_FAILURE() << "QML error: " << error.toStdString();
    }
    for (const QString &part : std::as_const(unmet))
        ADD_FAILURE() << "an expected QML error did not come: " << part.toStdString();
}

} // namespace tovrin::test
