#pragma once

#include "core/widgets/load_state.h"
#include "features/repos/domain/repo_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class ProjectService;
class SyncStatusNotifier;
class TaskService;

// In declaration order.
enum class ReposStatus { loading, ready, connecting, syncing };

// What the Repositories screen shows.
struct ReposState {
    ReposStatus status = ReposStatus::loading;
    // Oldest first.
    QList<RepoConnection> connections;
    // In the server's order.
    QList<InstalledGitHubRepository> authorizedRepositories;
    bool isLoadingAccess = true;
    std::optional<QString> accessError;
    // Newest authored first.
    QList<CommitLink> links;
    QHash<QString, QString> projectNames;
    QHash<QString, QString> taskTitles;
    // Task id to its project id: evidence recorded through a link since removed still shows
    // under its task's project (a repository unlinked and linked again keeps its history).
    QHash<QString, QString> taskProjects;
    std::optional<QString> error;
    std::optional<QString> selectedConnectionId;
    // The first-opening (or retry) sync of every repository runs; no status, but the tab shows it.
    bool silentSyncing = false;
    // Connection id to the branch its last sync found gone from GitHub.
    QHash<QString, QString> goneBranches;

    // The chosen connection; else the first authorised repository that is linked (owner/name
    // ignoring case); else the newest connection.
    std::optional<RepoConnection> selected() const;
    // The selected one alone when it has no project; else every connection of its project,
    // newest first.
    QList<RepoConnection> visibleConnections() const;
    // The links of the visible connections, and those recorded through a link since removed
    // whose task is in the selected project; newest authored first.
    QList<CommitLink> visibleLinks() const;
    // The same, as positions in `links`.
    QList<qsizetype> visibleLinkIndexes() const;
    bool hasVisibleLinks() const;
    // Distinct (connection, sha) pairs among the visible closing links.
    int visibleClosingCommitCount() const;
    // Connection id to owner/name.
    QHash<QString, QString> repoNames() const;
};

// The state holder of the Repositories screen: the linked repositories and their evidence from
// the store, the repositories the GitHub App may read, and one operation at a time (the status
// is the guard). Every operation ends with the status ready, whatever failed; its sentence is
// in `error` and, for an operation the user started, told through `failed`. Lives for the rest
// of the run once made.
class ReposNotifier : public QObject {
    Q_OBJECT

public:
    static inline const QString kAccessRefreshFailed = QStringLiteral("Could not refresh GitHub access.");
    static inline const QString kSignInFirst = QStringLiteral("Sign in to Tovrin before connecting GitHub.");
    static inline const QString kRecoveryNeeded = QStringLiteral("Tovrin could not finish linking the approved GitHub App.");
    static inline const QString kUnreadableRepository = QStringLiteral("Use owner/repository, or paste its URL");
    static inline const QString kRepositoryRefused =
        QStringLiteral("GitHub would not accept that. Check the name, and that the GitHub App has access to it.");
    static inline const QString kOffline = QStringLiteral("No connection. Try again when you are back online.");
    static inline const QString kUnreachable = QStringLiteral("Could not reach GitHub.");
    static inline const QString kSyncFailed = QStringLiteral("Could not sync commits. Try again.");
    static inline const QString kUnlinkFailed = QStringLiteral("Could not unlink the repository. Try again.");
    static inline const QString kBranchChangeFailed = QStringLiteral("Could not change the branch. Try again.");
    // Retries after a failed sync, one each time the window comes back once the wait is over.
    static constexpr int kMaxRetries = 3;
    // The wait before a retry when GitHub named none, times the retries made so far plus one.
    static constexpr qint64 kRetryStepSeconds = 30;
    using Clock = std::function<QDateTime()>;

    // "The branch dev is gone from GitHub. Choose another branch."
    static QString branchGoneSentence(const QString &branch);

    ReposNotifier(std::shared_ptr<RepoService> repos, std::shared_ptr<ProjectService> projects,
                  std::shared_ptr<TaskService> tasks, QObject *parent = nullptr, Clock clock = {});
    ~ReposNotifier() override;

    const ReposState &state() const { return m_state; }
    // The linked repositories, their commit links, project names and task titles.
    LoadState::Value loadState() const { return m_load.value(); }
    // Reads those again.
    void retry();

    // Refreshes the authorised list without waiting; a failure is already in accessError.
    void refreshQuietly();
    // Raises the failure again after noting it in `accessError`; the last good list stays.
    QCoro::Task<QList<InstalledGitHubRepository>> refreshAuthorizedRepositories();
    // The address to open in the browser, or nothing (the reason is in `error`).
    QCoro::Task<std::optional<QUrl>> startInstallation();
    QCoro::Task<std::optional<QUrl>> recoverInstallation();
    void markInstallationRecoveryNeeded();
    // Links the repository the text names to the project, then syncs it. False, with the reason
    // in `error`, when it is not linked. Asked for while a sync or another link runs, it waits
    // for that to end and then links: a button the user pressed is never dropped. With
    // `relinking`, that connection is linked again; when the user unlinked it meanwhile, nothing
    // is linked and nothing said.
    QCoro::Task<bool> connect(std::optional<QString> projectId, QString repositoryText,
                              std::optional<QString> relinking = std::nullopt);
    // Nothing while a link or a sync the user started runs; during the silent sync it waits for
    // that to end, so the two never read the same repository at once.
    QCoro::Task<void> sync(QString connectionId);
    // A silent run leaves the status as it is (it shows as silentSyncing) and tells nothing.
    QCoro::Task<void> syncAll(bool silent = false);
    void selectConnection(const QString &connectionId);
    QCoro::Task<void> setTrackedBranch(QString connectionId, std::optional<QString> branch);
    QCoro::Task<QStringList> branchesFor(QString connectionId);
    QCoro::Task<void> disconnect(QString connectionId);

    // Who is signed in (nothing when signed out). Another account, or none, forgets the
    // authorised list, the texts, the selection and the retries; a new account's list is read.
    void setAccount(const std::optional<QString> &account);
    // Calls setAccount now and on every change of the sync status's account.
    void followAccount(SyncStatusNotifier *status);
    // The window came back: a failed sync is retried once its wait is over, a bounded number of
    // times ("It will retry on its own").
    void applicationActivated();
    // When the next retry may run, while one is due.
    std::optional<QDateTime> retryAt() const { return m_retryAt; }

signals:
    void stateChanged();
    // An operation the user started (link, sync, branch change, unlink, installation) was
    // refused or failed with this sentence; silent runs never report.
    void failed(const QString &sentence);
    // A link or sync ended; whoever waits for its turn looks again.
    void settled();

private:
    void watchStreams();
    void setState(ReposState state);
    template <class Edit>
    void edit(Edit change) {
        ReposState next = m_state;
        change(next);
        setState(std::move(next));
    }
    QCoro::Task<std::optional<QUrl>> installAddress(bool recover);
    QCoro::Task<RepoSyncResult> runSync(QString connectionId, bool *threw);
    // Returns once no link or sync runs (the silent one included); false when the notifier went.
    QCoro::Task<bool> untilIdle(bool ignoreStatus = false);
    bool idle() const;
    void noteResult(const QString &connectionId, const RepoSyncResult &result);
    // After a run: schedules a retry for a failure that says it will retry, else forgets it.
    void planRetry(bool failed, const std::optional<QDateTime> &retryAt);

    std::shared_ptr<RepoService> m_repos;
    std::shared_ptr<ProjectService> m_projects;
    std::shared_ptr<TaskService> m_tasks;
    ReposState m_state;
    bool m_firstSyncStarted = false;
    Clock m_clock;
    std::optional<QDateTime> m_retryAt;
    int m_retries = 0;
    bool m_accountKnown = false;
    std::optional<QString> m_account;
    RepoStream<QList<RepoConnection>> m_connections;
    RepoStream<QList<CommitLink>> m_links;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projectStream;
    std::shared_ptr<db::QueryStream<QList<Task>>> m_taskStream;
    StreamsLoad m_load;
};

QString reposStatusName(ReposStatus status);

} // namespace tovrin
