/*
 * Logs each toast request, then emits it with its kind through one shared signal.
 */
#include "core/stubs/toast_sink.h"

#include "core/utils/app_logger.h"

namespace tovrin {

ToastSink::ToastSink(QObject *parent) : QObject(parent) {}

void ToastSink::showSuccess(const QString &message) {
    AppLogger::info(QStringLiteral("Toast (success): ") + message);
    emit requested(Kind::Success, message);
}

void ToastSink::showInfo(const QString &message) {
    AppLogger::info(QStringLiteral("Toast (info): ") + message);
    emit requested(Kind::Info, message);
}

void ToastSink::showError(const QString &message) {
    // Logged at info level like the others; the text prefix and the kind tell an error apart.
    AppLogger::info(QStringLiteral("Toast (error): ") + message);
    emit requested(Kind::Error, message);
}

} // namespace tovrin
