/*
 * Tests the D-Bus notification scheduler over a real dbus-daemon started for each test, with a
 * small notification server in the same process. Time and zone come from two globals that the
 * scheduler reads through callbacks; a test changes them and calls recheck() instead of waiting. A
 * reminder goes from schedule() through recheck() to the server's Notify, and a click returns as
 * an ActionInvoked signal, then activated, then the reminder service and the router. Client and
 * server share one thread, so the tests must run the event loop for either to hear the other.
 */
#include "app/app_fixture.h"
#include "core/platform/dbus_notification_scheduler.h"
#include "features/planner/domain/reminder_usecases.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin::test {


// A session bus of the test's own, gone with the object.
class PrivateBus {
public:
    // The daemon prints its address on standard output, which is read as one line. With --nofork
    // it stays this process's child, so killing it in the destructor ends the bus. If it does not
    // start or prints nothing in time, the address stays empty and ok() is false.
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(kHangLimitMs) && m_daemon.waitForReadyRead(kHangLimitMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Qt keeps named connections in a process-wide table, so each must be dropped by name;
        // otherwise it would outlive its bus.
        for (const QString &name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    bool ok() const { return !m_address.isEmpty(); }
    // A new connection to this bus under a test-wide unique name.
    QDBusConnection connect(const QString &name) {
        // Qt returns the existing connection when a name is already in use, whatever the address,
        // which is why the tests number their names.
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// What a desktop's notification daemon does, reduced to what the tests look at.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString app, summary, body;
        QStringList actions;
    };

    explicit NotificationServer(QDBusConnection bus) : m_bus(std::move(bus)) {}
    // The object is registered before the service name, so whoever sees the name appear finds the
    // object already there. ExportAllSlots makes Notify and GetCapabilities callable over the bus.
    bool publish() {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // The user clicks notification `id`; sent from `from` (the server itself unless given).
    void click(uint id, std::optional<QDBusConnection> from = std::nullopt) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // The id goes in as uint and the action key as a string, the argument types ActionInvoked
        // has in the notification interface.
        signal << id << QStringLiteral("default");
        (from ? *from : m_bus).send(signal);
    }

    QList<Received> received;

public Q_SLOTS:
    uint Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout) {
        Q_UNUSED(replacesId) Q_UNUSED(icon) Q_UNUSED(hints) Q_UNUSED(timeout)
        received.append({app, summary, body, actions});
        // The size is taken after the append, so the first notification gets 101 and the second
        // 102; the tests click by these numbers.
        return uint(received.size()) + 100;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    QDBusConnection m_bus;
};


namespace {

// Shared by all tests in the file, so a test that depends on the time or zone sets it first.
QDateTime fakeNow = QDateTime(QDate(2026, 4, 27), QTime(8, 55));
QByteArray fakeZone = "Europe/Berlin";

// The callbacks read the globals at each call, so a later change reaches a scheduler that already
// exists.
std::unique_ptr<DbusNotificationScheduler> schedulerOn(const QDBusConnection &bus) {
    return std::make_unique<DbusNotificationScheduler>(bus, [] { return fakeNow; }, [] { return fakeZone; });
}

} // namespace

TEST(DesktopNotifications, ARemindersIsShownAtItsMomentAndItsClickOpensItsPage) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    NotificationServer server(bus.connect("notify-server"));
    ASSERT_TRUE(server.publish());
    fakeNow = QDateTime(QDate(2026, 4, 27), QTime(8, 55));
    auto scheduler = schedulerOn(bus.connect("notify-client"));
    scheduler->initialize("Tovrin");

    const NotificationPayload payload{{"type", "task"}, {"taskId", "t1"}, {"projectId", "p1"}};
    ASSERT_TRUE(scheduler->schedule({7, "TVK-7-abc · Tovrin Desktop", "Ship it", fakeNow.addSecs(30 * 60),
                                     ReminderUsecases::payloadText(payload)}));
    EXPECT_FALSE(scheduler->schedule({8, "late", "late", fakeNow, ""})) << "a moment that has come is refused";
    // The reminder is 1,800,000 ms away, but the wait is capped at 60,000.
    EXPECT_EQ(scheduler->nextWait(), std::chrono::milliseconds(60000)) << "no wait is longer than a minute";

    // Half an hour later the wall clock says it is time.
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    fakeNow = fakeNow.addSecs(30 * 60);
    // Called by hand in place of the timer: the clock now reads 09:25, exactly the reminder's
    // moment.
    scheduler->recheck();
    EXPECT_EQ(fired.size(), 1);
    // Notify is answered on this thread, so the wait has to process events rather than block.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 1; }, kHangLimitMs));
    EXPECT_EQ(server.received[0].app, "Tovrin");
    EXPECT_EQ(server.received[0].summary, "TVK-7-abc · Tovrin Desktop");
    EXPECT_EQ(server.received[0].body, "Ship it");
    // Actions are a flat list of key and label pairs; "default" is the key that click() sends
    // back.
    EXPECT_EQ(server.received[0].actions, (QStringList{"default", "Open"}));
    EXPECT_EQ(scheduler->pendingCount(), 0);

    // The click reaches the application root through the reminder service and opens the project.
    AppFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.waitForFirstFrameWork());
    ReminderService &reminders = f.scope->container().read(reminderServiceProvider);
    // The fixture is declared after the scheduler and so goes first, and Qt drops this connection
    // along with the receiver.
    QObject::connect(scheduler.get(), &NotificationScheduler::activated, &reminders, &ReminderService::receiveTap);
    QSignalSpy activated(scheduler.get(), &NotificationScheduler::activated);

    // Someone else on the bus claiming a click is not the notification service.
    auto intruder = bus.connect("notify-intruder");
    // The intruder uses the real id from the wrong sender, and 999 comes from the right sender
    // with an id never given out. Just the third click may count.
    server.click(101, intruder);
    server.click(999);
    server.click(101);
    ASSERT_TRUE(activated.wait(kHangLimitMs));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toString(), ReminderUsecases::payloadText(payload));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.router()->location() == "/project/p1"; }));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("project-detail-screen"); }));
    // The same click reported twice routes once. A call the server answers after the click
    // comes back after it: once answered, the click has been handed over.
    server.click(101);
    // Looks up the scheduler's own connection by name, so the reply arrives where the repeated
    // click does. The call is asynchronous because a blocking one would hold up the thread that
    // has to answer it.
    const QDBusPendingCall answered = QDBusConnection(QStringLiteral("notify-client"))
                                          .asyncCall(QDBusMessage::createMethodCall(
                                              QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                                              QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.isFinished(); }, kHangLimitMs));
    // Delivers anything still queued, so that a second activation would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.size(), 1);
}

TEST(DesktopNotifications, TheClockIsReadAgainAfterMissedMomentsZoneChangesAndNewDays) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    NotificationServer server(bus.connect("notify-server-2"));
    ASSERT_TRUE(server.publish());
    fakeNow = QDateTime(QDate(2026, 4, 27), QTime(23, 50));
    fakeZone = "Europe/Berlin";
    auto scheduler = schedulerOn(bus.connect("notify-client-2"));
    scheduler->initialize("Tovrin");
    ASSERT_TRUE(scheduler->schedule({1, "soon", "", fakeNow.addSecs(20), ""}));
    ASSERT_TRUE(scheduler->schedule({2, "slept through", "", fakeNow.addSecs(40), ""}));
    // The wait runs to the earliest moment, 23:50:20, and not to the one at 23:50:40.
    EXPECT_EQ(scheduler->nextWait(), std::chrono::milliseconds(20000));

    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    QSignalSpy changed(scheduler.get(), &NotificationScheduler::clockChanged);
    // The machine slept past both moments: 5 min 10 s after the first, 4 min 50 s after the second.
    fakeNow = QDateTime(QDate(2026, 4, 27), QTime(23, 55, 30));
    scheduler->recheck();
    ASSERT_EQ(fired.size(), 1) << "only the moment missed by under five minutes is still shown";
    EXPECT_EQ(fired[0][0].toInt(), 2);
    // Five and a half minutes passed, but date and zone are the same, so no clock change is
    // reported.
    EXPECT_EQ(changed.size(), 0);
    fakeNow = QDateTime(QDate(2026, 4, 28), QTime(0, 0, 5));
    scheduler->recheck();
    EXPECT_EQ(changed.size(), 1) << "a new day";
    fakeZone = "America/New_York";
    scheduler->recheck();
    EXPECT_EQ(changed.size(), 2) << "a new zone";
    // Nothing moved since the last look, so the count stays at 2: each change is reported once.
    scheduler->recheck();
    EXPECT_EQ(changed.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 1; }, kHangLimitMs));
    EXPECT_EQ(server.received[0].summary, "slept through");
}

TEST(DesktopNotifications, WithoutANotificationServiceStartUpStillCompletes) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    auto scheduler = schedulerOn(bus.connect("notify-client-3"));
    // Nothing on this bus owns the notification service name, and initialize() reports that by
    // throwing.
    EXPECT_THROW(scheduler->initialize("Tovrin"), std::runtime_error);
    // The service takes over the scheduler here, leaving the local pointer null.
    ReminderService reminders(std::shared_ptr<NotificationScheduler>(std::move(scheduler)));
    // Without the service, the request resolves to false instead of throwing.
    EXPECT_FALSE(await(reminders.requestPermissions()));
    // The application root with a failing reminder start: its first-frame work still finishes.
    AppFixture f(true, SyncActivity::LocalOnly, true);
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.waitForFirstFrameWork());
    EXPECT_EQ(f.log->last(), "sync status");
}

} // namespace tovrin::test

#include "desktop_notifications_test.moc"
#include "support/patience.h"
