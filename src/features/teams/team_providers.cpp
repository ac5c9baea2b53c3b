#include "features/teams/team_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/account/account_providers.h"
#include "features/teams/data/api_release_approval_repository.h"
#include "features/teams/data/api_team_repository.h"

namespace tovrin {

const Provider<MembershipCache> membershipCacheProvider{
    QStringLiteral("membershipCacheProvider"), [](ProviderContainer &c) -> std::shared_ptr<MembershipCache> {
        try {
            return std::make_shared<MembershipCache>(c.get(localDatabaseProvider));
        } catch (...) {
            AppLogger::warn(QStringLiteral("Roles are kept without a local copy: ") + AppLogger::describe(std::current_exception()));
            return nullptr;
        }
    }};

const Provider<TeamRepository> teamRepositoryProvider{QStringLiteral("teamRepositoryProvider"), [](ProviderContainer &c) {
    return std::static_pointer_cast<TeamRepository>(
        std::make_shared<ApiTeamRepository>(std::make_shared<TeamClient>(c.get(tovrinApiClientProvider))));
}};

const Provider<TeamService> teamServiceProvider{QStringLiteral("teamServiceProvider"), [](ProviderContainer &c) {
    return std::make_shared<TeamService>(c.get(teamRepositoryProvider));
}};

const Provider<ReleaseApprovalRepository> releaseApprovalRepositoryProvider{
    QStringLiteral("releaseApprovalRepositoryProvider"), [](ProviderContainer &c) {
        return std::static_pointer_cast<ReleaseApprovalRepository>(std::make_shared<ApiReleaseApprovalRepository>(
            std::make_shared<ReleaseApprovalClient>(c.get(tovrinApiClientProvider))));
    }};

const Provider<ReleaseApprovalService> releaseApprovalServiceProvider{
    QStringLiteral("releaseApprovalServiceProvider"),
    [](ProviderContainer &c) { return std::make_shared<ReleaseApprovalService>(c.get(releaseApprovalRepositoryProvider)); }};

const Provider<ProjectRolesLoader> projectRolesProvider{QStringLiteral("projectRolesProvider"), [](ProviderContainer &c) {
    std::weak_ptr<db::AppDatabase> database = c.get(appDatabaseProvider);
    ProjectRolesLoader::Dependencies deps;
    deps.service = c.get(teamServiceProvider);
    deps.cache = c.get(membershipCacheProvider);
    deps.status = c.get(syncStatusProvider).get();
    deps.forgetProject = [database](QString projectId) -> QCoro::Task<void> {
        const auto db = database.lock();
        if (!db)
            co_return;
        auto forgetting = db->forgetProject(std::move(projectId));
        co_await forgetting;
    };
    return std::make_shared<ProjectRolesLoader>(std::move(deps));
}};

ProviderOverride teamRolesSnapshotWiring() {
    return ProviderOverride::with<ProjectRolesSnapshot>(projectRolesSnapshotProvider, [](ProviderContainer &c) {
        return c.get(projectRolesProvider)->snapshot();
    });
}

} // namespace tovrin
