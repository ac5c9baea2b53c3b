#include "auth_fixture.h"

#include "core/sync/sync_service.h"
#include "features/account/domain/auth_service.h"
#include "features/tasks/domain/actor_name_source.h"
#include "features/tasks/task_providers.h"
#include "support/standin/standin_sync.h"
#include "support/patience.h"

#include <QJsonDocument>
#include <QTest>

namespace tovrin {
namespace {

using test::await;
using test::authRoute;

class AuthServiceTest : public test::AuthFixture {
protected:
    QString password = QStringLiteral("correct horse");

    AuthSession signUp(const QString &email) {
        await(service().requestSignUpCode(email));
        const QString code = codeFor(email);
        await(service().checkSignUpCode(code, email));
        return await(service().completeSignUp(code, email, password));
    }
    QByteArray lastBody(const char *path) {
        const auto request = server.lastRequest(authRoute(path));
        return request ? request->body : QByteArray("<none>");
    }
    qint64 registryRows() { return device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry")); }
    qint64 pendingRows() { return device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE synced_rev < rev")); }
};

TEST_F(AuthServiceTest, EveryCallSendsItsMembersInOrderWithoutAToken) {
    signUp(QStringLiteral("ada@example.com"));
    EXPECT_EQ(lastBody("/sign-up/request"), R"({"email":"ada@example.com"})");
    const QString code = codeFor(QStringLiteral("ada@example.com"));
    EXPECT_EQ(lastBody("/sign-up/check-code"), QStringLiteral(R"({"email":"ada@example.com","code":"%1"})").arg(code).toUtf8());
    EXPECT_EQ(lastBody("/sign-up/verify"),
              QStringLiteral(R"({"email":"ada@example.com","code":"%1","password":"correct horse"})").arg(code).toUtf8());

    EXPECT_THROW(await(service().signIn(QStringLiteral("ada@example.com"), QStringLiteral("pa\"ss\\word"))), ApiFailure);
    EXPECT_EQ(lastBody("/sign-in"), R"({"email":"ada@example.com","password":"pa\"ss\\word"})");

    await(service().requestPasswordReset(QStringLiteral("ada@example.com")));
    const QString reset = codeFor(QStringLiteral("ada@example.com"));
    await(service().checkResetCode(reset, QStringLiteral("ada@example.com")));
    await(service().resetPassword(reset, QStringLiteral("ada@example.com"), QStringLiteral("new password!")));
    EXPECT_EQ(lastBody("/password/forgot"), R"({"email":"ada@example.com"})");
    EXPECT_EQ(lastBody("/password/reset"),
              QStringLiteral(R"({"email":"ada@example.com","code":"%1","newPassword":"new password!"})").arg(reset).toUtf8());
    for (const char *path : {"/sign-up/request", "/sign-in", "/password/reset"}) {
        const auto request = server.lastRequest(authRoute(path));
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->header("authorization").isEmpty()) << path;
    }
}

TEST_F(AuthServiceTest, AdoptingASessionStoresItAndHandsEveryRecordToTheAccount) {
    device->addProject(QStringLiteral("p1"), QStringLiteral("ONE"));
    device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    const AuthSession first = signUp(QStringLiteral("first@example.com"));
    EXPECT_EQ(storedSession(), first);
    EXPECT_EQ(syncState().userId, first.userId);
    EXPECT_GT(registryRows(), 0);
    EXPECT_EQ(pendingRows(), registryRows());

    // A first cycle leaves nothing pending and a cursor behind.
    const SyncOutcome outcome = await(container->get(syncServiceProvider)->sync());
    ASSERT_FALSE(outcome.failure.has_value());
    ASSERT_EQ(pendingRows(), 0);
    ASSERT_TRUE(syncState().cursor.has_value());

    // A second account on the same device takes everything over, from the start.
    server.accounts().createAccount(QStringLiteral("second@example.com"), password);
    const AuthSession second = await(service().signIn(QStringLiteral("second@example.com"), password));
    EXPECT_EQ(storedSession(), second);
    const SyncSessionState state = syncState();
    EXPECT_EQ(state.userId, second.userId);
    EXPECT_FALSE(state.cursor.has_value());
    EXPECT_FALSE(state.lastSyncedAt.has_value());
    EXPECT_TRUE(state.claimedAt.has_value());
    EXPECT_EQ(pendingRows(), registryRows());

    // So does a password reset of the account already signed in.
    await(container->get(syncServiceProvider)->sync());
    ASSERT_EQ(pendingRows(), 0);
    await(service().requestPasswordReset(QStringLiteral("second@example.com")));
    const QString code = codeFor(QStringLiteral("second@example.com"));
    await(service().resetPassword(code, QStringLiteral("second@example.com"), QStringLiteral("another password")));
    EXPECT_EQ(pendingRows(), registryRows());
    EXPECT_FALSE(syncState().cursor.has_value());
}

TEST_F(AuthServiceTest, ASessionReplyWithoutItsTextsStoresNothing) {
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    server.failWithBody(authRoute("/sign-in"), R"({"userId":"u1","email":"ada@example.com"})");
    EXPECT_THROW(await(service().signIn(QStringLiteral("ada@example.com"), password)), AuthSessionFormatError);
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_FALSE(syncState().userId.has_value());
}

TEST_F(AuthServiceTest, SignOutRevokesClearsAndEmptiesTheSyncStateButKeepsRecords) {
    device->addProject(QStringLiteral("p1"), QStringLiteral("ONE"));
    signUp(QStringLiteral("ada@example.com"));
    await(service().signOut());
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 1);
    EXPECT_FALSE(storedSession().has_value());
    const SyncSessionState state = syncState();
    EXPECT_FALSE(state.userId || state.cursor || state.lastSyncedAt || state.claimedAt);
    EXPECT_EQ(device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
}

TEST_F(AuthServiceTest, SignOutWithoutAServerStillSignsOut) {
    signUp(QStringLiteral("ada@example.com"));
    server.failWithStatus(authRoute("/sign-out"), 503);
    await(service().signOut());
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_FALSE(syncState().userId.has_value());
}

// A cycle still running for the old owner must not write its cursor after the new owner's claim.
TEST_F(AuthServiceTest, ANewSessionWaitsForTheRunningCycle) {
    device->addProject(QStringLiteral("p1"), QStringLiteral("ONE"));
    signUp(QStringLiteral("first@example.com"));
    await(syncStatus().onSessionChanged());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !syncStatus().syncing(); }, tovrin::test::kHangLimitMs));

    server.accounts().createAccount(QStringLiteral("second@example.com"), password);
    server.hold(test::StandInSync::kPullRoute);
    auto cycle = syncStatus().syncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(test::StandInSync::kPullRoute) == 1; }, tovrin::test::kHangLimitMs));
    bool adopted = false;
    auto signingIn = [](AuthService &s, QString email, QString pw, bool &done) -> QCoro::Task<> {
        auto calling = s.signIn(email, pw);
        co_await calling;
        done = true;
    }(service(), QStringLiteral("second@example.com"), password, adopted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.callCount(authRoute("/sign-in")) == 1; }, tovrin::test::kHangLimitMs));
    QTest::qWait(50);
    EXPECT_FALSE(adopted) << "the new session waits while the old cycle runs";
    EXPECT_NE(storedSession()->email, QStringLiteral("second@example.com"));

    server.release(test::StandInSync::kPullRoute);
    await(std::move(cycle));
    await(std::move(signingIn));
    EXPECT_TRUE(adopted);
    EXPECT_EQ(storedSession()->email, QStringLiteral("second@example.com"));
    EXPECT_FALSE(syncState().cursor.has_value()) << "the old cycle's cursor must not survive the claim";
    EXPECT_EQ(pendingRows(), registryRows());
}

// Signed in, the data folder is replaced by another account's copy while the keyring keeps the
// session. Nothing of it is claimed or synced, at the start or by any cycle, and the status says
// whose data it is; once the user signs in, that sign-in hands the data over as any sign-in does.
TEST_F(AuthServiceTest, AnotherAccountsDataUnderAStoredSessionWaitsForTheUser) {
    struct Case {
        const char *when;
        QString seed;
        bool startClaims;
    } cases[] = {
        {"the start reads the keyring",
         QStringLiteral("UPDATE sync_state SET owner_id = 'someone-else', cursor_updated_at = '2030-01-01', "
                        "cursor_id = 'project/zzz', last_synced_at = 1700000000; UPDATE sync_registry SET synced_rev = rev"),
         true},
        {"only the first cycle reads the keyring",
         QStringLiteral("UPDATE sync_state SET owner_id = 'someone-else', last_synced_at = 1700000000; "
                        "UPDATE sync_registry SET synced_rev = rev"),
         false},
    };
    const AuthSession ada = signUp(QStringLiteral("ada@example.com"));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        const std::unique_ptr<test::SyncDevice> replaced = std::move(device);
        device = std::make_unique<test::SyncDevice>(dir.filePath(QStringLiteral("theirs-%1.sqlite").arg(++n)));
        const QString theirs = QStringLiteral("theirs-%1").arg(n);
        device->addProject(theirs, QStringLiteral("THR%1").arg(n));
        for (const QString &statement : c.seed.split(QStringLiteral("; ")))
            device->exec(statement);
        restart();
        await(syncStatus().stopForSignOut());
        if (c.startClaims) {
            EXPECT_FALSE(await(service().claimForStoredSession()));
        }
        await(syncStatus().onSessionChanged());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !syncStatus().syncing(); }, tovrin::test::kHangLimitMs));
        EXPECT_FALSE(await(syncStatus().syncNow()));
        EXPECT_EQ(syncStatus().messageText(), SyncStatusUsecases::kOtherAccountsData);
        EXPECT_NE(syncStatus().activity(), SyncActivity::Idle);
        EXPECT_EQ(syncState().userId, QStringLiteral("someone-else"));
        EXPECT_FALSE(server.sync().record(ada.userId, QStringLiteral("project"), theirs)) << "their work reached this account";

        // The user chooses: signing in hands the data over.
        await(service().signIn(QStringLiteral("ada@example.com"), password));
        await(syncStatus().onSessionChanged());
        ASSERT_TRUE(QTest::qWaitFor([&] { return syncStatus().activity() == SyncActivity::Idle; }, tovrin::test::kHangLimitMs))
            << "headline: " << syncStatus().headline().toStdString();
        EXPECT_TRUE(server.sync().record(ada.userId, QStringLiteral("project"), theirs));
        EXPECT_NE(syncStatus().messageText(), SyncStatusUsecases::kOtherAccountsData);
    }
}

// Signed in, the data folder is lost (deleted, or replaced by a copy from before the sign-in) while
// the keyring keeps the session. The next start claims the data for the session's account, whether the start reads the keyring or only the first cycle does: the new
// work is pushed, the account's data comes back, and nothing reads as synced before that.
TEST_F(AuthServiceTest, AStoredSessionOverDataItsAccountDoesNotOwnClaimsItAndSyncs) {
    struct Case {
        const char *folder;
        // Applied to the new database after the new work was made in it.
        QString seed;
        // The start's own claim ran (false: the keyring did not answer then, the cycle claims).
        bool claimAtStart;
    } cases[] = {
        {"deleted", QString(), true},
        {"deleted, the keyring read only by the first cycle", QString(), false},
    };
    const AuthSession ada = signUp(QStringLiteral("ada@example.com"));
    device->addProject(QStringLiteral("before"), QStringLiteral("BEF"));
    ASSERT_FALSE(await(container->get(syncServiceProvider)->sync()).failure);
    ASSERT_TRUE(server.sync().record(ada.userId, QStringLiteral("project"), QStringLiteral("before")));

    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        // A new data folder under the same keyring, with work made in it.
        const std::unique_ptr<test::SyncDevice> lost = std::move(device);
        device = std::make_unique<test::SyncDevice>(dir.filePath(QStringLiteral("folder-%1.sqlite").arg(++n)));
        const QString made = QStringLiteral("made-%1").arg(n);
        device->addProject(made, QStringLiteral("NEW%1").arg(n));
        if (!c.seed.isEmpty())
            for (const QString &statement : c.seed.split(QStringLiteral("; ")))
                device->exec(statement);
        restart();
        // No cycle of its own (after the pending count, say) until the start's steps have run, so
        // that each step is seen on its own; the start's session change lifts the hold.
        await(syncStatus().stopForSignOut());
        await(syncStatus().refreshStatus());
        ASSERT_EQ(syncStatus().state().accountRead, SyncAccountRead::Read);
        EXPECT_NE(syncStatus().activity(), SyncActivity::Idle) << "nothing of this folder has synced";
        EXPECT_NE(syncStatus().headline(), QStringLiteral("Everything is synced"));

        if (c.claimAtStart) {
            EXPECT_TRUE(await(service().claimForStoredSession()));
        }
        await(syncStatus().onSessionChanged());
        ASSERT_TRUE(QTest::qWaitFor([&] { return syncStatus().activity() == SyncActivity::Idle; }, tovrin::test::kHangLimitMs))
            << "headline: " << syncStatus().headline().toStdString();
        EXPECT_EQ(syncState().userId, ada.userId);
        EXPECT_TRUE(syncState().lastSyncedAt.has_value());
        EXPECT_TRUE(server.sync().record(ada.userId, QStringLiteral("project"), made)) << "the new work reached the account";
        EXPECT_EQ(device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'before'")), 1)
            << "the account's data came back";
        EXPECT_EQ(pendingRows(), 0);
        EXPECT_FALSE(await(service().claimForStoredSession())) << "data the account owns is left alone";
    }

    // Without a session nothing is claimed.
    await(container->get(sessionManagerProvider)->clear());
    await(container->get(syncServiceProvider)->signOut());
    EXPECT_FALSE(await(service().claimForStoredSession()));
    EXPECT_FALSE(syncState().userId.has_value());
}

TEST_F(AuthServiceTest, TheAppWiresTheSyncStatusAndTaskActorToTheStoredSession) {
    const ActorNameSource &actor = *container->get(taskActorNameProvider);
    await(syncStatus().refreshStatus());
    EXPECT_EQ(syncStatus().activity(), SyncActivity::LocalOnly);
    EXPECT_EQ(actor.currentActorName(), std::nullopt);

    signUp(QStringLiteral("ada@example.com"));
    await(syncStatus().onSessionChanged());
    EXPECT_EQ(syncStatus().state().email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(actor.currentActorName(), QStringLiteral("ada@example.com")) << "the e-mail while there is no name";
    await(container->get(sessionManagerProvider)->updateProfile(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    await(syncStatus().refreshStatus());
    EXPECT_EQ(actor.currentActorName(), QStringLiteral("Ada"));

    // The sync reaches the account through the main client: a cycle pushes to the stand-in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !syncStatus().syncing(); }, tovrin::test::kHangLimitMs));
    device->addProject(QStringLiteral("p9"), QStringLiteral("NINE"));
    EXPECT_TRUE(await(syncStatus().syncNow()));
    EXPECT_GE(server.callCount(test::StandInSync::kPushRoute), 1);

    await(service().signOut());
    await(syncStatus().onSessionChanged());
    EXPECT_EQ(actor.currentActorName(), std::nullopt);
}

} // namespace
} // namespace tovrin
