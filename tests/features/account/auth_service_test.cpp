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

// At start a session in the keyring takes data no account owns only where an account was signed
// in over this data folder before; the keyring may have outlived the folder, or serve another.
TEST_F(AuthServiceTest, AtStartAStoredSessionClaimsUnownedDataOnlyWhereAnAccountWasSignedInBefore) {
    device->addProject(QStringLiteral("p1"), QStringLiteral("ONE"));
    const QJsonObject reply = server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    const auto keepInKeyring = [&] {
        await(container->get(sessionManagerProvider)->store(AuthSession::fromResponse(reply, QDateTime::currentDateTime())));
    };

    // A fresh data folder: the data stays local, and the status does not say it is synced.
    keepInKeyring();
    restart();
    EXPECT_FALSE(await(service().claimUnownedData()));
    EXPECT_FALSE(syncState().userId.has_value());
    await(syncStatus().onSessionChanged());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !syncStatus().syncing(); }, tovrin::test::kHangLimitMs));
    EXPECT_FALSE(await(syncStatus().syncNow())) << "a cycle over unowned data is skipped";
    EXPECT_EQ(server.callCount(test::StandInSync::kPushRoute), 0) << "nothing left the device";
    EXPECT_NE(syncStatus().activity(), SyncActivity::Idle);
    EXPECT_FALSE(syncState().userId.has_value());

    // Signed in here once, then signed out with the session still in the keyring (say its
    // removal failed): the next start takes the data over again.
    await(service().signIn(QStringLiteral("ada@example.com"), password));
    await(service().signOut());
    ASSERT_FALSE(syncState().userId.has_value());
    EXPECT_TRUE(preferences->prefsBox()->get(PreferencesService::kSignedInBefore).has_value()) << "kept by the sign-out";
    keepInKeyring();
    restart();
    EXPECT_TRUE(await(service().claimUnownedData()));
    EXPECT_EQ(syncState().userId, reply.value(QStringLiteral("userId")).toString());
    EXPECT_EQ(pendingRows(), registryRows());

    // Data that an account owns stays as it is, whichever account that is.
    await(container->get(syncServiceProvider)->sync());
    device->exec(QStringLiteral("UPDATE sync_state SET owner_id = 'someone-else'"));
    const SyncSessionState before = syncState();
    restart();
    EXPECT_FALSE(await(service().claimUnownedData()));
    EXPECT_EQ(syncState().userId, before.userId);
    EXPECT_EQ(syncState().cursor.has_value(), before.cursor.has_value());
    EXPECT_EQ(pendingRows(), 0);

    // And without a session nothing is claimed.
    await(container->get(sessionManagerProvider)->clear());
    await(container->get(syncServiceProvider)->signOut());
    EXPECT_FALSE(await(service().claimUnownedData()));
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
