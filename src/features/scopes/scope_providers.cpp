/*
 * Wires up the scopes feature: each provider names an object and holds the function that builds it
 * from other providers. Reading a service pulls in its repository, which in turn pulls in the
 * database or the preferences service. The two roadmap providers instead adapt the tasks feature
 * to the interfaces the roadmap uses, so it does not depend on the task service directly.
 */
#include "features/scopes/scope_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/scopes/data/sql_scope_repository.h"
#include "features/scopes/data/stored_scope_view_preferences_repository.h"
#include "features/scopes/data/task_service_roadmap_task_source.h"
#include "features/tasks/task_providers.h"

namespace tovrin {

const Provider<ScopeRepository> scopeRepositoryProvider{
    QStringLiteral("scopeRepositoryProvider"), [](ProviderContainer &c) -> std::shared_ptr<ScopeRepository> {
        // The lambda spells out its return type because make_shared yields a pointer to the
        // concrete class, while this provider hands out the interface.
        return std::make_shared<SqlScopeRepository>(c.get(appDatabaseProvider));
    }};

const Provider<ScopeService> scopeServiceProvider{QStringLiteral("scopeServiceProvider"), [](ProviderContainer &c) {
                                                      return std::make_shared<ScopeService>(
                                                          c.get(scopeRepositoryProvider));
                                                  }};

const Provider<ScopeViewPreferencesRepository> scopeViewPreferencesRepositoryProvider{
    QStringLiteral("scopeViewPreferencesRepositoryProvider"),
    [](ProviderContainer &c) -> std::shared_ptr<ScopeViewPreferencesRepository> {
        return std::make_shared<StoredScopeViewPreferencesRepository>(c.get(preferencesServiceProvider));
    }};

const Provider<ScopeViewPreferencesService> scopeViewPreferencesServiceProvider{
    QStringLiteral("scopeViewPreferencesServiceProvider"), [](ProviderContainer &c) {
        return std::make_shared<ScopeViewPreferencesService>(c.get(scopeViewPreferencesRepositoryProvider));
    }};

namespace {

// Phases are placed through the task service, which applies the phase-order rule.
class TaskServicePhaseAssigner final : public PhaseAssigner {
public:
    explicit TaskServicePhaseAssigner(std::shared_ptr<TaskService> tasks) : m_tasks(std::move(tasks)) {}
    // Turns a refusal from the task service into a returned sentence, and no value means the phase
    // was assigned. Other exceptions are not caught here and reach whoever awaits the task. The
    // arguments are taken by value so that they live in the coroutine while it is suspended.
    QCoro::Task<std::optional<QString>> assignPhase(QString taskId, std::optional<QString> phaseId) override {
        try {
            auto pending = m_tasks->assignToPhase(std::move(taskId), std::move(phaseId));
            co_await std::move(pending);
        } catch (const TaskRefusal &refusal) {
            co_return refusal.sentence();
        }
        co_return std::nullopt;
    }

private:
    // Shared ownership keeps the task service alive for as long as the assigner exists.
    std::shared_ptr<TaskService> m_tasks;
};

} // namespace

const Provider<RoadmapTaskSource> roadmapTaskSourceProvider{
    QStringLiteral("roadmapTaskSourceProvider"), [](ProviderContainer &c) -> std::shared_ptr<RoadmapTaskSource> {
        return std::make_shared<TaskServiceRoadmapTaskSource>(c.get(taskServiceProvider));
    }};
const Provider<PhaseAssigner> phaseAssignerProvider{
    QStringLiteral("phaseAssignerProvider"), [](ProviderContainer &c) -> std::shared_ptr<PhaseAssigner> {
        return std::make_shared<TaskServicePhaseAssigner>(c.get(taskServiceProvider));
    }};

} // namespace tovrin
