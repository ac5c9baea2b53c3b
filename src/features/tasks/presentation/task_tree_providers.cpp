/*
 * Builds, on request from the provider container, what the project page and its task sheets run
 * on: the tree and file notifiers, the sync actions, the file opener, the clock and the timers.
 * Sync actions and the reminder request hold their notifiers weakly: once a notifier is gone, a
 * sync action does nothing and the request yields false.
 */
#include "features/tasks/presentation/task_tree_providers.h"

#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/planner/planner_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/task_providers.h"

#include <QDesktopServices>
#include <QUrl>

namespace tovrin {
namespace {

// Taking the shared pointer by value keeps the notifier alive in the coroutine frame until the
// sync ends. The caller drops the task, so a std::exception is logged here or nobody would see it.
QCoro::Task<> runSync(std::shared_ptr<SyncStatusNotifier> status, bool flush) {
    try {
        auto sync = flush ? status->flushPendingOnExit() : status->syncNow();
        co_await sync;
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Project page sync failed: ") + QString::fromUtf8(e.what()));
    }
}

std::shared_ptr<std::function<void()>> syncAction(ProviderContainer &c, bool flush) {
    std::weak_ptr<SyncStatusNotifier> status = c.get(syncStatusProvider);
    return std::make_shared<std::function<void()>>([status, flush] {
        // The returned task is dropped on purpose: the action returns at the first suspension and
        // the sync runs on by itself.
        if (auto s = status.lock())
            runSync(std::move(s), flush);
    });
}

// The one call into the reminders: asks whether notifications can be shown and, when they can,
// plans the reminders again at once.
ReminderPermissionRequest reminderPermission(ProviderContainer &c) {
    std::weak_ptr<ReminderSyncNotifier> reminders = c.get(reminderSyncProvider);
    return [reminders]() -> QCoro::Task<bool> {
        // Captures live in the closure, not in the coroutine frame, so the weak pointer is read
        // only before the first co_await; the local shared pointer carries the notifier across the
        // wait.
        auto notifier = reminders.lock();
        if (!notifier)
            co_return false;
        auto request = notifier->requestPermissionsAndSync();
        const bool allowed = co_await request;
        co_return allowed;
    };
}

} // namespace

const ProviderFamily<QString, TaskTreeNotifier> taskTreeNotifierProvider{
    QStringLiteral("taskTreeNotifierProvider"), [](ProviderContainer &c, const QString &projectId) {
        // Filled by position, so the order must match the fields of Dependencies.
        return std::make_shared<TaskTreeNotifier>(
            projectId, TaskTreeNotifier::Dependencies{c.get(taskServiceProvider), c.get(taskViewPreferencesServiceProvider),
                                                      c.get(projectWriteBlockProvider, projectId),
                                                      c.get(taskActorNameProvider), c.get(taskPhaseSourceProvider),
                                                      reminderPermission(c)});
    }};

const Provider<std::function<void()>> taskScreenIdleSyncProvider{
    QStringLiteral("taskScreenIdleSyncProvider"), [](ProviderContainer &c) { return syncAction(c, false); }};

const Provider<std::function<void()>> taskScreenExitSyncProvider{
    QStringLiteral("taskScreenExitSyncProvider"), [](ProviderContainer &c) { return syncAction(c, true); }};

const ProviderFamily<QString, TaskFilesNotifier> taskFilesNotifierProvider{
    QStringLiteral("taskFilesNotifierProvider"), [](ProviderContainer &c, const QString &taskId) {
        return std::make_shared<TaskFilesNotifier>(taskId, c.get(taskAttachmentServiceProvider));
    }};

const Provider<FileOpener> taskFileOpenerProvider{QStringLiteral("taskFileOpenerProvider"), [](ProviderContainer &) {
    // fromLocalFile keeps characters such as # in a file name as part of the path.
    return std::make_shared<FileOpener>(
        [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
}};

const Provider<TaskClock> taskSheetClockProvider{QStringLiteral("taskSheetClockProvider"), [](ProviderContainer &) {
    return std::make_shared<TaskClock>([] { return QDateTime::currentDateTime(); });
}};

const Provider<TaskScreenTimerFactory> taskScreenTimerFactoryProvider{
    QStringLiteral("taskScreenTimerFactoryProvider"), [](ProviderContainer &) {
        // Each call makes a new timer, owned by the caller.
        return std::make_shared<TaskScreenTimerFactory>([] { return std::make_unique<QtRevealTimer>(); });
    }};

} // namespace tovrin
