#pragma once

#include "core/database/device_storage_service.h"
#include "core/database/key_value_store.h"
#include "core/database/local_database.h"
#include "core/database/preferences_service.h"
#include "core/providers/provider_container.h"

namespace tovrin {

// The LocalDatabase that start-up installs; no default.
extern const Provider<LocalDatabase> localDatabaseProvider;
// The open preferences box of that LocalDatabase.
extern const Provider<KeyValueBox> prefsBoxProvider;
extern const Provider<PreferencesService> preferencesServiceProvider;
// The service that start-up installs; memory-only when nothing was installed.
extern const Provider<DeviceStorageService> deviceStorageProvider;

} // namespace tovrin
