/*
 * Escapes control characters in a message, writes it to the Qt logging category, then passes it to
 * the listener hook if one is set. A warning goes on to the console: to the printer hook when set,
 * else to standard output. Both hooks are process-wide, share one mutex and may be replaced while
 * other threads log.
 */
#include "core/utils/app_logger.h"

#include <QMutex>

#include <algorithm>

#include <cstdio>

// Off by default: the console already gets warnings as "Tovrin: …".
Q_LOGGING_CATEGORY(lcTovrin, "tovrin.dev", QtCriticalMsg)

namespace tovrin {
namespace {

QMutex &hooksMutex() {
    static QMutex m;
    return m;
}
AppLogger::ConsolePrinter &printerHook() {
    static AppLogger::ConsolePrinter p;
    return p;
}
AppLogger::Listener &listenerHook() {
    static AppLogger::Listener l;
    return l;
}

void notify(AppLogger::Level level, const QString &message) {
    // The hook is copied under the lock and called after the lock is released. QMutex is not
    // recursive, so a listener that logs or replaces the hook would deadlock if it ran with the
    // mutex held.
    AppLogger::Listener listener;
    {
        QMutexLocker lock(&hooksMutex());
        listener = listenerHook();
    }
    if (listener)
        listener(level, message);
}

// A line never carries a raw control character: a line feed or an escape sequence in text from
// outside could forge a line or rewrite the terminal. Each is written as \uXXXX instead.
QString withoutControls(const QString &message) {
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    if (std::none_of(message.cbegin(), message.cend(), isControl))
        return message;
    QString line;
    line.reserve(message.size() + 16);
    for (const QChar c : message) {
        if (isControl(c))
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

} // namespace

void AppLogger::info(const QString &text) {
    const QString message = withoutControls(text);
    qCInfo(lcTovrin).noquote() << message;
    notify(Level::Info, message);
}

void AppLogger::warn(const QString &text) {
    const QString message = withoutControls(text);
    qCWarning(lcTovrin).noquote() << message;
    notify(Level::Warning, message);
    printToConsole(QStringLiteral("Tovrin: ") + message);
}

void AppLogger::setConsolePrinter(ConsolePrinter printer) {
    QMutexLocker lock(&hooksMutex());
    printerHook() = std::move(printer);
}

void AppLogger::printToConsole(const QString &line) {
    ConsolePrinter printer;
    {
        QMutexLocker lock(&hooksMutex());
        printer = printerHook();
    }
    if (printer) {
        printer(line);
        return;
    }
    // Text and line feed go out in one write, and the flush makes the line appear at once even
    // when stdout is a buffered pipe.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void AppLogger::setListener(Listener listener) {
    QMutexLocker lock(&hooksMutex());
    listenerHook() = std::move(listener);
}

// Rethrowing is the way to reach the type behind an exception_ptr; `error` must not be null.
QString AppLogger::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace tovrin
