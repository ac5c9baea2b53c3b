#include "features/repos/domain/repo_service.h"

#include "core/network/api_failure.h"
#include "core/utils/app_logger.h"
#include "features/repos/domain/commit_key_usecases.h"
#include "features/projects/project_write_block.h"
#include "features/repos/domain/repo_usecases.h"

#include <QHash>
#include <QSet>

namespace tovrin {

RepoService::RepoService(std::shared_ptr<RepoConnectionRepository> store, std::shared_ptr<GitHubRepository> github,
                         std::shared_ptr<TaskService> tasks, std::shared_ptr<ProjectService> projects,
                         std::shared_ptr<ProjectRolesSnapshot> roles, IdGenerator newId, Clock clock)
    : m_store(std::move(store)), m_github(std::move(github)), m_tasks(std::move(tasks)), m_projects(std::move(projects)),
      m_roles(std::move(roles)), m_newId(std::move(newId)), m_clock(std::move(clock)) {}

QCoro::Task<QList<InstalledGitHubRepository>> RepoService::installedRepositories() {
    return m_github->fetchInstalledRepositories();
}

QCoro::Task<QUrl> RepoService::startInstallation() { return m_github->startInstallation(); }

QCoro::Task<QUrl> RepoService::recoverInstallation() { return m_github->recoverInstallation(); }

bool RepoService::viewOnly(const std::optional<QString> &projectId) const {
    return m_roles && !TeamUsecases::canWriteProject(m_roles->roles(), projectId.value_or(QString()));
}

QCoro::Task<bool> RepoService::fromAccount(std::optional<QString> projectId) {
    if (!projectId || !m_projects)
        co_return false;
    auto asking = m_projects->isFromAccount(*projectId);
    co_return co_await asking;
}

std::optional<QString> RepoService::refusal(const std::optional<QString> &projectId, bool fromAccount) const {
    if (viewOnly(projectId))
        return m_roles->refusal(projectId.value_or(QString())).value_or(ProjectWriteBlock::kToast);
    // As Delete does: what the user may do there is not known, and the account may refuse it all.
    if (fromAccount && m_roles && m_roles->unknown())
        return TeamUsecases::kRolesUnread;
    return std::nullopt;
}

QCoro::Task<void> RepoService::refuseIfViewOnly(std::optional<QString> projectId) {
    const std::weak_ptr<bool> alive = m_alive;
    bool held = false;
    if (m_roles && m_roles->unknown()) {
        auto asking = fromAccount(projectId);
        held = co_await asking;
        if (alive.expired())
            co_return;
    }
    if (const std::optional<QString> why = refusal(projectId, held))
        throw ProjectStateError(*why);
}

QCoro::Task<RepoConnectOutcome> RepoService::connect(QString owner, QString name, std::optional<QString> projectId,
                                                     std::optional<QString> relinking) {
    const std::weak_ptr<bool> alive = m_alive;
    RepoConnectOutcome outcome;
    // The row this link updates, as it is before the wait for GitHub: when the user unlinks it
    // meanwhile, the unlink is the later action and stands.
    auto findingBefore = relinking ? m_store->findById(*relinking) : m_store->findByFullNameIgnoringCase(name, owner);
    const std::optional<RepoConnection> before = co_await findingBefore;
    if (alive.expired())
        co_return outcome;
    if (relinking && !before) {
        outcome.unlinked = true;
        co_return outcome;
    }
    std::optional<GitHubRepoInfo> info;
    try {
        auto fetching = m_github->fetchRepo(owner, name);
        info = co_await fetching;
    } catch (const GitHubException &e) {
        outcome.failure = e.kind();
        outcome.message = e.message();
    }
    if (!info || alive.expired())
        co_return outcome;
    const QDateTime now = m_clock();
    std::optional<RepoConnection> existing = before;
    if (!existing) {
        // GitHub names are not case-sensitive: another spelling is the same repository, and the
        // row takes the server's spelling instead of a second row being made.
        auto finding = m_store->findByFullNameIgnoringCase(info->name, info->ownerLogin);
        existing = co_await finding;
        if (alive.expired())
            co_return outcome;
    }
    auto checking = refuseIfViewOnly(projectId ? projectId : existing ? existing->projectId : std::nullopt);
    co_await checking;
    if (alive.expired())
        co_return outcome;
    if (!existing) {
        const RepoConnection connection{m_newId(),     info->ownerLogin, info->name,   info->defaultBranch,
                                        std::nullopt,  RepoConnectionStatus::connected, projectId,
                                        std::nullopt,  std::nullopt,     std::nullopt, now,
                                        now};
        auto storing = m_store->upsert(connection);
        co_await storing;
        outcome.connection = connection;
        co_return outcome;
    }
    existing->owner = info->ownerLogin;
    existing->name = info->name;
    const RepoConnection connection =
        existing->copyWith(now, {.defaultBranch = info->defaultBranch,
                                 .status = RepoConnectionStatus::connected,
                                 .projectId = projectId ? projectId : existing->projectId,
                                 .clearTokenExpiry = true});
    auto storing = m_store->relink(connection);
    if (!co_await storing) {
        outcome.unlinked = true;
        co_return outcome;
    }
    outcome.connection = connection;
    co_return outcome;
}

QCoro::Task<void> RepoService::disconnect(QString connectionId) {
    const std::weak_ptr<bool> alive = m_alive;
    auto finding = m_store->findById(connectionId);
    const std::optional<RepoConnection> connection = co_await finding;
    if (alive.expired())
        co_return;
    if (connection) {
        auto checking = refuseIfViewOnly(connection->projectId);
        co_await checking;
        if (alive.expired())
            co_return;
    }
    auto removing = m_store->remove(std::move(connectionId));
    co_await removing;
}

QCoro::Task<void> RepoService::setTrackedBranch(QString connectionId, std::optional<QString> branch) {
    const std::weak_ptr<bool> alive = m_alive;
    auto finding = m_store->findById(connectionId);
    const std::optional<RepoConnection> connection = co_await finding;
    if (!connection || alive.expired())
        co_return;
    auto checking = refuseIfViewOnly(connection->projectId);
    co_await checking;
    if (alive.expired())
        co_return;
    std::optional<QString> wanted = branch ? std::optional<QString>(branch->trimmed()) : std::nullopt;
    if (wanted && wanted->isEmpty())
        wanted.reset();
    if (wanted == connection->trackedBranch)
        co_return;
    const QDateTime now = m_clock();
    auto storing = m_store->upsert(connection->copyWith(
        now, {.trackedBranch = wanted, .lastSyncedAt = now, .clearTrackedBranch = !wanted, .clearCursor = true}));
    co_await storing;
}

QCoro::Task<RepoSyncResult> RepoService::sync(QString connectionId) {
    auto syncing = syncOnce(connectionId, true);
    co_return co_await syncing;
}

QCoro::Task<RepoSyncResult> RepoService::syncOnce(QString connectionId, bool mayFollowDefault) {
    const std::weak_ptr<bool> alive = m_alive;
    auto finding = m_store->findById(connectionId);
    const std::optional<RepoConnection> connection = co_await finding;
    if (!connection || alive.expired())
        co_return RepoSyncResult{};
    const QDateTime now = m_clock();
    if (!connection->projectId)
        co_return RepoSyncResult{};
    auto findingProject = m_projects->findById(*connection->projectId);
    const std::optional<Project> project = co_await findingProject;
    if (!project || alive.expired())
        co_return RepoSyncResult{};
    bool held = false;
    if (m_roles) {
        auto asking = fromAccount(connection->projectId);
        held = co_await asking;
        if (alive.expired())
            co_return RepoSyncResult{};
    }
    // Whether this device may write the evidence, asked again after every wait: the roles may
    // change meanwhile.
    const auto mayNotWrite = [&] { return refusal(connection->projectId, held).has_value(); };
    // A viewer's device may write nothing from the commits (the account would refuse it), and the
    // owner's devices bring the evidence: reading them here would only spend the rate limit.
    if (viewOnly(connection->projectId))
        co_return RepoSyncResult{};
    // Roles not read yet: this device may be a viewer's, so it does the same, and says why.
    if (const std::optional<QString> why = refusal(connection->projectId, held))
        co_return RepoSyncResult::refused(*why);

    const std::optional<QString> &cursor = connection->lastSyncedSha;
    // Without a cursor the lower bound stays where it is until a commit is read, so commits
    // pushed late with an older date are not skipped.
    const std::optional<QDateTime> since =
        cursor ? std::nullopt
               : std::optional<QDateTime>(connection->lastSyncedAt.value_or(now.addSecs(-kFirstLookBackSeconds)));
    QList<RepoCommit> collected;
    std::optional<GitHubFailure> failure;
    std::optional<QDateTime> retryAt;
    try {
        for (int page = 1; page <= kMaxPages; ++page) {
            auto fetching = m_github->fetchCommits(connection->branch(), connection->owner, connection->name, page, since);
            const QList<RepoCommit> commits = co_await fetching;
            if (alive.expired())
                co_return RepoSyncResult{};
            if (commits.isEmpty())
                break;
            const qsizetype atCursor =
                cursor ? std::find_if(commits.begin(), commits.end(), [&](const RepoCommit &c) { return c.sha == *cursor; }) -
                             commits.begin()
                       : commits.size();
            if (atCursor < commits.size()) {
                collected.append(commits.mid(0, atCursor));
                break;
            }
            collected.append(commits);
            if (commits.size() < kPageSize)
                break;
        }
    } catch (const GitHubException &e) {
        failure = e.kind();
        retryAt = e.retryAt();
    }
    if (alive.expired())
        co_return RepoSyncResult{0, 0, failure, false, retryAt};
    // The user may have unlinked the repository, or moved it to another branch or project, while
    // the run waited for GitHub: what it read then belongs to nothing. (The end's transaction
    // checks the row again; this only spares the questions that follow.)
    auto rereading = m_store->findById(connection->id);
    const std::optional<RepoConnection> current = co_await rereading;
    if (alive.expired() || !current || current->branch() != connection->branch() ||
        current->projectId != connection->projectId)
        co_return RepoSyncResult{};
    // Only the run's own columns, and only while the row still reads what this run read.
    RepoSyncEnd end;
    end.connectionId = connection->id;
    end.branch = connection->branch();
    end.projectId = connection->projectId;
    end.updatedAt = now;
    if (failure == GitHubFailure::notFound) {
        // The repository, or only its branch? A branch that is gone is no reason to reauthorize.
        std::optional<GitHubRepoInfo> info;
        try {
            auto asking = m_github->fetchRepo(connection->owner, connection->name);
            info = co_await asking;
        } catch (const GitHubException &) {
            info.reset();
        }
        if (alive.expired())
            co_return RepoSyncResult{0, 0, failure, false, retryAt};
        if (info) {
            if (mayFollowDefault && !connection->trackedBranch && info->defaultBranch != connection->defaultBranch &&
                !mayNotWrite()) {
                // The default branch was renamed: follow it, keeping the cursor (a rename keeps
                // the commits), and read again.
                auto storing = m_store->setDefaultBranch(connection->id, info->defaultBranch, now);
                co_await storing;
                if (alive.expired())
                    co_return RepoSyncResult{};
                auto again = syncOnce(connection->id, false);
                co_return co_await again;
            }
            co_return RepoSyncResult{0, 0, failure, true, std::nullopt};
        }
    }
    if (failure) {
        if ((*failure == GitHubFailure::unauthorized || *failure == GitHubFailure::notFound) && !mayNotWrite()) {
            end.status = RepoConnectionStatus::needsReconnect;
            auto storing = m_store->finishSync(end);
            co_await storing;
        }
        co_return RepoSyncResult{0, 0, failure, false, retryAt};
    }

    // A commit id that is no commit id can be neither stored as a cursor nor opened later.
    const qsizetype before = collected.size();
    collected.removeIf([](const RepoCommit &c) { return !RepoUsecases::isValidSha(c.sha); });
    if (collected.size() != before)
        AppLogger::warn(QStringLiteral("repos: skipped %1 commit(s) with an unusable id").arg(before - collected.size()));

    auto applying = apply(collected, *connection, now, project->key());
    Applied applied = co_await applying;
    if (alive.expired())
        co_return RepoSyncResult{};
    // A viewer's device writes nothing into the link or the project, evidence included: the
    // account would refuse it.
    if (viewOnly(connection->projectId))
        co_return RepoSyncResult{0, 0, std::nullopt};
    if (const std::optional<QString> why = refusal(connection->projectId, held))
        co_return RepoSyncResult::refused(*why);
    if (!applied.toClose.isEmpty()) {
        auto planning = m_tasks->planClosing(applied.toClose);
        end.closing = co_await planning;
        if (alive.expired())
            co_return RepoSyncResult{};
    }
    const std::optional<QString> newCursor = collected.isEmpty() ? cursor : std::optional<QString>(collected.first().sha);
    end.moveCursor = true;
    end.lastSyncedSha = newCursor;
    end.lastSyncedAt = newCursor ? std::optional<QDateTime>(now) : since;
    end.links = applied.links;
    int closed = 0;
    for (const TaskPatch &write : std::as_const(end.closing))
        closed += applied.toClose.contains(write.taskId) ? 1 : 0;
    // The evidence, the closed tasks and the row's end in one transaction, which checks first that
    // the row still reads what this run read: the user's unlink or branch change stands whenever
    // it came.
    auto storing = m_store->finishSync(std::move(end));
    if (!co_await storing)
        co_return RepoSyncResult{};
    co_return RepoSyncResult{applied.built, closed, std::nullopt};
}

QCoro::Task<RepoService::Applied> RepoService::apply(QList<RepoCommit> commits, RepoConnection connection,
                                                     QDateTime now, QString projectKey) {
    const std::weak_ptr<bool> alive = m_alive;
    // Evidence already recorded for a commit and task (through this link, or an earlier link of
    // the same repository) is neither stored again nor closes its task again: a task the user
    // reopened stays open.
    QStringList shas;
    shas.reserve(commits.size());
    for (const RepoCommit &commit : std::as_const(commits))
        shas.append(commit.sha);
    auto reading = m_store->recordedCommitTasks(shas);
    const QSet<QString> recorded = co_await reading;
    if (alive.expired())
        co_return Applied{};
    QHash<QString, std::optional<Task>> tasksByKey;
    Applied applied;
    QSet<QString> closing;
    for (const RepoCommit &commit : std::as_const(commits)) {
        // Bounded once per commit, and shared by its links.
        QString message;
        for (const CommitReference &reference : CommitKeyUsecases::referencesForProject(commit.message, projectKey)) {
            const QStringList parts = reference.key.split(QLatin1Char('-'));
            bool fits = false;
            const qint64 number = parts.value(1).toLongLong(&fits);
            // A number past 64 bits names no task.
            if (!fits)
                continue;
            const std::optional<QString> suffix =
                parts.size() > 2 ? std::optional<QString>(parts.at(2).toLower()) : std::nullopt;
            const QString lookup = QString::number(number) + QLatin1Char('-') + suffix.value_or(QString());
            auto cached = tasksByKey.constFind(lookup);
            if (cached == tasksByKey.constEnd()) {
                auto finding = m_tasks->findByKey(projectKey, number, suffix);
                std::optional<Task> found = co_await finding;
                if (alive.expired())
                    co_return Applied{};
                cached = tasksByKey.insert(lookup, std::move(found));
            }
            if (!*cached)
                continue;
            const Task &task = **cached;
            ++applied.built;
            if (recorded.contains(commit.sha + QLatin1Char('\n') + task.id()))
                continue;
            if (message.isNull())
                message = CommitLink::boundedMessage(commit.message);
            applied.links.append(CommitLink{CommitLink::idFor(connection.id, commit.sha, task.id()), connection.id,
                                            task.id(), commit.sha, reference.key, connection.branch(),
                                            reference.action, CommitReferenceSource::message, message,
                                            commit.authorName, commit.url, commit.date, now});
            if (reference.action == CommitAction::close && !task.isDone() && !closing.contains(task.id())) {
                closing.insert(task.id());
                applied.toClose.append(task.id());
            }
        }
    }
    co_return applied;
}

QCoro::Task<QList<RepoSyncResult>> RepoService::syncAll(EachResult each) {
    const std::weak_ptr<bool> alive = m_alive;
    auto reading = m_store->fetchConnections();
    const QList<RepoConnection> connections = co_await reading;
    QList<RepoSyncResult> results;
    for (const RepoConnection &connection : connections) {
        if (alive.expired())
            break;
        if (!connection.projectId)
            continue;
        try {
            auto syncing = sync(connection.id);
            results.append(co_await syncing);
        } catch (...) {
            // One repository's malformed reply must not stop the others, run after run.
            AppLogger::warn(QStringLiteral("repos: sync of one repository failed: ") +
                            ApiFailure::forLog(std::current_exception()));
            results.append(RepoSyncResult{0, 0, GitHubFailure::server});
        }
        if (each)
            each(connection.id, results.last());
    }
    co_return results;
}

QCoro::Task<QStringList> RepoService::branchesFor(QString connectionId) {
    const std::weak_ptr<bool> alive = m_alive;
    auto finding = m_store->findById(std::move(connectionId));
    const std::optional<RepoConnection> connection = co_await finding;
    if (!connection || alive.expired())
        co_return QStringList();
    QStringList branches;
    try {
        auto fetching = m_github->fetchBranches(connection->owner, connection->name);
        branches = co_await fetching;
    } catch (const GitHubException &) {
        branches.clear();
    }
    co_return branches;
}

QCoro::Task<CommitDetail> RepoService::commitDetail(QString connectionId, QString sha) {
    const std::weak_ptr<bool> alive = m_alive;
    auto finding = m_store->findById(std::move(connectionId));
    const std::optional<RepoConnection> connection = co_await finding;
    if (!connection || alive.expired())
        throw GitHubException(GitHubFailure::notFound);
    auto fetching = m_github->fetchCommit(connection->owner, connection->name, std::move(sha));
    co_return co_await fetching;
}

} // namespace tovrin
