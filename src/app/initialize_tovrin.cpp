/*
 * Builds the application's scope by awaiting the boot steps one after another, since later ones
 * need what earlier ones opened. Preferences and device storage are both made from the database's
 * prefs box, and Nimbra is then initialised with the two. The finished objects become provider
 * overrides, joined by the optional dependencies and the feature wiring. An exception from a step
 * leaves through its co_await, so the remaining steps do not run and no scope is made.
 */
#include "app/initialize_tovrin.h"

#include "app/boot_steps.h"
#include "app/boot_trace.h"
#include "app/feature_wiring.h"
#include "core/database/database_providers.h"
#include "core/database/local_database.h"
#include "core/models/app_bootstrap.h"
#include "core/platform/credential_store_keychain.h"
#include "nimbra/tovrin_nimbra.h"

#include <QCoreApplication>

namespace tovrin {

// Toasts, share sheet, clock and link receiver stay empty here; the caller fills in those it has.
BootDependencies defaultBootDependencies() {
    BootDependencies deps;
    deps.urlSchemeRegistrar = UrlSchemeRegistrar::createDefault();
    deps.executablePath = QCoreApplication::applicationFilePath();
    deps.credentialStore = std::make_shared<KeychainCredentialStore>();
    deps.initializeNimbra = [](std::shared_ptr<DeviceStorageService> device, std::shared_ptr<PreferencesService> prefs) {
        return initializeTovrinNimbra(std::move(device), std::move(prefs));
    };
    return deps;
}

// The dependencies are taken by value so that they live in the coroutine's frame across every
// suspension; the step lambdas below capture them by reference.
QCoro::Task<std::unique_ptr<AppScope>> initializeTovrin(BootDependencies deps) {
    BootTrace trace(deps.clock);
    auto chrome = trace.step(QStringLiteral("system chrome"), [] { return configureSystemChrome(); });
    co_await chrome;
    auto edgeToEdge = trace.step(QStringLiteral("edge-to-edge flag"), [] { return initEdgeToEdgeFlag(); });
    co_await edgeToEdge;
    auto urlProtocol = trace.step(QStringLiteral("desktop url protocol"), [&] {
        return registerDesktopUrlProtocol(deps.urlSchemeRegistrar, deps.executablePath);
    });
    co_await urlProtocol;

    // Shared because the container keeps the database after this coroutine has ended. init() must
    // complete before prefsBox() is used below.
    auto localDatabase = std::make_shared<LocalDatabase>();
    auto database = trace.step(QStringLiteral("database"), [&] { return localDatabase->init(); });
    co_await database;

    // Counted in the next step's time, as the trace intends.
    auto prefs = std::make_shared<PreferencesService>(localDatabase->prefsBox());
    auto deviceStorage = std::make_shared<DeviceStorageService>(deps.credentialStore, localDatabase->prefsBox());
    // Reads the onboarding flag once, so the bootstrap holds its value as of this start.
    auto bootstrap = std::make_shared<AppBootstrap>(AppBootstrap{prefs->onboardingComplete()});

    auto nimbraStep =
        trace.step(QStringLiteral("nimbra"), [&] { return deps.initializeNimbra(deviceStorage, prefs); });
    std::shared_ptr<Nimbra> nimbra = co_await nimbraStep;
    trace.ready();

    std::vector<ProviderOverride> overrides{
        ProviderOverride::of(deviceStorageProvider, deviceStorage),
        ProviderOverride::of(localDatabaseProvider, localDatabase),
        ProviderOverride::of(appBootstrapProvider, bootstrap),
        ProviderOverride::of(nimbraProvider, nimbra),
    };
    // An empty dependency adds no override, which leaves the provider's own default in place.
    if (deps.toasts)
        overrides.push_back(ProviderOverride::of(toastsProvider, deps.toasts));
    if (deps.shareSheet)
        overrides.push_back(ProviderOverride::of(shareSheetProvider, deps.shareSheet));
    if (deps.appLinkReceiver)
        overrides.push_back(ProviderOverride::of(appLinkReceiverProvider, deps.appLinkReceiver));
    for (auto &wired : featureWiring())
        overrides.push_back(std::move(wired));
    co_return std::make_unique<AppScope>(std::move(overrides));
}

} // namespace tovrin
