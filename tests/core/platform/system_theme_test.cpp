/*
 * Checks how the dark setting is worked out from a settings portal's answers and signals, and how
 * QML sees it. The bus tests start a dbus-daemon of their own and put a portal object on one named
 * connection and the theme on another, so calls and signals cross a real bus apart from the user's
 * session. Answers come asynchronously, hence the waits on darkChanged before the checks that
 * follow. The QML test needs no bus: it installs a settable theme for an engine and reads a
 * binding.
 */
#include "core/platform/fake_system_theme.h"
#include "core/platform/system_theme.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace tovrin;
using tovrin::test::FakeSystemTheme;
using tovrin::test::QmlHarness;

namespace {

// Stands in for xdg-desktop-portal's settings interface.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Starts at 1, which counts as dark, so the first answer moves the theme away from its light
    // start and gives the spy a change to wait for.
    uint colorScheme = 1;

public slots:
    // The portal answers a variant that holds another variant.
    QDBusVariant Read(const QString &group, const QString &key) {
        // Any other group or key is answered with text in the same double wrapping, not with a
        // D-Bus error.
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // fromValue is what makes the second layer: QDBusVariant(QDBusVariant(x)) would merely
        // copy the inner one and leave a single layer.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

signals:
    // Carries one variant layer where Read answers with two, so the theme has to unwrap both
    // shapes.
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

// A private message bus for the length of one test.
class PrivateBus {
public:
    // Each early return leaves m_address empty, which is how running() tells a daemon that did not
    // start.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // With --nofork the daemon stays the child of m_daemon, so the destructor's kill reaches
        // it; --print-address=1 writes the address to standard output, where readLine picks it up.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Qt keeps connections by name for the whole process. A name left behind would hand a
        // later connectToBus of that name the old connection to a dead bus.
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    bool running() const { return !m_address.isEmpty(); }
    // Each name is a connection of its own, so one process can play both the portal and its
    // client.
    QDBusConnection connect(const QString &name) {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

} // namespace

TEST(PortalSystemTheme, ReadsTheColorSchemeNumber) {
    struct Case {
        const char *what;
        QVariant value;
        // Empty where the value decides nothing, which is not the same as false: 0 and 2 are
        // answers that mean light.
        std::optional<bool> dark;
    };
    const Case cases[] = {
        {"prefer dark", QVariant::fromValue(1u), true},
        {"no preference", QVariant::fromValue(0u), false},
        {"prefer light", QVariant::fromValue(2u), false},
        {"wrapped twice", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))), true},
        {"signed", QVariant::fromValue(1), true},
        {"text", QVariant::fromValue(QStringLiteral("dark")), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PortalSystemTheme::darkFromColorScheme(c.value), c.dark);
    }
}

TEST(PortalSystemTheme, FollowsThePortalAndItsChanges) {
    // Declared first and so destroyed last: the theme and the portal go while the daemon still
    // runs.
    PrivateBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    QDBusConnection service = bus.connect(QStringLiteral("fake-portal"));
    FakePortal portal;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));

    PortalSystemTheme theme(bus.connect(QStringLiteral("portal-client")));
    // Nothing has turned the event loop since the theme was built, so the spy is in place before
    // the answer can be delivered.
    QSignalSpy changes(&theme, &SystemTheme::darkChanged);
    EXPECT_FALSE(theme.dark()); // light until the portal answers
    ASSERT_TRUE(changes.wait(tovrin::test::kHangLimitMs));
    EXPECT_TRUE(theme.dark());

    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(0u));
    ASSERT_TRUE(changes.wait(tovrin::test::kHangLimitMs));
    EXPECT_FALSE(theme.dark());

    // Other settings are not the colour scheme.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                               QDBusVariant(1u));
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(1u));
    ASSERT_TRUE(changes.wait(tovrin::test::kHangLimitMs));
    // The three are the first answer (1, dark), the signal with 0 (light) and the change back to
    // dark.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(theme.dark());
}

TEST(PortalSystemTheme, LightWithoutAPortalOrWithoutABus) {
    {
        PrivateBus bus;
        ASSERT_TRUE(bus.running());
        PortalSystemTheme theme(bus.connect(QStringLiteral("no-portal-client")));
        QSignalSpy changes(&theme, &SystemTheme::darkChanged);
        // The failed read still comes back; wait for it with a ping that is answered after it.
        QDBusConnection probe = QDBusConnection(QStringLiteral("no-portal-client"));
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                           QStringLiteral("Ping"));
        probe.call(ping);
        // The blocking call above leaves this thread's events unhandled; the theme's failed read
        // may still be queued there.
        QCoreApplication::processEvents();
        EXPECT_FALSE(theme.dark());
        EXPECT_EQ(changes.count(), 0);
    }
    PortalSystemTheme offline(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("no-bus")));
    EXPECT_FALSE(offline.dark());
    // No PrivateBus holds this name, so it is dropped by hand.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(SystemTheme, QmlSeesTheInstalledSetting) {
    QmlHarness harness;
    FakeSystemTheme os(true);
    // Installed before the QML is loaded, so the binding finds os at its first evaluation. os
    // lives on the stack and must not be deleted by the engine.
    SystemTheme::installFor(harness.engine(), &os);
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Core
Item { readonly property bool osDark: SystemTheme.dark }
)");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->property("osDark").toBool());
    os.setDark(false);
    // Read with no turn of the event loop in between: the change has to reach the binding within
    // setDark.
    EXPECT_FALSE(root->property("osDark").toBool());
}

#include "system_theme_test.moc"
