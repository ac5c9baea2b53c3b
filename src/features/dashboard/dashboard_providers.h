#pragma once

#include "core/providers/provider_container.h"
#include "features/dashboard/domain/dashboard_week_repository.h"

namespace tovrin {

// A SqlDashboardWeekRepository on the database of appDatabaseProvider.
extern const Provider<DashboardWeekRepository> dashboardWeekRepositoryProvider;

} // namespace tovrin
