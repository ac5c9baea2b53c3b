#include "auth_fixture.h"

#include "core/network/api_failure.h"
#include "core/sync/sync_service.h"
#include "features/account/data/local_session_store.h"
#include "support/slow_keyring.h"
#include "support/standin/standin_sync.h"

#include <QJsonDocument>
#include <QTest>

namespace tovrin {
namespace {

using test::authRoute;
using test::await;
using test::SlowKeyring;

// Two people on one desktop, one keyring and one stand-in account server: what one person ends
// or asks to clear never reaches the other.
class AccountHandover : public test::AuthFixture {
protected:
    void SetUp() override {
        storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
        AuthFixture::SetUp();
        server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
        server.accounts().createAccount(QStringLiteral("bo@example.com"), password);
        ada = server.accounts().ownerOfEmail(QStringLiteral("ada@example.com")).value_or(QString());
        bo = server.accounts().ownerOfEmail(QStringLiteral("bo@example.com")).value_or(QString());
        ASSERT_FALSE(ada.isEmpty());
        ASSERT_FALSE(bo.isEmpty());
    }
    void TearDown() override {
        keyring->answer();
        AuthFixture::TearDown();
    }

    void signIn(const char *email) {
        notifier().startAt(AuthStep::SignIn);
        notifier().signIn(QString::fromLatin1(email), password);
        ASSERT_TRUE(settled());
    }
    // The next start of the program: what the last run kept in memory goes with it.
    void startAgain() {
        container.reset();
        storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
        build();
    }
    // The data folder is deleted while the program is closed: a new start has an empty database
    // and no preferences, the keyring stays as it was.
    void deleteDataFolder() {
        container.reset();
        await(preferences->store().deleteBoxFromDisk(LocalDatabase::kPrefsBoxName));
        preferences = std::make_shared<LocalDatabase>();
        await(preferences->init());
        device = std::make_unique<test::SyncDevice>(dir.filePath(QStringLiteral("fresh-%1.sqlite").arg(++folders)));
    }
    // The refresh token of the session the keyring holds now.
    QString keyringRefreshToken() {
        const QJsonObject stored = QJsonDocument::fromJson(keyring->values.value(sessionKey).toUtf8()).object();
        return stored.value(QStringLiteral("refreshToken")).toString();
    }
    // Whether the account still buys a session for the refresh token.
    bool accountTakes(const QString &refreshToken) {
        try {
            await(container->get(authRepositoryProvider)->refresh(refreshToken));
            return true;
        } catch (const ApiFailure &failure) {
            EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
            return false;
        }
    }
    SyncOutcome sync() { return await(container->get(syncServiceProvider)->sync()); }

    const QString password = QStringLiteral("correct horse battery 9");
    const QString sessionKey = DeviceStorageService::physicalKey(LocalSessionStore::kKey);
    std::shared_ptr<SlowKeyring> keyring = std::make_shared<SlowKeyring>();
    QString ada;
    QString bo;
    int folders = 0;
};

// A signs out while the keyring cannot remove the session (locked, or no keyring running): the
// session is ended at the account all the same, with the token the program holds, so the old
// refresh token is refused there. When the data folder is then deleted and the keyring is back,
// the next start is signed out and the keyring no longer holds A's session.
TEST_F(AccountHandover, ASignOutEndsTheSessionAtTheAccountWhateverTheKeyringDoes) {
    struct Case {
        const char *keyring;
        SlowKeyring::Reads reads;
    } cases[] = {
        {"locked", SlowKeyring::Reads::Locked},
        {"stopped", SlowKeyring::Reads::NoService},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyring);
        keyring->reads = SlowKeyring::Reads::Answer;
        startAgain();
        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        ASSERT_EQ(storedSession()->userId, ada);
        const QString oldToken = keyringRefreshToken();
        ASSERT_FALSE(oldToken.isEmpty());

        keyring->reads = c.reads;
        notifier().signOut(false);
        ASSERT_TRUE(settled());
        ASSERT_EQ(storedSession(), std::nullopt);
        ASSERT_EQ(keyringRefreshToken(), oldToken) << "the keyring kept A's session";
        EXPECT_FALSE(accountTakes(oldToken)) << "the account still takes the signed-out session";

        keyring->reads = SlowKeyring::Reads::Answer;
        deleteDataFolder();
        startAgain();
        // The start's readers ask at once (the claim, the status, the pages): none may take the
        // session before the account has answered for it.
        auto sessions = container->get(sessionManagerProvider);
        auto first = sessions->currentSession();
        auto second = sessions->currentSession();
        EXPECT_EQ(await(std::move(second)), std::nullopt) << "a reader took the session while it was being checked";
        EXPECT_EQ(await(std::move(first)), std::nullopt) << "the start was signed in as the account that signed out";
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_FALSE(await(service().claimForStoredSession()));
        EXPECT_FALSE(keyring->values.contains(sessionKey)) << "A's ended session is left in the keyring";
        EXPECT_EQ(syncState().userId, std::nullopt);
    }
}

// The account cannot be reached during the sign-out: the session is ended there at the next
// chance, before the next call (here the next person's sign-in) goes out.
TEST_F(AccountHandover, ASignOutTheAccountMissedIsEndedThereBeforeTheNextCall) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    const QString oldToken = keyringRefreshToken();
    server.failWithStatus(authRoute("/sign-out"), 503);
    notifier().signOut(false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(storedSession(), std::nullopt);
    ASSERT_EQ(server.callCount(authRoute("/sign-out")), 1);
    server.clearFailure(authRoute("/sign-out"));

    server.hold(authRoute("/sign-in"));
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("bo@example.com"), password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(authRoute("/sign-in")) == 1; }, test::kHangLimitMs));
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 2) << "the sign-in went out before the owed sign-out";
    EXPECT_FALSE(accountTakes(oldToken));
    server.release(authRoute("/sign-in"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(storedSession()->userId, bo);
}

// A confirmed "Sign out & clear data" could not finish (the keyring stopped and the window
// closed; at the next start the clear fails again). B then signs in on that page: the sign-in is
// refused with a sentence saying why, nothing of A's data reaches B's account, and the clear is
// still asked at the next start; once the clear works, B's sign-in clears first and signs in.
TEST_F(AccountHandover, AClearItsOwnerConfirmedIsFinishedBeforeAnyoneElsesSignIn) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    device->addProject(QStringLiteral("ada-synced"), QStringLiteral("ADS"));
    ASSERT_FALSE(sync().failure);
    ASSERT_TRUE(server.sync().record(ada, QStringLiteral("project"), QStringLiteral("ada-synced")));
    device->addProject(QStringLiteral("ada-local"), QStringLiteral("ADL"));

    await(service().beginSignOut(true)); // the window closed here
    startAgain();
    localData->failWith = QStringLiteral("Attachments could not be deleted; they are still on this device.");
    notifier().finishPendingSignOut();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(toasts->shown.contains(AuthNotifier::kSignOutClearNotFinished));
    const int clearsBefore = localData->runs;

    ASSERT_NO_FATAL_FAILURE(signIn("bo@example.com"));
    EXPECT_EQ(notifier().othersDataNotice(), QString()) << "the page says a sign-in would take data it refuses";
    EXPECT_EQ(notifier().error(), AuthNotifier::kClearStillPending);
    EXPECT_FALSE(notifier().state().done);
    EXPECT_EQ(localData->runs, clearsBefore + 1) << "the clear is tried again before the sign-in";
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_NE(syncState().userId, bo);
    EXPECT_FALSE(server.sync().record(bo, QStringLiteral("project"), QStringLiteral("ada-local"))) << "A's work reached B";
    EXPECT_FALSE(server.sync().record(bo, QStringLiteral("project"), QStringLiteral("ada-synced"))) << "A's work reached B";

    startAgain();
    EXPECT_EQ(service().pendingSignOut(), PendingSignOut::Stage::ClearLocalData) << "the clear was forgotten";

    // The clear works now: it runs first, then B is signed in.
    localData->failWith.reset();
    int signInsAtClear = -1;
    localData->onClear = [&] { signInsAtClear = server.callCount(authRoute("/sign-in")); };
    const int signInsBefore = server.callCount(authRoute("/sign-in"));
    ASSERT_NO_FATAL_FAILURE(signIn("bo@example.com"));
    EXPECT_EQ(notifier().error(), QString());
    EXPECT_EQ(signInsAtClear, signInsBefore) << "the clear ran before the sign-in";
    EXPECT_FALSE(service().pendingSignOut().has_value());
    EXPECT_EQ(storedSession()->userId, bo);
}

// A password change while signed in changes the password and nothing else: on a device whose
// data belongs to another account, that data stays the other account's, never-synced work
// included, and nothing of it is pushed to the signed-in account.
TEST_F(AccountHandover, APasswordChangeLeavesWhoseDataItIsAsItWas) {
    ASSERT_NO_FATAL_FAILURE(signIn("bo@example.com"));
    ASSERT_FALSE(sync().failure);
    // The data folder is replaced by a copy of another account's data.
    container.reset();
    device = std::make_unique<test::SyncDevice>(dir.filePath(QStringLiteral("theirs.sqlite")));
    device->addProject(QStringLiteral("theirs"), QStringLiteral("THR"));
    device->exec(QStringLiteral("UPDATE sync_state SET owner_id = ?"), {ada});
    build();

    notifier().startAt(AuthStep::ForgotPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier().state().pinning; }, test::kHangLimitMs));
    ASSERT_EQ(notifier().pinnedEmail(), QStringLiteral("bo@example.com"));
    notifier().requestPasswordReset(QString());
    ASSERT_TRUE(settled());
    notifier().checkResetCode(codeFor(QStringLiteral("bo@example.com")));
    ASSERT_TRUE(settled());
    notifier().resetPassword(QStringLiteral("a new password 7"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(notifier().error(), QString());
    ASSERT_TRUE(notifier().state().done);
    EXPECT_EQ(storedSession()->userId, bo);
    EXPECT_EQ(syncState().userId, ada) << "the password change handed the data to the signed-in account";
    await(syncStatus().onSessionChanged());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !syncStatus().syncing(); }, test::kHangLimitMs));
    EXPECT_FALSE(await(syncStatus().syncNow()));
    EXPECT_FALSE(server.sync().record(bo, QStringLiteral("project"), QStringLiteral("theirs")));
}

// A whole copy of the profile from when A was signed in is put back while the keyring holds B's
// session: B's session, which this device no longer names, is ended at the account and removed,
// the device is signed out, and the sign-in page says whose the data is before a sign-in takes it.
TEST_F(AccountHandover, AProfileCopyPutBackIsToldAsAnotherAccountsDataBeforeASignIn) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    device->addProject(QStringLiteral("ada-local"), QStringLiteral("ADL"));
    // B signed in here since, and the copy of A's profile came back over B's: the keyring keeps B's.
    const AuthSession boSession = await(container->get(authRepositoryProvider)->signIn(QStringLiteral("bo@example.com"), password));
    keyring->values.insert(sessionKey, QString::fromUtf8(boSession.toStoredText()));

    startAgain();
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_FALSE(await(service().claimForStoredSession()));
    EXPECT_FALSE(accountTakes(boSession.refreshToken)) << "B's session was dropped but still works at the account";
    EXPECT_EQ(syncState().userId, ada);

    notifier().startAt(AuthStep::SignIn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier().othersDataNotice() == AuthNotifier::kOthersDataHere; }, test::kHangLimitMs))
        << "nothing says whose the data is";
    // Signed in, it is no one else's any more: the page says nothing of it.
    ASSERT_NO_FATAL_FAILURE(signIn("bo@example.com"));
    ASSERT_EQ(storedSession()->userId, bo);
    notifier().startAt(AuthStep::ForgotPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier().state().pinning; }, test::kHangLimitMs));
    EXPECT_EQ(notifier().othersDataNotice(), QString());
}

} // namespace
} // namespace tovrin
