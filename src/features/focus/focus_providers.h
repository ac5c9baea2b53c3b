#pragma once

#include "core/providers/provider_container.h"
#include "features/focus/domain/focus_service.h"
#include "features/focus/domain/work_session_repository.h"

namespace tovrin {

// A SqlWorkSessionRepository on the database of appDatabaseProvider.
extern const Provider<WorkSessionRepository> workSessionRepositoryProvider;
// The FocusService on that repository, with the whole-second clock of the database.
extern const Provider<FocusService> focusServiceProvider;

} // namespace tovrin
