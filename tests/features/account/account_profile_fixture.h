/*
 * Builds a fresh, signed-out account stack for each test: server, session store, manager and
 * profile service. Two clients lead to the same server. The manager's own calls go through
 * authClient, which reads the token straight from the store, while the profile service goes
 * through mainClient, which asks the manager for a token or a refresh. Tests call signIn to put a
 * session in place, drive the service, then compare stored() with the session signIn returned.
 */
#pragma once

#include "core/database/device_storage_service.h"
#include "features/account/data/account_profile_api_repository.h"
#include "features/account/data/auth_api_repository.h"
#include "features/account/data/local_session_store.h"
#include "features/account/domain/account_profile_service.h"
#include "features/account/domain/session_manager.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/patience.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovrin::test {

// The program's wiring of the profile service against the stand-in server: the main client
// takes its token from the session manager, which keeps the session in memory.
class AccountProfileFixture : public ::testing::Test {
protected:
    static inline const QString kMeRoute = QStringLiteral("GET /api/v1/tovrin/auth/me");
    static inline const QString kNameRoute = QStringLiteral("POST /api/v1/tovrin/auth/me");
    static inline const QString kRequestRoute = QStringLiteral("POST /api/v1/tovrin/auth/me/emails/request");
    static inline const QString kConfirmRoute = QStringLiteral("POST /api/v1/tovrin/auth/me/emails/confirm");
    static inline const QString kPrimaryRoute = QStringLiteral("POST /api/v1/tovrin/auth/me/emails/primary");
    static inline const QString kLabelRoute = QStringLiteral("POST /api/v1/tovrin/auth/me/emails/label");
    static inline const QString kRemoveRoute = QStringLiteral("POST /api/v1/tovrin/auth/me/emails/remove");
    static inline const QString kProjectRoute = QStringLiteral("POST /api/v1/tovrin/auth/me/emails/project");

    AccountProfileFixture() {
        store = std::make_shared<LocalSessionStore>(DeviceStorageService::memoryOnly());
        std::weak_ptr<SessionStore> weakStore = store;
        // Reading the store directly keeps the manager's own requests from asking the manager for
        // a token. The pointer from lock() lasts for one statement, so the fixture's member must
        // keep the store alive while the read is awaited.
        authClient = std::make_shared<ApiClient>(server.baseUrl(), [weakStore]() -> QCoro::Task<std::optional<QString>> {
            auto reading = weakStore.lock()->read();
            const auto session = co_await reading;
            co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        });
        manager = std::make_shared<SessionManager>(std::make_shared<AuthApiRepository>(std::make_shared<AuthClient>(authClient)),
                                                   store);
        std::weak_ptr<SessionManager> weakManager = manager;
        mainClient = std::make_shared<ApiClient>(
            server.baseUrl(),
            [weakManager]() -> QCoro::Task<std::optional<QString>> {
                auto asking = weakManager.lock()->accessToken();
                co_return co_await asking;
            },
            [weakManager]() -> QCoro::Task<bool> {
                // A refresh that yields no session reports false, which tells the client that
                // there is no new token.
                auto refreshing = weakManager.lock()->refresh();
                const auto fresh = co_await refreshing;
                co_return fresh.has_value();
            });
        service = std::make_shared<AccountProfileService>(
            std::make_shared<AccountProfileApiRepository>(std::make_shared<AuthClient>(mainClient)), manager);
    }

    // A new account on the stand-in, signed in on this device.
    AuthSession signIn(const QString &email, const std::optional<QString> &displayName = std::nullopt) {
        const QJsonObject reply = server.accounts().createAccount(email, QStringLiteral("password-1"), displayName);
        AuthSession session = AuthSession::fromResponse(reply, QDateTime::currentDateTime());
        // Stored through the manager, as the program would do it, so the manager and the store
        // agree on who is signed in.
        await(manager->store(session));
        return session;
    }

    std::optional<AuthSession> stored() { return await(store->read()); }

    // Runs the event loop until exactly `count` requests are held on the route. ASSERT_TRUE leaves
    // only this helper, so after a timeout the test is marked failed but its body carries on.
    void waitForHeld(const QString &route, int count = 1) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(route) == count; }, kHangLimitMs));
    }

    // Declared first because the clients need its address during construction, and members are
    // destroyed in reverse order, so it outlasts them.
    StandInServer server;
    std::shared_ptr<LocalSessionStore> store;
    std::shared_ptr<ApiClient> authClient;
    std::shared_ptr<SessionManager> manager;
    std::shared_ptr<ApiClient> mainClient;
    std::shared_ptr<AccountProfileService> service;
};

} // namespace tovrin::test
