#pragma once

#include "core/platform/notification_scheduler.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDate>
#include <QHash>
#include <QMap>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tovrin {

// Keeps the planned notifications in memory and shows each through org.freedesktop.Notifications
// when its moment comes. The timer never waits longer than a minute and every wake-up compares
// with the wall clock, so a suspend, a clock change or a new time zone costs at most a minute
// (and nothing after a suspend announced by logind).
class DbusNotificationScheduler final : public NotificationScheduler {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using ZoneId = std::function<QByteArray()>;

    explicit DbusNotificationScheduler(QDBusConnection bus = QDBusConnection::sessionBus(), Clock clock = {},
                                       ZoneId zoneId = {}, QObject *parent = nullptr);

    void initialize(const QString &appName) override;
    bool schedule(const PlannedNotification &notification) override;
    void cancelAll() override;
    int pendingCount() const override { return int(m_pending.size()); }

    // Shows what is due and re-arms; the timer's and logind's wake-ups land here.
    void recheck();
    std::chrono::milliseconds nextWait() const { return std::chrono::milliseconds(m_timer.interval()); }

    // A moment missed by more than this (the machine slept through it) is dropped, not shown late.
    static constexpr qint64 kLateLimitSecs = 5 * 60;
    static constexpr int kLongestWaitMs = 60 * 1000;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);
    void onPrepareForSleep(bool sleeping);

private:
    void arm();
    void show(const PlannedNotification &notification);

    QDBusConnection m_bus;
    Clock m_clock;
    ZoneId m_zoneId;
    QString m_appName;
    bool m_initialized = false;
    QTimer m_timer;
    // Keyed by id: a reminder planned again replaces the earlier one.
    QMap<int, PlannedNotification> m_pending;
    // The service's ids of shown notifications and their payloads.
    QHash<uint, QString> m_shown;
    QDate m_lastDate;
    QByteArray m_lastZone;
};

} // namespace tovrin
