/*
 * Drives the device storage service over fake credential stores that fail in chosen ways, and
 * checks where a secret ends up: in the keyring, in the older preferences box or only in memory.
 * The fakes differ in which operation throws and with which error, because an unavailable keyring
 * makes the service fall back to memory, while other store errors must reach the caller. The
 * fixture opens a database for each test and hands out its preferences box. Tasks are awaited one
 * by one, so a step has finished before the next check, except where a read is left pending on
 * purpose.
 */
#include "core/database/device_storage_service.h"
#include "core/database/local_database.h"
#include "core/platform/credential_store_keychain.h"
#include "core/platform/credential_store_memory.h"
#include "core/utils/app_logger.h"
#include "support/coro.h"
#include "support/temp_app_data.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Callers of the service use the short key, while the keyring and the box hold the entry under the
// prefixed one. Checks made directly on either place need the physical key; with the short one, a
// check that the value is gone would pass for the wrong reason.
const QString kSession = QStringLiteral("auth.session");
const QString kPhysicalSession = QStringLiteral("tovrin.device.v1.auth.session");

// A system without a keyring: every job reports that there is no backend.
class NoKeyringStore : public CredentialStore {
public:
    // Counts reads, writes and removals together, so a test can tell which service calls went as
    // far as the keyring.
    int calls = 0;
    QCoro::Task<std::optional<QString>> read(QString) override {
        ++calls;
        throw CredentialStoreUnavailable(QStringLiteral("no backend"));
        // Never reached, but it makes the function a coroutine: the exception is then kept in the
        // task and thrown where it is awaited, not out of the call itself. The other bodies that
        // only throw rely on the same thing.
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        ++calls;
        throw CredentialStoreUnavailable(QStringLiteral("no backend"));
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        ++calls;
        throw CredentialStoreUnavailable(QStringLiteral("no backend"));
        co_return;
    }
};

// A keyring that stops answering for a while (its service restarted) and then comes back.
class FlakyKeyringStore : public InMemoryCredentialStore {
public:
    // Only writes look at this flag; reads and removals keep working while it is set.
    bool down = false;
    QCoro::Task<void> write(QString key, QString value) override {
        if (down)
            throw CredentialStoreUnavailable(QStringLiteral("no backend"));
        auto written = InMemoryCredentialStore::write(key, value);
        co_await written;
    }
};

// Removals fail for a reason other than a missing keyring (locked, refused).
class FailingRemoveStore : public FlakyKeyringStore {
public:
    // Throws the general error, not the unavailable one, so the service may not take it for a
    // missing keyring. Writes still follow the inherited flag, which lets a test force the
    // fallback first.
    QCoro::Task<void> remove(QString) override {
        throw CredentialStoreError(QStringLiteral("locked"));
        co_return;
    }
};

// Reads are inherited and work, so moving a legacy value gets as far as the write before it fails.
class FailingWriteStore : public InMemoryCredentialStore {
public:
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialStoreError(QStringLiteral("locked"));
        co_return;
    }
};

// Reads wait until the test releases them; meanwhile the keyring goes away, so every write
// reports that there is no backend.
class KeyringLostDuringReadStore : public CredentialStore {
public:
    // Reads stay suspended until the test calls finish() on this promise.
    QPromise<void> readGate;
    KeyringLostDuringReadStore() { readGate.start(); }
    QCoro::Task<std::optional<QString>> read(QString) override {
        QFuture<void> released = readGate.future();
        co_await released;
        // Answers that there is no value instead of throwing, so the service gets a normal empty
        // result after it has already fallen back.
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialStoreUnavailable(QStringLiteral("no backend"));
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw CredentialStoreUnavailable(QStringLiteral("no backend"));
        co_return;
    }
};

// The hooks belong to the whole process and the listener holds this object's address. The
// destructor has to take them off, or a later log line would write into a destroyed list. The
// silent printer keeps expected warnings out of the test output.
struct WarningCapture {
    QStringList warnings;
    WarningCapture() {
        AppLogger::setListener([this](AppLogger::Level level, const QString &m) {
            if (level == AppLogger::Level::Warning)
                warnings.append(m);
        });
        AppLogger::setConsolePrinter([](const QString &) {});
    }
    ~WarningCapture() {
        AppLogger::setListener({});
        AppLogger::setConsolePrinter({});
    }
};

class DeviceStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_shared<LocalDatabase>();
        test::await(db->init());
        box = db->prefsBox();
    }
    // Declared first, so it is set up before the database opens and destroyed only after the
    // fixture has let go of the box and the database.
    test::TempAppData data;
    std::shared_ptr<LocalDatabase> db;
    std::shared_ptr<KeyValueBox> box;
};

} // namespace

TEST_F(DeviceStorageTest, RoundTripAndDoubleDeleteInBothForms) {
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    DeviceStorageService protectedForm(keyring, box);
    // The empty deleter lets a service on the stack share the loop with the memory-only one; it is
    // used again after the loop.
    for (const auto &service : {std::shared_ptr<DeviceStorageService>(&protectedForm, [](auto *) {}),
                                DeviceStorageService::memoryOnly()}) {
        test::await(service->write(kSession, QStringLiteral(R"({"token":"t"})")));
        EXPECT_EQ(test::await(service->read(kSession)), QStringLiteral(R"({"token":"t"})"));
        test::await(service->remove(kSession));
        EXPECT_EQ(test::await(service->read(kSession)), std::nullopt);
        // Removing a key that is already gone is not an error.
        EXPECT_NO_THROW(test::await(service->remove(kSession)));
    }
    // The protected form used the physical key and left nothing in the box.
    test::await(protectedForm.write(kSession, QStringLiteral("s")));
    EXPECT_EQ(test::await(keyring->read(kPhysicalSession)), QStringLiteral("s"));
    EXPECT_TRUE(box->keys().isEmpty());
}

TEST_F(DeviceStorageTest, LegacyBoxValueMovesToProtectedStorageOnce) {
    test::await(box->put(kPhysicalSession, QStringLiteral("legacy-session")));
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    DeviceStorageService service(keyring, box);

    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("legacy-session"));
    EXPECT_FALSE(box->containsKey(kPhysicalSession));
    EXPECT_FALSE(QFile(box->filePath()).open(QIODevice::ReadOnly) &&
                 QFile(box->filePath()).readAll().contains("legacy-session"));
    EXPECT_EQ(test::await(keyring->read(kPhysicalSession)), QStringLiteral("legacy-session"));
    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("legacy-session"));
}

// With a value in both places the keyring's wins. The removal has to clear the box as well, or the
// next read would find "old" there and bring it back as a legacy value.
TEST_F(DeviceStorageTest, ProtectedValueWinsAndDeleteClearsBothPlaces) {
    test::await(box->put(kPhysicalSession, QStringLiteral("old")));
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    test::await(keyring->write(kPhysicalSession, QStringLiteral("new")));
    DeviceStorageService service(keyring, box);
    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("new"));
    test::await(service.remove(kSession));
    EXPECT_FALSE(keyring->contains(kPhysicalSession));
    EXPECT_FALSE(box->containsKey(kPhysicalSession));
}

TEST_F(DeviceStorageTest, NonTextLegacyValueIsDeletedAndReadsAsNothing) {
    // The box holds JSON values, so an entry need not be text. This one must be dropped, not
    // turned into the string "true" and stored in the keyring.
    test::await(box->put(kPhysicalSession, true));
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    DeviceStorageService service(keyring, box);
    EXPECT_EQ(test::await(service.read(kSession)), std::nullopt);
    EXPECT_FALSE(box->containsKey(kPhysicalSession));
    EXPECT_FALSE(keyring->contains(kPhysicalSession));
}

TEST_F(DeviceStorageTest, LegacyValueStaysInTheBoxWhenTheProtectedWriteFails) {
    test::await(box->put(kPhysicalSession, QStringLiteral("legacy")));
    DeviceStorageService service(std::make_shared<FailingWriteStore>(), box);
    // The protected write has to succeed before the box entry is deleted; in the other order this
    // failure would lose the only copy.
    EXPECT_THROW(test::await(service.read(kSession)), CredentialStoreError);
    EXPECT_EQ(box->get(kPhysicalSession), QJsonValue(QStringLiteral("legacy")));
}

TEST_F(DeviceStorageTest, NoKeyringSwitchesToMemoryOnlyWithOneWarningAndNoFile) {
    WarningCapture log;
    auto keyring = std::make_shared<NoKeyringStore>();
    DeviceStorageService service(keyring, box);

    // The failed write is not reported to the caller: the value goes to memory. From then on reads
    // and writes are served there without asking the keyring, which is why five operations make
    // only two calls.
    test::await(service.write(kSession, QStringLiteral("secret-session")));
    EXPECT_TRUE(service.isMemoryOnly());
    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("secret-session"));
    test::await(service.write(QStringLiteral("repo.token.r1"), QStringLiteral("secret-token")));
    test::await(service.remove(kSession));
    EXPECT_EQ(test::await(service.read(kSession)), std::nullopt);

    EXPECT_EQ(keyring->calls, 2) << "the first write, then the removal tries the keyring too";
    ASSERT_EQ(log.warnings.size(), 1);
    // Both stored values contain "secret", so one search covers the session and the token.
    EXPECT_FALSE(log.warnings.first().contains(QStringLiteral("secret")));
    EXPECT_TRUE(box->keys().isEmpty());
    QFile file(box->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret"));
}

TEST_F(DeviceStorageTest, NoKeyringKeepsALegacyValueInTheBox) {
    test::await(box->put(kPhysicalSession, QStringLiteral("legacy")));
    WarningCapture log;
    DeviceStorageService service(std::make_shared<NoKeyringStore>(), box);
    // The keyring cannot answer, but the box can, so the read returns its value instead of
    // throwing.
    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("legacy"));
    // Without protected storage, deleting the only copy would sign the user out for good.
    EXPECT_EQ(box->get(kPhysicalSession), QJsonValue(QStringLiteral("legacy")));
    EXPECT_EQ(log.warnings.size(), 1);
}

TEST_F(DeviceStorageTest, ReadThatWasWaitingWhenTheKeyringWentAwayKeepsTheLegacyValue) {
    test::await(box->put(kPhysicalSession, QStringLiteral("legacy")));
    WarningCapture log;
    auto keyring = std::make_shared<KeyringLostDuringReadStore>();
    DeviceStorageService service(keyring, box);

    // The task runs up to its first suspension when called, so this read is already waiting in the
    // keyring when the write below fails and switches the service to memory. After it resumes, it
    // must not treat the empty answer as leave to move the legacy value out of the box.
    auto reading = service.read(kSession);
    test::await(service.write(QStringLiteral("repo.token.r1"), QStringLiteral("t")));
    ASSERT_TRUE(service.isMemoryOnly());
    // Has to come before the read is awaited, since nothing else wakes it.
    keyring->readGate.finish();

    EXPECT_EQ(test::await(std::move(reading)), QStringLiteral("legacy"));
    EXPECT_EQ(box->get(kPhysicalSession), QJsonValue(QStringLiteral("legacy")));
    // The warning comes from the switch to memory; the resumed read must not add a second one.
    EXPECT_EQ(log.warnings.size(), 1);
}

TEST(KeychainCredentialStore, JobOutcomesMapToErrors) {
    EXPECT_NO_THROW(KeychainCredentialStore::throwIfFailed(QKeychain::NoError, {}));
    EXPECT_THROW(KeychainCredentialStore::throwIfFailed(QKeychain::NoBackendAvailable, QStringLiteral("x")),
                 CredentialStoreUnavailable);
    EXPECT_THROW(KeychainCredentialStore::throwIfFailed(QKeychain::NotImplemented, QStringLiteral("x")),
                 CredentialStoreUnavailable);
    // These errors come from a keyring that exists, so they must not look like a missing one and
    // set off the fallback. Two handlers are needed because EXPECT_THROW on the general type would
    // also accept a type derived from it.
    for (auto error : {QKeychain::AccessDenied, QKeychain::AccessDeniedByUser, QKeychain::CouldNotDeleteEntry,
                       QKeychain::OtherError}) {
        try {
            KeychainCredentialStore::throwIfFailed(error, QStringLiteral("x"));
            ADD_FAILURE() << "expected an error for " << error;
        } catch (const CredentialStoreUnavailable &) {
            ADD_FAILURE() << "not an unavailable store: " << error;
        } catch (const CredentialStoreError &) {
        }
    }
}

TEST_F(DeviceStorageTest, KeychainStoreWithoutAKeyringServiceFallsBackToMemory) {
    WarningCapture log;
    int probes = 0;
    // The probe tells the store whether a keyring service is there; answering false makes its
    // operations report an unavailable store.
    auto keychain = std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::kDefaultService, [&]() -> QCoro::Task<bool> {
        ++probes;
        co_return false;
    });
    DeviceStorageService service(keychain, box);
    test::await(service.write(kSession, QStringLiteral("s")));
    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("s"));
    EXPECT_TRUE(service.isMemoryOnly());
    // Only the write probes, as the read is answered from memory. The count is checked before the
    // store is called directly below.
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(log.warnings.size(), 1);
    EXPECT_THROW(test::await(keychain->remove(kPhysicalSession)), CredentialStoreUnavailable);
}

// After one failure the service keeps secrets in memory, but the keyring may still hold a
// value written before it; sign-out must remove that one too.
TEST_F(DeviceStorageTest, RemovalsReachTheKeyringAfterTheMemoryOnlyFallback) {
    WarningCapture log;
    auto keyring = std::make_shared<FlakyKeyringStore>();
    DeviceStorageService service(keyring, box);
    test::await(service.write(kSession, QStringLiteral("old-session")));
    keyring->down = true;
    // A different key sets off the fallback, so the old session is held by the keyring alone and
    // not by the memory copy.
    test::await(service.write(QStringLiteral("repo.token.r1"), QStringLiteral("token")));
    ASSERT_TRUE(service.isMemoryOnly());
    keyring->down = false;

    test::await(service.remove(kSession));
    EXPECT_EQ(test::await(keyring->read(kPhysicalSession)), std::nullopt);
    EXPECT_EQ(test::await(service.read(kSession)), std::nullopt);
    EXPECT_TRUE(service.isMemoryOnly()) << "a removal does not switch back";
    EXPECT_EQ(log.warnings.size(), 1);
}

// A keyring that refuses a removal for another reason still reports it, but the copy kept in
// memory since the fallback goes anyway: a signed-out session must not linger.
TEST_F(DeviceStorageTest, AFailedKeyringRemovalStillDropsTheMemoryCopy) {
    WarningCapture log;
    auto keyring = std::make_shared<FailingRemoveStore>();
    DeviceStorageService service(keyring, box);
    // Down before the first write, so the session exists only in memory. The last read could
    // return it only if the memory copy had survived the failed removal.
    keyring->down = true;
    test::await(service.write(kSession, QStringLiteral("session")));
    ASSERT_TRUE(service.isMemoryOnly());
    ASSERT_EQ(test::await(service.read(kSession)), QStringLiteral("session"));

    EXPECT_THROW(test::await(service.remove(kSession)), CredentialStoreError);
    EXPECT_EQ(test::await(service.read(kSession)), std::nullopt);
}

// Without a keyring service nobody can say whether a value is stored: a read says so instead of
// answering nothing, until this process itself stores or removes the value. A keyring that
// starts meanwhile is asked again.
TEST_F(DeviceStorageTest, AKeyringThatCannotBeAskedIsNotAnEmptyOne) {
    WarningCapture log;
    auto keyring = std::make_shared<NoKeyringStore>();
    DeviceStorageService service(keyring, box);
    EXPECT_THROW(test::await(service.read(kSession)), CredentialStoreUnavailable);
    EXPECT_THROW(test::await(service.read(kSession)), CredentialStoreUnavailable) << "asked again, still no answer";
    test::await(service.write(kSession, QStringLiteral("s")));
    EXPECT_EQ(test::await(service.read(kSession)), QStringLiteral("s"));
    // Having removed the key itself, the service knows it is empty and answers so. That knowledge
    // is kept per key: the token, which it has not touched, still throws.
    test::await(service.remove(kSession));
    EXPECT_EQ(test::await(service.read(kSession)), std::nullopt);
    EXPECT_THROW(test::await(service.read(QStringLiteral("repo.token.r1"))), CredentialStoreUnavailable);
    EXPECT_EQ(log.warnings.size(), 1);

    // The second half uses a keyring that already holds a value but cannot be reached at first.
    // The flag is shared, so the test can flip it after the store has been handed over.
    auto started = std::make_shared<FlakyKeyringStore>();
    test::await(started->write(kPhysicalSession, QStringLiteral("earlier")));
    auto restarted = std::make_shared<bool>(false);
    class StartsLater : public CredentialStore {
    public:
        StartsLater(std::shared_ptr<FlakyKeyringStore> k, std::shared_ptr<bool> up) : m_keyring(std::move(k)), m_up(std::move(up)) {}
        QCoro::Task<std::optional<QString>> read(QString key) override {
            if (!*m_up)
                throw CredentialStoreUnavailable(QStringLiteral("no backend"));
            auto reading = m_keyring->read(key);
            co_return co_await reading;
        }
        QCoro::Task<void> write(QString key, QString value) override {
            auto writing = m_keyring->write(key, value);
            co_await writing;
        }
        QCoro::Task<void> remove(QString key) override {
            auto removing = m_keyring->remove(key);
            co_await removing;
        }

    private:
        std::shared_ptr<FlakyKeyringStore> m_keyring;
        std::shared_ptr<bool> m_up;
    };
    // Without a box there is no legacy value to answer from, so the first read has to throw. That
    // failure must not stop the next read from asking the keyring again.
    DeviceStorageService later(std::make_shared<StartsLater>(started, restarted), nullptr);
    EXPECT_THROW(test::await(later.read(kSession)), CredentialStoreUnavailable);
    *restarted = true;
    EXPECT_EQ(test::await(later.read(kSession)), QStringLiteral("earlier"));
}
