#pragma once

#include "app/feature_wiring.h"
#include "core/network/api_client.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/account_providers.h"
#include "features/account/account_ui_providers.h"
#include "features/account/domain/auth_service.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/standin/standin_sync.h"

#include <gtest/gtest.h>

namespace tovrin::test {

// An account of the stand-in for a program built on AppFixture: the program's own wiring, its
// clients on the stand-in and the sync status it builds itself in place of the fixture's fake, so
// what the sync's tables hold is what the pages show.
struct StandInAccount {
    static inline const QString kEmail = QStringLiteral("sync@example.com");
    static inline const QString kPassword = QStringLiteral("password-1");

    StandInAccount() { server.accounts().createAccount(kEmail, kPassword); }

    std::vector<ProviderOverride> overrides() {
        std::vector<ProviderOverride> wired = featureWiring();
        const QString base = server.baseUrl();
        wired.push_back(ProviderOverride::with<ApiClient>(tovrinApiClientProvider, [base](ProviderContainer &c) {
            return makeTovrinApiClient(base, c.get(sessionManagerProvider));
        }));
        wired.push_back(ProviderOverride::with<ApiClient>(authApiClientProvider, [base](ProviderContainer &c) {
            return makeAuthApiClient(base, c.get(sessionStoreProvider));
        }));
        wired.push_back(ProviderOverride::with<SyncStatusNotifier>(syncStatusProvider, makeSyncStatus));
        return wired;
    }

    // As the sign-in page does, then one cycle: everything here is synced. The status is not
    // built yet: its first read is the start's, as after a restart.
    static void signIn(ProviderContainer &c) {
        await(c.read(authServiceProvider).signIn(kEmail, kPassword));
        const SyncOutcome outcome = await(c.read(syncServiceProvider).sync());
        ASSERT_FALSE(outcome.failure || outcome.skipped);
    }

    StandInServer server;
};

} // namespace tovrin::test
