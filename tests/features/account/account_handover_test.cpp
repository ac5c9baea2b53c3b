#include "auth_fixture.h"

#include "core/network/api_failure.h"
#include "core/network/api_client.h"
#include "core/sync/sync_service.h"
#include "features/account/data/account_profile_api_repository.h"
#include "features/account/data/auth_client.h"
#include "features/account/data/local_session_store.h"
#include "support/slow_keyring.h"
#include "support/standin/standin_sync.h"

#include <QFile>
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
    // An older copy of the data folder is put back while the program is closed: its preferences
    // box as `box` held it (the database stays as it is).
    void putBackCopy(const QByteArray &box) {
        container.reset();
        const QString path = preferences->prefsBox()->filePath();
        preferences = std::make_shared<LocalDatabase>();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(box);
        file.close();
        await(preferences->init());
    }
    QByteArray prefsBoxOnDisk() {
        QFile file(preferences->prefsBox()->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    // The account answers no call that ends or renews a session (it is down, or out of reach).
    void accountReachable(bool reachable) {
        for (const char *path : {"/sign-out", "/refresh"}) {
            if (reachable)
                server.clearFailure(authRoute(path));
            else
                server.failWithStatus(authRoute(path), 503);
        }
    }

    const QString password = QStringLiteral("correct horse battery 9");
    const QString sessionKey = DeviceStorageService::physicalKey(LocalSessionStore::kKey);
    std::shared_ptr<SlowKeyring> keyring = std::make_shared<SlowKeyring>();
    QString ada;
    QString bo;
    int folders = 0;
};

// A signs out with the keyring locked and the account out of reach; the data folder is then
// deleted and the note of the sign-out is damaged or emptied. The next start is signed out all
// the same, and ends A's session at the account; A can sign in again, and stays signed in.
TEST_F(AccountHandover, AnUnreadableSignOutNoteSignsNobodyBackIn) {
    struct Case {
        const char *what;
        QByteArray note;
    } cases[] = {
        {"damaged", "{\"signedOut\": [{\"us"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyring->reads = SlowKeyring::Reads::Answer;
        keyring->values.clear();
        accountReachable(true);
        startAgain();
        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        const QString oldToken = keyringRefreshToken();
        ASSERT_FALSE(oldToken.isEmpty());

        keyring->reads = SlowKeyring::Reads::Locked;
        accountReachable(false);
        notifier().signOut(false);
        ASSERT_TRUE(settled());
        keyring->reads = SlowKeyring::Reads::Answer;
        ASSERT_EQ(keyringRefreshToken(), oldToken) << "the case needs the keyring to keep A's session";

        deleteDataFolder();
        QFile note(SignedOutHere().filePath());
        ASSERT_TRUE(note.open(QIODevice::WriteOnly | QIODevice::Truncate));
        note.write(c.note);
        note.close();
        accountReachable(true);
        startAgain();
        EXPECT_EQ(storedSession(), std::nullopt) << "the start was signed in as the account that signed out";
        EXPECT_FALSE(await(service().claimForStoredSession()));
        EXPECT_FALSE(accountTakes(oldToken)) << "A's signed-out session is still live at the account";
        EXPECT_FALSE(keyring->values.contains(sessionKey)) << "A's ended session is left in the keyring";

        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        EXPECT_EQ(notifier().error(), QString());
        ASSERT_TRUE(storedSession());
        EXPECT_EQ(storedSession()->userId, ada) << "A cannot sign in again";
        startAgain();
        ASSERT_TRUE(storedSession()) << "A's new sign-in did not last to the next start";
        EXPECT_EQ(storedSession()->userId, ada);
    }
}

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
// chance (the next start), before the next call (here the next person's sign-in) goes out.
TEST_F(AccountHandover, ASignOutTheAccountMissedIsEndedThereBeforeTheNextCall) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    const QString oldToken = keyringRefreshToken();
    server.failWithStatus(authRoute("/sign-out"), 503);
    notifier().signOut(false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(storedSession(), std::nullopt);
    ASSERT_EQ(server.callCount(authRoute("/sign-out")), 1);
    server.clearFailure(authRoute("/sign-out"));
    startAgain();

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
    ASSERT_TRUE(toasts->shown.contains(AuthNotifier::clearNotFinishedSentence(*localData->failWith)));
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

// "Sign out & clear data" whose clear cannot finish (a file that cannot be removed): the
// session is ended first, at the account and in the keyring, so the pending clear keeps none. The
// user is told the clear failed, is signed out, and a data folder deleted by hand then starts
// signed out.
TEST_F(AccountHandover, APendingClearKeepsNoSession) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    const QString oldToken = keyringRefreshToken();
    localData->failWith = QStringLiteral("Attachments could not be deleted; they are still on this device.");
    notifier().signOut(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(notifier().error(), AuthNotifier::clearNotFinishedSentence(*localData->failWith));
    EXPECT_EQ(service().pendingSignOut(), PendingSignOut::Stage::ClearLocalData);
    EXPECT_FALSE(keyring->values.contains(sessionKey)) << "the keyring still holds the session of a pending clear";
    EXPECT_FALSE(accountTakes(oldToken)) << "the account still takes the session of a pending clear";
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_EQ(syncState().userId, ada) << "the data still to be cleared lost whose it is";

    deleteDataFolder();
    startAgain();
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_FALSE(await(service().claimForStoredSession()));
}

// A sign-out that could not be both ended at the account and removed from the keyring is never
// undone by deleting the data folder: it is noted in the configuration folder, so no start uses
// the keyring's session again, with or without the account. A revocation the account missed is
// kept in the keyring under its own key and sent at the first start that reaches the account.
TEST_F(AccountHandover, ASignOutSurvivesTheDataFolderAndIsToldAtTheFirstStartThatReachesTheAccount) {
    const QString owedKey = DeviceStorageService::physicalKey(LocalSessionStore::kOwedKey);
    struct Case {
        const char *what;
        // The keyring at the sign-out, and since the start before it.
        SlowKeyring::Reads atSignOut;
        bool lockedSinceStart;
        bool clearData;
    } cases[] = {
        {"offline, keyring locked, keeping the data", SlowKeyring::Reads::Locked, false, false},
        {"offline, keyring locked, clearing the data", SlowKeyring::Reads::Locked, false, true},
        {"offline, keyring unlocked", SlowKeyring::Reads::Answer, false, false},
        {"on this device, keyring locked since the start", SlowKeyring::Reads::Locked, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyring->reads = SlowKeyring::Reads::Answer;
        keyring->values.clear();
        accountReachable(true);
        startAgain();
        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        const QString oldToken = keyringRefreshToken();
        ASSERT_FALSE(oldToken.isEmpty());
        if (c.lockedSinceStart) {
            keyring->reads = SlowKeyring::Reads::Locked;
            startAgain();
            EXPECT_ANY_THROW(storedSession()) << "a locked keyring read as signed out";
        } else {
            accountReachable(false);
        }
        keyring->reads = c.atSignOut;
        notifier().signOut(c.clearData);
        ASSERT_TRUE(settled());
        keyring->reads = SlowKeyring::Reads::Answer;
        const bool keyringKeepsIt = keyring->values.contains(sessionKey) || keyring->values.contains(owedKey);
        EXPECT_TRUE(keyringKeepsIt) << "the token the account still takes is nowhere to be ended with";
        QFile note(SignedOutHere().filePath());
        ASSERT_TRUE(note.open(QIODevice::ReadOnly)) << "nothing outside the data folder says A signed out";
        EXPECT_FALSE(note.readAll().contains(oldToken.toUtf8())) << "a token was written outside the keyring";

        // The data folder goes; the account is still out of reach: signed out all the same.
        accountReachable(false);
        deleteDataFolder();
        startAgain();
        EXPECT_EQ(storedSession(), std::nullopt) << "the start was signed in as the account that signed out";
        EXPECT_FALSE(await(service().claimForStoredSession()));
        EXPECT_EQ(syncState().userId, std::nullopt);

        // The next start reaches the account: the session is ended there, and gone from the keyring.
        accountReachable(true);
        startAgain();
        await(container->get(sessionManagerProvider)->settleRevocations());
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_FALSE(accountTakes(oldToken)) << "the account still takes a session signed out here";
        EXPECT_FALSE(keyring->values.contains(sessionKey));
        EXPECT_FALSE(keyring->values.contains(owedKey)) << "a revocation the account heard of is still owed";
    }
}

// A confirms a sign-out while a sync cycle runs; the sign-out waits for the cycle and the program
// is killed there, before the account or the keyring heard of it. Whatever becomes of the data
// folder (and the pending sign-out in it) then, the next start is signed out and ends A's session
// at the account: the sign-out was noted outside the data folder the moment it was confirmed.
TEST_F(AccountHandover, ASignOutKilledWhileItWaitsIsNotUndoneByTheDataFolder) {
    struct Case {
        const char *what;
        bool clearData;
        bool copyPutBack;
    } cases[] = {
        {"clearing, an older copy of the data folder put back", true, true},
        {"keeping, an older copy of the data folder put back", false, true},
        {"clearing, the data folder deleted", true, false},
        {"keeping, the data folder deleted", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startAgain();
        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        ASSERT_EQ(storedSession()->userId, ada) << "an earlier sign-out here holds back a new sign-in";
        const QString oldToken = keyringRefreshToken();
        const QByteArray copy = prefsBoxOnDisk();
        ASSERT_FALSE(copy.isEmpty());

        await(service().beginSignOut(c.clearData)); // killed here, while it waits for the cycle
        if (c.copyPutBack)
            ASSERT_NO_FATAL_FAILURE(putBackCopy(copy));
        else
            deleteDataFolder();
        startAgain();
        ASSERT_FALSE(service().pendingSignOut().has_value()) << "the pending sign-out outlived its folder";
        EXPECT_EQ(storedSession(), std::nullopt) << "the start was signed in as the account that signed out";
        EXPECT_FALSE(await(service().claimForStoredSession()));
        EXPECT_FALSE(keyring->values.contains(sessionKey)) << "A's signed-out session is left in the keyring";
        EXPECT_FALSE(accountTakes(oldToken)) << "the account still takes a session signed out here";
    }
}

// A's clear failed and A was told; work was made since, so a later start set the clear aside.
// The data stays A's: the sign-in page says where it would go and asks, B's sign-in takes it only
// once B agreed, and choosing to clear it runs the clear A asked for.
TEST_F(AccountHandover, DataWhoseClearWasSetAsideGoesOnlyWithTheConsentOfWhoSignsIn) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    device->addProject(QStringLiteral("ada-local"), QStringLiteral("ADL"));
    await(service().beginSignOut(true)); // the window closed here
    startAgain();
    localData->failWith = QStringLiteral("Attachments could not be deleted; they are still on this device.");
    notifier().finishPendingSignOut();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(toasts->shown.contains(AuthNotifier::clearNotFinishedSentence(*localData->failWith)));
    device->addProject(QStringLiteral("made-since"), QStringLiteral("MDS"));
    localData->failWith.reset();
    startAgain();
    notifier().finishPendingSignOut();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(toasts->shown.contains(AuthNotifier::kSignOutClearSetAside));
    EXPECT_EQ(syncState().userId, ada) << "the data set aside lost whose it is";

    for (const bool takeIt : {true, false}) {
        SCOPED_TRACE(takeIt ? "B takes the data" : "B clears it instead");
        notifier().startAt(AuthStep::SignIn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier().dataConsentNeeded(); }, test::kHangLimitMs))
            << "the page does not ask before a sign-in takes A's data";
        EXPECT_TRUE(notifier().othersDataNotice().contains(QStringLiteral("ada@example.com")))
            << "the page does not say whose the data is";
        const int signIns = server.callCount(authRoute("/sign-in"));
        notifier().signIn(QStringLiteral("bo@example.com"), password);
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), AuthNotifier::kDataConsentNeeded);
        EXPECT_EQ(storedSession(), std::nullopt) << "signed in before the person agreed";
        EXPECT_EQ(server.callCount(authRoute("/sign-in")), signIns) << "the account was asked before consent was given";
        EXPECT_EQ(syncState().userId, ada);
        if (!takeIt) {
            const int clears = localData->runs;
            notifier().clearSetAsideData();
            ASSERT_TRUE(settled());
            EXPECT_EQ(localData->runs, clears + 1);
            EXPECT_FALSE(notifier().dataConsentNeeded());
            EXPECT_EQ(notifier().othersDataNotice(), QString());
            EXPECT_FALSE(service().clearSetAside());
            ASSERT_NO_FATAL_FAILURE(signIn("bo@example.com"));
            EXPECT_EQ(storedSession()->userId, bo);
            continue;
        }
        notifier().setDataConsent(true);
        notifier().signIn(QStringLiteral("bo@example.com"), password);
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), QString());
        EXPECT_EQ(storedSession()->userId, bo);
        EXPECT_EQ(syncState().userId, bo);
        EXPECT_FALSE(service().clearSetAside());
        // For the second round: set aside again, as a later start would.
        notifier().signOut(false);
        ASSERT_TRUE(settled());
        device->exec(QStringLiteral("UPDATE sync_state SET owner_id = ?"), {ada});
        await(container->get(pendingSignOutProvider)->noteClearSetAside());
        await(container->get(pendingSignOutProvider)->noteOwnerEmail(QStringLiteral("ada@example.com")));
    }
}

// A's "Sign out & clear data" cannot finish, at the sign-out and again at the next start (a file
// under the attachments that cannot be deleted). The sign-in page says so, what stops it and who
// may sign in; nobody else's sign-in reaches the account; A signs in again and takes the data
// back, as the page said, or the clear is tried again from the page and works.
TEST_F(AccountHandover, APersonWhoseClearCannotFinishSignsInAgainAndTakesTheirDataBack) {
    const QString stops = QStringLiteral(
        "Could not clear the data on this device: the attachment files could not be deleted. Your projects and tasks, "
        "and some attachment files, are still here. Try again to finish.");
    for (const bool tryAgain : {false, true}) {
        SCOPED_TRACE(tryAgain ? "the clear is tried again from the page" : "A signs in again");
        startAgain();
        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        ASSERT_EQ(storedSession()->userId, ada);
        const QString project = tryAgain ? QStringLiteral("ada-second") : QStringLiteral("ada-first");
        device->addProject(project, tryAgain ? QStringLiteral("AD2") : QStringLiteral("AD1"));
        localData->failWith = stops;
        notifier().signOut(true);
        ASSERT_TRUE(settled());
        ASSERT_EQ(service().pendingSignOut(), PendingSignOut::Stage::ClearLocalData);
        startAgain();
        notifier().finishPendingSignOut();
        ASSERT_TRUE(settled());
        ASSERT_EQ(service().pendingSignOut(), PendingSignOut::Stage::ClearLocalData) << "the clear did not stay pending";

        notifier().startAt(AuthStep::SignIn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier().unfinishedClear().isEmpty(); }, test::kHangLimitMs))
            << "the page does not say that a clear is unfinished";
        EXPECT_TRUE(notifier().unfinishedClear().contains(QStringLiteral("ada@example.com"))) << "whose clear it is";
        EXPECT_TRUE(notifier().unfinishedClear().contains(stops)) << "what stops it";

        // Someone else: the clear is tried first, and still failing keeps them out before the account is asked.
        const int signIns = server.callCount(authRoute("/sign-in"));
        int clears = localData->runs;
        notifier().signIn(QStringLiteral("bo@example.com"), password);
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), AuthNotifier::kClearStillPending);
        EXPECT_EQ(localData->runs, clears + 1);
        EXPECT_EQ(server.callCount(authRoute("/sign-in")), signIns) << "the account was asked for B's session";
        EXPECT_EQ(storedSession(), std::nullopt);

        if (tryAgain) {
            clears = localData->runs;
            notifier().retryClear();
            ASSERT_TRUE(settled());
            EXPECT_EQ(notifier().error(), stops);
            EXPECT_EQ(localData->runs, clears + 1);
            localData->failWith.reset();
            notifier().retryClear();
            ASSERT_TRUE(settled());
            EXPECT_EQ(notifier().error(), QString());
            EXPECT_EQ(localData->runs, clears + 2);
            EXPECT_EQ(notifier().unfinishedClear(), QString());
            EXPECT_FALSE(service().pendingSignOut().has_value());
            EXPECT_EQ(syncState().userId, std::nullopt);
            ASSERT_NO_FATAL_FAILURE(signIn("bo@example.com"));
            EXPECT_EQ(notifier().error(), QString());
            EXPECT_EQ(storedSession()->userId, bo);
            notifier().signOut(false);
            ASSERT_TRUE(settled());
            continue;
        }

        clears = localData->runs;
        ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
        EXPECT_EQ(notifier().error(), QString()) << "the person who asked for the clear cannot sign in";
        ASSERT_TRUE(storedSession());
        EXPECT_EQ(storedSession()->userId, ada);
        EXPECT_EQ(localData->runs, clears) << "A's sign-in cleared the data the page said goes back to A";
        EXPECT_FALSE(service().pendingSignOut().has_value());
        ASSERT_FALSE(sync().failure);
        EXPECT_TRUE(server.sync().record(ada, QStringLiteral("project"), project)) << "A's data did not go back to A";
        startAgain();
        ASSERT_TRUE(storedSession());
        EXPECT_EQ(storedSession()->userId, ada);
        notifier().signOut(false);
        ASSERT_TRUE(settled());
    }
}

// Shows: the address noted for an unfinished clear is never updated: once A's primary address changes
// (on another device) A's sign-in runs the clear first and is refused, and A can never sign in here.
TEST_F(AccountHandover, DISABLED_ThePersonWhoseClearIsUnfinishedSignsInWithTheirAddressOfNow) {
    ASSERT_NO_FATAL_FAILURE(signIn("ada@example.com"));
    device->addProject(QStringLiteral("ada-kept"), QStringLiteral("ADK"));
    localData->failWith = QStringLiteral("Could not clear the data on this device: the attachment files could not be deleted.");
    notifier().signOut(true);
    ASSERT_TRUE(settled());
    ASSERT_EQ(service().pendingSignOut(), PendingSignOut::Stage::ClearLocalData);

    // On A's other device: a new address, made A's primary one.
    const QString accessToken = server.accounts().newSession(ada).value(QStringLiteral("accessToken")).toString();
    auto elsewhere = std::make_shared<ApiClient>(server.baseUrl(), [accessToken]() -> QCoro::Task<std::optional<QString>> {
        co_return accessToken;
    });
    AccountProfileApiRepository profile(std::make_shared<AuthClient>(elsewhere));
    const QString address = QStringLiteral("ada.now@example.com");
    await(profile.requestSecondaryEmail(address, QStringLiteral("Now")));
    await(profile.confirmSecondaryEmail(codeFor(address), address, QStringLiteral("Now")));
    await(profile.makePrimaryEmail(address));
    ASSERT_EQ(server.accounts().ownerOfEmail(address), ada);

    startAgain();
    const int clears = localData->runs;
    ASSERT_NO_FATAL_FAILURE(signIn("ada.now@example.com"));
    EXPECT_EQ(localData->runs, clears) << "A's sign-in ran the clear the page says A's sign-in calls off (had it worked, A's data was gone)";
    EXPECT_EQ(notifier().error(), QString()) << "the person who asked for the clear cannot sign in";
    ASSERT_TRUE(storedSession());
    EXPECT_EQ(storedSession()->userId, ada);
}

// Over data whose clear was set aside, a sign-up, a password reset and a sign-in (its owner's
// too) without the switch are refused before the account creates or changes anything; with the
// switch turned on, pressing again goes through and the data goes to that account.
TEST_F(AccountHandover, WithoutConsentNothingIsCreatedOrChangedAtTheAccount) {
    const QString newPassword = QStringLiteral("a new password 77");
    struct Case {
        const char *what;
        const char *route;
        std::function<void()> start;
        std::function<void()> finish;
        QString email;
    } cases[] = {
        {"sign-up", "/sign-up/verify",
         [&] {
             notifier().startAt(AuthStep::SignUpEmail);
             notifier().requestSignUpCode(QStringLiteral("cy@example.com"));
             ASSERT_TRUE(settled());
             notifier().checkSignUpCode(codeFor(QStringLiteral("cy@example.com")));
             ASSERT_TRUE(settled());
         },
         [&] { notifier().completeSignUp(newPassword); }, QStringLiteral("cy@example.com")},
        {"password reset", "/password/reset",
         [&] {
             notifier().startAt(AuthStep::ForgotPassword);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier().emailLocked(); }, test::kHangLimitMs));
             notifier().requestPasswordReset(QStringLiteral("bo@example.com"));
             ASSERT_TRUE(settled());
             notifier().checkResetCode(codeFor(QStringLiteral("bo@example.com")));
             ASSERT_TRUE(settled());
         },
         [&] { notifier().resetPassword(newPassword); }, QStringLiteral("bo@example.com")},
        {"the owner's sign-in", "/sign-in", [&] { notifier().startAt(AuthStep::SignIn); },
         [&] { notifier().signIn(QStringLiteral("ada@example.com"), password); }, QStringLiteral("ada@example.com")},
    };
    int round = 0;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        startAgain();
        device->exec(QStringLiteral("UPDATE sync_state SET owner_id = ?"), {ada});
        await(container->get(pendingSignOutProvider)->noteClearSetAside());
        await(container->get(pendingSignOutProvider)->noteOwnerEmail(QStringLiteral("ada@example.com")));
        ++round;
        device->addProject(QStringLiteral("set-aside-%1").arg(round), QStringLiteral("SA%1").arg(round));
        ASSERT_NO_FATAL_FAILURE(c.start());
        ASSERT_EQ(notifier().error(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier().dataConsentNeeded(); }, test::kHangLimitMs));
        const int calls = server.callCount(authRoute(c.route));
        c.finish();
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), AuthNotifier::kDataConsentNeeded);
        EXPECT_EQ(server.callCount(authRoute(c.route)), calls) << "the account was asked before consent was given";
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_EQ(syncState().userId, ada);

        notifier().setDataConsent(true);
        c.finish();
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), QString()) << "pressing again with the switch on was refused";
        ASSERT_TRUE(storedSession());
        EXPECT_EQ(storedSession()->email, c.email);
        EXPECT_EQ(syncState().userId, storedSession()->userId);
        EXPECT_FALSE(service().clearSetAside());
        notifier().signOut(false);
        ASSERT_TRUE(settled());
    }
}

// A keyring that asks for its password before it keeps a new sign-in: the page says what the
// sign-in waits for, and the sign-in is kept in the keyring once it answers, however late.
TEST_F(AccountHandover, ASignInWaitingForTheKeyringSaysSoAndIsKeptOnceItAnswers) {
    keyring->holdWrites = true;
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier().keyringWait() == AuthNotifier::kWaitingForKeyring; },
                                test::kHangLimitMs))
        << "nothing says what the sign-in waits for";
    EXPECT_TRUE(notifier().busy());
    keyring->answer();
    ASSERT_TRUE(settled());
    EXPECT_EQ(notifier().keyringWait(), QString());
    EXPECT_TRUE(keyring->values.contains(sessionKey));
    EXPECT_TRUE(service().sessionRemembered());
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier().othersDataNotice().contains(QStringLiteral("ada@example.com")); },
                                test::kHangLimitMs))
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
