#include "core/database/device_storage_service.h"
#include "features/account/data/auth_api_repository.h"
#include "features/account/data/local_session_store.h"
#include "features/account/domain/session_manager.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/patience.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::await;

// The server's counters, holds and failures are keyed by method and path together, while the
// client takes the path alone. kMeRoute and kMePath must therefore name the same path.
const QString kRefreshRoute = QStringLiteral("POST /api/v1/tovrin/auth/refresh");
const QString kSignOutRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-out");
const QString kMeRoute = QStringLiteral("GET /api/v1/tovrin/auth/me");
const QString kMePath = QStringLiteral("/api/v1/tovrin/auth/me");

// The wiring of the program: the account client forwards the stored token, the main client
// takes its token from the session manager and refreshes through it.
class SessionManagerTest : public ::testing::Test {
protected:
    // Built in the order of use: the store, the account client that reads it, the manager over
    // both, then the main client that calls the manager.
    SessionManagerTest() {
        now = QDateTime::currentDateTime();
        // Reads the member at each call, so a test moves time for the store, the repository and
        // the manager at once by assigning to now.
        const auto clock = [this] { return now; };
        store = std::make_shared<LocalSessionStore>(DeviceStorageService::memoryOnly(), clock);
        // The client's token callback holds the store weakly and so does not keep it alive. The
        // fixture's own pointer has to outlive every call made through this client.
        std::weak_ptr<SessionStore> weakStore = store;
        // Forwards the stored token as it is, without asking the manager: a refresh travels
        // through this client, so asking there would make the refresh wait on itself.
        authClient = std::make_shared<ApiClient>(server.baseUrl(), [weakStore]() -> QCoro::Task<std::optional<QString>> {
            auto reading = weakStore.lock()->read();
            const auto session = co_await reading;
            co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        });
        manager = std::make_shared<SessionManager>(
            std::make_shared<AuthApiRepository>(std::make_shared<AuthClient>(authClient), clock), store, clock);
        mainClient = std::make_shared<ApiClient>(
            server.baseUrl(),
            [this]() -> QCoro::Task<std::optional<QString>> {
                auto asking = manager->accessToken();
                co_return co_await asking;
            },
            [this]() -> QCoro::Task<bool> {
                // The main client only needs to know whether a new token exists. It gets the token
                // itself through the callback above.
                auto refreshing = manager->refresh();
                const auto fresh = co_await refreshing;
                co_return fresh.has_value();
            });
    }

    // A signed-in account on the stand-in, stored with `secondsLeft` on its token.
    AuthSession signIn(const QString &email, int secondsLeft = 3600) {
        // The account is made directly on the server, so no auth route is called and the counters
        // stay untouched.
        const QJsonObject reply = server.accounts().createAccount(email, QStringLiteral("password-1"));
        AuthSession session = AuthSession::fromResponse(reply, now);
        // Changes only what the device believes. The server goes on accepting the token, whatever
        // secondsLeft says.
        session.expiresAt = now.addSecs(secondsLeft);
        await(manager->store(session));
        return session;
    }

    // Reads past the manager, so looking at the session never starts a refresh.
    std::optional<AuthSession> stored() { return await(store->read()); }

    // Starts `count` calls to the profile at once and gives each outcome.
    std::vector<std::exception_ptr> callProfileTimes(int count) {
        // Sized before the calls start: each one keeps a reference to its slot, which a growing
        // vector would invalidate.
        std::vector<std::exception_ptr> outcomes(count);
        std::vector<QCoro::Task<void>> calls;
        for (int i = 0; i < count; ++i) {
            // The lambda captures nothing on purpose. It is a temporary that is gone once the call
            // has started, while its parameters live on in the coroutine.
            calls.push_back([](ApiClient &api, std::exception_ptr &outcome) -> QCoro::Task<void> {
                try {
                    auto calling = api.get(kMePath);
                    co_await calling;
                } catch (...) {
                    outcome = std::current_exception();
                }
            }(*mainClient, outcomes[i]));
        }
        // Awaiting starts only after every call is under way; awaiting inside the first loop would
        // run them one after another and no refresh would be shared.
        for (auto &call : calls)
            await(std::move(call));
        return outcomes;
    }

    // Runs the event loop until the request has reached the server. Without this a test could sign
    // out or release the route before the refresh was really in flight.
    void waitForHeld(const QString &route, int count = 1) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(route) == count; }, tovrin::test::kHangLimitMs));
    }

    // Declared first, so it is up before the constructor asks for its address and is destroyed
    // after the clients that talk to it.
    test::StandInServer server;
    QDateTime now;
    std::shared_ptr<LocalSessionStore> store;
    std::shared_ptr<ApiClient> authClient;
    std::shared_ptr<SessionManager> manager;
    std::shared_ptr<ApiClient> mainClient;
};

// Needs a non-null error, which is why callers assert the outcome first. The kind returned at the
// end is a filler; the recorded failure is what fails the test.
ApiFailureKind kindOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiFailure &failure) {
        return failure.kind();
    } catch (...) {
    }
    ADD_FAILURE() << "not an ApiFailure";
    return ApiFailureKind::server;
}

TEST_F(SessionManagerTest, TokenIsUsedUntilTwoMinutesAreLeft) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), 121);
    EXPECT_EQ(await(manager->accessToken()), session.accessToken);
    EXPECT_EQ(server.callCount(kRefreshRoute), 0);

    // 121 seconds were left, now 119: the two checks lie on either side of the two-minute limit.
    now = now.addSecs(2);
    const auto token = await(manager->accessToken());
    EXPECT_EQ(server.callCount(kRefreshRoute), 1);
    ASSERT_TRUE(token);
    EXPECT_NE(*token, session.accessToken);
    EXPECT_EQ(stored()->accessToken, *token);
    EXPECT_NE(stored()->refreshToken, session.refreshToken) << "the new session replaces the old one whole";
}

TEST_F(SessionManagerTest, TenCallsWithAnExpiringSessionShareOneRefresh) {
    // With 30 seconds left each of the ten calls finds the token due for refresh. The first starts
    // it and the others wait for the same answer.
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), 30);
    const auto outcomes = callProfileTimes(10);
    for (const auto &outcome : outcomes)
        EXPECT_FALSE(outcome);
    EXPECT_EQ(server.callCount(kRefreshRoute), 1);
    EXPECT_EQ(server.callCount(kMeRoute), 10);
    EXPECT_NE(stored()->accessToken, session.accessToken);
}

TEST_F(SessionManagerTest, FailedRefreshReachesEveryCallerAndKeepsTheSession) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), 30);
    // Neither answer says the refresh token is bad, so the session must survive both, unlike the
    // 401 tested further down.
    for (const int status : {503, 400}) {
        SCOPED_TRACE(status);
        // The server's counts run on through both rounds, so the refresh is measured from here.
        // The profile count stays at 0 throughout.
        const int before = server.callCount(kRefreshRoute);
        server.failWithStatus(kRefreshRoute, status, R"({"message":"Try later"})");
        const auto outcomes = callProfileTimes(10);
        for (const auto &outcome : outcomes) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(kindOf(outcome), status == 503 ? ApiFailureKind::server : ApiFailureKind::rejected);
        }
        EXPECT_EQ(server.callCount(kRefreshRoute), before + 1);
        EXPECT_EQ(server.callCount(kMeRoute), 0) << "no call goes out without its token";
        EXPECT_EQ(stored(), session);
    }
    // The next call tries again.
    server.clearFailure(kRefreshRoute);
    EXPECT_NO_THROW(await(mainClient->get(kMePath)));
}

TEST_F(SessionManagerTest, ManagersOnOneStoreShareTheRefresh) {
    signIn(QStringLiteral("ada@example.com"), 30);
    // A rebuilt container entry makes a second manager on the same store.
    SessionManager second(std::make_shared<AuthApiRepository>(std::make_shared<AuthClient>(authClient)), store,
                          [this] { return now; });
    // Keeps the first refresh unanswered so that the second manager asks while it is still
    // running.
    server.hold(kRefreshRoute);
    auto fromFirst = manager->accessToken();
    auto fromSecond = second.accessToken();
    waitForHeld(kRefreshRoute);
    server.release(kRefreshRoute);
    const auto a = await(std::move(fromFirst));
    const auto b = await(std::move(fromSecond));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // Sharing goes by store, not by manager. Two refreshes would spend the same refresh token
    // twice.
    EXPECT_EQ(server.callCount(kRefreshRoute), 1);
    EXPECT_EQ(stored()->accessToken, *a);
}

TEST_F(SessionManagerTest, MalformedRefreshReplyStoresNothing) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), 30);
    // In the third reply the JSON escapes decode to a real line break. Inside a token it would
    // split the Authorization header, so the whole reply has to be refused.
    const std::vector<QByteArray> replies{
        "<html>not json</html>",
        R"({"userId":"u1","email":"a@b.c","accessToken":42,"refreshToken":"r"})",
        R"({"userId":"u1","email":"a@b.c","accessToken":"a\r\nX-Evil: 1","refreshToken":"r"})",
        R"({"userId":"u1","email":"a@b.c","accessToken":"a","refreshToken":"r","expiresIn":"soon"})",
        R"(["not","an","object"])",
    };
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        // Sent with status 200, so the body alone must be enough to refuse it.
        server.failWithBody(kRefreshRoute, reply, 200);
        std::exception_ptr error;
        try {
            await(manager->accessToken());
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        // The caller's own fallback text comes out, so nothing from the malformed reply reaches
        // the user.
        EXPECT_EQ(ApiFailureMessage::forError(error, QStringLiteral("Could not refresh.")), QStringLiteral("Could not refresh."));
        EXPECT_EQ(stored(), session);
    }
}

TEST_F(SessionManagerTest, RefusedRefreshTokenSignsTheDeviceOut) {
    signIn(QStringLiteral("ada@example.com"), 30);
    // A 401 on the refresh route means the refresh token itself is refused. Trying again cannot
    // help, so the session is removed.
    server.failWithStatus(kRefreshRoute, 401, R"({"message":"Sign in again."})");
    const auto outcomes = callProfileTimes(3);
    for (const auto &outcome : outcomes) {
        ASSERT_TRUE(outcome);
        EXPECT_EQ(kindOf(outcome), ApiFailureKind::unauthorized);
    }
    EXPECT_EQ(server.callCount(kRefreshRoute), 1);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionManagerTest, RefusedAccessTokenIsRefreshedAndTheCallRepeatedOnce) {
    signIn(QStringLiteral("ada@example.com"));
    // The device still believes the token has an hour left, so the refresh is set off by the
    // server's 401 and not by the clock.
    server.accounts().expireAccessTokens();
    const QJsonObject profile = await(mainClient->get(kMePath));
    EXPECT_EQ(profile.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(server.callCount(kRefreshRoute), 1);
    // One refused call and its single repeat.
    EXPECT_EQ(server.callCount(kMeRoute), 2);
}

TEST_F(SessionManagerTest, SignedOutCallsGoWithoutTokenAndFailAsUnauthorized) {
    const ApiFailure failure = [&] {
        try {
            await(mainClient->get(kMePath));
        } catch (const ApiFailure &f) {
            return f;
        }
        // Reached only when the call did not throw. The kind differs from the one expected below,
        // so the test fails then.
        return ApiFailure(ApiFailureKind::server);
    }();
    EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    EXPECT_TRUE(server.lastRequest(kMeRoute)->header("Authorization").isEmpty());
    EXPECT_EQ(server.callCount(kRefreshRoute), 0);
}

TEST_F(SessionManagerTest, RefreshThatEndsAfterSignOutWritesNothing) {
    signIn(QStringLiteral("ada@example.com"), 30);
    server.hold(kRefreshRoute);
    auto pending = manager->accessToken();
    waitForHeld(kRefreshRoute);
    // Signs out while the refresh is held. The answer released next is a good one and must still
    // be dropped.
    await(manager->clear());
    server.release(kRefreshRoute);
    EXPECT_EQ(await(std::move(pending)), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt) << "the signed-out session does not come back";
}

TEST_F(SessionManagerTest, OldRefreshThatEndsAfterAnotherSignInWritesNothing) {
    signIn(QStringLiteral("ada@example.com"), 30);
    server.hold(kRefreshRoute);
    auto pending = manager->refresh();
    waitForHeld(kRefreshRoute);
    // Stores another account's session over the one being refreshed. Writing the late answer would
    // put the first account's tokens back.
    const AuthSession other = signIn(QStringLiteral("grace@example.com"));
    server.release(kRefreshRoute);
    EXPECT_EQ(await(std::move(pending)), std::nullopt) << "the old account's callers get no token of the new one";
    EXPECT_EQ(stored(), other);
    // This session has an hour left, so its token comes back without a refresh.
    EXPECT_EQ(await(manager->accessToken()), other.accessToken);
}

TEST_F(SessionManagerTest, ProfilePatchDuringARefreshKeepsTheNewTokens) {
    signIn(QStringLiteral("ada@example.com"), 30);
    server.hold(kRefreshRoute);
    auto pending = manager->refresh();
    waitForHeld(kRefreshRoute);
    // Writes to the store during the refresh as a sign-in would, but for the same account.
    // Dropping the refresh here would leave the device with a refresh token the server has already
    // replaced.
    const auto patched = await(manager->updateProfile(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->displayName, QStringLiteral("Ada"));
    server.release(kRefreshRoute);
    const auto fresh = await(std::move(pending));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(stored()->refreshToken, fresh->refreshToken);
    // The rotated token still works, so the device stays signed in.
    EXPECT_TRUE(await(manager->refresh()).has_value());
}

TEST_F(SessionManagerTest, RevokeEndsTheRefreshTokenAndIgnoresFailures) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"));
    await(manager->revoke());
    EXPECT_EQ(server.callCount(kSignOutRoute), 1);
    EXPECT_EQ(stored(), session) << "revoke leaves clearing to sign-out";
    // The server no longer takes that refresh token.
    EXPECT_EQ(await(manager->refresh()), std::nullopt);

    signIn(QStringLiteral("grace@example.com"));
    server.failWithStatus(kSignOutRoute, 503);
    EXPECT_NO_THROW(await(manager->revoke()));
    // If the revoke after clear did send a request, it would get no answer and be counted below.
    server.hang(kSignOutRoute);
    await(manager->clear());
    EXPECT_NO_THROW(await(manager->revoke())) << "signed out: nothing to revoke";
    // One from the first revoke and one from the 503; the one after clear sends nothing.
    EXPECT_EQ(server.callCount(kSignOutRoute), 2);
}

// A revocation the account could not take now (down, or too busy) is owed: it is tried again only
// once its wait is over, a wait that grows with every try, and never in front of every call; an
// answer that says the token is no good there ends it.
TEST_F(SessionManagerTest, AnOwedRevocationIsTriedAgainOnlyAfterAGrowingWait) {
    // A 401 or 400 is a final answer about the token and leaves nothing owed. The other statuses
    // may pass, so the revocation stays owed.
    struct Case {
        int status;
        bool owed;
    } cases[] = {{503, true}, {429, true}, {500, true}, {401, false}, {400, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        server.clearFailure(kSignOutRoute);
        signIn(QStringLiteral("ada-%1@example.com").arg(c.status));
        server.failWithStatus(kSignOutRoute, c.status);
        const int before = server.callCount(kSignOutRoute);
        // Counts from the start of this round, as the server's total runs on across the cases.
        const auto sent = [&] { return server.callCount(kSignOutRoute) - before; };
        await(manager->revoke());
        ASSERT_EQ(sent(), 1);

        // Calls made meanwhile go out alone.
        for (const auto &outcome : callProfileTimes(3))
            EXPECT_EQ(outcome, nullptr);
        EXPECT_EQ(sent(), 1) << "the owed revocation went out in front of the calls";

        // Each wait is longer than the last; a call within it sends nothing.
        int expected = 1;
        for (int tries = 1; tries <= 4; ++tries) {
            // The wait runs from the last failed try, and the clock stands still between the
            // steps, so each round starts exactly at that try.
            const qint64 wait = SessionManager::owedRetryWait(tries).count();
            ASSERT_GT(wait, tries == 1 ? 0 : SessionManager::owedRetryWait(tries - 1).count());
            // One second short of the wait nothing may go out; the next second completes it. Two
            // calls are made each time, yet only one try may follow. For 503 the total goes 1, 2,
            // 3, 4, 5, while for 401 it stays at 1.
            now = now.addSecs(wait - 1);
            callProfileTimes(2);
            EXPECT_EQ(sent(), expected) << "tried again before its wait of " << wait << " s was over";
            now = now.addSecs(1);
            callProfileTimes(2);
            if (c.owed)
                ++expected;
            EXPECT_EQ(sent(), expected) << (c.owed ? "not tried again once its wait was over" : "tried again after the account refused it");
        }

        // The account takes it at last: nothing is owed any more.
        server.clearFailure(kSignOutRoute);
        // Jumps by the longest wait, so the next try is due however far the wait has grown.
        now = now.addSecs(SessionManager::kLongestOwedRetryWait.count());
        callProfileTimes(1);
        // Taken after the accepted try. Another full wait must then leave the count unchanged, for
        // the refused cases too.
        const int told = sent();
        now = now.addSecs(SessionManager::kLongestOwedRetryWait.count());
        callProfileTimes(1);
        EXPECT_EQ(sent(), told) << "sent again after the account ended it";
        // Leaves the device signed out before the next status starts with an account of its own.
        await(manager->clear());
    }
}

} // namespace
} // namespace tovrin
