/*
 * Wires up the planner's objects: each provider pairs a name with a factory that gets what it
 * needs from the container and returns a shared object. One chain runs from the database through
 * the block store to the planner service, another from the notification scheduler to the reminder
 * service. The sync notifier joins both with the task and project services.
 */
#include "features/planner/planner_providers.h"

#include "core/database/database_providers.h"
#include "core/platform/dbus_notification_scheduler.h"
#include "features/focus/focus_providers.h"
#include "features/planner/data/sql_planner_block_store.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"

namespace tovrin {

// The other provider is named inside the lambda and read only when that runs, so this definition
// does not depend on which source file's globals are initialized first.
const Provider<PlannerBlockStore> plannerBlockStoreProvider{
    QStringLiteral("plannerBlockStoreProvider"),
    [](ProviderContainer &c) { return std::make_shared<SqlPlannerBlockStore>(c.get(appDatabaseProvider)); }};

const Provider<PlannerService> plannerServiceProvider{
    QStringLiteral("plannerServiceProvider"), [](ProviderContainer &c) {
        return std::make_shared<PlannerService>(c.get(timeBlockRepositoryProvider), c.get(plannerBlockStoreProvider),
                                                c.get(projectServiceProvider));
    }};

const Provider<NotificationScheduler> notificationSchedulerProvider{
    QStringLiteral("notificationSchedulerProvider"),
    [](ProviderContainer &) { return std::make_shared<DbusNotificationScheduler>(); }};

const Provider<ReminderService> reminderServiceProvider{
    QStringLiteral("reminderServiceProvider"),
    [](ProviderContainer &c) { return std::make_shared<ReminderService>(c.get(notificationSchedulerProvider)); }};

const Provider<ReminderSyncNotifier> reminderSyncProvider{
    QStringLiteral("reminderSyncProvider"), [](ProviderContainer &c) {
        return std::make_shared<ReminderSyncNotifier>(c.get(reminderServiceProvider), c.get(plannerServiceProvider),
                                                      c.get(taskServiceProvider), c.get(projectServiceProvider));
    }};

} // namespace tovrin
