#pragma once

#include "core/utils/app_logger.h"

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

} // namespace tovrin::test
