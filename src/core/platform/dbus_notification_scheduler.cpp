/*
 * Holds planned reminders in memory and shows each through the desktop's notification service when
 * its time comes. One single-shot timer drives it: arm() sets it for the nearest reminder, and
 * recheck() shows what is due, reports a changed date or time zone and arms it again. initialize()
 * must succeed before the timer runs; reminders scheduled earlier wait until then. The id the
 * service returns is tied to the reminder's payload, so that a later click can be passed on
 * through activated.
 */
#include "core/platform/dbus_notification_scheduler.h"

#include "core/utils/app_logger.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimeZone>
#include <QVariantMap>

#include <stdexcept>

namespace tovrin {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// An empty clock or zone function is replaced by the system's; passing others lets a caller
// control the time.
DbusNotificationScheduler::DbusNotificationScheduler(QDBusConnection bus, Clock clock, ZoneId zoneId, QObject *parent)
    : NotificationScheduler(parent), m_bus(std::move(bus)),
      m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      m_zoneId(zoneId ? std::move(zoneId) : ZoneId(&QTimeZone::systemTimeZoneId)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DbusNotificationScheduler::recheck);
}

void DbusNotificationScheduler::initialize(const QString &appName) {
    if (m_initialized)
        return;
    // Both checks throw before any state is set, so a failed call can be repeated later.
    if (!m_bus.isConnected())
        throw std::runtime_error("no session bus");
    QDBusConnectionInterface *names = m_bus.interface();
    // A service that is not running still counts if the bus can start it on the first call.
    const bool present = names && (names->isServiceRegistered(kService).value() ||
                                   names->activatableServiceNames().value().contains(kService));
    if (!present)
        throw std::runtime_error("no notification service on the session bus");
    // Bound to the name's owner: clicks reported by any other peer are not ours to route.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    m_appName = appName;
    // The starting point for the comparison in recheck(), so that the first check does not report
    // a change that never happened.
    m_lastDate = m_clock().date();
    m_lastZone = m_zoneId();
    m_initialized = true;
    arm();
}

bool DbusNotificationScheduler::schedule(const PlannedNotification &notification) {
    // A time equal to now is refused as well; false means that nothing was stored.
    if (!(notification.at > m_clock()))
        return false;
    m_pending.insert(notification.id, notification);
    arm();
    return true;
}

// Notifications already on screen keep their entry in m_shown, so clicking them still works.
void DbusNotificationScheduler::cancelAll() {
    m_pending.clear();
    arm();
}

void DbusNotificationScheduler::recheck() {
    const QDateTime now = m_clock();
    // Due reminders are moved out before anything is emitted, so a slot that calls schedule() or
    // cancelAll() cannot disturb the loop over m_pending. Those already collected are still shown
    // after such a cancelAll().
    QList<PlannedNotification> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->at <= now) {
            due.append(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(),
              [](const PlannedNotification &a, const PlannedNotification &b) { return a.at < b.at; });
    for (const PlannedNotification &n : due) {
        // One that is late by exactly the limit is still shown. A skipped one is gone from
        // m_pending and emits no fired.
        if (n.at.secsTo(now) > kLateLimitSecs) {
            AppLogger::info(QStringLiteral("Reminder %1 missed while the program was not running on time; skipped").arg(n.id));
            continue;
        }
        show(n);
        emit fired(n.id);
    }
    const QByteArray zone = m_zoneId();
    if (now.date() != m_lastDate || zone != m_lastZone) {
        // Stored before the signal, so a check started from a slot does not report the same change
        // again.
        m_lastDate = now.date();
        m_lastZone = zone;
        emit clockChanged();
    }
    arm();
}

void DbusNotificationScheduler::arm() {
    if (!m_initialized) {
        m_timer.stop();
        return;
    }
    // The timer measures elapsed time, not the wall clock, so the cap bounds how long a changed
    // clock goes unnoticed. It also keeps the value within int, which kLongestWaitMs must fit: 30
    // days would be 2,592,000,000 ms, beyond its range.
    qint64 wait = kLongestWaitMs;
    const QDateTime now = m_clock();
    // An overdue reminder gives a negative distance: 5 s late is -5000, raised to 0, so the timer
    // fires as soon as the event loop runs.
    for (const PlannedNotification &n : std::as_const(m_pending))
        wait = std::min(wait, std::max<qint64>(0, now.msecsTo(n.at)));
    m_timer.start(int(wait));
}

void DbusNotificationScheduler::show(const PlannedNotification &n) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The 0 asks for a new notification instead of replacing one, and -1 leaves the display time
    // to the service. Actions come as pairs of key and label; "default" is the key for a click on
    // the notification itself.
    call << m_appName << uint(0) << QString() << n.title << n.body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const QString payload = n.payload;
    // The id is known only once the reply arrives, so the payload is copied into the lambda until
    // then.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, payload](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            AppLogger::warn(QStringLiteral("Reminder could not be shown: ") + reply.error().message());
            return;
        }
        if (!payload.isEmpty())
            m_shown.insert(reply.value(), payload);
    });
}

void DbusNotificationScheduler::onActionInvoked(uint id, const QString &actionKey) {
    Q_UNUSED(actionKey)
    // Taken out first, so a second report of the same click routes nothing.
    const auto it = m_shown.constFind(id);
    // An id is unknown here if it belongs to another program's notification or its reminder had no
    // payload.
    if (it == m_shown.cend())
        return;
    const QString payload = *it;
    m_shown.erase(it);
    emit activated(payload);
}

void DbusNotificationScheduler::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason)
    // The click arrives before the close, so forgetting the payload here loses nothing.
    m_shown.remove(id);
}

void DbusNotificationScheduler::onPrepareForSleep(bool sleeping) {
    // logind sends true before sleep and false after waking. Directly connected listeners of
    // clockChanged run first, so their changes to the plan are in place when recheck() looks for
    // due reminders.
    if (!sleeping) {
        emit clockChanged();
        recheck();
    }
}

} // namespace tovrin
