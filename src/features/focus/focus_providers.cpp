/*
 * Wires the focus feature together: the service is built on the repository provider, which is
 * built on the app database provider. Each dependency is fetched through the container when its
 * factory runs.
 */
#include "features/focus/focus_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/focus/data/sql_work_session_repository.h"

namespace tovrin {

const Provider<WorkSessionRepository> workSessionRepositoryProvider{
    QStringLiteral("workSessionRepositoryProvider"),
    [](ProviderContainer &c) { return std::make_shared<SqlWorkSessionRepository>(c.get(appDatabaseProvider)); }};

const Provider<FocusService> focusServiceProvider{
    QStringLiteral("focusServiceProvider"),
    [](ProviderContainer &c) { return std::make_shared<FocusService>(c.get(workSessionRepositoryProvider)); }};

} // namespace tovrin
