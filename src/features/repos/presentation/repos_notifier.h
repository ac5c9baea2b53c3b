#pragma once

#include "core/widgets/load_state.h"
#include "features/repos/domain/repo_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

class ProjectService;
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
    std::optional<QString> error;
    std::optional<QString> selectedConnectionId;

    // The chosen connection; else the first authorised repository that is linked (owner/name
    // ignoring case); else the newest connection.
    std::optional<RepoConnection> selected() const;
    // The selected one alone when it has no project; else every connection of its project,
    // newest first.
    QList<RepoConnection> visibleConnections() const;
    // The links of the visible connections, newest authored first.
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
// in `error`. Lives for the rest of the run once made.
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

    ReposNotifier(std::shared_ptr<RepoService> repos, std::shared_ptr<ProjectService> projects,
                  std::shared_ptr<TaskService> tasks, QObject *parent = nullptr);
    ~ReposNotifier() override;

    const ReposState &state() const { return m_state; }
    // The linked repositories, their commit links, project names and task titles.
    LoadState::Value loadState() const { return m_load.value(); }
    // Reads those again.
    void retry();

    // Raises the failure again after noting it in `accessError`; the last good list stays.
    QCoro::Task<QList<InstalledGitHubRepository>> refreshAuthorizedRepositories();
    // The address to open in the browser, or nothing (the reason is in `error`).
    QCoro::Task<std::optional<QUrl>> startInstallation();
    QCoro::Task<std::optional<QUrl>> recoverInstallation();
    void markInstallationRecoveryNeeded();
    // Links the repository the text names to the project, then syncs it. False, with the reason
    // in `error`, when it is not linked.
    QCoro::Task<bool> connect(std::optional<QString> projectId, QString repositoryText);
    // Nothing while another link or sync runs.
    QCoro::Task<void> sync(QString connectionId);
    // A silent run leaves the status as it is and does not block a sync the user starts.
    QCoro::Task<void> syncAll(bool silent = false);
    void selectConnection(const QString &connectionId);
    QCoro::Task<void> setTrackedBranch(QString connectionId, std::optional<QString> branch);
    QCoro::Task<QStringList> branchesFor(QString connectionId);
    QCoro::Task<void> disconnect(QString connectionId);

signals:
    void stateChanged();
    // A sync the user started ended with this sentence; silent runs never report.
    void syncFailed(const QString &sentence);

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

    std::shared_ptr<RepoService> m_repos;
    std::shared_ptr<ProjectService> m_projects;
    std::shared_ptr<TaskService> m_tasks;
    ReposState m_state;
    bool m_firstSyncStarted = false;
    RepoStream<QList<RepoConnection>> m_connections;
    RepoStream<QList<CommitLink>> m_links;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projectStream;
    std::shared_ptr<db::QueryStream<QList<Task>>> m_taskStream;
    StreamsLoad m_load;
};

QString reposStatusName(ReposStatus status);

} // namespace tovrin
