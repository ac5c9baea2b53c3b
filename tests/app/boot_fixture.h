#pragma once

#include "app/initialize_tovrin.h"
#include "core/platform/credential_store_memory.h"
#include "core/platform/url_scheme_registrar.h"
#include "nimbra/tovrin_nimbra.h"
#include "support/standin/standin_server.h"
#include "support/temp_app_data.h"

#include <stdexcept>

namespace tovrin::test {

// A start against the stand-in server, in a temporary profile.
struct BootFixture {
    TempAppData appData;
    StandInServer server;
    bool failNimbra = false;

    // Each call makes a new registrar and an empty credential store over the same profile. The
    // nimbra lambda captures this, so the fixture must outlive the start that uses the result.
    BootDependencies deps() {
        BootDependencies d;
        d.urlSchemeRegistrar = std::make_shared<FreedesktopUrlSchemeRegistrar>(appData.root() + "/applications",
                                                                              appData.root() + "/mimeapps.list");
        d.executablePath = "/usr/bin/tovrin";
        d.credentialStore = std::make_shared<InMemoryCredentialStore>();
        const QString base = server.baseUrl();
        d.initializeNimbra = [this, base](std::shared_ptr<DeviceStorageService> device,
                                          std::shared_ptr<PreferencesService> prefs) -> QCoro::Task<std::shared_ptr<Nimbra>> {
            // The flag is read when the step runs, not when deps() is called.
            if (failNimbra)
                throw std::runtime_error("Could not build the configuration facade");
            auto pending = initializeTovrinNimbra(std::move(device), std::move(prefs), base, Nimbra::Options{});
            co_return co_await std::move(pending);
        };
        return d;
    }
};

} // namespace tovrin::test
