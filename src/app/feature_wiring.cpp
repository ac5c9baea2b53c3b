#include "app/feature_wiring.h"

namespace tovrin {

std::vector<ProviderOverride> featureWiring() {
    std::vector<ProviderOverride> wiring;
    return wiring;
}

} // namespace tovrin
