#include "core/database/device_storage_service.h"
#include "core/platform/credential_store_keychain.h"
#include "core/utils/app_logger.h"
#include "features/account/data/local_session_store.h"
#include "support/coro.h"
#include "support/log_capture.h"
#include "support/real_keyring.h"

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

const QDateTime kStoreNow = QDateTime(QDate(2026, 12, 14), QTime(20, 0));

AuthSession sampleSession() {
    return AuthSession{QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada"),
                       QStringLiteral("access-SECRET-1"), QStringLiteral("refresh-SECRET-1"), kStoreNow.addSecs(3600)};
}

using test::LogCapture;

TEST(LocalSessionStore, MemoryOnlyFormWritesReadsAndClears) {
    auto storage = DeviceStorageService::memoryOnly();
    LocalSessionStore store(storage, [] { return kStoreNow; });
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

// A keyring whose collection is gone: reads and removals work, every write is refused.
class RefusingKeyring : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return values.value(key); }
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialStoreError(QStringLiteral("Object does not exist at path /org/freedesktop/secrets/collection/login"));
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    QHash<QString, QString> values;
};

TEST(LocalSessionStore, AKeyringThatRefusesToStoreKeepsTheSessionInMemoryOnly) {
    auto keyring = std::make_shared<RefusingKeyring>();
    // An older session stays in the keyring from before; it must not come back.
    keyring->values.insert(DeviceStorageService::physicalKey(LocalSessionStore::kKey), QStringLiteral("{\"old\":true}"));
    auto storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
    LocalSessionStore store(storage, [] { return kNow; });
    EXPECT_TRUE(store.remembered());
    LogCapture log;
    await(store.write(sampleSession()));
    // Every request reads it: a read must not hand the kept session away.
    for (int reading = 1; reading <= 3; ++reading)
        EXPECT_EQ(await(store.read()), sampleSession()) << "read " << reading;
    EXPECT_FALSE(store.remembered());
    EXPECT_TRUE(keyring->values.isEmpty());
    for (const QString &line : log.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();
    await(store.clear());
    EXPECT_EQ(await(store.read()), std::nullopt);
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

using RealKeyringTest = test::RealKeyringFixture;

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
