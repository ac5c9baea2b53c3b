#pragma once

#include "app/app_link_receiver.h"
#include "app/app_scope.h"
#include "core/database/device_storage_service.h"
#include "core/database/preferences_service.h"
#include "core/platform/credential_store.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_scheme_registrar.h"
#include "core/utils/toasts.h"
#include "nimbra/nimbra.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovrin {

// What the boot steps work with; tests replace parts of it.
struct BootDependencies {
    using NimbraInitializer = std::function<QCoro::Task<std::shared_ptr<Nimbra>>(
        std::shared_ptr<DeviceStorageService>, std::shared_ptr<PreferencesService>)>;

    std::shared_ptr<UrlSchemeRegistrar> urlSchemeRegistrar;
    QString executablePath;
    // The protected store that device storage keeps credentials in.
    std::shared_ptr<CredentialStore> credentialStore;
    // The "nimbra" step's work; by default the remote configuration from the build's server.
    NimbraInitializer initializeNimbra;
    // The toasts the QML engine shows; the container hands them to C++ callers.
    std::shared_ptr<Toasts> toasts;
    // The share sheet the QML engine shows (ShareSheetHost); empty means the container's default.
    std::shared_ptr<ShareSheet> shareSheet;
    // Elapsed microseconds for the trace; empty means a real stopwatch.
    std::function<qint64()> clock;
    // Where app links arrive (this start's command line and forwarded ones); empty means none.
    std::shared_ptr<AppLinkReceiver> appLinkReceiver;
};

BootDependencies defaultBootDependencies();

// Runs the timed boot steps in order and completes with the application's scope, or fails with
// the first step's error.
QCoro::Task<std::unique_ptr<AppScope>> initializeTovrin(BootDependencies deps);

} // namespace tovrin
