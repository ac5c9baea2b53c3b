/*
 * Builds the team feature's objects inside the provider container and supplies four overrides that
 * tie the sync and the project roles to them. The roles loader is the centre: its snapshot feeds
 * the sync's access list, the rule for held changes and the snapshot provider. Several of these
 * objects need one another, so building them all at once would run in a circle. Callbacks
 * therefore capture the container and ask it for the keeper or the toast sink only when they run.
 * The container must outlive each object that holds such a callback.
 */
#include "features/teams/team_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "core/db/sql_value.h"
#include "core/utils/toast_sink.h"
#include "features/account/account_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/task_providers.h"
#include "features/teams/data/api_release_approval_repository.h"
#include "features/teams/data/api_team_repository.h"

namespace tovrin {

namespace {

// The roles loader hands it its snapshot once it is built (the loader is built after the sync
// status, which holds this); held weakly, so a list read that ends after the loader went asks
// nothing of it.
class TeamSyncHeldRoles final : public SyncHeldRoles {
public:
    // The snapshot is stored before the signal goes out, so a listener that calls reapplyRule() in
    // answer to it already gets the new roles.
    void follow(const std::shared_ptr<ProjectRolesSnapshot> &snapshot) {
        m_snapshot = snapshot;
        connect(snapshot.get(), &ProjectRolesSnapshot::changed, this, &SyncHeldRoles::changed);
        // Anyone who asked before this call was given an empty rule; the signal lets them ask
        // again.
        emit changed();
    }
    // The roles as they stand now, copied: the rule does not follow later changes.
    SyncReapplyRule reapplyRule() const override {
        const std::shared_ptr<ProjectRolesSnapshot> snapshot = m_snapshot.lock();
        // Reached both before follow() has run and after the snapshot is gone; the caller then
        // gets an empty rule.
        if (!snapshot)
            return {};
        return [roles = snapshot->roles(), unknown = snapshot->unknown()](const QString &kind, const QString &projectId, bool restores) {
            return TeamUsecases::reapplyRefusal(roles, unknown, kind, projectId, restores);
        };
    }

private:
    std::weak_ptr<ProjectRolesSnapshot> m_snapshot;
};

} // namespace

const Provider<MembershipCache> membershipCacheProvider{
    QStringLiteral("membershipCacheProvider"), [](ProviderContainer &c) -> std::shared_ptr<MembershipCache> {
        // A failure to open the database ends here as a null cache, so building the roles loader,
        // which asks for this provider, goes on.
        try {
            return std::make_shared<MembershipCache>(c.get(localDatabaseProvider));
        } catch (...) {
            AppLogger::warn(QStringLiteral("Roles are kept without a local copy: ") + AppLogger::describe(std::current_exception()));
            return nullptr;
        }
    }};

const Provider<TeamRepository> teamRepositoryProvider{QStringLiteral("teamRepositoryProvider"), [](ProviderContainer &c) {
    // The cast sets the lambda's return type to the interface pointer, which is what the provider
    // is declared to give.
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

const Provider<LostProjectKeeper> lostProjectKeeperProvider{
    QStringLiteral("lostProjectKeeperProvider"), [](ProviderContainer &c) {
        // All of these are fetched as soon as the keeper is built, the project service among them.
        // Code that the project service itself depends on must ask for the keeper from inside a
        // callback.
        LostProjectKeeper::Dependencies deps;
        deps.database = c.get(appDatabaseProvider);
        deps.projects = c.get(projectServiceProvider);
        deps.tasks = c.get(taskServiceProvider);
        deps.attachments = c.get(taskAttachmentServiceProvider);
        deps.files = c.get(attachmentFileStoreProvider);
        deps.toasts = c.get(toastSinkProvider);
        return std::make_shared<LostProjectKeeper>(std::move(deps));
    }};

const Provider<ProjectRolesLoader> projectRolesProvider{QStringLiteral("projectRolesProvider"), [](ProviderContainer &c) {
    // Held weakly, so the bringProjects callback below does not keep the database open.
    std::weak_ptr<db::AppDatabase> database = c.get(appDatabaseProvider);
    ProjectRolesLoader::Dependencies deps;
    deps.service = c.get(teamServiceProvider);
    deps.cache = c.get(membershipCacheProvider);
    deps.status = c.get(syncStatusProvider).get();
    // The keeper is read when a project leaves, not now: it reads the project service, whose
    // roles are this loader's.
    ProviderContainer *container = &c;
    // The container is read again after the first wait, through the closure, so the stored
    // callback must stay in place until its task has ended.
    deps.forgetProject = [container](QString projectId) -> QCoro::Task<void> {
        const std::shared_ptr<LostProjectKeeper> keeper = container->get(lostProjectKeeperProvider);
        auto leaving = keeper->leave(std::move(projectId));
        co_await leaving;
        // The status lists what the sync holds back: the project's entries went with it.
        const std::shared_ptr<SyncStatusNotifier> status = container->get(syncStatusProvider);
        auto refreshing = status->refreshStatus();
        co_await refreshing;
    };
    // A membership gained on another device: the pull from the cursor on never brings records
    // the account had before, so a project missing here comes with a pull from the beginning.
    QPointer<SyncStatusNotifier> status = c.get(syncStatusProvider).get();
    deps.bringProjects = [database, status](QSet<QString> projectIds) -> QCoro::Task<void> {
        // The locked pointer lives in the coroutine frame and keeps the database alive while the
        // read is suspended.
        const auto db = database.lock();
        if (!db || !status)
            co_return;
        // Stops at the first id without a row. With ids a and b and only a in the table, b gives
        // null and the answer is true; an empty set gives false and starts nothing.
        auto reading = db->read([projectIds](db::Connection &conn) {
            for (const QString &id : projectIds)
                if (db::isNull(conn.scalar(QStringLiteral("SELECT 1 FROM projects WHERE id = ?"), {id})))
                    return true;
            return false;
        });
        const bool missing = co_await reading;
        // Tested a second time because the notifier can be destroyed during the read, which turns
        // the QPointer null.
        if (!missing || !status)
            co_return;
        auto resyncing = status->resyncFromScratch();
        co_await resyncing;
    };
    // Kept in a local as well, because deps is moved into the loader before setRetry() is called
    // on it.
    const std::shared_ptr<KeptProjects> kept = c.get(keptProjectsProvider);
    deps.kept = kept;
    // The sync's key clash rule never moves another account's project.
    deps.ownership = c.get(syncProjectOwnershipProvider);
    // The callback holds the service weakly and locks it for one judging run only; once the
    // service is gone the call does nothing.
    deps.judgeShownKeys = [service = std::weak_ptr<SyncService>(c.get(syncServiceProvider))]() -> QCoro::Task<void> {
        if (const auto s = service.lock()) {
            auto judging = s->judgeShownKeys();
            co_await judging;
        }
    };
    auto loader = std::make_shared<ProjectRolesLoader>(std::move(deps));
    // "Apply mine again" on the held list follows these roles.
    if (const auto held = std::dynamic_pointer_cast<TeamSyncHeldRoles>(c.get(syncHeldRolesProvider)))
        held->follow(loader->snapshot());
    // The loader was handed `kept`, so a strong pointer back to the loader here could form a ring
    // in which neither is freed.
    kept->setRetry([weak = std::weak_ptr<ProjectRolesLoader>(loader)] {
        if (const auto l = weak.lock())
            l->invalidate();
    });
    return loader;
}};

// Gives the sync its own view of the roles, worked out afresh from the whole snapshot at each
// change and not patched step by step.
ProviderOverride teamSyncRolesWiring() {
    return ProviderOverride::with<SyncProjectRoles>(syncProjectRolesProvider, [](ProviderContainer &c) {
        auto roles = std::make_shared<SyncProjectRoles>();
        const std::shared_ptr<ProjectRolesSnapshot> snapshot = c.get(projectRolesProvider)->snapshot();
        // The target is a plain pointer because it is also the context object of the connection
        // below: when it is destroyed the connection goes with it, and the lambda is not called on
        // a dead object.
        const auto tell = [weak = std::weak_ptr<ProjectRolesSnapshot>(snapshot), target = roles.get()] {
            if (const auto s = weak.lock()) {
                const QList<QString> ended = s->ended().keys();
                target->setAccess(TeamUsecases::syncAccess(s->roles(), QSet<QString>(ended.cbegin(), ended.cend())));
            }
        };
        QObject::connect(snapshot.get(), &ProjectRolesSnapshot::changed, roles.get(), tell);
        // The signal reports later changes only, so the roles already loaded are passed on once by
        // hand.
        tell();
        return roles;
    });
}

ProviderOverride teamSyncServiceWiring() {
    return ProviderOverride::with<SyncService>(syncServiceProvider, [](ProviderContainer &c) {
        auto service = std::make_shared<SyncService>(c.get(syncLocalRepositoryProvider), c.get(syncRemoteRepositoryProvider));
        // Read when a deletion arrives, not now: the keeper reads the project service, whose roles
        // follow the sync.
        ProviderContainer *container = &c;
        // The keeper's shared pointer sits in the coroutine frame, which keeps it alive while the
        // work is being kept. Its optional text goes back to the sync unchanged.
        service->setProjectDeletionKeeper([container](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
            const std::shared_ptr<LostProjectKeeper> keeper = container->get(lostProjectKeeperProvider);
            auto keeping = keeper->keepBeforeDeletion(std::move(work));
            co_return co_await keeping;
        });
        // The same late lookup as for whole projects, but through the keeper's separate path for
        // single records.
        service->setRecordDeletionKeeper([container](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
            const std::shared_ptr<LostProjectKeeper> keeper = container->get(lostProjectKeeperProvider);
            auto keeping = keeper->keepBeforeRecordDeletion(std::move(work));
            co_return co_await keeping;
        });
        service->setKeptNotice([container](const QString &sentence) { container->get(toastSinkProvider)->showInfoInFull(sentence); });
        return service;
    });
}

ProviderOverride teamSyncHeldRolesWiring() {
    // The roles loader finds this object by a dynamic cast to the concrete type. With another
    // implementation behind the provider the cast gives null and follow() is not called.
    return ProviderOverride::with<SyncHeldRoles>(syncHeldRolesProvider, [](ProviderContainer &) {
        return std::static_pointer_cast<SyncHeldRoles>(std::make_shared<TeamSyncHeldRoles>());
    });
}

ProviderOverride teamRolesSnapshotWiring() {
    // Asking for the snapshot also asks for the loader and what it depends on, so readers share
    // the very object the loader updates.
    return ProviderOverride::with<ProjectRolesSnapshot>(projectRolesSnapshotProvider, [](ProviderContainer &c) {
        return c.get(projectRolesProvider)->snapshot();
    });
}

} // namespace tovrin
