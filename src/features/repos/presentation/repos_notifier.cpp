/*
 * Works out what the Repositories screen shows from one state value and runs the operations that
 * change it. Database streams and coroutines write through edit, which changes a copy, puts it in
 * place and emits stateChanged. The status and silentSyncing together act as the lock for links
 * and syncs: a run sets one of them, clears it at its end and then emits settled, on which
 * untilIdle looks again. Coroutines hold a QPointer to the notifier, because it may be destroyed
 * while they wait. Sync outcomes pass through planRetry, and applicationActivated starts the retry
 * once it is due.
 */
#include "features/repos/presentation/repos_notifier.h"

#include "core/network/api_failure.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/projects/domain/services/project_service.h"
#include "features/repos/domain/repo_usecases.h"
#include "features/tasks/domain/task_service.h"

#include <QGuiApplication>
#include <qcoro/qcorosignal.h>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace tovrin {

namespace {

// GitHub ignores case in owner and repository names, so Acme/App and acme/app are the same
// repository.
bool sameName(const InstalledGitHubRepository &repository, const RepoConnection &connection) {
    return repository.owner.compare(connection.owner, Qt::CaseInsensitive) == 0 &&
           repository.name.compare(connection.name, Qt::CaseInsensitive) == 0;
}

} // namespace

QString reposStatusName(ReposStatus status) {
    switch (status) {
    case ReposStatus::loading:
        return QStringLiteral("loading");
    case ReposStatus::ready:
        return QStringLiteral("ready");
    case ReposStatus::connecting:
        return QStringLiteral("connecting");
    case ReposStatus::syncing:
        break;
    }
    // Only syncing gets here. With no default in the switch, the compiler can still warn when a
    // new status is not handled.
    return QStringLiteral("syncing");
}

std::optional<RepoConnection> ReposState::selected() const {
    if (connections.isEmpty())
        return std::nullopt;
    // A chosen id whose connection is no longer in the list falls through to the rules below, so a
    // stale choice still gives a repository while one is linked.
    if (selectedConnectionId) {
        for (const RepoConnection &c : connections)
            if (c.id == *selectedConnectionId)
                return c;
    }
    // The authorised list is the outer loop, so its order decides: with b, a authorised and a, b
    // linked, the result is b.
    for (const InstalledGitHubRepository &repository : authorizedRepositories) {
        for (const RepoConnection &c : connections)
            if (sameName(repository, c))
                return c;
    }
    // The newest; of equal times the later one in the (oldest first) list.
    const RepoConnection *newest = &connections.first();
    for (const RepoConnection &c : connections)
        if (c.createdAt >= newest->createdAt)
            newest = &c;
    return *newest;
}

QList<RepoConnection> ReposState::visibleConnections() const {
    const std::optional<RepoConnection> chosen = selected();
    if (!chosen)
        return {};
    // Two empty project ids compare equal, so without this return every connection that has no
    // project would be shown together.
    if (!chosen->projectId)
        return {*chosen};
    QList<RepoConnection> visible;
    for (const RepoConnection &c : connections)
        if (c.projectId == chosen->projectId)
            visible.append(c);
    std::stable_sort(visible.begin(), visible.end(),
                     [](const RepoConnection &a, const RepoConnection &b) { return a.createdAt > b.createdAt; });
    return visible;
}

namespace {

// Which links the selected repository shows: those of the visible connections, and those of
// removed connections whose task belongs to the selected project.
class VisibleLinks {
public:
    // The visible connections are either one without a project or several of the same project, so
    // the first one's project stands for them. The ids of existing connections are gathered only
    // with a project, because contains needs them only then.
    explicit VisibleLinks(const ReposState &s) : m_state(s) {
        const QList<RepoConnection> visible = s.visibleConnections();
        for (const RepoConnection &c : visible)
            m_ids.insert(c.id);
        if (!visible.isEmpty() && visible.first().projectId) {
            m_project = *visible.first().projectId;
            for (const RepoConnection &c : s.connections)
                m_existing.insert(c.id);
        }
    }
    bool any() const { return !m_ids.isEmpty(); }
    // A link whose connection still exists but is not visible is refused, even when its task is in
    // the selected project. Only a link whose connection is no longer listed is judged by its
    // task, and a task missing from taskProjects refuses it.
    bool contains(const CommitLink &l) const {
        if (m_ids.contains(l.repoConnectionId))
            return true;
        if (!m_project || m_existing.contains(l.repoConnectionId))
            return false;
        const auto project = m_state.taskProjects.constFind(l.taskId);
        return project != m_state.taskProjects.cend() && *project == *m_project;
    }

private:
    // A reference, not a copy: the state must outlive this object. The methods below keep to that
    // by making it a local variable.
    const ReposState &m_state;
    QSet<QString> m_ids;
    QSet<QString> m_existing;
    std::optional<QString> m_project;
};

} // namespace

QList<qsizetype> ReposState::visibleLinkIndexes() const {
    const VisibleLinks shown(*this);
    if (!shown.any())
        return {};
    QList<qsizetype> visible;
    visible.reserve(links.size());
    for (qsizetype i = 0; i < links.size(); ++i)
        if (shown.contains(links[i]))
            visible.append(i);
    // Strictly newer, so links of equal time count as sorted and keep their order in the list.
    const auto newerFirst = [this](qsizetype a, qsizetype b) { return links[a].authoredAt > links[b].authoredAt; };
    // The store already gives them newest first; sorting thousands of links again costs a frame.
    if (!std::is_sorted(visible.cbegin(), visible.cend(), newerFirst))
        std::stable_sort(visible.begin(), visible.end(), newerFirst);
    return visible;
}

QList<CommitLink> ReposState::visibleLinks() const {
    QList<CommitLink> visible;
    for (const qsizetype i : visibleLinkIndexes())
        visible.append(links[i]);
    return visible;
}

bool ReposState::hasVisibleLinks() const {
    const VisibleLinks shown(*this);
    return shown.any() && std::any_of(links.cbegin(), links.cend(), [&](const CommitLink &l) { return shown.contains(l); });
}

// A commit that closes two tasks has two links but counts once, while the same sha under two
// connections counts twice. The line break keeps the parts of the key apart: without it, a with bc
// and ab with c would be one key.
int ReposState::visibleClosingCommitCount() const {
    const VisibleLinks shown(*this);
    QSet<QString> commits;
    for (const CommitLink &l : links)
        if (l.action == CommitAction::close && shown.contains(l))
            commits.insert(l.repoConnectionId + QLatin1Char('\n') + l.sha);
    return int(commits.size());
}

QHash<QString, QString> ReposState::repoNames() const {
    QHash<QString, QString> names;
    for (const RepoConnection &c : connections)
        names.insert(c.id, c.fullName());
    return names;
}

QString ReposNotifier::branchGoneSentence(const QString &branch) {
    return QStringLiteral("The branch ") + branch + QStringLiteral(" is gone from GitHub. Choose another branch.");
}

ReposNotifier::ReposNotifier(std::shared_ptr<RepoService> repos, std::shared_ptr<ProjectService> projects,
                             std::shared_ptr<TaskService> tasks, QObject *parent, Clock clock)
    : QObject(parent), m_repos(std::move(repos)), m_projects(std::move(projects)), m_tasks(std::move(tasks)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    // Without a QGuiApplication the pointer is null, and applicationActivated then runs only when
    // called directly.
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationActivated();
        });
    // Connected before the streams are watched, so a change of the load state during the first
    // watch is passed on too.
    QObject::connect(&m_load, &StreamsLoad::changed, this, &ReposNotifier::stateChanged);
    watchStreams();
    // Runs from the event loop, after the constructor has returned, so the caller can connect to
    // the signals first. With this as context it is dropped when the notifier is destroyed before
    // then.
    QTimer::singleShot(0, this, &ReposNotifier::refreshQuietly);
}

void ReposNotifier::retry() {
    if (m_load.value() == LoadState::Failed)
        watchStreams();
}

// A stream that fails is not "no repositories" or "not linked": the load state says so.
void ReposNotifier::watchStreams() {
    // Cleared first, because m_load is given raw pointers to streams that the members below own,
    // and those members are about to be reassigned.
    m_load.clear();
    m_connections = m_repos->watchConnections();
    m_connections->onValue(this, [this](const QList<RepoConnection> &list) {
        edit([&](ReposState &s) {
            s.connections = list;
            // The first value of the connections or of the projects ends the loading. Later values
            // leave the status alone, so a store update during a sync cannot release the guard.
            if (s.status == ReposStatus::loading)
                s.status = ReposStatus::ready;
        });
        if (!list.isEmpty() && !m_firstSyncStarted) {
            // Set before the call and not reset by retry, so reading the streams again starts no
            // second opening sync. An empty list leaves it unset, and the first repository linked
            // later starts it.
            m_firstSyncStarted = true;
            // The returned task is dropped: a QCoro task starts at once and runs on without a
            // holder.
            syncAll(true);
        }
    });
    m_projectStream = m_projects->watchAll();
    m_projectStream->onValue(this, [this](const QList<Project> &list) {
        edit([&](ReposState &s) {
            // Rebuilt from the whole list, so a project that was deleted or renamed leaves no old
            // entry behind.
            s.projectNames.clear();
            for (const Project &p : list)
                s.projectNames.insert(p.id(), p.name());
            if (s.status == ReposStatus::loading)
                s.status = ReposStatus::ready;
        });
    });
    m_taskStream = m_tasks->watchAll();
    m_taskStream->onValue(this, [this](const QList<Task> &list) {
        edit([&](ReposState &s) {
            s.taskTitles.clear();
            s.taskProjects.clear();
            for (const Task &t : list) {
                s.taskTitles.insert(t.id(), t.title());
                s.taskProjects.insert(t.id(), t.projectId());
            }
        });
    });
    // Read after the task titles, so the evidence rows are first built with their titles.
    m_links = m_repos->watchLinks();
    m_links->onValue(this, [this](const QList<CommitLink> &list) { edit([&](ReposState &s) { s.links = list; }); });
    for (db::QueryStreamBase *stream : std::initializer_list<db::QueryStreamBase *>{
             m_connections.get(), m_projectStream.get(), m_taskStream.get(), m_links.get()})
        m_load.watch(stream);
}

ReposNotifier::~ReposNotifier() = default;

// The new state is in place before the signal, so a slot that reads state() sees the finished
// change. The signal goes out even when nothing differs.
void ReposNotifier::setState(ReposState state) {
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<QList<InstalledGitHubRepository>> ReposNotifier::refreshAuthorizedRepositories() {
    QPointer<ReposNotifier> self(this);
    edit([](ReposState &s) {
        s.isLoadingAccess = true;
        s.accessError.reset();
    });
    // The exception is kept rather than passed on at once, so a single edit ends isLoadingAccess
    // on both paths. It is raised again below even when the notifier is gone.
    std::exception_ptr failure;
    QList<InstalledGitHubRepository> list;
    try {
        auto fetching = m_repos->installedRepositories();
        list = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        edit([&](ReposState &s) {
            s.isLoadingAccess = false;
            if (failure) {
                s.accessError = kAccessRefreshFailed;
            } else {
                s.authorizedRepositories = list;
                s.accessError.reset();
            }
        });
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return list;
}

QCoro::Task<std::optional<QUrl>> ReposNotifier::startInstallation() { return installAddress(false); }

QCoro::Task<std::optional<QUrl>> ReposNotifier::recoverInstallation() { return installAddress(true); }

QCoro::Task<std::optional<QUrl>> ReposNotifier::installAddress(bool recover) {
    QPointer<ReposNotifier> self(this);
    edit([](ReposState &s) {
        s.status = ReposStatus::connecting;
        s.error.reset();
    });
    std::optional<QUrl> url;
    std::optional<QString> sentence;
    try {
        auto asking = recover ? m_repos->recoverInstallation() : m_repos->startInstallation();
        url = co_await asking;
    } catch (const GitHubException &e) {
        // This kind asks the user to sign in to Tovrin first. The other kinds get their sentence
        // from RepoUsecases.
        sentence = e.kind() == GitHubFailure::unauthorized ? kSignInFirst
                                                           : RepoUsecases::installationFailureMessage(e.kind(), e.message());
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: installation address failed: ") + ApiFailure::forLog(std::current_exception()));
        sentence = ApiFailureMessage::forError(std::current_exception(), kUnreachable);
    }
    if (!self)
        co_return std::nullopt;
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.error = sentence;
    });
    if (sentence)
        emit failed(*sentence);
    // Empty after a failure, because url is assigned only when the call has finished.
    co_return url;
}

void ReposNotifier::markInstallationRecoveryNeeded() {
    edit([](ReposState &s) {
        s.isLoadingAccess = false;
        s.accessError = kRecoveryNeeded;
    });
}

QCoro::Task<bool> ReposNotifier::connect(std::optional<QString> projectId, QString repositoryText,
                                         std::optional<QString> relinking) {
    const std::optional<RepositoryName> parsed = RepoUsecases::parseRepository(repositoryText);
    // Checked before waiting for a turn, so unreadable text is answered at once and the status of
    // a running operation is not touched.
    if (!parsed) {
        edit([](ReposState &s) { s.error = kUnreadableRepository; });
        emit failed(kUnreadableRepository);
        co_return false;
    }
    QPointer<ReposNotifier> self(this);
    // Queued behind a running sync or link rather than dropped.
    auto turn = untilIdle();
    if (!co_await turn)
        co_return false;
    edit([](ReposState &s) {
        s.status = ReposStatus::connecting;
        s.error.reset();
    });
    RepoConnectOutcome outcome;
    std::optional<QString> sentence;
    try {
        auto linking = m_repos->connect(parsed->owner, parsed->name, projectId, std::move(relinking));
        outcome = co_await linking;
    } catch (const ApiFailure &f) {
        sentence = f.kind() == ApiFailureKind::network ? kOffline : kUnreachable;
    } catch (const ProjectStateError &e) {
        sentence = e.message();
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: linking failed: ") + ApiFailure::forLog(std::current_exception()));
        sentence = kUnreachable;
    }
    if (!self)
        co_return false;
    if (!sentence && !outcome.connection && outcome.unlinked) {
        edit([](ReposState &s) { s.status = ReposStatus::ready; });
        // A quiet end is still an end: without settled, a coroutine in untilIdle would go on
        // waiting.
        emit settled();
        co_return false;
    }
    // From here on, no sentence means that there is a connection, which the dereference of
    // outcome.connection below relies on.
    if (!sentence && !outcome.connection)
        sentence = outcome.failure == GitHubFailure::network ? kOffline : kRepositoryRefused;
    if (sentence) {
        edit([&](ReposState &s) {
            s.status = ReposStatus::ready;
            s.error = sentence;
        });
        // Follows the edit that sets ready, because a waiter checks the status again when this
        // signal wakes it.
        emit settled();
        emit failed(*sentence);
        co_return false;
    }
    const QString id = outcome.connection->id;
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.selectedConnectionId = id;
        s.error.reset();
        // A mark left from before the relinking would be out of date; the sync below finds out
        // again whether the branch exists.
        s.goneBranches.remove(id);
    });
    emit settled();
    auto syncing = sync(id);
    co_await syncing;
    // True says that the repository was linked. A failure of the sync after it is told through
    // error and failed and does not change this answer.
    co_return true;
}

// Turns an exception into a flag. The empty result returned with it looks like a success, so the
// caller must read threw first. The pointer leads to a local of the waiting coroutine and stays
// valid while that one waits.
QCoro::Task<RepoSyncResult> ReposNotifier::runSync(QString connectionId, bool *threw) {
    try {
        auto syncing = m_repos->sync(std::move(connectionId));
        co_return co_await syncing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: sync failed: ") + ApiFailure::forLog(std::current_exception()));
        *threw = true;
    }
    co_return RepoSyncResult{};
}

// The loading status counts as idle, so an operation asked for before the first stream value does
// not wait for it.
bool ReposNotifier::idle() const {
    return m_state.status != ReposStatus::connecting && m_state.status != ReposStatus::syncing && !m_state.silentSyncing;
}

// With ignoreStatus only the silent run is waited for. Callers that have already set the status to
// syncing need this: waiting for idle() would make them wait for themselves.
QCoro::Task<bool> ReposNotifier::untilIdle(bool ignoreStatus) {
    QPointer<ReposNotifier> self(this);
    // A loop, because another waiter woken by the same signal may have taken the turn first, and
    // idle() is then false again.
    while (self && (ignoreStatus ? m_state.silentSyncing : !idle())) {
        auto ended = qCoro(this, &ReposNotifier::settled);
        co_await ended;
    }
    co_return !self.isNull();
}

void ReposNotifier::noteResult(const QString &connectionId, const RepoSyncResult &result) {
    // Looked at before the failure, so a result that carries both still marks the branch. The name
    // comes from the connection as listed now; when the connection is no longer there, nothing is
    // marked.
    if (result.branchGone) {
        const std::optional<RepoConnection> c = [&]() -> std::optional<RepoConnection> {
            for (const RepoConnection &x : m_state.connections)
                if (x.id == connectionId)
                    return x;
            return std::nullopt;
        }();
        if (c)
            edit([&](ReposState &s) { s.goneBranches.insert(connectionId, c->branch()); });
    } else if (!result.failure && m_state.goneBranches.contains(connectionId)) {
        // Only a result without a failure lifts the mark, since being offline does not show that
        // the branch is back. The check for an existing mark spares a state change after every
        // good sync.
        edit([&](ReposState &s) { s.goneBranches.remove(connectionId); });
    }
}

void ReposNotifier::planRetry(bool failed, const std::optional<QDateTime> &retryAt) {
    if (!failed) {
        m_retryAt.reset();
        m_retries = 0;
        return;
    }
    // The count stays at the limit here, so later failures plan nothing either until a success, a
    // sync by the user or a change of account sets it to zero.
    if (m_retries >= kMaxRetries) {
        m_retryAt.reset();
        return;
    }
    // A time named by the result wins. Otherwise the waits grow with the count: 30 seconds at 0
    // retries, 60 at 1 and 90 at 2; at 3 the check above has already ended it.
    m_retryAt = retryAt.value_or(m_clock().addSecs(kRetryStepSeconds * (m_retries + 1)));
}

void ReposNotifier::applicationActivated() {
    // A retry that is not yet due, or that meets a running operation, keeps its time and is looked
    // at again on the next activation.
    if (!m_retryAt || m_clock() < *m_retryAt || !idle())
        return;
    // Cleared and counted before the run starts, so a second activation does not start it twice
    // and planRetry works out the next wait from the new count.
    m_retryAt.reset();
    ++m_retries;
    syncAll(true);
}

void ReposNotifier::setAccount(const std::optional<QString> &account) {
    // An empty account means signed out, so m_accountKnown is needed to tell that from not having
    // been told yet. The first call only records the account; the constructor has already planned
    // the first refresh.
    if (m_accountKnown && account == m_account)
        return;
    const bool changed = m_accountKnown;
    m_accountKnown = true;
    m_account = account;
    if (!changed)
        return;
    // Nothing of the previous account's GitHub access may show for the next one.
    m_retryAt.reset();
    m_retries = 0;
    edit([&](ReposState &s) {
        s.authorizedRepositories.clear();
        s.accessError.reset();
        s.error.reset();
        s.selectedConnectionId.reset();
        s.goneBranches.clear();
        // True only when a refresh follows below. Signed out, nothing would ever set it back to
        // false.
        s.isLoadingAccess = account.has_value();
    });
    if (account)
        refreshQuietly();
}

void ReposNotifier::refreshQuietly() {
    // The pointer is passed as a parameter because a coroutine copies its parameters into its own
    // frame. A capture would live in the temporary lambda, which is gone after the first wait.
    [](QPointer<ReposNotifier> self) -> QCoro::Task<> {
        try {
            auto refreshing = self->refreshAuthorizedRepositories();
            co_await refreshing;
        } catch (...) {
            // Already in accessError.
        }
    }(this);
}

void ReposNotifier::followAccount(SyncStatusNotifier *status) {
    if (!status)
        return;
    const auto follow = [this, status] {
        const SyncStatusState &s = status->state();
        // The email serves as the account. A missing one becomes an empty string, so a signed-in
        // user without an email still differs from a signed-out one.
        setAccount(s.activity == SyncActivity::LocalOnly ? std::nullopt
                                                         : std::optional<QString>(s.email.value_or(QString())));
    };
    follow();
    // The signal also comes for changes that leave the account as it was; setAccount returns early
    // for those.
    QObject::connect(status, &SyncStatusNotifier::stateChanged, this, follow);
}

QCoro::Task<void> ReposNotifier::sync(QString connectionId) {
    if (m_state.status == ReposStatus::connecting || m_state.status == ReposStatus::syncing)
        co_return;
    QPointer<ReposNotifier> self(this);
    // Taken before the wait for the silent run, so a second sync asked for meanwhile finds the
    // guard set and returns.
    edit([](ReposState &s) {
        s.status = ReposStatus::syncing;
        s.error.reset();
    });
    // The silent run may be reading this very repository: this one follows it.
    auto turn = untilIdle(true);
    if (!co_await turn)
        co_return;
    bool threw = false;
    auto syncing = runSync(connectionId, &threw);
    const RepoSyncResult result = co_await syncing;
    if (!self)
        co_return;
    // Must come before the sentence is chosen, which reads the branch name noteResult has just
    // stored. After an exception nothing is known about the branch, so the mark stays as it is.
    if (!threw)
        noteResult(connectionId, result);
    std::optional<QString> sentence;
    if (threw)
        sentence = kSyncFailed;
    else if (result.branchGone)
        sentence = branchGoneSentence(m_state.goneBranches.value(connectionId));
    else if (result.failure)
        sentence = RepoUsecases::syncFailureMessage(*result.failure);
    else if (result.refusal)
        sentence = result.refusal;
    // A missing branch, a refused sign-in or a repository not found will not mend by waiting, so
    // no retry is planned for them.
    const bool retryable = threw || (result.failure && !result.branchGone &&
                                     *result.failure != GitHubFailure::unauthorized &&
                                     *result.failure != GitHubFailure::notFound);
    // A sync the user asked for starts the count of retries again.
    m_retries = 0;
    planRetry(retryable, result.retryAt);
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.error = sentence;
    });
    emit settled();
    if (sentence)
        emit failed(*sentence);
}

QCoro::Task<void> ReposNotifier::syncAll(bool silent) {
    // A silent run gives way to a running operation. A run by the user is let through during a
    // silent one and waits for it below.
    if (m_state.status == ReposStatus::connecting || m_state.status == ReposStatus::syncing ||
        (silent && m_state.silentSyncing))
        co_return;
    QPointer<ReposNotifier> self(this);
    edit([&](ReposState &s) {
        s.error.reset();
        if (silent)
            s.silentSyncing = true;
        else
            s.status = ReposStatus::syncing;
    });
    if (!silent) {
        auto turn = untilIdle(true);
        if (!co_await turn)
            co_return;
    }
    std::optional<QString> sentence;
    bool retryable = false;
    std::optional<QDateTime> retryAt;
    try {
        // The callback notes each repository's result as it is reported. It holds the QPointer
        // rather than this, because the notifier may be gone by then.
        auto syncing = m_repos->syncAll([self](const QString &id, const RepoSyncResult &r) {
            if (self)
                self->noteResult(id, r);
        });
        const QList<RepoSyncResult> results = co_await syncing;
        // A failure is told first; without one, why a repository was left alone.
        std::optional<QString> refused;
        for (const RepoSyncResult &r : results) {
            // Read before the failure check, because a refused repository may carry no failure and
            // would be skipped below.
            if (r.refusal && !refused)
                refused = r.refusal;
            if (!r.failure)
                continue;
            if (!sentence)
                sentence = RepoUsecases::syncFailureMessage(*r.failure);
            if (!r.branchGone && *r.failure != GitHubFailure::unauthorized && *r.failure != GitHubFailure::notFound) {
                retryable = true;
                // The retry syncs every repository again, so the latest time counts: with 10:05
                // and 10:20 named, it waits until 10:20.
                if (r.retryAt && (!retryAt || *r.retryAt > *retryAt))
                    retryAt = r.retryAt;
            }
        }
        if (!sentence)
            sentence = refused;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: sync of every repository failed: ") +
                        ApiFailure::forLog(std::current_exception()));
        sentence = kSyncFailed;
        retryable = true;
    }
    if (!self)
        co_return;
    // A silent run keeps the count, because the retries themselves are silent: starting from zero
    // each time, they would never reach kMaxRetries.
    if (!silent)
        m_retries = 0;
    planRetry(retryable, retryAt);
    // A silent run neither shows its outcome nor touches a status a user's sync may have set.
    if (silent) {
        edit([](ReposState &s) { s.silentSyncing = false; });
        emit settled();
        co_return;
    }
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.error = sentence;
    });
    emit settled();
    if (sentence)
        emit failed(*sentence);
}

// The id is not checked against the list; selected() falls back to its other rules when no
// connection has it.
void ReposNotifier::selectConnection(const QString &connectionId) {
    edit([&](ReposState &s) { s.selectedConnectionId = connectionId; });
}

QCoro::Task<void> ReposNotifier::setTrackedBranch(QString connectionId, std::optional<QString> branch) {
    QPointer<ReposNotifier> self(this);
    // The mark belongs to the branch tracked so far, so it is dropped before the change is stored.
    edit([&](ReposState &s) { s.goneBranches.remove(connectionId); });
    std::optional<QString> refusal;
    try {
        auto changing = m_repos->setTrackedBranch(connectionId, std::move(branch));
        co_await changing;
    } catch (const ProjectStateError &e) {
        refusal = e.message();
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: branch change failed: ") + ApiFailure::forLog(std::current_exception()));
        refusal = kBranchChangeFailed;
    }
    if (!self)
        co_return;
    if (refusal) {
        edit([&](ReposState &s) { s.error = refusal; });
        emit failed(*refusal);
        co_return;
    }
    // The new branch is read once whatever runs now has ended.
    auto turn = untilIdle();
    if (!co_await turn)
        co_return;
    auto syncing = sync(connectionId);
    co_await syncing;
}

// A failure gives an empty list, which the caller cannot tell from a repository without branches;
// only the log has the reason. No member is used after the wait, so no QPointer is needed.
QCoro::Task<QStringList> ReposNotifier::branchesFor(QString connectionId) {
    QStringList branches;
    try {
        auto reading = m_repos->branchesFor(std::move(connectionId));
        branches = co_await reading;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: branches could not be read: ") + ApiFailure::forLog(std::current_exception()));
    }
    co_return branches;
}

// Neither waits for a turn nor sets the status, so a repository can be unlinked while a sync runs.
QCoro::Task<void> ReposNotifier::disconnect(QString connectionId) {
    QPointer<ReposNotifier> self(this);
    std::optional<QString> refusal;
    try {
        auto removing = m_repos->disconnect(connectionId);
        co_await removing;
    } catch (const ProjectStateError &e) {
        refusal = e.message();
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: unlinking failed: ") + ApiFailure::forLog(std::current_exception()));
        refusal = kUnlinkFailed;
    }
    if (!self)
        co_return;
    // The selection is dropped only when the unlinked repository was the chosen one. After a
    // refusal it stays, since the connection is still there.
    edit([&](ReposState &s) {
        if (refusal)
            s.error = refusal;
        else if (s.selectedConnectionId == connectionId)
            s.selectedConnectionId.reset();
    });
    if (refusal)
        emit failed(*refusal);
}

} // namespace tovrin
