#include "core/database/device_storage_service.h"
#include "core/platform/credential_store_keychain.h"
#include "core/utils/app_logger.h"
#include "features/account/data/local_session_store.h"
#include "support/coro.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::await;

const QDateTime kNow = QDateTime(QDate(2026, 12, 14), QTime(20, 0));

AuthSession sampleSession() {
    return AuthSession{QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada"),
                       QStringLiteral("access-SECRET-1"), QStringLiteral("refresh-SECRET-1"), kNow.addSecs(3600)};
}

class LogCapture {
public:
    LogCapture() {
        AppLogger::setListener([this](AppLogger::Level, const QString &m) { lines << m; });
        AppLogger::setConsolePrinter([this](const QString &line) { lines << line; });
    }
    ~LogCapture() {
        AppLogger::setListener({});
        AppLogger::setConsolePrinter({});
    }
    QStringList lines;
};

TEST(LocalSessionStore, MemoryOnlyFormWritesReadsAndClears) {
    auto storage = DeviceStorageService::memoryOnly();
    LocalSessionStore store(storage, [] { return kNow; });
    EXPECT_EQ(await(store.read()), std::nullopt);
    await(store.write(sampleSession()));
    EXPECT_EQ(await(store.read()), sampleSession());
    EXPECT_TRUE(await(storage->read(QStringLiteral("auth.session"))).has_value()) << "under the key auth.session";
    AuthSession other = sampleSession();
    other.userId = QStringLiteral("u2");
    other.displayName.reset();
    await(store.write(other));
    EXPECT_EQ(await(store.read()), other);
    await(store.clear());
    EXPECT_EQ(await(store.read()), std::nullopt);
    EXPECT_FALSE(await(storage->read(QStringLiteral("auth.session"))).has_value());
}

TEST(LocalSessionStore, UnreadableSessionIsDiscardedWithoutLoggingIt) {
    const std::vector<QString> unreadable{
        QStringLiteral("not json access-SECRET-2"),
        QStringLiteral(R"(["access-SECRET-2"])"),
        QStringLiteral(R"({"userId":"u1","email":"a@b.c","accessToken":"access-SECRET-2"})"),
        QStringLiteral(R"({"userId":"u1","email":"a@b.c","accessToken":"access-SECRET-2","refreshToken":7})"),
    };
    for (const QString &text : unreadable) {
        SCOPED_TRACE(text.toStdString());
        auto storage = DeviceStorageService::memoryOnly();
        await(storage->write(QStringLiteral("auth.session"), text));
        LocalSessionStore store(storage);
        LogCapture log;
        EXPECT_EQ(await(store.read()), std::nullopt);
        ASSERT_FALSE(log.lines.isEmpty());
        EXPECT_TRUE(log.lines.first().startsWith(QStringLiteral("auth: stored session unreadable, discarding — ")))
            << log.lines.first().toStdString();
        for (const QString &line : log.lines)
            EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();
        EXPECT_FALSE(await(storage->read(QStringLiteral("auth.session"))).has_value()) << "deleted";
    }
}

// A Secret Service of our own: a private session bus with gnome-keyring-daemon on it, its
// files in a temporary home. The test process talks to that bus only.
class RealKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)";
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);

        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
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
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
        if (!keyring.waitForStarted(5000))
            GTEST_SKIP() << "gnome-keyring-daemon could not start: " << keyring.errorString().toStdString();
        // --unlock reads the password that creates and unlocks the login keyring from stdin.
        keyring.write("tovrin-test-keyring");
        keyring.closeWriteChannel();
        QDBusConnectionInterface *busInterface = QDBusConnection::sessionBus().interface();
        const bool serving = busInterface && QTest::qWaitFor([&] {
            return busInterface->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        }, 10000);
        if (!serving)
            GTEST_SKIP() << "gnome-keyring-daemon did not offer the Secret Service on the private bus";
    }

    void TearDown() override {
        for (QProcess *p : {&keyring, &bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
};

TEST_F(RealKeyringTest, SessionLivesInTheSecretServiceAndNowhereInTheClear) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    LogCapture log;
    auto storage = std::make_shared<DeviceStorageService>(std::make_shared<KeychainCredentialStore>(service), nullptr);
    LocalSessionStore store(storage);
    await(store.write(sampleSession()));
    ASSERT_FALSE(storage->isMemoryOnly()) << log.lines.join(QLatin1Char('\n')).toStdString();

    // A new process would see it: a fresh store over a fresh keyring client.
    auto again = std::make_shared<DeviceStorageService>(std::make_shared<KeychainCredentialStore>(service), nullptr);
    EXPECT_EQ(await(LocalSessionStore(again).read()), sampleSession());
    const auto raw = await(KeychainCredentialStore(service).read(QStringLiteral("tovrin.device.v1.auth.session")));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->contains(QStringLiteral("refresh-SECRET-1")));

    // The keyring's files hold no token in the clear.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("SECRET-1")) << file.fileName().toStdString();
        }
    }
    for (const QString &line : log.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();

    await(store.clear());
    EXPECT_EQ(await(LocalSessionStore(again).read()), std::nullopt);
}

} // namespace
} // namespace tovrin
