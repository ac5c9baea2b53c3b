#include "app/initialize_tovrin.h"

#include "app/boot_steps.h"
#include "app/boot_trace.h"
#include "core/models/app_bootstrap.h"

#include <QCoreApplication>

namespace tovrin {

BootDependencies defaultBootDependencies() {
    BootDependencies deps;
    deps.urlSchemeRegistrar = UrlSchemeRegistrar::createDefault();
    deps.executablePath = QCoreApplication::applicationFilePath();
    return deps;
}

QCoro::Task<std::unique_ptr<AppScope>> initializeTovrin(BootDependencies deps) {
    BootTrace trace(deps.clock);
    co_await trace.step(QStringLiteral("system chrome"), [] { return configureSystemChrome(); });
    co_await trace.step(QStringLiteral("edge-to-edge flag"), [] { return initEdgeToEdgeFlag(); });
    co_await trace.step(QStringLiteral("desktop url protocol"), [&] {
        return registerDesktopUrlProtocol(deps.urlSchemeRegistrar, deps.executablePath);
    });
    auto bootstrap = std::make_shared<AppBootstrap>();
    trace.ready();
    std::vector<ProviderOverride> overrides{ProviderOverride::of(appBootstrapProvider, bootstrap)};
    if (deps.toasts)
        overrides.push_back(ProviderOverride::of(toastsProvider, deps.toasts));
    if (deps.appLinkReceiver)
        overrides.push_back(ProviderOverride::of(appLinkReceiverProvider, deps.appLinkReceiver));
    co_return std::make_unique<AppScope>(std::move(overrides));
}

} // namespace tovrin
