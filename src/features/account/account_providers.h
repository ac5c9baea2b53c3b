#pragma once

#include "core/network/api_client.h"
#include "core/providers/provider_container.h"
#include "features/account/domain/auth_repository.h"
#include "features/account/domain/pending_sign_out.h"
#include "features/account/domain/session_manager.h"
#include "features/account/domain/session_store.h"

namespace tovrin {

// The two clients as the providers build them, on any base address (tests use the stand-in's).
std::shared_ptr<ApiClient> makeAuthApiClient(const QString &baseUrl, std::weak_ptr<SessionStore> store,
                                             ApiClientLimits limits = {});
std::shared_ptr<ApiClient> makeTovrinApiClient(const QString &baseUrl, std::weak_ptr<SessionManager> manager,
                                               ApiClientLimits limits = {});

// A LocalSessionStore on the device storage of deviceStorageProvider.
extern const Provider<SessionStore> sessionStoreProvider;
// The account client: forwards the stored token unchanged, never refreshes.
extern const Provider<ApiClient> authApiClientProvider;
extern const Provider<AuthRepository> authRepositoryProvider;
// The confirmed sign-out that has not finished, in the preferences box.
// This device's record of who is signed in, beside its data.
// The sign-outs made on this device, in the user's configuration folder.
extern const Provider<SignedOutHere> signedOutHereProvider;
extern const Provider<SessionRecord> sessionRecordProvider;
extern const Provider<PendingSignOut> pendingSignOutProvider;
extern const Provider<SessionManager> sessionManagerProvider;
// The main client: its token is refreshed ahead of expiry and after a refusal.
extern const Provider<ApiClient> tovrinApiClientProvider;

} // namespace tovrin
