#pragma once

#include "core/utils/app_logger.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>

namespace tovrin::test {

// Every log line while it lives, kept off the console.
struct LogCapture {
    LogCapture() {
        AppLogger::setListener([this](AppLogger::Level, const QString &line) { lines << line; });
        AppLogger::setConsolePrinter([this](const QString &line) { lines << line; });
    }
    ~LogCapture() {
        AppLogger::setListener({});
        AppLogger::setConsolePrinter({});
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;
};

// The QML errors an engine reports while it lives (a failing binding, a script error in a
// handler or in a delayed call), as the program's log would show them.
struct QmlWarnings {
    explicit QmlWarnings(QQmlEngine &engine) {
        connection = QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                lines << error.toString();
        });
    }
    ~QmlWarnings() { QObject::disconnect(connection); }
    QmlWarnings(const QmlWarnings &) = delete;
    QmlWarnings &operator=(const QmlWarnings &) = delete;

    QStringList lines;
    QMetaObject::Connection connection;
};

} // namespace tovrin::test
