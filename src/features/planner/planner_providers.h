#pragma once

#include "core/platform/notification_scheduler.h"
#include "core/providers/provider_container.h"
#include "features/planner/domain/planner_service.h"
#include "features/planner/reminders/reminder_service.h"
#include "features/planner/reminders/reminder_sync_notifier.h"

namespace tovrin {

// A SqlPlannerBlockStore on the database of appDatabaseProvider.
extern const Provider<PlannerBlockStore> plannerBlockStoreProvider;
// The PlannerService over the block repository, that store and the project service.
extern const Provider<PlannerService> plannerServiceProvider;
// The desktop notifications on the session bus.
extern const Provider<NotificationScheduler> notificationSchedulerProvider;
// The one ReminderService.
extern const Provider<ReminderService> reminderServiceProvider;
// The ReminderSyncNotifier; it watches from its first read until the container goes.
extern const Provider<ReminderSyncNotifier> reminderSyncProvider;

} // namespace tovrin
