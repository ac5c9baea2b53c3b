/*
 * Registers how the task feature's objects are built. Each provider pairs a name with a factory
 * that makes one concrete class and hands it out under the type the provider declares. Factories
 * get their own inputs from the container they are passed, so asking for the task service pulls in
 * the repository, the key reserver and the phase source, and through them the database and the
 * project service. View preferences form a separate chain, from the preferences service through
 * the stored repository to their own service.
 */
#include "features/tasks/task_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/projects/project_providers.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/data/stored_task_view_preferences_repository.h"
#include "features/tasks/project_service_key_reserver.h"

namespace tovrin {

const Provider<TaskRepository> taskRepositoryProvider{
    QStringLiteral("taskRepositoryProvider"),
    [](ProviderContainer &c) { return std::make_shared<SqlTaskRepository>(c.get(appDatabaseProvider)); }};

const Provider<TaskKeyReserver> taskKeyReserverProvider{
    QStringLiteral("taskKeyReserverProvider"),
    [](ProviderContainer &c) { return std::make_shared<ProjectServiceKeyReserver>(c.get(projectServiceProvider)); }};

const Provider<RoadmapPhaseSource> taskPhaseSourceProvider{
    QStringLiteral("taskPhaseSourceProvider"),
    [](ProviderContainer &c) { return std::make_shared<SqlRoadmapPhaseSource>(c.get(appDatabaseProvider)); }};

// LocalOnlyActorName needs nothing from the container, so the factory ignores it. The task service
// below is not given this source; code that needs the closer's name reads this provider itself.
const Provider<ActorNameSource> taskActorNameProvider{
    QStringLiteral("taskActorNameProvider"), [](ProviderContainer &) { return std::make_shared<LocalOnlyActorName>(); }};

const Provider<TaskService> taskServiceProvider{QStringLiteral("taskServiceProvider"), [](ProviderContainer &c) {
                                                    return std::make_shared<TaskService>(c.get(taskRepositoryProvider),
                                                                                         c.get(taskKeyReserverProvider),
                                                                                         c.get(taskPhaseSourceProvider));
                                                }};

const Provider<TaskViewPreferencesRepository> taskViewPreferencesRepositoryProvider{
    QStringLiteral("taskViewPreferencesRepositoryProvider"), [](ProviderContainer &c) {
        return std::make_shared<StoredTaskViewPreferencesRepository>(c.get(preferencesServiceProvider));
    }};

const Provider<TaskViewPreferencesService> taskViewPreferencesServiceProvider{
    QStringLiteral("taskViewPreferencesServiceProvider"), [](ProviderContainer &c) {
        return std::make_shared<TaskViewPreferencesService>(c.get(taskViewPreferencesRepositoryProvider));
    }};

} // namespace tovrin
