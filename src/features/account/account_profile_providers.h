#pragma once

#include "core/providers/provider_container.h"
#include "features/account/domain/account_profile_service.h"

namespace tovrin {

// The profile and e-mail service on the main client and the session manager.
extern const Provider<AccountProfileService> accountProfileServiceProvider;

} // namespace tovrin
