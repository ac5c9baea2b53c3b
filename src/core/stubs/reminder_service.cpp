/*
 * Turns the payload text of a tapped reminder into a key-value map and hands it to the one
 * registered handler, or keeps it until a handler is set.
 */
#include "core/stubs/reminder_service.h"

#include "core/utils/app_logger.h"

#include <QTimeZone>
#include <QUrlQuery>

namespace tovrin {

ReminderService::ReminderService(QObject *parent) : QObject(parent) {}

QCoro::Task<> ReminderService::init() {
    if (m_initialized)
        co_return;
    m_initialized = true;
    AppLogger::info(QStringLiteral("ReminderService initialized. tz.local=") +
                    QString::fromUtf8(QTimeZone::systemTimeZoneId()));
}

void ReminderService::setOnNotificationTap(NotificationTapHandler handler) {
    m_handler = std::move(handler);
    if (m_handler && m_waitingTap) {
        // The slot is emptied before the call, so a later handler is not given the same tap again,
        // even if this one throws.
        const NotificationPayload payload = *std::exchange(m_waitingTap, std::nullopt);
        m_handler(payload);
    }
}

void ReminderService::receiveTap(const QString &payloadText) {
    NotificationPayload payload;
    const QUrlQuery query(payloadText);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        if (!key.isEmpty() && !payload.contains(key))
            payload.insert(key, value);
    // Text without a named key leaves an earlier waiting tap in place.
    if (payload.isEmpty())
        return;
    if (m_handler)
        m_handler(payload);
    else
        m_waitingTap = payload;
}

ReminderSyncNotifier::ReminderSyncNotifier(QObject *parent) : QObject(parent) {}

QCoro::Task<> ReminderSyncNotifier::syncNow() {
    // Nothing is scheduled yet, so there is nothing to rebuild.
    m_lastSync = QDateTime::currentDateTime();
    co_return;
}

} // namespace tovrin
