/*
 * Wires the account's network and session objects together for the provider container. There are
 * two API clients: the account client takes its token straight from the session store and cannot
 * refresh it, while the main client asks the session manager for a token and for a refresh. The
 * manager reaches the server through the account client's repository, so the chain runs from store
 * to account client to manager to main client. Building the manager on the main client instead
 * would make the two providers need each other.
 */
#include "features/account/account_providers.h"

#include "core/config/flavor_config.h"
#include "core/database/database_providers.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/data/auth_api_repository.h"
#include "features/account/data/local_session_store.h"

namespace tovrin {

const Provider<SessionStore> sessionStoreProvider(QStringLiteral("sessionStoreProvider"), [](ProviderContainer &c) {
    return std::static_pointer_cast<SessionStore>(std::make_shared<LocalSessionStore>(c.get(deviceStorageProvider)));
});

std::shared_ptr<ApiClient> makeAuthApiClient(const QString &baseUrl, std::weak_ptr<SessionStore> store,
                                             ApiClientLimits limits) {
    // The refresher passed last is empty because the refresh call itself travels over this client
    // through the auth repository; one that asked for another refresh from here would go round in
    // a circle.
    return std::make_shared<ApiClient>(
        baseUrl,
        [store]() -> QCoro::Task<std::optional<QString>> {
            // The captured pointer is read before the first suspension, and the locked copy then
            // lives in the coroutine's frame. It keeps the store alive across the await even when
            // the container lets go of it.
            const auto sessions = store.lock();
            if (!sessions)
                co_return std::nullopt;
            auto reading = sessions->read();
            const std::optional<AuthSession> session = co_await reading;
            if (!session)
                co_return std::nullopt;
            co_return session->accessToken;
        },
        ApiClient::TokenRefresher{}, limits);
}

std::shared_ptr<ApiClient> makeTovrinApiClient(const QString &baseUrl, std::weak_ptr<SessionManager> manager,
                                               ApiClientLimits limits) {
    return std::make_shared<ApiClient>(
        baseUrl,
        [manager]() -> QCoro::Task<std::optional<QString>> {
            // With the manager gone the request gets no token, just as when nobody is signed in.
            const auto sessions = manager.lock();
            if (!sessions)
                co_return std::nullopt;
            auto asking = sessions->accessToken();
            co_return co_await asking;
        },
        [manager]() -> QCoro::Task<bool> {
            const auto sessions = manager.lock();
            // A missing manager is reported as a refresh that brought nothing, not as an error.
            if (!sessions)
                co_return false;
            auto refreshing = sessions->refresh();
            const std::optional<AuthSession> fresh = co_await refreshing;
            co_return fresh.has_value();
        },
        limits);
}

const Provider<ApiClient> authApiClientProvider(QStringLiteral("authApiClientProvider"), [](ProviderContainer &c) {
    return makeAuthApiClient(FlavorConfigWrapper::apiBaseUrl(), c.get(sessionStoreProvider));
});

const Provider<AuthRepository> authRepositoryProvider(QStringLiteral("authRepositoryProvider"), [](ProviderContainer &c) {
    auto client = std::make_shared<AuthClient>(c.get(authApiClientProvider));
    return std::static_pointer_cast<AuthRepository>(std::make_shared<AuthApiRepository>(std::move(client)));
});

const Provider<PendingSignOut> pendingSignOutProvider(QStringLiteral("pendingSignOutProvider"), [](ProviderContainer &c) {
    return std::make_shared<PendingSignOut>(c.get(preferencesServiceProvider));
});

const Provider<SessionRecord> sessionRecordProvider(QStringLiteral("sessionRecordProvider"), [](ProviderContainer &c) {
    return std::make_shared<SessionRecord>(c.get(preferencesServiceProvider));
});

const Provider<SignedOutHere> signedOutHereProvider(QStringLiteral("signedOutHereProvider"), [](ProviderContainer &) {
    return std::make_shared<SignedOutHere>();
});

const Provider<SessionManager> sessionManagerProvider(QStringLiteral("sessionManagerProvider"), [](ProviderContainer &c) {
    // Weak: the manager may outlive the container in a call still under way. Only the sync's
    // local side is asked, as the sync service reaches the server through this manager. Without a
    // preferences box (a bare container) there is nothing to ask.
    SessionManager::SignOutPending signOutPending;
    // Both functions and both pointers stay empty when the container has no local database
    // provider, and the manager is then built with them empty.
    SessionManager::DataOwned dataOwned;
    std::shared_ptr<SessionRecord> record;
    std::shared_ptr<SignedOutHere> signedOutHere;
    if (c.contains(localDatabaseProvider)) {
        record = c.get(sessionRecordProvider);
        signedOutHere = c.get(signedOutHereProvider);
        std::weak_ptr<PendingSignOut> pending = c.get(pendingSignOutProvider);
        signOutPending = [pending] {
            const auto kept = pending.lock();
            return kept && kept->pending();
        };
        std::weak_ptr<SyncLocalRepository> local = c.get(syncLocalRepositoryProvider);
        dataOwned = [local]() -> QCoro::Task<bool> {
            const auto repository = local.lock();
            // The two defaults differ on purpose of the code's answer: data whose repository is
            // gone counts as owned, whereas a pending sign-out whose record is gone counts as not
            // pending.
            if (!repository)
                co_return true;
            auto reading = repository->readState();
            const SyncSessionState state = co_await reading;
            // Data has an owner when the stored user id is both present and not empty: no id gives
            // false, an empty one gives false, and an id such as "u1" gives true.
            co_return state.userId && !state.userId->isEmpty();
        };
    }
    return std::make_shared<SessionManager>(c.get(authRepositoryProvider), c.get(sessionStoreProvider), SessionManager::Clock{},
                                            std::move(signOutPending), std::move(dataOwned), std::move(record),
                                            std::move(signedOutHere));
});

const Provider<ApiClient> tovrinApiClientProvider(QStringLiteral("tovrinApiClientProvider"), [](ProviderContainer &c) {
    return makeTovrinApiClient(FlavorConfigWrapper::apiBaseUrl(), c.get(sessionManagerProvider));
});

} // namespace tovrin
