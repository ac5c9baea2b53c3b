#pragma once

#include "core/providers/provider_container.h"
#include "features/account/domain/auth_service.h"

namespace tovrin {

class AuthNotifier;
class AuthFlow;

// Built from authRepositoryProvider, sessionManagerProvider and syncServiceProvider; waits for
// the sync status's running cycle before a session changes.
extern const Provider<AuthService> authServiceProvider;
// The one AuthNotifier of the program: its state outlives the page.
extern const Provider<AuthNotifier> authFormProvider;
extern const Provider<AuthFlow> authFlowProvider;

} // namespace tovrin
