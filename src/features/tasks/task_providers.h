#pragma once

#include "core/providers/provider_container.h"
#include "features/tasks/domain/actor_name_source.h"
#include "features/tasks/domain/roadmap_phase_source.h"
#include "features/tasks/domain/task_key_reserver.h"
#include "features/tasks/domain/task_repository.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/domain/task_view_preferences_service.h"

namespace tovrin {

// A SqlTaskRepository on the database of appDatabaseProvider.
extern const Provider<TaskRepository> taskRepositoryProvider;
// The next task number of a project; by default the reserveTaskKey of projectServiceProvider.
extern const Provider<TaskKeyReserver> taskKeyReserverProvider;
// The roadmap's phases in order; by default read from the scope and phase tables.
extern const Provider<RoadmapPhaseSource> taskPhaseSourceProvider;
// The closer named when a task is completed; by default nobody (no account).
extern const Provider<ActorNameSource> taskActorNameProvider;
extern const Provider<TaskService> taskServiceProvider;

// A StoredTaskViewPreferencesRepository on preferencesServiceProvider.
extern const Provider<TaskViewPreferencesRepository> taskViewPreferencesRepositoryProvider;
extern const Provider<TaskViewPreferencesService> taskViewPreferencesServiceProvider;

} // namespace tovrin
