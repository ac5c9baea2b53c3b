/*
 * Builds the week repository on the container's database and hands it out as the abstract type,
 * hiding the SQL class.
 */
#include "features/dashboard/dashboard_providers.h"

#include "core/db/app_database.h"
#include "features/dashboard/data/sql_dashboard_week_repository.h"

namespace tovrin {

const Provider<DashboardWeekRepository> dashboardWeekRepositoryProvider{
    QStringLiteral("dashboardWeekRepositoryProvider"),
    [](ProviderContainer &c) { return std::make_shared<SqlDashboardWeekRepository>(c.get(appDatabaseProvider)); }};

} // namespace tovrin
