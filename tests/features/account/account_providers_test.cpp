/*
 * Resolves account providers from a container whose device storage is overridden with a
 * memory-only one, and checks the local session store, one shared session manager, two distinct
 * API clients and the auth repository's registration.
 */
#include "core/database/database_providers.h"
#include "features/account/account_providers.h"
#include "features/account/data/local_session_store.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(AccountProviders, OneSessionManagerAndTwoClientsOverTheDeviceStorage) {
    ProviderContainer container({ProviderOverride::of(deviceStorageProvider, DeviceStorageService::memoryOnly())});
    // A null pointer also casts to null, so a store that was not made fails here too.
    EXPECT_NE(dynamic_cast<LocalSessionStore *>(container.get(sessionStoreProvider).get()), nullptr);
    EXPECT_EQ(container.get(sessionManagerProvider), container.get(sessionManagerProvider));
    EXPECT_NE(container.get(tovrinApiClientProvider), container.get(authApiClientProvider));
    EXPECT_TRUE(container.contains(authRepositoryProvider));
}

} // namespace
} // namespace tovrin
