#pragma once

#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tovrin {

// A tapped reminder's payload: "type", "blockId", "taskId", "projectId".
using NotificationPayload = QMap<QString, QString>;
using NotificationTapHandler = std::function<void(const NotificationPayload &)>;

// Stand-in for the reminders subsystem's service: starts nothing yet, but routes taps the way
// the real service will (payload text read as a URL query; the latest early tap waits for a
// handler).
class ReminderService : public QObject {
    Q_OBJECT
public:
    explicit ReminderService(QObject *parent = nullptr);

    // Once per service; later calls return at once. Errors of the notification service are raised.
    virtual QCoro::Task<> init();
    // Delivers a tap that arrived before any handler at once, then forgets it.
    virtual void setOnNotificationTap(NotificationTapHandler handler);
    // Where the notification layer hands over a tapped notification's payload text.
    void receiveTap(const QString &payloadText);

protected:
    bool m_initialized = false;

private:
    NotificationTapHandler m_handler;
    std::optional<NotificationPayload> m_waitingTap;
};

// Stand-in for the notifier that rebuilds every scheduled reminder; its state is the time of the
// last successful reminder sync.
class ReminderSyncNotifier : public QObject {
    Q_OBJECT
public:
    explicit ReminderSyncNotifier(QObject *parent = nullptr);

    std::optional<QDateTime> state() const { return m_lastSync; }
    // Never raises.
    virtual QCoro::Task<> syncNow();

protected:
    std::optional<QDateTime> m_lastSync;
};

inline const Provider<ReminderService> reminderServiceProvider{
    QStringLiteral("reminderServiceProvider"), [](ProviderContainer &) { return std::make_shared<ReminderService>(); }};

inline const Provider<ReminderSyncNotifier> reminderSyncProvider{
    QStringLiteral("reminderSyncProvider"), [](ProviderContainer &) { return std::make_shared<ReminderSyncNotifier>(); }};

} // namespace tovrin
