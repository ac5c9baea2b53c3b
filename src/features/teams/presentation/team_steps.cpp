#include "features/teams/presentation/team_steps.h"

#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/teams/domain/project_roles_loader.h"

namespace tovrin {

void launchTeamStep(QCoro::Task<> step, QString what) {
    [](QCoro::Task<> running, QString what) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (...) {
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
        }
    }(std::move(step), std::move(what));
}

std::function<QCoro::Task<bool>()> resyncThrough(const std::shared_ptr<SyncStatusNotifier> &status) {
    std::weak_ptr<SyncStatusNotifier> weak = status;
    return [weak]() -> QCoro::Task<bool> {
        const auto s = weak.lock();
        if (!s)
            co_return false;
        auto resyncing = s->resyncFromScratch();
        co_return co_await resyncing;
    };
}

std::function<void()> invalidateThrough(const std::shared_ptr<ProjectRolesLoader> &roles) {
    std::weak_ptr<ProjectRolesLoader> weak = roles;
    return [weak] {
        if (const auto loader = weak.lock())
            loader->invalidate();
    };
}

} // namespace tovrin
