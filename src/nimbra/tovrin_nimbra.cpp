/*
 * Connects the nimbra library to the program's logger and preferences and starts it. The shorter
 * start function takes the server address from the flavour settings and default options, then
 * awaits the longer one, which wraps the preferences service in a host and hands that to the
 * library. From then on the host's log, read and write calls end in the logger or that same
 * preferences service.
 */
#include "nimbra/tovrin_nimbra.h"

#include "core/config/flavor_config.h"
#include "core/database/preferences_service.h"
#include "core/utils/app_logger.h"

namespace tovrin {

TovrinNimbraHost::TovrinNimbraHost(std::shared_ptr<PreferencesService> prefs) : m_prefs(std::move(prefs)) {}

void TovrinNimbraHost::log(const QString &message, const std::optional<QString> &error) {
    if (error) {
        AppLogger::warn(QStringLiteral("[nimbra] ") + message + QStringLiteral(" — ") + *error);
        return;
    }
    AppLogger::info(QStringLiteral("[nimbra] ") + message);
    AppLogger::printToConsole(QStringLiteral("tovrin boot: [nimbra] ") + message);
}

std::optional<QString> TovrinNimbraHost::readPref(const QString &key) { return m_prefs->readRaw(key); }

QCoro::Task<void> TovrinNimbraHost::writePref(QString key, QString value) {
    // The coroutine frame keeps its own share of the service, so a suspended write does not depend
    // on the host object staying alive.
    auto prefs = m_prefs;
    auto written = prefs->writeRaw(key, value);
    co_await written;
}

QCoro::Task<std::shared_ptr<Nimbra>> initializeTovrinNimbra(std::shared_ptr<DeviceStorageService> deviceStorage,
                                                           std::shared_ptr<PreferencesService> prefs) {
    const QString baseUrl = FlavorConfigWrapper::apiBaseUrl();
    const Nimbra::Options defaults;
    auto initializing = initializeTovrinNimbra(deviceStorage, prefs, baseUrl, defaults);
    co_return co_await initializing;
}

// The arguments are taken by value, so they stay valid in the coroutine frame while the start is
// suspended.
QCoro::Task<std::shared_ptr<Nimbra>> initializeTovrinNimbra(std::shared_ptr<DeviceStorageService>,
                                                           std::shared_ptr<PreferencesService> prefs, QString baseUrl,
                                                           Nimbra::Options options) {
    std::shared_ptr<NimbraHost> host = std::make_shared<TovrinNimbraHost>(prefs);
    auto initializing = Nimbra::initialize(baseUrl, host, options);
    co_return co_await initializing;
}

const Provider<Nimbra> nimbraProvider{QStringLiteral("nimbraProvider")};

} // namespace tovrin
