/*
 * Keeps the published roles in step with the account. Changes of the sync status start loads, and
 * reload() runs them one after another through loadOnce(). A load asks the account, compares the
 * answer with the cached copy, has lost projects forgotten, writes the copy, publishes the map and
 * then has newly seen projects brought. Coroutines here may outlive the loader, so they check a
 * guarded pointer after a wait before they touch members again.
 */
#include "features/teams/domain/project_roles_loader.h"

#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/teams/domain/lost_project_keeper.h"

#include <QCoro/QCoroSignal>

namespace tovrin {

ProjectRolesLoader::ProjectRolesLoader(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)),
      m_snapshot(std::make_shared<ProjectRolesSnapshot>(m_deps.cache ? m_deps.cache->read() : std::nullopt)) {
    if (m_deps.ownership)
        m_deps.ownership->restart(TeamUsecases::owners(m_snapshot->roles()));
    followStatus();
    // followStatus() has just read the flag. When signed out, no load is started and the cached
    // map stays published.
    if (m_signedIn)
        invalidate();
}

ProjectRolesLoader::~ProjectRolesLoader() = default;

void ProjectRolesLoader::followStatus() {
    if (!m_deps.status)
        return;
    // Any activity other than LocalOnly counts as signed in.
    const auto read = [this] {
        const SyncStatusState &s = m_deps.status->state();
        return std::make_pair(s.activity != SyncActivity::LocalOnly, s.lastSyncedAt);
    };
    std::tie(m_signedIn, m_lastSyncedAt) = read();
    m_wasSignedIn = m_signedIn;
    m_snapshot->setSignedIn(m_signedIn);
    connect(m_deps.status.data(), &SyncStatusNotifier::stateChanged, this, [this, read] {
        // While a cycle runs the flag is lowered, so that it ends up telling whether this cycle,
        // and not an earlier one, moved the time.
        if (m_deps.status->syncing())
            m_cycleMovedTime = false;
        const auto [signedIn, lastSyncedAt] = read();
        // Status changes that touch neither the flag nor the time start no load.
        if (signedIn == m_signedIn && lastSyncedAt == m_lastSyncedAt)
            return;
        const bool flagChanged = signedIn != m_signedIn;
        if (lastSyncedAt != m_lastSyncedAt) {
            m_cycleMovedTime = true;
            // Reading the stored time at sign-in is no cycle of this session.
            m_synced = m_synced || (signedIn && !flagChanged);
        }
        // The next sign-in has to wait for a sync cycle of its own before projects are forgotten,
        // and may ask for the same project ids again.
        if (!signedIn) {
            m_synced = false;
            m_broughtFor.clear();
            listKept({});
        }
        m_signedIn = signedIn;
        m_lastSyncedAt = lastSyncedAt;
        m_snapshot->setSignedIn(signedIn);
        if (signedIn)
            m_wasSignedIn = true;
        if (flagChanged)
            emit signedInChanged();
        // Comes last because the coroutine runs at once up to its first real wait, and loadOnce()
        // reads the fields set above.
        invalidate();
    });
    // A sync within the second of the last one stores the same time: it still loads the roles.
    connect(m_deps.status.data(), &SyncStatusNotifier::syncCompleted, this, [this] {
        // If a cycle moves the time from 12:00:03 to 12:00:05, the handler above has already
        // started a load and this one only lowers the flag. If the next cycle stores 12:00:05
        // again, the flag is still down and the load starts here.
        const bool loadStarted = m_cycleMovedTime;
        m_cycleMovedTime = false;
        m_synced = m_synced || m_signedIn;
        if (m_signedIn && !loadStarted)
            invalidate();
    });
}

void ProjectRolesLoader::publish(std::optional<ProjectRoles> roles, std::optional<quint64> answer,
                                 QHash<QString, AccessEnded> ended) {
    // Must come before the next statement, which moves the roles away.
    if (m_deps.ownership)
        m_deps.ownership->setRoles(TeamUsecases::owners(roles), answer);
    m_snapshot->setRoles(std::move(roles), std::move(ended));
}

QCoro::Task<> ProjectRolesLoader::judgeShownKeys() {
    if (!m_deps.judgeShownKeys)
        co_return;
    // A failure is logged and goes no further, so the load that called this still reaches its
    // later steps.
    try {
        auto judging = m_deps.judgeShownKeys();
        co_await judging;
    } catch (...) {
        AppLogger::warn(QStringLiteral("The project keys shown only on this device were not judged again: ") +
                        AppLogger::describe(std::current_exception()));
    }
}

void ProjectRolesLoader::listKept(QList<KeptProject> kept) {
    if (m_deps.kept)
        m_deps.kept->setProjects(std::move(kept));
}

void ProjectRolesLoader::invalidate() {
    // The pointer is a parameter and not a capture: parameters live in the coroutine's frame,
    // while the lambda object is gone when this statement ends.
    [](QPointer<ProjectRolesLoader> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto running = self->reload();
        co_await running;
    }(this);
}

QCoro::Task<> ProjectRolesLoader::reload() {
    if (m_running) {
        // Requests are merged: three that arrive during one load cause a single further load.
        m_again = true;
        // Waits until the running chain (which now includes this request) has ended.
        while (m_running) {
            // Checked in a loop because a slot of loaded() may have started a new chain before
            // this waiter resumes.
            auto ended = qCoro(this, &ProjectRolesLoader::loaded);
            co_await ended;
        }
        co_return;
    }
    m_running = true;
    QPointer<ProjectRolesLoader> self(this);
    do {
        m_again = false;
        auto loading = loadOnce();
        co_await loading;
        if (!self)
            co_return;
    } while (m_again);
    // Lowered before the signal, so that waiters find no chain running and a slot may ask for a
    // new load.
    m_running = false;
    emit loaded();
}

QCoro::Task<> ProjectRolesLoader::loadOnce() {
    QPointer<ProjectRolesLoader> self(this);
    // A local owner keeps the cache alive while its own coroutine runs, even if the loader is
    // destroyed meanwhile.
    const std::shared_ptr<MembershipCache> cache = m_deps.cache;
    if (!m_signedIn) {
        // Only a real sign-out wipes the copy; the start-up's local-only moment is not one.
        if (m_wasSignedIn) {
            if (cache) {
                auto clearing = cache->clear();
                co_await clearing;
            }
            if (self) {
                publish(ProjectRoles(), std::nullopt);
                if (m_deps.ownership)
                    m_deps.ownership->restart(TeamUsecases::owners(ProjectRoles()));
            }
        }
        co_return;
    }
    // Numbered before it is sent: projects pulled here after this are not judged by its answer.
    const std::optional<quint64> ask = m_deps.ownership ? std::optional<quint64>(m_deps.ownership->rolesAsked()) : std::nullopt;
    auto asking = m_deps.service->memberships();
    const std::optional<ProjectRoles> fresh = co_await asking;
    if (!self)
        co_return;
    // No answer is not an empty answer: nothing is forgotten, the copy is left as it is, and the
    // roles are published without an answer number.
    if (!fresh) {
        // What is known of ended access stays until the account answers again.
        publish(cache ? cache->read() : m_snapshot->roles(), std::nullopt, m_snapshot->ended());
        co_return;
    }
    const bool settled = m_synced && !(m_deps.status && m_deps.status->syncing());
    const std::optional<ProjectRoles> cached = cache ? cache->read() : std::nullopt;
    const QSet<QString> removed = TeamUsecases::removedFrom(*fresh, cached);
    // Projects the account lost that stay here: read-only, and still in the copy.
    const auto withStayed = [&fresh](const QSet<QString> &stayed) {
        // With an answer of A as owner and B having stayed, the result is A as owner and B as
        // viewer.
        ProjectRoles roles = *fresh;
        for (const QString &projectId : stayed)
            roles.insert(projectId, ProjectRole::viewer);
        return roles;
    };
    if (!settled && !removed.isEmpty()) {
        // The copy stays, so a later load still sees what was lost and forgets it then. A project
        // already known to wait for its archive keeps that reason.
        QHash<QString, AccessEnded> ended;
        for (const QString &projectId : removed)
            ended.insert(projectId, m_snapshot->ended().value(projectId, AccessEnded::leavingAtSync));
        publish(withStayed(removed), ask, std::move(ended));
        auto judging = judgeShownKeys();
        co_await judging;
        co_return;
    }
    QSet<QString> stayed;
    QHash<QString, AccessEnded> ended;
    QList<KeptProject> kept;
    // The catch blocks below run before the loader is checked again, so they use only this copy
    // and other locals.
    const std::shared_ptr<ProjectRolesSnapshot> snapshot = m_snapshot;
    for (const QString &projectId : removed) {
        if (!m_deps.forgetProject)
            break;
        // Named before its row goes, so that a page open on it says why it went.
        snapshot->setLeft(projectId, true);
        try {
            auto forgetting = m_deps.forgetProject(projectId);
            co_await forgetting;
            if (!self)
                co_return;
            // Gone from the device: a membership regained later brings it again.
            m_broughtFor.remove(projectId);
        } catch (const KeptProjectFolderError &e) {
            AppLogger::warn(QStringLiteral("A project the account lost stays: its archive could not be written"));
            snapshot->setLeft(projectId, false);
            stayed.insert(projectId);
            ended.insert(projectId, AccessEnded::archiveNotWritten);
            kept.append({projectId, e.projectName(), e.folder()});
        } catch (...) {
            // Only the folder error carries a project name and a folder, so a project that stays
            // for another reason is not put on the user's list.
            AppLogger::warn(QStringLiteral("A project the account lost could not be removed: ") +
                            AppLogger::describe(std::current_exception()));
            snapshot->setLeft(projectId, false);
            stayed.insert(projectId);
            ended.insert(projectId, AccessEnded::leavingAtSync);
        }
        if (!self)
            co_return;
    }
    const ProjectRoles roles = withStayed(stayed);
    // Projects that stayed are written too: with A in the next answer and A and B in the copy, B
    // is found lost again and retried.
    if (cache) {
        auto writing = cache->write(roles);
        co_await writing;
    }
    if (!self)
        co_return;
    publish(roles, ask, std::move(ended));
    // Handed over even when empty, so that a project which has left by now drops off the list.
    listKept(std::move(kept));
    auto judging = judgeShownKeys();
    co_await judging;
    if (!self)
        co_return;
    QSet<QString> unseen;
    // Goes through the account's answer and not the merged roles: a project that merely stayed
    // must not be pulled again.
    for (auto it = fresh->constBegin(); it != fresh->constEnd(); ++it)
        if (!m_broughtFor.contains(it.key()))
            unseen.insert(it.key());
    // A load that is not settled returns before the ids are marked, so a later one can still bring
    // them.
    if (!settled || unseen.isEmpty() || !m_deps.bringProjects)
        co_return;
    // Marked before the wait, so a load that follows does not ask twice. The mark stays when the
    // pull fails, and goes at sign-out or when the project leaves.
    m_broughtFor += unseen;
    try {
        auto bringing = m_deps.bringProjects(std::move(unseen));
        co_await bringing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("The projects shared with the account were not pulled: ") +
                        AppLogger::describe(std::current_exception()));
    }
}

} // namespace tovrin
