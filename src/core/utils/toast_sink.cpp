/*
 * Forwards toast requests to a shared toast object and records them in the log first. That object
 * may be null: the message is then logged but not shown. Error toasts too are logged at info
 * level, so they do not reach the console as warnings.
 */
#include "core/utils/toast_sink.h"

#include "core/utils/app_logger.h"

namespace tovrin {

ToastSink::ToastSink(std::shared_ptr<Toasts> toasts, QObject *parent) : QObject(parent), m_toasts(std::move(toasts)) {}

void ToastSink::showSuccess(const QString &message) {
    AppLogger::info(QStringLiteral("Toast (success): ") + message);
    if (m_toasts)
        m_toasts->showSuccessToast(message);
}

void ToastSink::showInfo(const QString &message) {
    AppLogger::info(QStringLiteral("Toast (info): ") + message);
    if (m_toasts)
        m_toasts->showInfoToast(message);
}

void ToastSink::showInfoInFull(const QString &message) {
    AppLogger::info(QStringLiteral("Toast (info): ") + message);
    if (m_toasts)
        m_toasts->showWholeInfoToast(message);
}

void ToastSink::showError(const QString &message) {
    AppLogger::info(QStringLiteral("Toast (error): ") + message);
    if (m_toasts)
        m_toasts->showErrorToast(message);
}

} // namespace tovrin
