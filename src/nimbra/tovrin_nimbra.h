#pragma once

#include "core/providers/provider_container.h"
#include "nimbra/nimbra.h"
#include "nimbra/nimbra_host.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tovrin {

class DeviceStorageService;
class PreferencesService;

// The program's side of the library: its log and the preferences box.
class TovrinNimbraHost : public NimbraHost {
public:
    explicit TovrinNimbraHost(std::shared_ptr<PreferencesService> prefs);

    // Without an error: info "[nimbra] <message>" and the console line "tovrin boot: [nimbra] <message>".
    // With one: warning "[nimbra] <message> — <error>".
    void log(const QString &message, const std::optional<QString> &error = std::nullopt) override;
    std::optional<QString> readPref(const QString &key) override;
    QCoro::Task<void> writePref(QString key, QString value) override;

private:
    std::shared_ptr<PreferencesService> m_prefs;
};

// The start-up step "nimbra": the facade on the flavour's server address, resolved once.
QCoro::Task<std::shared_ptr<Nimbra>> initializeTovrinNimbra(std::shared_ptr<DeviceStorageService> deviceStorage,
                                                           std::shared_ptr<PreferencesService> prefs);
// The same against another server address, with the facade's test seams.
QCoro::Task<std::shared_ptr<Nimbra>> initializeTovrinNimbra(std::shared_ptr<DeviceStorageService> deviceStorage,
                                                           std::shared_ptr<PreferencesService> prefs, QString baseUrl,
                                                           Nimbra::Options options);

// Overridden at start-up; no default.
extern const Provider<Nimbra> nimbraProvider;

} // namespace tovrin
