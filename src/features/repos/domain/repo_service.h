#pragma once

#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/repos/domain/github_repository.h"
#include "features/repos/domain/repo_connection_repository.h"
#include "features/tasks/domain/task_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

struct RepoSyncResult {
    RepoSyncResult(int links = 0, int closed = 0, std::optional<GitHubFailure> kind = std::nullopt, bool gone = false,
                   std::optional<QDateTime> retry = std::nullopt)
        : linksSaved(links), tasksClosed(closed), failure(kind), branchGone(gone), retryAt(std::move(retry)) {}
    static RepoSyncResult refused(QString why) {
        RepoSyncResult result;
        result.refusal = std::move(why);
        return result;
    }

    // Links built in the run, including those already stored.
    int linksSaved = 0;
    // Distinct tasks the run marked done.
    int tasksClosed = 0;
    std::optional<GitHubFailure> failure;
    // The repository is there but the branch read is not (deleted or renamed on GitHub).
    bool branchGone = false;
    // When GitHub said asking again makes sense, for a rate limit or a refusal.
    std::optional<QDateTime> retryAt;
    // Why the run read and wrote nothing although the user may have asked for it (the account
    // holds the project and its roles are not read yet).
    std::optional<QString> refusal;
    bool operator==(const RepoSyncResult &) const = default;
};

// What linking a repository gave: the stored connection, or why the bridge refused it.
struct RepoConnectOutcome {
    std::optional<RepoConnection> connection;
    std::optional<GitHubFailure> failure;
    std::optional<QString> message;
    // The repository was linked when this began and unlinked while it waited: the later unlink
    // stands, nothing was stored, and there is nothing to tell.
    bool unlinked = false;
};

// The one place where repository links are made and changed and new commits are read. Commit
// keys of the linked project record commit links; closing keys mark their tasks done through
// the task service (which completes their open subtasks). On a project the user may only view,
// and on one the account holds while the roles are not read yet, this device writes nothing. Keeps no state of its own. The service may go (with
// its container) while a call waits: the call then ends at its next step with what it has,
// writing nothing more.
class RepoService {
public:
    using Clock = std::function<QDateTime()>;
    using IdGenerator = std::function<QString()>;

    static constexpr int kMaxPages = 5;
    static constexpr int kPageSize = 100;
    static constexpr qint64 kFirstLookBackSeconds = 7'776'000;

    RepoService(std::shared_ptr<RepoConnectionRepository> store, std::shared_ptr<GitHubRepository> github,
                std::shared_ptr<TaskService> tasks, std::shared_ptr<ProjectService> projects,
                std::shared_ptr<ProjectRolesSnapshot> roles, IdGenerator newId = &TaskService::newId,
                Clock clock = &db::currentStoredTime);

    QCoro::Task<QList<InstalledGitHubRepository>> installedRepositories();
    QCoro::Task<QUrl> startInstallation();
    QCoro::Task<QUrl> recoverInstallation();
    // A bridge refusal stores nothing and is reported in the outcome; other failures propagate.
    // A link of a project the user may only view is refused (ProjectStateError with the
    // refusal of a change to it) and nothing is written: the account would refuse it. Linking a
    // repository that has a row (found by name, or the one `relinking` names) updates that row,
    // and only while it is still there.
    QCoro::Task<RepoConnectOutcome> connect(QString owner, QString name, std::optional<QString> projectId,
                                            std::optional<QString> relinking = std::nullopt);
    // The connection goes; nothing is sent to the server. Refused as above.
    QCoro::Task<void> disconnect(QString connectionId);
    // A blank or absent branch follows the default branch. A change restarts the read from now.
    // Refused as above.
    QCoro::Task<void> setTrackedBranch(QString connectionId, std::optional<QString> branch);
    // Reads at most 5 pages of 100 new commits of the connection's branch and applies them. Its
    // end writes the evidence, the closed tasks and only the status, cursor and last sync time of
    // the row, in one transaction and only while the row still reads the same branch and project
    // (the user may change both meanwhile). A 404
    // on the branch of a repository that is still there follows a renamed default branch, or
    // reports the branch gone without marking the repository for reconnection. On a link of a
    // project the user may only view, the run asks GitHub for nothing and writes nothing.
    QCoro::Task<RepoSyncResult> sync(QString connectionId);
    // Every connection with a project, oldest first, one after the other. A run that fails in
    // another way (a malformed reply) is logged and reported as a server failure; the rest go on.
    // `each` hears every repository's result as it ends.
    using EachResult = std::function<void(const QString &connectionId, const RepoSyncResult &result)>;
    QCoro::Task<QList<RepoSyncResult>> syncAll(EachResult each = {});
    // Empty when they cannot be read.
    QCoro::Task<QStringList> branchesFor(QString connectionId);
    // GitHubException(notFound) when the connection is gone.
    QCoro::Task<CommitDetail> commitDetail(QString connectionId, QString sha);

    RepoStream<QList<RepoConnection>> watchConnections() { return m_store->watchConnections(); }
    RepoStream<QList<CommitLink>> watchLinks() { return m_store->watchLinks(); }

private:
    // The link belongs to a project the user may only view.
    bool viewOnly(const std::optional<QString> &projectId) const;
    // Whether a sync took the project to the account; false without one.
    QCoro::Task<bool> fromAccount(std::optional<QString> projectId);
    // Why this device may write nothing for the project: view-only, the access ended, or the
    // account holds it (`fromAccount`) and the roles are not read yet, so the user may be a viewer.
    std::optional<QString> refusal(const std::optional<QString> &projectId, bool fromAccount) const;
    // Throws ProjectStateError with that refusal.
    QCoro::Task<void> refuseIfViewOnly(std::optional<QString> projectId);
    QCoro::Task<RepoSyncResult> syncOnce(QString connectionId, bool mayFollowDefault);
    // What the commits mean for the project, written by nobody yet.
    struct Applied {
        // Links built, including those already stored.
        int built = 0;
        // Only those not stored yet.
        QList<CommitLink> links;
        // Tasks a closing key names that were open, in the order named.
        QStringList toClose;
    };
    QCoro::Task<Applied> apply(QList<RepoCommit> commits, RepoConnection connection, QDateTime now,
                               QString projectKey);

    std::shared_ptr<RepoConnectionRepository> m_store;
    std::shared_ptr<GitHubRepository> m_github;
    std::shared_ptr<TaskService> m_tasks;
    std::shared_ptr<ProjectService> m_projects;
    std::shared_ptr<ProjectRolesSnapshot> m_roles;
    IdGenerator m_newId;
    Clock m_clock;
    // Expires with the service; a call checks it after every wait before it touches a member.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tovrin
