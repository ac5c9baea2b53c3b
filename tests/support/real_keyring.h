#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

namespace tovrin::test {

// Whether every thread of the process is stopped: kill() only asks, and a busy machine may let
// the process answer a call or two before it stops.
inline bool allThreadsStopped(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) S …": the state follows the name's closing parenthesis.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size())
            return false;
        const char state = line.at(close + 2);
        if (state != 'T' && state != 't')
            return false;
    }
    return true;
}

// SIGSTOP, and back once the whole process has stopped.
inline bool stopProcess(qint64 pid, int timeoutMs = 10000) {
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    return QTest::qWaitFor([pid] { return allThreadsStopped(pid); }, timeoutMs);
}

// A Secret Service of our own: a private session bus with gnome-keyring-daemon on it, its files
// in a temporary home. The test process talks to that bus only, and every item in that keyring
// was written by the test.
class RealKeyringFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)";
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QStringList busArguments{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")};
        if (startsServicesOnDemand) {
            busArguments << QStringLiteral("--session");
        } else {
            // A session bus that starts nothing on demand: a keyring that is gone stays gone.
            QFile config(home.filePath(QStringLiteral("session.conf")));
            if (!config.open(QIODevice::WriteOnly))
                GTEST_SKIP() << "could not write the private bus's configuration";
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen>"
                         "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
            busArguments << QStringLiteral("--config-file=") + config.fileName();
        }
        bus.start(QStringLiteral("dbus-daemon"), busArguments);
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000))
            GTEST_SKIP() << "could not start a private D-Bus session bus";
        const QByteArray address = bus.readLine().trimmed();
        if (address.isEmpty())
            GTEST_SKIP() << "the private D-Bus session bus gave no address";
        // Before anything in this process opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        keyring.setProcessEnvironment(env);
        const QString problem = startKeyring();
        if (!problem.isEmpty())
            GTEST_SKIP() << problem.toStdString();
    }

    // Starts the daemon on the keyring's files, unlocked; what went wrong, or nothing.
    QString startKeyring() {
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
        if (!keyring.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon could not start: ") + keyring.errorString();
        // --unlock reads the password that creates and unlocks the login keyring from stdin.
        keyring.write("tovrin-test-keyring");
        keyring.closeWriteChannel();
        QDBusConnectionInterface *busInterface = QDBusConnection::sessionBus().interface();
        const bool serving = busInterface && QTest::qWaitFor([&] {
            return busInterface->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        }, 10000);
        if (!serving)
            return QStringLiteral("gnome-keyring-daemon did not offer the Secret Service on the private bus");
        return {};
    }

    // The keyring stops answering: the daemon that holds the Secret Service's name on the bus is
    // this fixture's own, and it has stopped.
    bool stopKeyring() {
        QDBusConnectionInterface *busInterface = QDBusConnection::sessionBus().interface();
        const QDBusReply<uint> owner = busInterface->servicePid(QStringLiteral("org.freedesktop.secrets"));
        EXPECT_TRUE(owner.isValid() && qint64(owner.value()) == keyring.processId())
            << "the Secret Service on the bus is not the daemon this test started";
        return stopProcess(keyring.processId());
    }

    bool continueKeyring() { return ::kill(pid_t(keyring.processId()), SIGCONT) == 0; }

    // The daemon dies and is started again on the same files, as a desktop's keyring may be.
    QString restartKeyring() {
        keyring.kill();
        keyring.waitForFinished(5000);
        QDBusConnectionInterface *busInterface = QDBusConnection::sessionBus().interface();
        if (!busInterface || !QTest::qWaitFor([&] {
                return !busInterface->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
            }, 10000))
            return QStringLiteral("the killed keyring stayed on the bus");
        return startKeyring();
    }

    void TearDown() override {
        keepRunningWhenTheBusGoes();
        for (QProcess *p : {&keyring, &bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // The keyring client holds GIO's shared session connection, which raises SIGTERM in this
    // process when its bus goes away: the next test of the same program would be killed.
    // Looked up at run time: the keyring client loads GIO privately, and nothing links it here.
    static void keepRunningWhenTheBusGoes() {
        void *gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!gio)
            return;
        using GetBus = void *(*)(int, void *, void **);
        using SetExitOnClose = void (*)(void *, int);
        using Unref = void (*)(void *);
        const auto getBus = reinterpret_cast<GetBus>(dlsym(gio, "g_bus_get_sync"));
        const auto setExitOnClose = reinterpret_cast<SetExitOnClose>(dlsym(gio, "g_dbus_connection_set_exit_on_close"));
        const auto unref = reinterpret_cast<Unref>(dlsym(gio, "g_object_unref"));
        if (!getBus || !setExitOnClose || !unref) {
            dlclose(gio);
            return;
        }
        const int sessionBus = 2; // G_BUS_TYPE_SESSION
        if (void *connection = getBus(sessionBus, nullptr, nullptr)) {
            setExitOnClose(connection, 0);
            unref(connection);
        }
        dlclose(gio);
    }

    // Every item the keyring holds, locked or not; -1 when it cannot be asked.
    static int itemCount() {
        using Attributes = QMap<QString, QString>;
        qDBusRegisterMetaType<Attributes>();
        QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"));
        const QDBusMessage reply = service.call(QStringLiteral("SearchItems"), QVariant::fromValue(Attributes{}));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return -1;
        int count = 0;
        for (const QVariant &list : reply.arguments())
            count += int(qdbus_cast<QList<QDBusObjectPath>>(list).size());
        return count;
    }

    // Set before SetUp: false gives a bus that starts no service on demand (the system's would
    // start a keyring of its own in place of one the test stopped).
    bool startsServicesOnDemand = true;
    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
};

} // namespace tovrin::test
