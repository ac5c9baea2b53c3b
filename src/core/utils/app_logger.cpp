#include "core/utils/app_logger.h"

#include <QMutex>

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
    AppLogger::Listener listener;
    {
        QMutexLocker lock(&hooksMutex());
        listener = listenerHook();
    }
    if (listener)
        listener(level, message);
}

} // namespace

void AppLogger::info(const QString &message) {
    qCInfo(lcTovrin).noquote() << message;
    notify(Level::Info, message);
}

void AppLogger::warn(const QString &message) {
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
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void AppLogger::setListener(Listener listener) {
    QMutexLocker lock(&hooksMutex());
    listenerHook() = std::move(listener);
}

QString AppLogger::errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace tovrin
