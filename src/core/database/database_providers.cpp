/*
 * Defines the providers that connect the storage classes. The database must be installed and its
 * init() finished before the preferences box is read, because prefsBox() throws until then; the
 * preferences service gets its box through the same chain.
 */
#include "core/database/database_providers.h"
#include "core/database/local_data_clearer.h"

namespace tovrin {

const Provider<LocalDatabase> localDatabaseProvider{QStringLiteral("localDatabaseProvider")};
const Provider<LocalDataClearer> localDataServiceProvider{QStringLiteral("localDataServiceProvider")};

const Provider<KeyValueBox> prefsBoxProvider{QStringLiteral("prefsBoxProvider"), [](ProviderContainer &c) {
                                                 return c.read(localDatabaseProvider).prefsBox();
                                             }};

const Provider<PreferencesService> preferencesServiceProvider{
    QStringLiteral("preferencesServiceProvider"),
    [](ProviderContainer &c) { return std::make_shared<PreferencesService>(c.get(prefsBoxProvider)); }};

// This default has neither keyring nor legacy box, so what it is given lasts no longer than the
// process.
const Provider<DeviceStorageService> deviceStorageProvider{
    QStringLiteral("deviceStorageProvider"), [](ProviderContainer &) { return DeviceStorageService::memoryOnly(); }};

} // namespace tovrin
