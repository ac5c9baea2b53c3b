/*
 * Tells the provider container how to build the objects of the repositories feature. Each factory
 * asks the container for what it needs, so requesting the notifier also brings in the service, and
 * through it the connection store and the GitHub access. Factories for interfaces cast their
 * concrete class to the interface, which keeps that class out of the callers' sight. The
 * dashboard's card is wired separately, through an override that the caller installs.
 */
#include "features/repos/repos_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/account_providers.h"
#include "features/dashboard/domain/dashboard_card_source.h"
#include "features/projects/project_providers.h"
#include "features/repos/data/github_client.h"
#include "features/repos/data/sql_repo_connection_repository.h"
#include "features/tasks/task_providers.h"

namespace tovrin {

namespace {

class RepositorySnapshotCardSource final : public DashboardCardSource {
public:
    // The path is resolved at run time, so moving or renaming the QML file needs the same change
    // here; the compiler does not notice a mismatch.
    QUrl card() const override { return QUrl(QStringLiteral("qrc:/Tovrin/Repos/qml/RepositorySnapshotCard.qml")); }
};

} // namespace

const Provider<RepoConnectionRepository> repoConnectionRepositoryProvider{
    QStringLiteral("repoConnectionRepositoryProvider"), [](ProviderContainer &c) {
        return std::static_pointer_cast<RepoConnectionRepository>(
            std::make_shared<SqlRepoConnectionRepository>(c.get(appDatabaseProvider)));
    }};

const Provider<RepoTokenStore> repoTokenStoreProvider{QStringLiteral("repoTokenStoreProvider"), [](ProviderContainer &c) {
    return std::static_pointer_cast<RepoTokenStore>(std::make_shared<LocalRepoTokenStore>(c.get(deviceStorageProvider)));
}};

const Provider<GitHubRepository> githubRepositoryProvider{
    QStringLiteral("githubRepositoryProvider"), [](ProviderContainer &c) {
        return std::static_pointer_cast<GitHubRepository>(
            std::make_shared<GitHubApiRepository>(std::make_shared<GitHubClient>(c.get(tovrinApiClientProvider))));
    }};

const Provider<RepoService> repoServiceProvider{QStringLiteral("repoServiceProvider"), [](ProviderContainer &c) {
    return std::make_shared<RepoService>(c.get(repoConnectionRepositoryProvider), c.get(githubRepositoryProvider),
                                         c.get(taskServiceProvider), c.get(projectServiceProvider),
                                         c.get(projectRolesSnapshotProvider));
}};

const Provider<ReposNotifier> reposNotifierProvider{QStringLiteral("reposNotifierProvider"), [](ProviderContainer &c) {
    // It is returned only after followAccount has run, so nobody receives a notifier that does not
    // follow the account yet. followAccount gets a bare pointer, which passes on no ownership.
    auto notifier = std::make_shared<ReposNotifier>(c.get(repoServiceProvider), c.get(projectServiceProvider),
                                                    c.get(taskServiceProvider));
    // The notifier outlives the screen: it follows sign-out and the next sign-in itself.
    notifier->followAccount(c.get(syncStatusProvider).get());
    return notifier;
}};

// It needs nothing from the container. Whoever reports a return and whoever handles it must both
// get the notifier through this provider, or they would hold different objects.
const Provider<GitHubAuthorizationReturnNotifier> githubAuthorizationReturnProvider{
    QStringLiteral("githubAuthorizationReturnProvider"),
    [](ProviderContainer &) { return std::make_shared<GitHubAuthorizationReturnNotifier>(); }};

ProviderOverride reposDashboardCardWiring() {
    // This only describes the replacement; it takes effect once the caller hands it to a
    // container.
    return ProviderOverride::with<DashboardCardSource>(dashboardRepositoriesCardProvider, [](ProviderContainer &) {
        return std::static_pointer_cast<DashboardCardSource>(std::make_shared<RepositorySnapshotCardSource>());
    });
}

} // namespace tovrin
