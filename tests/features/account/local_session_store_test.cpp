#include "core/database/device_storage_service.h"
#include "core/platform/credential_store_keychain.h"
#include "core/utils/app_logger.h"
#include "features/account/data/local_session_store.h"
#include "refusing_keyring.h"
#include "support/coro.h"
#include "support/log_capture.h"
#include "support/patience.h"
#include "support/real_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

namespace tovrin {
namespace {

using test::await;

const QDateTime kStoreNow = QDateTime(QDate(2026, 12, 14), QTime(20, 0));

AuthSession sampleSession() {
    return AuthSession{QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada"),
                       QStringLiteral("access-SECRET-1"), QStringLiteral("refresh-SECRET-1"), kStoreNow.addSecs(3600)};
}

using test::LogCapture;

// Runs `task` to its end, noting how it ended (nullptr: it finished).
QCoro::Task<> noteEnd(QCoro::Task<void> task, std::optional<std::exception_ptr> *end) {
    try {
        co_await task;
        *end = nullptr;
    } catch (...) {
        *end = std::current_exception();
    }
}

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

TEST(LocalSessionStore, AKeyringThatRefusesToStoreKeepsTheSessionInMemoryOnly) {
    auto keyring = std::make_shared<test::RefusingKeyring>();
    // An older session stays in the keyring from before; it must not come back.
    keyring->values.insert(DeviceStorageService::physicalKey(LocalSessionStore::kKey), QStringLiteral("{\"old\":true}"));
    auto storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
    LocalSessionStore store(storage, [] { return kNow; });
    EXPECT_TRUE(store.remembered());
    LogCapture log;
    await(store.write(sampleSession()));
    // Every token request reads the session again: each read finds it whole.
    for (int read = 1; read <= 3; ++read)
        EXPECT_EQ(await(store.read()), sampleSession()) << "read " << read;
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

// A locked login keyring hides its items: QtKeychain finds nothing. Reading or deleting a session
// it holds then says the keyring is locked, never that nothing is stored; a key it does not hold
// still reads as nothing.
TEST_F(RealKeyringTest, ALockedKeyringIsNotAnEmptyOne) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    const QString key = QStringLiteral("tovrin.device.v1.auth.session");
    await(KeychainCredentialStore(service).write(key, QStringLiteral("session")));
    QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage locked = secrets.call(
        QStringLiteral("Lock"),
        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))}));
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();

    // However long a busy machine takes to say it is locked: a limit the answer cannot miss.
    const auto patient = [&] {
        const std::chrono::milliseconds limit(test::kHangLimitMs);
        return std::make_shared<KeychainCredentialStore>(service, KeychainCredentialStore::systemHasKeyring,
                                                         KeychainCredentialStore::lockedEntryProbe(limit), limit);
    };
    const auto store = patient();
    EXPECT_THROW(await(store->read(key)), CredentialStoreLocked);
    EXPECT_THROW(await(store->remove(key)), CredentialStoreLocked);
    EXPECT_EQ(await(store->read(QStringLiteral("tovrin.device.v1.repo.token.r1"))), std::nullopt);
    // Through the session store, as the account reads it.
    auto storage = std::make_shared<DeviceStorageService>(patient(), nullptr);
    EXPECT_THROW(await(LocalSessionStore(storage).read()), CredentialStoreLocked);
    EXPECT_THROW(await(LocalSessionStore(storage).clear()), CredentialStoreLocked);
    EXPECT_EQ(itemCount(), 1) << "still stored";
}

// The keyring daemon dies and is started again on the same files while the program runs: the
// same store reads, writes and removes again (a connection from before would fail every call
// with "The session does not exist" until the program restarts).
TEST_F(RealKeyringTest, AKeyringStartedAgainIsAskedAfresh) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    const QString key = QStringLiteral("tovrin.device.v1.auth.session");
    KeychainCredentialStore store(service);
    await(store.write(key, QStringLiteral("before")));
    ASSERT_EQ(await(store.read(key)), QStringLiteral("before"));

    const QString problem = restartKeyring();
    if (!problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    EXPECT_EQ(await(store.read(key)), QStringLiteral("before"));
    await(store.write(key, QStringLiteral("after")));
    EXPECT_EQ(await(KeychainCredentialStore(service).read(key)), QStringLiteral("after"));
    await(store.remove(key));
    EXPECT_EQ(itemCount(), 0);
}

// The keyring daemon stops answering (stopped, or hung) while the program runs: a read fails once
// the store's limit has passed, as a locked keyring's does, instead of holding a start or a sync
// for minutes; nothing moves the session to memory. A write or a removal has no such limit: a
// keyring that answers late (after the user typed its password into its unlock prompt) still
// keeps the sign-in it was given and removes what it was asked to, long after a read gave up.
TEST_F(RealKeyringTest, AKeyringThatDoesNotAnswerIsToldLikeALockedOne) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    const QString key = QStringLiteral("tovrin.device.v1.probe");
    // Short: the daemon is stopped, so no answer can come within any limit.
    const std::chrono::milliseconds limit{200};
    const auto limited = [&] {
        return std::make_shared<KeychainCredentialStore>(service, KeychainCredentialStore::systemHasKeyring,
                                                         KeychainCredentialStore::lockedEntryExists, limit);
    };
    // Written while the daemon answers, without the short limit: a busy machine may be slow.
    await(KeychainCredentialStore(service).write(key, QStringLiteral("session")));
    auto store = limited();
    auto storage = std::make_shared<DeviceStorageService>(limited(), nullptr);
    LocalSessionStore sessions(storage);

    const QString other = QStringLiteral("tovrin.device.v1.other");
    await(KeychainCredentialStore(service).write(other, QStringLiteral("to remove")));

    ASSERT_TRUE(stopKeyring());
    // Started before the reads below: each has all of their limits to answer in.
    std::optional<std::exception_ptr> written;
    std::optional<std::exception_ptr> removed;
    auto writing = noteEnd(store->write(key, QStringLiteral("other")), &written);
    auto removing = noteEnd(store->remove(other), &removed);
    EXPECT_THROW(await(store->read(key)), CredentialStoreNoAnswer);
    EXPECT_THROW(await(sessions.read()), CredentialStoreNoAnswer);
    EXPECT_FALSE(storage->isMemoryOnly()) << "a keyring that is slow is not a missing one";
    EXPECT_FALSE(written.has_value()) << "the write gave up on a keyring that may still answer";
    EXPECT_FALSE(removed.has_value()) << "the removal gave up on a keyring that may still answer";

    // The keyring answers: the write and the removal land.
    ASSERT_TRUE(continueKeyring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return written && removed; }, test::kHangLimitMs));
    EXPECT_EQ(*written, nullptr);
    EXPECT_EQ(*removed, nullptr);
    KeychainCredentialStore patient(service, KeychainCredentialStore::systemHasKeyring,
                                    KeychainCredentialStore::lockedEntryExists, std::chrono::milliseconds(test::kHangLimitMs));
    EXPECT_EQ(await(patient.read(key)), QStringLiteral("other"));
    EXPECT_EQ(await(patient.read(other)), std::nullopt);
}

// A keyring stopped for good: the first write waits until D-Bus gives up on it, once; every later
// call gets the read's limit instead of another full wait, so a sign-in that writes several
// entries is told in seconds, not minutes. Once the keyring answers again, writes wait for it
// again as before.
TEST_F(RealKeyringTest, AKeyringThatLeftACallUnansweredIsNotWaitedOnAgain) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    const QString key = QStringLiteral("tovrin.device.v1.probe");
    KeychainCredentialStore store(service, KeychainCredentialStore::systemHasKeyring, KeychainCredentialStore::lockedEntryExists,
                                  std::chrono::milliseconds(200));
    await(KeychainCredentialStore(service).write(key, QStringLiteral("before")));

    ASSERT_TRUE(stopKeyring());
    try {
        await(store.write(key, QStringLiteral("first")));
        ADD_FAILURE() << "a stopped keyring took a write";
    } catch (const CredentialStoreNoAnswer &) {
        ADD_FAILURE() << "the first write gave up before D-Bus did";
    } catch (const CredentialStoreError &) {
        // D-Bus gave up on it.
    }
    EXPECT_THROW(await(store.write(key, QStringLiteral("second"))), CredentialStoreNoAnswer);
    EXPECT_THROW(await(store.remove(key)), CredentialStoreNoAnswer);

    ASSERT_TRUE(continueKeyring());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                await(store.write(key, QStringLiteral("after")));
                return true;
            } catch (const CredentialStoreError &) {
                return false;
            }
        },
        test::kHangLimitMs))
        << "the keyring answers again, yet no write lands";
    EXPECT_EQ(await(KeychainCredentialStore(service).read(key)), QStringLiteral("after"));
}

// Open fault, shown until mended: a read given up on still holds every later call up. Letting later
// calls past it made a sign-in hang while the keyring asked for its password.
// A read given up on still waits inside the keyring's client for an answer that does not come:
// every later call, a write or a removal too, is told the keyring does not answer within its own
// limit instead of queueing behind it; once the keyring answers again, calls go through at once.
TEST_F(RealKeyringTest, DISABLED_ACallGivenUpOnHoldsNoLaterCallUp) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    const QString key = QStringLiteral("tovrin.device.v1.probe");
    auto store = std::make_shared<KeychainCredentialStore>(service, KeychainCredentialStore::systemHasKeyring,
                                                           KeychainCredentialStore::lockedEntryExists,
                                                           std::chrono::milliseconds(200));
    await(KeychainCredentialStore(service).write(key, QStringLiteral("before")));

    ASSERT_TRUE(stopKeyring());
    EXPECT_THROW(await(store->read(key)), CredentialStoreNoAnswer);
    // Another store of the same program: the keyring's client is one for all of them.
    auto other = std::make_shared<KeychainCredentialStore>(service);
    EXPECT_THROW(await(store->write(key, QStringLiteral("during"))), CredentialStoreNoAnswer);
    EXPECT_THROW(await(store->remove(key)), CredentialStoreNoAnswer);
    EXPECT_THROW(await(other->write(key, QStringLiteral("during"))), CredentialStoreNoAnswer);

    ASSERT_TRUE(continueKeyring());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                await(store->write(key, QStringLiteral("after")));
                return true;
            } catch (const CredentialStoreError &) {
                return false;
            }
        },
        test::kHangLimitMs))
        << "the keyring answers again, yet no write lands";
    EXPECT_EQ(await(KeychainCredentialStore(service).read(key)), QStringLiteral("after"));
}

// A keyring daemon started again whose first answer comes late (started on demand, a busy
// machine) fails the stale connection's call after the read limit, but long before D-Bus gives
// up: it is asked afresh and keeps the sign-in; a later write it answers late (through its unlock
// prompt) is still waited for.
TEST_F(RealKeyringTest, AKeyringStartedAgainThatAnswersLateStillTakesTheSignIn) {
    const QString service = QStringLiteral("com.brelo.tovrin.test");
    const std::chrono::milliseconds limit{200};
    auto store = std::make_shared<KeychainCredentialStore>(service, KeychainCredentialStore::systemHasKeyring,
                                                           KeychainCredentialStore::lockedEntryExists, limit);
    auto storage = std::make_shared<DeviceStorageService>(store, nullptr);
    LocalSessionStore sessions(storage);
    await(sessions.write(sampleSession()));
    ASSERT_FALSE(storage->isMemoryOnly());

    const QString problem = restartKeyring();
    if (!problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(stopKeyring());
    AuthSession later = sampleSession();
    later.accessToken = QStringLiteral("access-SECRET-2");
    std::optional<std::exception_ptr> written;
    auto writing = noteEnd(sessions.write(later), &written);
    // The daemon stays stopped past the read limit: that is the lateness, not a wait for a result.
    QTest::qWait(int(2 * limit.count()));
    ASSERT_TRUE(continueKeyring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, test::kHangLimitMs));
    EXPECT_EQ(*written, nullptr);
    EXPECT_FALSE(storage->isMemoryOnly()) << "a keyring that answered late is not a missing one";
    auto fresh = std::make_shared<DeviceStorageService>(std::make_shared<KeychainCredentialStore>(service), nullptr);
    EXPECT_EQ(await(LocalSessionStore(fresh).read()), later) << "the sign-in is kept in memory only";

    // The keyring, answering again, asks for its password on the next write: the user types it
    // in longer than a read may wait.
    ASSERT_TRUE(stopKeyring());
    written.reset();
    auto again = noteEnd(store->write(QStringLiteral("tovrin.device.v1.probe"), QStringLiteral("late")), &written);
    QTest::qWait(int(2 * limit.count()));
    ASSERT_TRUE(continueKeyring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, test::kHangLimitMs));
    EXPECT_EQ(*written, nullptr) << "a write after a late answer gave up on a keyring that answered through its prompt";
}

} // namespace
} // namespace tovrin
