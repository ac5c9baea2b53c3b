#include "features/tasks/presentation/task_tree_providers.h"

#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"

namespace tovrin {
namespace {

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
        if (auto s = status.lock())
            runSync(std::move(s), flush);
    });
}

} // namespace

const ProviderFamily<QString, TaskTreeNotifier> taskTreeNotifierProvider{
    QStringLiteral("taskTreeNotifierProvider"), [](ProviderContainer &c, const QString &projectId) {
        return std::make_shared<TaskTreeNotifier>(
            projectId, TaskTreeNotifier::Dependencies{c.get(taskServiceProvider), c.get(taskViewPreferencesServiceProvider),
                                                      c.get(projectWriteBlockProvider, projectId),
                                                      c.get(taskActorNameProvider), c.get(taskPhaseSourceProvider)});
    }};

const Provider<std::function<void()>> taskScreenIdleSyncProvider{
    QStringLiteral("taskScreenIdleSyncProvider"), [](ProviderContainer &c) { return syncAction(c, false); }};

const Provider<std::function<void()>> taskScreenExitSyncProvider{
    QStringLiteral("taskScreenExitSyncProvider"), [](ProviderContainer &c) { return syncAction(c, true); }};

const Provider<TaskScreenTimerFactory> taskScreenTimerFactoryProvider{
    QStringLiteral("taskScreenTimerFactoryProvider"), [](ProviderContainer &) {
        return std::make_shared<TaskScreenTimerFactory>([] { return std::make_unique<QtRevealTimer>(); });
    }};

} // namespace tovrin
