#pragma once

#include "core/providers/provider_container.h"

namespace tovrin {

// Start-up facts handed to the route table.
struct AppBootstrap {
    bool onboardingComplete = false;
};

// Installed by the start-up; has no default.
inline const Provider<AppBootstrap> appBootstrapProvider{QStringLiteral("appBootstrapProvider")};

} // namespace tovrin
