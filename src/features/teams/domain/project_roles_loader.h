#pragma once

#include "core/sync/kept_projects.h"
#include "core/sync/sync_local_repository.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/teams/domain/membership_cache.h"
#include "features/teams/domain/team_service.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace tovrin {

class SyncStatusNotifier;

// Loads the signed-in user's roles from the server, forgets the projects the user lost, keeps
// the device's copy, and publishes the map to the snapshot every access check reads. A lost
// project that is still on the device (waiting for a sync, or its archive could not be written)
// is published as a viewer's, so nothing more is written to it, and is kept in the copy so each
// later load tries again; the roles of every other project apply whatever happens to it. Loads run
// one at a time: a load asked for while one runs follows it, so an older answer can never
// forget projects or rewrite the copy after a newer one. Forgetting and bringing projects wait
// for a sync cycle of this session to have completed and for no cycle to run: changes made
// before the start are pushed before their project can leave the device.
class ProjectRolesLoader : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        std::shared_ptr<TeamService> service;
        // Optional: without it nothing is cached and nothing is forgotten.
        std::shared_ptr<MembershipCache> cache;
        // The signed-in flag and the last sync time; optional (signed out without it).
        QPointer<SyncStatusNotifier> status;
        // Removes one project and everything under it from this device, without pushing deletions.
        std::function<QCoro::Task<void>(QString projectId)> forgetProject;
        // Brings the records of projects the user is a member of that this device may not hold
        // (a membership gained on another device); asked once per project id per run while the
        // project stays on the device.
        std::function<QCoro::Task<void>(QSet<QString> projectIds)> bringProjects;
        // Optional: where the projects that could not leave are listed for the user.
        std::shared_ptr<KeptProjects> kept;
        // Optional: told of every map published and of every read from the account, so the
        // sync's key clash rule knows whose each project is.
        std::shared_ptr<SyncProjectOwnership> ownership;
        // Optional: judges the project keys shown only on this device again after an answer.
        std::function<QCoro::Task<void>()> judgeShownKeys;
    };

    explicit ProjectRolesLoader(Dependencies deps, QObject *parent = nullptr);
    ~ProjectRolesLoader() override;

    // Holds the cached map until the first load yields.
    const std::shared_ptr<ProjectRolesSnapshot> &snapshot() const { return m_snapshot; }
    bool signedIn() const { return m_signedIn; }
    bool loading() const { return m_running; }

    // Asks for a load; runs after the current one when one is running. Completes when no load
    // is left to run.
    QCoro::Task<> reload();
    // reload() without waiting (accepting an invitation, handing a project on).
    void invalidate();

signals:
    // A load ended (whatever it yielded).
    void loaded();
    void signedInChanged();

private:
    QCoro::Task<> loadOnce();
    // `answer`: the read from the account the roles came from; nothing for the kept copy.
    void publish(std::optional<ProjectRoles> roles, std::optional<quint64> answer, QHash<QString, AccessEnded> ended = {});
    QCoro::Task<> judgeShownKeys();
    void listKept(QList<KeptProject> kept);
    void followStatus();

    Dependencies m_deps;
    std::shared_ptr<ProjectRolesSnapshot> m_snapshot;
    bool m_signedIn = false;
    // Start-up shows local-only until the session is read: that is not a sign-out.
    bool m_wasSignedIn = false;
    std::optional<QDateTime> m_lastSyncedAt;
    // The running or last sync cycle moved the last sync time (and so started a load already).
    bool m_cycleMovedTime = false;
    // A sync cycle of this session has completed.
    bool m_synced = false;
    QSet<QString> m_broughtFor;
    bool m_running = false;
    bool m_again = false;
};

} // namespace tovrin
