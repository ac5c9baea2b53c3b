#pragma once

#include "core/providers/provider_container.h"
#include "features/scopes/domain/roadmap_task_source.h"
#include "features/scopes/domain/scope_repository.h"
#include "features/scopes/domain/scope_service.h"
#include "features/scopes/domain/scope_view_preferences_service.h"

namespace tovrin {

// App-wide, built on first read and kept while the container lives.
extern const Provider<ScopeRepository> scopeRepositoryProvider;
extern const Provider<ScopeService> scopeServiceProvider;
extern const Provider<ScopeViewPreferencesRepository> scopeViewPreferencesRepositoryProvider;
extern const Provider<ScopeViewPreferencesService> scopeViewPreferencesServiceProvider;

// What the roadmap needs of the tasks feature, both through taskServiceProvider.
extern const Provider<RoadmapTaskSource> roadmapTaskSourceProvider;
extern const Provider<PhaseAssigner> phaseAssignerProvider;

} // namespace tovrin
