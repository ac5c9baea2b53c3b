#pragma once

#include "core/database/local_data_clearer.h"
#include "core/providers/provider_container.h"

#include <memory>

namespace tovrin {

// The local data reset on this container's database, device storage, preferences and reminder
// service, with an attachment file store of its own. The app wires it as localDataServiceProvider.
std::shared_ptr<LocalDataClearer> makeLocalDataService(ProviderContainer &container);

} // namespace tovrin
