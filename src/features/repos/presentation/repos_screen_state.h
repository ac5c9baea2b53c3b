#pragma once

#include "core/platform/url_launcher.h"
#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "features/repos/presentation/github_authorization_return_notifier.h"
#include "features/repos/presentation/repos_notifier.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class ProjectService;
class SyncStatusNotifier;
class Toasts;

// The Repositories tab while it is shown: which flow runs (one at a time), the repository being
// reconnected, the wait for GitHub's return with its 700 ms fallback, the last return handled
// and the search text; and, read from the repositories state, every text, count and list the
// tab draws. Flows that outlive the screen stop after their next await without a toast.
class ReposScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    // While signed out, whether that is known (a LoadState value): Loading until the stored
    // session has answered, Failed when its read failed. Only Ready offers a sign-in.
    Q_PROPERTY(int accountLoad READ accountLoad NOTIFY signedInChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    // The linked repositories and their evidence as stored here (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
    // Some flow runs: every control that starts one is disabled.
    Q_PROPERTY(bool flowRunning READ flowRunning NOTIFY busyChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY busyChanged)
    Q_PROPERTY(bool recovering READ recovering NOTIFY busyChanged)
    // The owner/name whose link flow runs, else empty.
    Q_PROPERTY(QString linkingName READ linkingName NOTIFY busyChanged)
    Q_PROPERTY(bool waitingForReturn READ waitingForReturn NOTIFY busyChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)

    Q_PROPERTY(bool loadingAccess READ loadingAccess NOTIFY changed)
    Q_PROPERTY(bool showAccessSkeleton READ showAccessSkeleton NOTIFY changed)
    Q_PROPERTY(int authorizedCount READ authorizedCount NOTIFY changed)
    Q_PROPERTY(QString accessLine READ accessLine NOTIFY changed)
    Q_PROPERTY(QString authorizedTitle READ authorizedTitle NOTIFY changed)
    // The "No authorized repositories match …" line, or empty.
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY changed)
    Q_PROPERTY(bool showNoRepositories READ showNoRepositories NOTIFY changed)
    Q_PROPERTY(QString accessError READ accessError NOTIFY changed)
    // The access error under a list that is still shown, or empty.
    Q_PROPERTY(QString staleListLine READ staleListLine NOTIFY changed)
    // Rows: fullName, isPrivate, accountLine, connectionId, linkState ("none", "attention",
    // "healthy"), stateLine, reauthorize, branch, selected, pickBranch (the branch read is gone:
    // the main button opens the branch sheet).
    Q_PROPERTY(tovrin::KeyedListModel *repositories READ repositories CONSTANT)
    // Rows: connectionId, fullName, branch (the branch read).
    Q_PROPERTY(tovrin::KeyedListModel *missing READ missing CONSTANT)
    Q_PROPERTY(QString missingTitle READ missingTitle NOTIFY changed)
    Q_PROPERTY(QString evidenceTitle READ evidenceTitle NOTIFY changed)
    // Shown instead of the rows; empty while there are rows.
    Q_PROPERTY(QString evidenceEmptyText READ evidenceEmptyText NOTIFY changed)
    // Rows: connectionId, sha, isClose, subject, detail.
    Q_PROPERTY(tovrin::KeyedListModel *evidence READ evidence CONSTANT)

public:
    static inline const QString kInstallMarker = QStringLiteral(":install");
    static inline const QString kRecoverMarker = QStringLiteral(":recover");
    static constexpr int kResumeFallbackMs = 700;

    struct Sources {
        // Made only once the signed-in page needs it.
        std::function<std::shared_ptr<ReposNotifier>()> notifier;
        std::shared_ptr<GitHubAuthorizationReturnNotifier> returns;
        std::shared_ptr<SyncStatusNotifier> syncStatus;
        std::shared_ptr<ProjectService> projects;
        std::shared_ptr<UrlLauncher> launcher;
        std::shared_ptr<Toasts> toasts;
    };

    explicit ReposScreenState(QObject *parent = nullptr);
    ~ReposScreenState() override;

    static Sources sourcesFrom(ProviderContainer &container);
    // Follows the sources from now on; the current GitHub return is handled after a zero delay
    // (QML: done on completion, from the engine's container).
    void start(Sources sources);

    bool signedIn() const { return m_signedIn; }
    int accountLoad() const { return m_accountLoad; }
    // Reads the stored session again (the account's "Try again").
    Q_INVOKABLE void readAccount();
    int loadState() const;
    Q_INVOKABLE void retry();
    // A sync runs, the silent one included: the header shows its ring.
    bool syncing() const {
        return m_notifier && (m_notifier->state().status == ReposStatus::syncing || m_notifier->state().silentSyncing);
    }
    bool flowRunning() const { return m_busyKey.has_value(); }
    bool installing() const { return m_busyKey == kInstallMarker; }
    bool recovering() const { return m_busyKey == kRecoverMarker; }
    QString linkingName() const;
    bool waitingForReturn() const { return m_waiting; }
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);

    bool loadingAccess() const;
    bool showAccessSkeleton() const;
    int authorizedCount() const;
    QString accessLine() const;
    QString authorizedTitle() const;
    QString noMatchText() const;
    bool showNoRepositories() const;
    QString accessError() const;
    QString staleListLine() const;
    KeyedListModel *repositories() { return &m_repositoryRows; }
    KeyedListModel *missing() { return &m_missingRows; }
    QString missingTitle() const;
    QString evidenceTitle() const;
    QString evidenceEmptyText() const;
    KeyedListModel *evidence() { return &m_evidenceRows; }

    // The installation flow; with a connection id, that repository is linked again to its
    // project once GitHub returns.
    Q_INVOKABLE void startInstallation(const QString &reconnectId = QString());
    Q_INVOKABLE void recoverInstallation();
    Q_INVOKABLE void refreshAccess();
    // Reads the projects and asks for the link sheet (linkSheetWanted); finishLink ends the flow.
    Q_INVOKABLE void startLink(const QString &fullName);
    // The sheet closed with a project id, or with an empty one when dismissed.
    Q_INVOKABLE void finishLink(const QString &fullName, const QString &projectId);
    Q_INVOKABLE void sync(const QString &connectionId);
    // Syncs every linked repository, then calls `done` (the account sync follows it).
    Q_INVOKABLE void syncAll(const QJSValue &done = QJSValue());
    Q_INVOKABLE void select(const QString &connectionId);
    // fullName, branch (the branch read), defaultBranch; empty when the connection is gone.
    Q_INVOKABLE QVariantMap connectionInfo(const QString &connectionId) const;
    // The default branch is stored as no tracked branch, so the default is followed.
    Q_INVOKABLE void setTrackedBranch(const QString &connectionId, const QString &branch);
    Q_INVOKABLE void unlink(const QString &connectionId);

    // The same flows, awaitable (tests).
    QCoro::Task<> runInstallation(bool recover, QString reconnectId);
    QCoro::Task<> runStartLink(QString fullName);
    QCoro::Task<> runFinishLink(QString fullName, QString projectId);
    QCoro::Task<> runRefreshAccess();
    QCoro::Task<QStringList> branchesFor(QString connectionId);
    QCoro::Task<> runUnlink(QString connectionId);
    QCoro::Task<> runSetTrackedBranch(QString connectionId, std::optional<QString> branch);

    // The application came back to the foreground (or left it).
    void applicationStateChanged(Qt::ApplicationState state);
    quint64 lastHandledReturn() const { return m_lastHandledReturn; }
    const ReposNotifier *notifier() const { return m_notifier.get(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void signedInChanged();
    void changed();
    void busyChanged();
    // Projects: a list of {id, name, key}; currentProjectId is empty when it is not linked.
    void linkSheetWanted(const QString &fullName, const QString &currentProjectId, const QVariantList &projects);

private:
    void followSignIn();
    void attach();
    void onState();
    void rebuildRows();
    // The evidence rows follow in the next event turn, once for every delivery of that turn.
    void scheduleEvidence();
    void rebuildEvidence();
    void setBusy(std::optional<QString> key);
    void setWaiting(bool waiting);
    void handleReturn();
    QCoro::Task<> runConnectedReturn(std::optional<RepoConnection> reconnecting);
    QCoro::Task<> runResumeFallback();
    void showSuccess(const QString &text);
    void showInfo(const QString &text);
    void showError(const QString &text);
    QList<InstalledGitHubRepository> filtered() const;
    std::optional<RepoConnection> connectionById(const QString &id) const;

    Sources m_sources;
    std::shared_ptr<ReposNotifier> m_notifier;
    bool m_signedIn = false;
    int m_accountLoad = LoadState::Ready;
    std::optional<QString> m_busyKey;
    std::optional<RepoConnection> m_reconnecting;
    bool m_waiting = false;
    QTimer m_resumeTimer;
    quint64 m_lastHandledReturn = 0;
    QString m_search;
    // What the rows were last built from, to skip rebuilding the lists when only the status moved.
    ReposState m_built;
    bool m_builtOnce = false;
    QString m_builtSearch;
    KeyedListModel m_repositoryRows;
    KeyedListModel m_missingRows;
    KeyedListModel m_evidenceRows;
    // Each evidence row with what it was made from, in the order shown: a link whose inputs did
    // not change keeps its row (shared values compare at once), so a delivery costs a comparison
    // per link.
    struct EvidenceSource {
        // Into m_evidenceLinks.
        qsizetype link = 0;
        QString title;
        QString repository;
        KeyedListModel::Row row;
    };
    // Connection ids and the names the rows show, for telling whether the rows can have changed.
    QStringList evidenceScope() const;
    int closingCommitCount() const;
    QList<EvidenceSource> m_evidenceBuilt;
    QList<CommitLink> m_evidenceLinks;
    QHash<QString, QString> m_evidenceTitles;
    QStringList m_evidenceScope;
    struct ClosingCount {
        QList<CommitLink> links;
        QStringList scope;
        QHash<QString, QString> taskProjects;
        int count = 0;
    };
    mutable std::optional<ClosingCount> m_closingCount;
    bool m_evidencePending = false;
};

} // namespace tovrin
