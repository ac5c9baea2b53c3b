#include "features/scopes/scope_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/scopes/data/sql_scope_repository.h"
#include "features/scopes/data/stored_scope_view_preferences_repository.h"

namespace tovrin {

const Provider<ScopeRepository> scopeRepositoryProvider{
    QStringLiteral("scopeRepositoryProvider"), [](ProviderContainer &c) -> std::shared_ptr<ScopeRepository> {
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

const Provider<RoadmapTaskSource> roadmapTaskSourceProvider{QStringLiteral("roadmapTaskSourceProvider")};
const Provider<PhaseAssigner> phaseAssignerProvider{QStringLiteral("phaseAssignerProvider")};

} // namespace tovrin
