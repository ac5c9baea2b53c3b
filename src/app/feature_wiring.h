#pragma once

#include "core/providers/provider_container.h"

#include <vector>

namespace tovrin {

// Entries that core declares and features implement (the sync's server side, the account behind
// the sync status, the local data reset): the one list of them, given to the app's container.
std::vector<ProviderOverride> featureWiring();

} // namespace tovrin
