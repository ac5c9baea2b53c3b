#include "features/repos/presentation/repos_notifier.h"

#include "core/network/api_failure.h"
#include "core/utils/app_logger.h"
#include "features/projects/domain/services/project_service.h"
#include "features/repos/domain/repo_usecases.h"
#include "features/tasks/domain/task_service.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace tovrin {

namespace {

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
    return QStringLiteral("syncing");
}

std::optional<RepoConnection> ReposState::selected() const {
    if (connections.isEmpty())
        return std::nullopt;
    if (selectedConnectionId) {
        for (const RepoConnection &c : connections)
            if (c.id == *selectedConnectionId)
                return c;
    }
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

QSet<QString> reposVisibleConnectionIds(const ReposState &s) {
    QSet<QString> ids;
    for (const RepoConnection &c : s.visibleConnections())
        ids.insert(c.id);
    return ids;
}

} // namespace

QList<qsizetype> ReposState::visibleLinkIndexes() const {
    const QSet<QString> ids = reposVisibleConnectionIds(*this);
    if (ids.isEmpty())
        return {};
    QList<qsizetype> visible;
    visible.reserve(links.size());
    for (qsizetype i = 0; i < links.size(); ++i)
        if (ids.contains(links[i].repoConnectionId))
            visible.append(i);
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
    const QSet<QString> ids = reposVisibleConnectionIds(*this);
    return !ids.isEmpty() && std::any_of(links.cbegin(), links.cend(),
                                         [&](const CommitLink &l) { return ids.contains(l.repoConnectionId); });
}

int ReposState::visibleClosingCommitCount() const {
    const QSet<QString> ids = reposVisibleConnectionIds(*this);
    QSet<QString> commits;
    for (const CommitLink &l : links)
        if (l.action == CommitAction::close && ids.contains(l.repoConnectionId))
            commits.insert(l.repoConnectionId + QLatin1Char('\n') + l.sha);
    return int(commits.size());
}

QHash<QString, QString> ReposState::repoNames() const {
    QHash<QString, QString> names;
    for (const RepoConnection &c : connections)
        names.insert(c.id, c.fullName());
    return names;
}

ReposNotifier::ReposNotifier(std::shared_ptr<RepoService> repos, std::shared_ptr<ProjectService> projects,
                             std::shared_ptr<TaskService> tasks, QObject *parent)
    : QObject(parent), m_repos(std::move(repos)), m_projects(std::move(projects)), m_tasks(std::move(tasks)) {
    QObject::connect(&m_load, &StreamsLoad::changed, this, &ReposNotifier::stateChanged);
    watchStreams();
    QTimer::singleShot(0, this, [this] {
        [](QPointer<ReposNotifier> self) -> QCoro::Task<> {
            try {
                auto refreshing = self->refreshAuthorizedRepositories();
                co_await refreshing;
            } catch (...) {
                // Already in accessError.
            }
        }(this);
    });
}

void ReposNotifier::retry() {
    if (m_load.value() == LoadState::Failed)
        watchStreams();
}

// A stream that fails is not "no repositories" or "not linked": the load state says so.
void ReposNotifier::watchStreams() {
    m_load.clear();
    m_connections = m_repos->watchConnections();
    m_connections->onValue(this, [this](const QList<RepoConnection> &list) {
        edit([&](ReposState &s) {
            s.connections = list;
            if (s.status == ReposStatus::loading)
                s.status = ReposStatus::ready;
        });
        if (!list.isEmpty() && !m_firstSyncStarted) {
            m_firstSyncStarted = true;
            syncAll(true);
        }
    });
    m_projectStream = m_projects->watchAll();
    m_projectStream->onValue(this, [this](const QList<Project> &list) {
        edit([&](ReposState &s) {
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
            for (const Task &t : list)
                s.taskTitles.insert(t.id(), t.title());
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
        sentence = e.kind() == GitHubFailure::unauthorized ? kSignInFirst
                                                           : RepoUsecases::installationFailureMessage(e.kind(), e.message());
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: installation address failed: ") + AppLogger::describe(std::current_exception()));
        sentence = ApiFailureMessage::forError(std::current_exception(), kUnreachable);
    }
    if (!self)
        co_return std::nullopt;
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.error = sentence;
    });
    co_return url;
}

void ReposNotifier::markInstallationRecoveryNeeded() {
    edit([](ReposState &s) {
        s.isLoadingAccess = false;
        s.accessError = kRecoveryNeeded;
    });
}

QCoro::Task<bool> ReposNotifier::connect(std::optional<QString> projectId, QString repositoryText) {
    const std::optional<RepositoryName> parsed = RepoUsecases::parseRepository(repositoryText);
    if (!parsed) {
        edit([](ReposState &s) { s.error = kUnreadableRepository; });
        co_return false;
    }
    if (m_state.status == ReposStatus::connecting || m_state.status == ReposStatus::syncing)
        co_return false;
    QPointer<ReposNotifier> self(this);
    edit([](ReposState &s) {
        s.status = ReposStatus::connecting;
        s.error.reset();
    });
    RepoConnectOutcome outcome;
    std::optional<QString> sentence;
    try {
        auto linking = m_repos->connect(parsed->owner, parsed->name, projectId);
        outcome = co_await linking;
    } catch (const ApiFailure &f) {
        sentence = f.kind() == ApiFailureKind::network ? kOffline : kUnreachable;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: linking failed: ") + AppLogger::describe(std::current_exception()));
        sentence = kUnreachable;
    }
    if (!self)
        co_return false;
    if (!sentence && !outcome.connection)
        sentence = outcome.failure == GitHubFailure::network ? kOffline : kRepositoryRefused;
    if (sentence) {
        edit([&](ReposState &s) {
            s.status = ReposStatus::ready;
            s.error = sentence;
        });
        co_return false;
    }
    const QString id = outcome.connection->id;
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.selectedConnectionId = id;
        s.error.reset();
    });
    auto syncing = sync(id);
    co_await syncing;
    co_return true;
}

QCoro::Task<RepoSyncResult> ReposNotifier::runSync(QString connectionId, bool *threw) {
    try {
        auto syncing = m_repos->sync(std::move(connectionId));
        co_return co_await syncing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: sync failed: ") + AppLogger::describe(std::current_exception()));
        *threw = true;
    }
    co_return RepoSyncResult{};
}

QCoro::Task<void> ReposNotifier::sync(QString connectionId) {
    if (m_state.status == ReposStatus::connecting || m_state.status == ReposStatus::syncing)
        co_return;
    QPointer<ReposNotifier> self(this);
    edit([](ReposState &s) {
        s.status = ReposStatus::syncing;
        s.error.reset();
    });
    bool threw = false;
    auto syncing = runSync(std::move(connectionId), &threw);
    const RepoSyncResult result = co_await syncing;
    if (!self)
        co_return;
    std::optional<QString> sentence;
    if (threw)
        sentence = kSyncFailed;
    else if (result.failure)
        sentence = RepoUsecases::syncFailureMessage(*result.failure);
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.error = sentence;
    });
    if (sentence)
        emit syncFailed(*sentence);
}

QCoro::Task<void> ReposNotifier::syncAll(bool silent) {
    if (m_state.status == ReposStatus::connecting || m_state.status == ReposStatus::syncing)
        co_return;
    QPointer<ReposNotifier> self(this);
    edit([&](ReposState &s) {
        s.error.reset();
        if (!silent)
            s.status = ReposStatus::syncing;
    });
    std::optional<QString> sentence;
    try {
        auto syncing = m_repos->syncAll();
        const QList<RepoSyncResult> results = co_await syncing;
        for (const RepoSyncResult &r : results) {
            if (r.failure) {
                sentence = RepoUsecases::syncFailureMessage(*r.failure);
                break;
            }
        }
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: sync of every repository failed: ") +
                        AppLogger::describe(std::current_exception()));
        sentence = kSyncFailed;
    }
    if (!self)
        co_return;
    // A silent run neither shows its outcome nor touches a status a user's sync may have set.
    if (silent)
        co_return;
    edit([&](ReposState &s) {
        s.status = ReposStatus::ready;
        s.error = sentence;
    });
    if (sentence)
        emit syncFailed(*sentence);
}

void ReposNotifier::selectConnection(const QString &connectionId) {
    edit([&](ReposState &s) { s.selectedConnectionId = connectionId; });
}

QCoro::Task<void> ReposNotifier::setTrackedBranch(QString connectionId, std::optional<QString> branch) {
    QPointer<ReposNotifier> self(this);
    bool failed = false;
    try {
        auto changing = m_repos->setTrackedBranch(connectionId, std::move(branch));
        co_await changing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: branch change failed: ") + AppLogger::describe(std::current_exception()));
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        edit([](ReposState &s) { s.error = kSyncFailed; });
        co_return;
    }
    auto syncing = sync(connectionId);
    co_await syncing;
}

QCoro::Task<QStringList> ReposNotifier::branchesFor(QString connectionId) {
    QStringList branches;
    try {
        auto reading = m_repos->branchesFor(std::move(connectionId));
        branches = co_await reading;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: branches could not be read: ") + AppLogger::describe(std::current_exception()));
    }
    co_return branches;
}

QCoro::Task<void> ReposNotifier::disconnect(QString connectionId) {
    QPointer<ReposNotifier> self(this);
    bool failed = false;
    try {
        auto removing = m_repos->disconnect(connectionId);
        co_await removing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: unlinking failed: ") + AppLogger::describe(std::current_exception()));
        failed = true;
    }
    if (!self)
        co_return;
    edit([&](ReposState &s) {
        if (failed)
            s.error = QStringLiteral("Could not unlink the repository. Try again.");
        else if (s.selectedConnectionId == connectionId)
            s.selectedConnectionId.reset();
    });
}

} // namespace tovrin
