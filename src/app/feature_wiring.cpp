#include "app/feature_wiring.h"

#include "core/database/local_data_clearer.h"
#include "core/sync/sync_remote_repository.h"
#include "core/sync/sync_status_notifier.h"
#include "features/dashboard/domain/dashboard_card_source.h"
#include "features/account/account_providers.h"
#include "features/account/domain/session_account_source.h"
#include "features/repos/repos_providers.h"
#include "features/settings/settings_providers.h"
#include "features/tasks/domain/actor_name_source.h"
#include "features/tasks/task_providers.h"
#include "features/teams/team_providers.h"

namespace tovrin {

namespace {

// The name a completed task records: the signed-in profile's label, as the sync status last
// read it from the session.
class SignedInActorName final : public ActorNameSource {
public:
    explicit SignedInActorName(std::shared_ptr<SessionAccountSource> account) : m_account(std::move(account)) {}
    std::optional<QString> currentActorName() const override { return m_account->lastLabel(); }

private:
    std::shared_ptr<SessionAccountSource> m_account;
};

// Home's place for the releases waiting on the signed-in user.
class PendingApprovalsDashboardCard final : public DashboardCardSource {
public:
    QUrl card() const override { return QUrl(QStringLiteral("qrc:/Tovrin/Teams/qml/PendingApprovalsSection.qml")); }
};

const Provider<SessionAccountSource> sessionAccountSourceProvider{
    QStringLiteral("sessionAccountSourceProvider"),
    [](ProviderContainer &c) { return std::make_shared<SessionAccountSource>(c.get(sessionManagerProvider)); }};

} // namespace

std::vector<ProviderOverride> featureWiring() {
    std::vector<ProviderOverride> wiring;
    // The sync talks to the account through the main client, whose token is kept fresh.
    wiring.push_back(ProviderOverride::with<SyncRemoteRepository>(syncRemoteRepositoryProvider, [](ProviderContainer &c) {
        auto client = std::make_shared<SyncClient>(c.get(tovrinApiClientProvider));
        return std::static_pointer_cast<SyncRemoteRepository>(std::make_shared<SyncApiRepository>(std::move(client)));
    }));
    wiring.push_back(ProviderOverride::with<SyncAccountSource>(syncAccountSourceProvider, [](ProviderContainer &c) {
        return std::static_pointer_cast<SyncAccountSource>(c.get(sessionAccountSourceProvider));
    }));
    wiring.push_back(ProviderOverride::with<ActorNameSource>(taskActorNameProvider, [](ProviderContainer &c) {
        return std::static_pointer_cast<ActorNameSource>(
            std::make_shared<SignedInActorName>(c.get(sessionAccountSourceProvider)));
    }));
    wiring.push_back(ProviderOverride::with<LocalDataClearer>(localDataServiceProvider, makeLocalDataService));
    // Every access check follows the roles the teams feature loads.
    wiring.push_back(teamRolesSnapshotWiring());
    wiring.push_back(teamSyncRolesWiring());
    wiring.push_back(teamSyncServiceWiring());
    wiring.push_back(teamSyncHeldRolesWiring());
    wiring.push_back(ProviderOverride::with<DashboardCardSource>(dashboardPendingApprovalsProvider, [](ProviderContainer &) {
        return std::static_pointer_cast<DashboardCardSource>(std::make_shared<PendingApprovalsDashboardCard>());
    }));
    // Home's repositories card is the repositories feature's snapshot.
    wiring.push_back(reposDashboardCardWiring());
    return wiring;
}

} // namespace tovrin
