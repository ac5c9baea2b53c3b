#include "features/account/account_ui_providers.h"

#include "core/database/local_data_clearer.h"
#include "core/utils/toast_sink.h"
#include "core/utils/work_in_flight.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/account_providers.h"
#include "features/account/presentation/auth_flow.h"
#include "features/account/presentation/auth_notifier.h"

namespace tovrin {

const Provider<AuthService> authServiceProvider(QStringLiteral("authServiceProvider"), [](ProviderContainer &c) {
    std::weak_ptr<SyncStatusNotifier> status = c.get(syncStatusProvider);
    return std::make_shared<AuthService>(c.get(authRepositoryProvider), c.get(sessionManagerProvider),
                                         c.get(syncServiceProvider), [status]() -> QCoro::Task<> {
                                             if (auto notifier = status.lock()) {
                                                 auto stopping = notifier->stopForSignOut();
                                                 co_await stopping;
                                             }
                                         },
                                         c.get(pendingSignOutProvider));
});

const Provider<AuthNotifier> authFormProvider(QStringLiteral("authFormProvider"), [](ProviderContainer &c) {
    AuthNotifier::Dependencies deps;
    deps.service = c.get(authServiceProvider);
    deps.syncStatus = c.get(syncStatusProvider);
    deps.toasts = c.get(toastSinkProvider);
    deps.work = c.get(workInFlightProvider);
    // The reset is read only when a sign-out clears data; the container outlives this notifier.
    ProviderContainer *container = &c;
    deps.localData = [container] { return container->get(localDataServiceProvider); };
    return std::make_shared<AuthNotifier>(std::move(deps), nullptr);
});

const Provider<AuthFlow> authFlowProvider(QStringLiteral("authFlowProvider"), [](ProviderContainer &c) {
    return std::make_shared<AuthFlow>(c.get(syncStatusProvider), nullptr);
});

} // namespace tovrin
