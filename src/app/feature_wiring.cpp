#include "app/feature_wiring.h"

#include "core/database/local_data_clearer.h"
#include "features/settings/settings_providers.h"

namespace tovrin {

std::vector<ProviderOverride> featureWiring() {
    std::vector<ProviderOverride> wiring;
    wiring.push_back(ProviderOverride::with<LocalDataClearer>(localDataServiceProvider, makeLocalDataService));
    return wiring;
}

} // namespace tovrin
