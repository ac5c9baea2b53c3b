/*
 * Backs the repositories screen: it turns the state of a ReposNotifier into three keyed list
 * models and display texts for QML, and runs the user's flows as detached coroutines. start()
 * wires the sources, followSignIn() obtains the notifier at sign-in, and from then on its
 * stateChanged signal goes through onState(), which rebuilds the rows before changed is emitted.
 * m_busyKey admits one installation or link flow at a time, while m_waiting spans the trip to the
 * browser and is ended by handleReturn() or by the resume timer. Coroutines that touch the screen
 * after an await first check a QPointer, since the screen may have closed meanwhile.
 */
#include "repos_screen_state.h"

#include "core/network/api_failure.h"
#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "core/utils/links.h"
#include "core/utils/toasts.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_write_block.h"
#include "features/repos/domain/repo_usecases.h"
#include "features/repos/repos_providers.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QSet>

namespace tovrin {

namespace {

const QString kProjectGone = QStringLiteral("That project no longer exists. Choose another one.");
const QString kProjectsUnreadable = QStringLiteral("Could not read your projects. Try again.");

// Owner and name are matched without regard to case, so "Acme/API" from the access list pairs with
// a connection stored as "acme/api".
bool sameName(const QString &owner, const QString &name, const RepoConnection &connection) {
    return owner.compare(connection.owner, Qt::CaseInsensitive) == 0 &&
           name.compare(connection.name, Qt::CaseInsensitive) == 0;
}

bool sameFullName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Runs a flow that nobody awaits; the flows catch their own failures, this is the last guard.
void launch(QCoro::Task<> task, const char *what) {
    // The lambda captures nothing on purpose: the closure is a temporary that is gone after the
    // first suspension, while parameters live in the coroutine frame. The text pointer is kept
    // rather than copied, so callers must pass a string literal.
    [](QCoro::Task<> t, const char *w) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            AppLogger::warn(QStringLiteral("repos: ") + QLatin1String(w) + QStringLiteral(" failed: ") +
                            ApiFailure::forLog(std::current_exception()));
        }
    }(std::move(task), what);
}

} // namespace

// The order of these role names is a contract: rebuildRows() and rebuildEvidence() fill each row's
// values by position, so a role added or moved here needs the same change there.
ReposScreenState::ReposScreenState(QObject *parent)
    : QObject(parent),
      m_repositoryRows({QByteArrayLiteral("fullName"), QByteArrayLiteral("isPrivate"), QByteArrayLiteral("accountLine"),
                        QByteArrayLiteral("connectionId"), QByteArrayLiteral("linkState"), QByteArrayLiteral("stateLine"),
                        QByteArrayLiteral("reauthorize"), QByteArrayLiteral("branch"), QByteArrayLiteral("selected"),
                        QByteArrayLiteral("pickBranch")}),
      m_missingRows({QByteArrayLiteral("connectionId"), QByteArrayLiteral("fullName"), QByteArrayLiteral("branch")}),
      m_evidenceRows({QByteArrayLiteral("connectionId"), QByteArrayLiteral("sha"), QByteArrayLiteral("isClose"),
                      QByteArrayLiteral("subject"), QByteArrayLiteral("detail")}) {
    // Single shot, so that each start() leads to at most one fallback and calling start() again
    // while it runs begins the interval anew.
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(kResumeFallbackMs);
    QObject::connect(&m_resumeTimer, &QTimer::timeout, this, [this] { launch(runResumeFallback(), "resume refresh"); });
}

ReposScreenState::~ReposScreenState() = default;

// The notifier is handed over as a function, so nothing creates it before sign-in; the other
// sources are resolved at once. The function keeps a plain pointer to the container, which must
// therefore still exist when attach() calls it.
ReposScreenState::Sources ReposScreenState::sourcesFrom(ProviderContainer &c) {
    Sources s;
    ProviderContainer *container = &c;
    s.notifier = [container] { return container->get(reposNotifierProvider); };
    s.returns = c.get(githubAuthorizationReturnProvider);
    s.syncStatus = c.get(syncStatusProvider);
    s.projects = c.get(projectServiceProvider);
    s.launcher = c.get(urlLauncherProvider);
    s.toasts = c.get(toastsProvider);
    return s;
}

// Runs once QML has set the initial properties. Without a container, or when a provider throws,
// the screen stays inert: m_notifier remains null and loadState() keeps answering Loading.
void ReposScreenState::componentComplete() {
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Repositories: no state container"));
        return;
    }
    try {
        start(sourcesFrom(*container));
    } catch (...) {
        AppLogger::warn(QStringLiteral("Repositories could not start: ") + ApiFailure::forLog(std::current_exception()));
    }
}

// Subscribes before reading the current sign-in state, so a change cannot slip in between. Any of
// the sources may be null, and each use in this class checks for that.
void ReposScreenState::start(Sources sources) {
    m_sources = std::move(sources);
    if (m_sources.syncStatus)
        QObject::connect(m_sources.syncStatus.get(), &SyncStatusNotifier::stateChanged, this,
                         &ReposScreenState::followSignIn);
    if (m_sources.returns)
        QObject::connect(m_sources.returns.get(), &GitHubAuthorizationReturnNotifier::stateChanged, this,
                         &ReposScreenState::handleReturn);
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                         &ReposScreenState::applicationStateChanged);
    followSignIn();
    // The return that brought the user here is handled once the page is drawn.
    QTimer::singleShot(0, this, &ReposScreenState::handleReturn);
}

// Derives two things from the sync status: whether someone is signed in, and how far reading the
// account has come. Signed in is always Ready. In LocalOnly, an account read of Read gives Ready,
// Failed gives Failed, and anything else gives Loading. With no sync status at all the result is
// signed out and Ready.
void ReposScreenState::followSignIn() {
    const bool signedIn = m_sources.syncStatus && m_sources.syncStatus->activity() != SyncActivity::LocalOnly;
    const SyncAccountRead read = m_sources.syncStatus ? m_sources.syncStatus->state().accountRead : SyncAccountRead::Read;
    const int accountLoad = signedIn || read == SyncAccountRead::Read ? LoadState::Ready
                            : read == SyncAccountRead::Failed        ? LoadState::Failed
                                                                     : LoadState::Loading;
    if (signedIn == m_signedIn && accountLoad == m_accountLoad)
        return;
    m_accountLoad = accountLoad;
    // Only the account reading moved, for example from Loading to Failed. The same signal serves
    // both values, so it is emitted without going near attach().
    if (signedIn == m_signedIn) {
        emit signedInChanged();
        return;
    }
    // Set before attach(), because attach() ends in onState(), whose changed signal lets QML read
    // the properties again. Signing out leaves m_notifier in place, so a second sign-in reuses it
    // and does not connect its signals twice.
    m_signedIn = signedIn;
    // Signed out, nothing is asked of the bridge: the state holder is made only now.
    if (m_signedIn && !m_notifier)
        attach();
    emit signedInChanged();
}

// Obtains the notifier and connects it. If that throws or yields null, m_notifier stays null and
// the screen keeps showing loading; followSignIn() tries again at the next change from signed out
// to signed in.
void ReposScreenState::attach() {
    if (!m_sources.notifier)
        return;
    try {
        m_notifier = m_sources.notifier();
    } catch (...) {
        AppLogger::warn(QStringLiteral("Repositories: no state holder: ") + ApiFailure::forLog(std::current_exception()));
        return;
    }
    if (!m_notifier)
        return;
    QObject::connect(m_notifier.get(), &ReposNotifier::stateChanged, this, &ReposScreenState::onState);
    // Every refusal or failure of what the user started is told here, while the tab is shown,
    // whichever flow started it.
    QObject::connect(m_notifier.get(), &ReposNotifier::failed, this, &ReposScreenState::showError);
    // The notifier may already hold state from before the connection, which no signal would
    // announce, so it is read once by hand.
    onState();
}

// The outcome is not used here: a changed account read comes back through the sync status signal
// and followSignIn().
void ReposScreenState::readAccount() {
    if (m_sources.syncStatus)
        launch(m_sources.syncStatus->readAccountAgain(), "account read");
}

int ReposScreenState::loadState() const { return m_notifier ? m_notifier->loadState() : LoadState::Loading; }

void ReposScreenState::retry() {
    if (m_notifier)
        m_notifier->retry();
}

// Rows come first, because texts such as missingTitle() and noMatchText() count the models when
// QML reads them on changed.
void ReposScreenState::onState() {
    rebuildRows();
    emit changed();
}

// m_busyKey holds either one of two markers, for installation and recovery, or the full name of
// the repository being linked. Only the last is a name to show; the markers and the idle state
// give an empty string.
QString ReposScreenState::linkingName() const {
    return m_busyKey && *m_busyKey != kInstallMarker && *m_busyKey != kRecoverMarker ? *m_busyKey : QString();
}

// Searching filters the list already held and asks the notifier for nothing. The raw text is
// stored, and it is trimmed where it is used.
void ReposScreenState::setSearchText(const QString &text) {
    if (text == m_search)
        return;
    m_search = text;
    rebuildRows();
    emit changed();
}

// An empty optional means idle. The flows test m_busyKey before they start, so a path that sets it
// and does not clear it again keeps further installation and link flows from starting.
void ReposScreenState::setBusy(std::optional<QString> key) {
    if (key == m_busyKey)
        return;
    m_busyKey = std::move(key);
    emit busyChanged();
}

// Kept apart from the busy key, since the wait for GitHub goes on after runInstallation() has
// finished and released the key. Both share one change signal.
void ReposScreenState::setWaiting(bool waiting) {
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    emit busyChanged();
}

bool ReposScreenState::loadingAccess() const { return !m_notifier || m_notifier->state().isLoadingAccess; }

// The skeleton stands in only while there is nothing to show. A refresh over a list of five
// repositories keeps those five on screen.
bool ReposScreenState::showAccessSkeleton() const {
    return loadingAccess() && (!m_notifier || m_notifier->state().authorizedRepositories.isEmpty());
}

int ReposScreenState::authorizedCount() const {
    return m_notifier ? int(m_notifier->state().authorizedRepositories.size()) : 0;
}

// The linked count covers all connections, including those that still lack a project or whose
// repository is missing from the authorized list.
QString ReposScreenState::accessLine() const {
    const int linked = m_notifier ? int(m_notifier->state().connections.size()) : 0;
    return QStringLiteral("%1 authorized · %2 linked").arg(authorizedCount()).arg(linked);
}

// With 12 authorized repositories and a search that keeps 3, the title ends in "(3 of 12)"; with a
// blank search it ends in "(12)".
QString ReposScreenState::authorizedTitle() const {
    if (showAccessSkeleton())
        return QStringLiteral("Authorized repositories");
    if (!m_search.trimmed().isEmpty())
        return QStringLiteral("Authorized repositories (%1 of %2)").arg(filtered().size()).arg(authorizedCount());
    return QStringLiteral("Authorized repositories (%1)").arg(authorizedCount());
}

// Matches the trimmed search against the full name and the account login, ignoring case. A search
// of only spaces counts as no search and returns the whole list.
QList<InstalledGitHubRepository> ReposScreenState::filtered() const {
    if (!m_notifier)
        return {};
    const QString needle = m_search.trimmed();
    const QList<InstalledGitHubRepository> &all = m_notifier->state().authorizedRepositories;
    if (needle.isEmpty())
        return all;
    QList<InstalledGitHubRepository> kept;
    for (const InstalledGitHubRepository &r : all)
        if (r.fullName().contains(needle, Qt::CaseInsensitive) || r.accountLogin.contains(needle, Qt::CaseInsensitive))
            kept.append(r);
    return kept;
}

// Relies on the model rather than on filtered(), so it is right only after rebuildRows() has run
// for the current search. An empty access list gives no text here; showNoRepositories() covers
// that case.
QString ReposScreenState::noMatchText() const {
    if (authorizedCount() == 0 || m_repositoryRows.count() > 0)
        return {};
    return QStringLiteral("No authorized repositories match \"%1\".").arg(m_search.trimmed());
}

bool ReposScreenState::showNoRepositories() const { return !showAccessSkeleton() && authorizedCount() == 0; }

QString ReposScreenState::accessError() const {
    return m_notifier ? m_notifier->state().accessError.value_or(QString()) : QString();
}

// Needs both an error and an earlier list. An error with no list gives an empty string, and
// accessError() still carries the message.
QString ReposScreenState::staleListLine() const {
    const QString error = accessError();
    if (error.isEmpty() || authorizedCount() == 0)
        return {};
    return error + QStringLiteral(" Showing the last available list.");
}

QString ReposScreenState::missingTitle() const {
    return QStringLiteral("Needs GitHub access (%1)").arg(m_missingRows.count());
}

QString ReposScreenState::evidenceTitle() const {
    if (!m_notifier)
        return QStringLiteral("Commit evidence");
    const ReposState &s = m_notifier->state();
    const std::optional<RepoConnection> chosen = s.selected();
    if (!chosen)
        return QStringLiteral("Commit evidence");
    // The project's name is preferred; a connection without a project, or with one whose name is
    // not known, falls back to the repository's full name.
    QString name = chosen->projectId ? s.projectNames.value(*chosen->projectId) : QString();
    if (name.isEmpty())
        name = chosen->fullName();
    const int count = closingCommitCount();
    return QStringLiteral("Commit evidence · %1 · %2 task-closing %3")
        .arg(name)
        .arg(count)
        .arg(count == 1 ? QStringLiteral("commit") : QStringLiteral("commits"));
}

// Read on every change of the screen; the links are counted again only when they or the shown
// repositories changed.
int ReposScreenState::closingCommitCount() const {
    // Dereferences m_notifier without a check, so callers test it first, as evidenceTitle() does.
    // isSharedWith() compares the underlying storage and not the elements, which makes the test
    // cheap. The cached copies keep that storage alive, so a change to the state's list must
    // detach and is noticed; equal contents in new storage merely cost one more count.
    const ReposState &s = m_notifier->state();
    QStringList scope = evidenceScope();
    if (!m_closingCount || !m_closingCount->links.isSharedWith(s.links) || m_closingCount->scope != scope ||
        !m_closingCount->taskProjects.isSharedWith(s.taskProjects))
        m_closingCount = ClosingCount{s.links, std::move(scope), s.taskProjects, s.visibleClosingCommitCount()};
    return m_closingCount->count;
}

QString ReposScreenState::evidenceEmptyText() const {
    if (!m_notifier || !m_notifier->state().selected())
        return QStringLiteral("Link an authorized repository to a project. Its matching commits will appear here as task "
                              "evidence.");
    // A repository is selected but none of its links are visible. Once there are some, the empty
    // string tells the view that it has rows instead.
    if (!m_notifier->state().hasVisibleLinks())
        return QStringLiteral("No matching commits yet. Commits that reference a task key will appear here after sync.");
    return {};
}

// Compares the state with the one last built from and replaces the repository and missing-access
// rows only when something they show has changed. Evidence rows have their own check and are
// rebuilt later, from the event loop.
void ReposScreenState::rebuildRows() {
    if (!m_notifier)
        return;
    const ReposState &s = m_notifier->state();
    const std::optional<RepoConnection> chosen = s.selected();
    const std::optional<RepoConnection> builtChosen = m_builtOnce ? m_built.selected() : std::nullopt;
    // Only the id of the selection matters here, since changed details of the same connection
    // already show up as a different connections list.
    const bool sameSelection = m_builtOnce && (chosen ? chosen->id : QString()) == (builtChosen ? builtChosen->id : QString());
    const bool sameConnections = m_builtOnce && s.connections.isSharedWith(m_built.connections);
    // The missing rows depend on the loading flag and on the error as much as on the list itself,
    // so a change in any of them has to trigger the rebuild.
    const bool sameAccess = m_builtOnce && s.authorizedRepositories.isSharedWith(m_built.authorizedRepositories) &&
                            s.goneBranches.isSharedWith(m_built.goneBranches) &&
                            s.isLoadingAccess == m_built.isLoadingAccess && s.accessError == m_built.accessError;

    if (!(sameSelection && sameConnections && sameAccess && m_search == m_builtSearch &&
          s.projectNames.isSharedWith(m_built.projectNames))) {
        QList<KeyedListModel::Row> rows;
        for (const InstalledGitHubRepository &r : filtered()) {
            // Points into the state's own list, so it stays valid only as long as that list is not
            // modified. The first connection with a matching name wins.
            const RepoConnection *linked = nullptr;
            for (const RepoConnection &c : s.connections)
                if (sameName(r.owner, r.name, c)) {
                    linked = &c;
                    break;
                }
            QString state = QStringLiteral("none");
            QString line = QStringLiteral("Authorized in GitHub · not linked to a Tovrin project");
            bool reauthorize = false;
            bool pickBranch = false;
            // An unlinked repository gets the end iterator, which lets the condition below treat
            // "not linked" and "branch not gone" alike.
            const auto gone = linked ? s.goneBranches.constFind(linked->id) : s.goneBranches.cend();
            // The recorded branch must still be the tracked one. If "dev" was recorded as gone and
            // the connection now tracks "main", the record is stale and the row falls through to
            // the other cases. Lost access or a missing project also falls through, because those
            // have to be settled before choosing a branch is of use.
            if (linked && linked->projectId && gone != s.goneBranches.cend() && *gone == linked->branch() &&
                linked->status == RepoConnectionStatus::connected) {
                state = QStringLiteral("attention");
                line = ReposNotifier::branchGoneSentence(*gone);
                pickBranch = true;
            } else if (linked && RepoUsecases::needsAttention(*linked)) {
                // The text depends on the project and the flag on the status. A connected
                // repository without a project asks for a project and leaves reauthorize false;
                // one with a project asks to reconnect.
                state = QStringLiteral("attention");
                line = linked->projectId ? QStringLiteral("Reconnect GitHub App access")
                                         : QStringLiteral("Choose a project to close tasks in");
                reauthorize = linked->status != RepoConnectionStatus::connected;
            } else if (linked) {
                state = QStringLiteral("healthy");
                // projectId is read without a check, so this branch depends on needsAttention()
                // having claimed connections that have no project.
                QString project = s.projectNames.value(*linked->projectId);
                if (project.isEmpty())
                    project = QStringLiteral("a project");
                line = QStringLiteral("Linked to ") + project + QStringLiteral(" · ") + linked->branch();
            }
            const QString account =
                r.accountLogin + (r.isOrganization ? QStringLiteral(" organization") : QString());
            // The key is the full name in lower case, in line with the case-insensitive matching
            // elsewhere. The values follow the role order given in the constructor, and an
            // unlinked repository has an empty connectionId and branch.
            rows.append({r.fullName().toLower(),
                         {r.fullName(), r.isPrivate, account, linked ? linked->id : QString(), state, line, reauthorize,
                          linked ? linked->branch() : QString(), linked && chosen && chosen->id == linked->id,
                          pickBranch}});
        }
        m_repositoryRows.setRows(std::move(rows));

        // Connections whose repository is not among the authorized ones. While access is loading
        // the list is left empty, so no connection is reported missing on the strength of a
        // half-known answer.
        QList<KeyedListModel::Row> missingRows;
        // Only against a list that has loaded; a list never fetched says nothing about access.
        const bool loaded = !s.isLoadingAccess && (!s.accessError || !s.authorizedRepositories.isEmpty());
        // A failed refresh over an earlier list still counts as loaded, since that list can be
        // compared against. A failure with an empty list does not, or each connection would be
        // reported as missing.
        if (loaded) {
            for (const RepoConnection &c : s.connections) {
                bool granted = false;
                for (const InstalledGitHubRepository &r : s.authorizedRepositories)
                    if (sameName(r.owner, r.name, c)) {
                        granted = true;
                        break;
                    }
                if (!granted)
                    missingRows.append({c.id, {c.id, c.fullName(), c.branch()}});
            }
        }
        m_missingRows.setRows(std::move(missingRows));
    }

    // Compared with what the last evidence build used, not with m_built, because that build runs
    // later and may lag behind. When one is already pending the comparison is skipped: it will
    // read the newest state anyway.
    if (!m_evidencePending && !(s.links.isSharedWith(m_evidenceLinks) && s.taskTitles.isSharedWith(m_evidenceTitles) &&
                                evidenceScope() == m_evidenceScope))
        scheduleEvidence();
    // The copy shares storage with the state, and holding on to it is what makes the
    // isSharedWith() tests meaningful on the next call.
    m_built = s;
    m_builtSearch = m_search;
    m_builtOnce = true;
}

// Merges several state changes in one pass of the event loop into a single rebuild. Qt drops the
// queued call if the screen is destroyed first.
void ReposScreenState::scheduleEvidence() {
    if (m_evidencePending)
        return;
    m_evidencePending = true;
    QMetaObject::invokeMethod(this, &ReposScreenState::rebuildEvidence, Qt::QueuedConnection);
}

// A fingerprint of which repositories the evidence covers and which names its rows show. One
// visible connection gives just "c1"; two give "c1" and "c2", each followed by a newline and the
// full name. Going from one to two, or a renamed repository among several, therefore counts as a
// change. Requires m_notifier.
QStringList ReposScreenState::evidenceScope() const {
    const QList<RepoConnection> visible = m_notifier->state().visibleConnections();
    QStringList scope;
    scope.reserve(visible.size());
    // One repository shows no name in its rows.
    for (const RepoConnection &c : visible)
        scope << (visible.size() >= 2 ? c.id + QLatin1Char('\n') + c.fullName() : c.id);
    return scope;
}

// Builds the evidence rows from the state as it is now, reusing each earlier row whose link, title
// and repository name are unchanged, so a long history does not have its texts composed again for
// one new commit.
void ReposScreenState::rebuildEvidence() {
    // Cleared first, so that a state change from here on can schedule another build.
    m_evidencePending = false;
    if (!m_notifier)
        return;
    const ReposState &s = m_notifier->state();
    const QList<RepoConnection> visible = s.visibleConnections();
    // Stays empty with a single visible repository, which makes every lookup below give an empty
    // name and leaves the repository out of the detail text.
    QHash<QString, QString> names;
    if (visible.size() >= 2)
        for (const RepoConnection &c : visible)
            names.insert(c.id, c.fullName());
    // Must be worked out before m_evidenceLinks is replaced at the end, as it decides how earlier
    // rows are compared.
    const bool sameLinks = s.links.isSharedWith(m_evidenceLinks);
    const QList<qsizetype> shown = s.visibleLinkIndexes();
    QList<EvidenceSource> built;
    built.reserve(shown.size());
    QList<KeyedListModel::Row> rows;
    rows.reserve(shown.size());
    // The last build's positions by link id, made only once a link is not where it was.
    std::optional<QHash<QString, qsizetype>> previous;
    for (qsizetype position = 0; position < shown.size(); ++position) {
        const qsizetype index = shown[position];
        const CommitLink &l = s.links[index];
        const QString repository = names.value(l.repoConnectionId);
        const QString title = s.taskTitles.value(l.taskId);
        // Points into m_evidenceBuilt, which must stay untouched until the loop is over; the new
        // entries gather in a separate list for that reason.
        const EvidenceSource *known = nullptr;
        // The cheap case: the link is where it was last time. If N arrives in front of A and B,
        // position 0 holds N and misses, so the map is made; N is not found and gets a new row,
        // while A and B are found at their old positions 0 and 1.
        if (position < m_evidenceBuilt.size() && m_evidenceBuilt[position].row.key == l.id) {
            known = &m_evidenceBuilt[position];
        } else if (!m_evidenceBuilt.isEmpty()) {
            if (!previous) {
                previous.emplace();
                previous->reserve(m_evidenceBuilt.size());
                // If an id occurs twice, its first position is kept.
                for (qsizetype i = 0; i < m_evidenceBuilt.size(); ++i)
                    if (!previous->contains(m_evidenceBuilt[i].row.key))
                        previous->insert(m_evidenceBuilt[i].row.key, i);
            }
            const auto found = previous->constFind(l.id);
            if (found != previous->cend())
                known = &m_evidenceBuilt[*found];
        }
        // With the same links list, an equal index means the same link. Otherwise the old link is
        // fetched through its old index and compared by value. That works only because
        // m_evidenceBuilt and m_evidenceLinks are always replaced together.
        if (known && known->title == title && known->repository == repository &&
            (sameLinks ? known->link == index : m_evidenceLinks[known->link] == l)) {
            // The index is stored anew even for a reused row, since the link may have moved within
            // the list.
            built.append({index, known->title, known->repository, known->row});
            rows.append(known->row);
            continue;
        }
        // Parts that are empty are left out, so no doubled separators appear. A full line reads:
        // repository, short sha, branch, "closed ABC-7", task title, joined by middle dots.
        QStringList parts;
        if (!repository.isEmpty())
            parts << repository;
        parts << l.shortSha();
        if (l.branch && !l.branch->isEmpty())
            parts << *l.branch;
        parts << (l.action == CommitAction::close ? QStringLiteral("closed ") : QStringLiteral("mentioned ")) + l.taskKey;
        if (!title.isEmpty())
            parts << title;
        KeyedListModel::Row row{l.id,
                                {l.repoConnectionId, l.sha, l.action == CommitAction::close, l.subject(),
                                 parts.join(QStringLiteral(" · "))}};
        // Copied here before it is moved into the model's rows on the next line; the other way
        // round, the cache would keep an emptied row.
        built.append({index, title, repository, row});
        rows.append(std::move(row));
    }
    // From here to the end the cache, its inputs and the model move on together. Updating only
    // some of them would make the next build compare against the wrong links.
    m_evidenceBuilt = std::move(built);
    m_evidenceLinks = s.links;
    m_evidenceTitles = s.taskTitles;
    m_evidenceScope = evidenceScope();
    m_evidenceRows.setRows(std::move(rows));
}

// Returns a copy, so a caller can keep it across an await while the notifier's list changes.
std::optional<RepoConnection> ReposScreenState::connectionById(const QString &id) const {
    if (!m_notifier)
        return std::nullopt;
    for (const RepoConnection &c : m_notifier->state().connections)
        if (c.id == id)
            return c;
    return std::nullopt;
}

void ReposScreenState::showSuccess(const QString &text) {
    if (m_sources.toasts)
        m_sources.toasts->showSuccessToast(text);
}

void ReposScreenState::showInfo(const QString &text) {
    if (m_sources.toasts)
        m_sources.toasts->showInfoToast(text);
}

// Also the slot for the notifier's failed signal, which is why flows that go through the notifier
// do not report those refusals themselves. Without a toast service the message is dropped.
void ReposScreenState::showError(const QString &text) {
    if (m_sources.toasts)
        m_sources.toasts->showErrorToast(text);
}

void ReposScreenState::startInstallation(const QString &reconnectId) {
    launch(runInstallation(false, reconnectId), "installation");
}

void ReposScreenState::recoverInstallation() { launch(runInstallation(true, QString()), "recovery"); }

// Gets an address from the notifier, opens it in the browser and leaves the screen waiting for the
// return. The arguments are taken by value, because references from the caller would be gone after
// the first await.
QCoro::Task<> ReposScreenState::runInstallation(bool recover, QString reconnectId) {
    if (m_busyKey || !m_notifier)
        co_return;
    QPointer<ReposScreenState> self(this);
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    std::shared_ptr<UrlLauncher> launcher = m_sources.launcher;
    setBusy(recover ? kRecoverMarker : kInstallMarker);
    // Remembered for handleReturn(), which passes it to runConnectedReturn() so that the link can
    // be renewed once GitHub grants access. An unknown id leaves it empty.
    if (!recover && !reconnectId.isEmpty())
        m_reconnecting = connectionById(reconnectId);
    std::optional<QUrl> url;
    try {
        auto asking = recover ? notifier->recoverInstallation() : notifier->startInstallation();
        url = co_await asking;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: no installation address: ") + ApiFailure::forLog(std::current_exception()));
    }
    if (!self)
        co_return;
    if (url) {
        // The wait and the expectation are set before the browser opens, because the return could
        // arrive while launch() is still being awaited and would then not count as awaited.
        setWaiting(true);
        if (m_sources.returns)
            m_sources.returns->expectReturn();
        bool opened = false;
        try {
            if (launcher) {
                auto opening = launcher->launch(*url, LaunchMode::PlatformDefault);
                opened = co_await opening;
            }
        } catch (...) {
            AppLogger::warn(QStringLiteral("repos: the browser could not be opened: ") +
                            ApiFailure::forLog(std::current_exception()));
        }
        if (!self)
            co_return;
        if (opened) {
            showInfo(recover ? QStringLiteral("Authorize GitHub so Tovrin can recover the installation.")
                             : QStringLiteral("Choose repository access in GitHub. Tovrin will reopen."));
        } else {
            // Nothing was opened, so no return will come: the wait, the expectation and the
            // remembered connection are all taken back.
            setWaiting(false);
            if (m_sources.returns)
                m_sources.returns->stopExpecting();
            m_reconnecting.reset();
            showError(QStringLiteral("Could not open GitHub. Try again."));
        }
    } else {
        m_reconnecting.reset();
    }
    // Frees the key for other flows. After a successful launch m_waiting stays set until
    // handleReturn() or runResumeFallback() clears it.
    setBusy(std::nullopt);
}

void ReposScreenState::refreshAccess() { launch(runRefreshAccess(), "access refresh"); }

QCoro::Task<> ReposScreenState::runRefreshAccess() {
    if (!m_notifier)
        co_return;
    QPointer<ReposScreenState> self(this);
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    try {
        auto refreshing = notifier->refreshAuthorizedRepositories();
        co_await refreshing;
    } catch (...) {
        // The exception is handled here, so it does not reach launch(). The notifier is held by
        // the coroutine, but the toast goes through the screen, which may have closed.
        if (self)
            showError(ReposNotifier::kAccessRefreshFailed);
    }
}

void ReposScreenState::startLink(const QString &fullName) { launch(runStartLink(fullName), "link"); }

// First half of linking: reads the projects and asks QML for the sheet. On success the busy key
// stays set to fullName while the sheet is open; finishLink() has to be called to release it, also
// when nothing is chosen.
QCoro::Task<> ReposScreenState::runStartLink(QString fullName) {
    if (m_busyKey || !m_notifier || !m_sources.projects)
        co_return;
    QPointer<ReposScreenState> self(this);
    std::shared_ptr<ProjectService> projectService = m_sources.projects;
    setBusy(fullName);
    QList<Project> projects;
    bool failed = false;
    try {
        auto reading = projectService->fetchAll();
        projects = co_await reading;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: projects could not be read: ") + ApiFailure::forLog(std::current_exception()));
        failed = true;
    }
    if (!self)
        co_return;
    // A view-only project takes no link.
    projects.removeIf([&](const Project &p) { return projectService->roleOn(p.id()) == ProjectRole::viewer; });
    // A failed read leaves the list empty too, so the flag decides between an error and the hint
    // to create a project first.
    if (failed || projects.isEmpty()) {
        if (failed)
            showError(kProjectsUnreadable);
        else
            showInfo(QStringLiteral("Create a project before linking a repository."));
        setBusy(std::nullopt);
        co_return;
    }
    // The project the repository is linked to now, passed on to the sheet; empty when there is
    // none.
    QString current;
    for (const RepoConnection &c : m_notifier->state().connections)
        if (sameFullName(c.fullName(), fullName) && c.projectId)
            current = *c.projectId;
    // Plain maps with id, name and key, which QML can read without knowing the Project type.
    QVariantList choices;
    for (const Project &p : projects)
        choices.append(QVariantMap{{QStringLiteral("id"), p.id()}, {QStringLiteral("name"), p.name()},
                                   {QStringLiteral("key"), p.key()}});
    emit linkSheetWanted(fullName, current, choices);
}

// Second half of linking, called when the sheet closes. An empty projectId means no choice was
// made and just ends the flow.
void ReposScreenState::finishLink(const QString &fullName, const QString &projectId) {
    launch(runFinishLink(fullName, projectId), "link");
}

QCoro::Task<> ReposScreenState::runFinishLink(QString fullName, QString projectId) {
    // Accepts the answer only for the repository whose sheet is open. An idle key equals no name,
    // so a second or late call ends here without disturbing another flow.
    if (m_busyKey != fullName)
        co_return;
    if (projectId.isEmpty() || !m_notifier || !m_sources.projects) {
        setBusy(std::nullopt);
        co_return;
    }
    QPointer<ReposScreenState> self(this);
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    std::shared_ptr<ProjectService> projects = m_sources.projects;
    // The project may have gone (deleted here or by a sync) while the sheet was open.
    std::optional<Project> project;
    try {
        auto finding = projects->findById(projectId);
        project = co_await finding;
    } catch (...) {
        AppLogger::warn(QStringLiteral("repos: the project could not be read: ") +
                        ApiFailure::forLog(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!project) {
        showError(kProjectGone);
        setBusy(std::nullopt);
        co_return;
    }
    // Asked again although runStartLink() filtered the list, because the user's role may have
    // changed while the sheet was open.
    if (const std::optional<QString> refusal = projects->writeRefusal(projectId)) {
        showError(*refusal);
        setBusy(std::nullopt);
        co_return;
    }
    // This is ReposNotifier's own connect, which links a project and a repository; signal
    // connections in this file are written with QObject:: in front. The key is held until the call
    // ends, so no other link can start meanwhile.
    auto linking = notifier->connect(projectId, fullName);
    co_await linking;
    if (!self)
        co_return;
    setBusy(std::nullopt);
}

void ReposScreenState::sync(const QString &connectionId) {
    if (m_notifier)
        launch(m_notifier->sync(connectionId), "sync");
}

// The callback is run after the sync has ended, provided the screen still exists and the value is
// callable, so QML may pass something else when it needs no notice. If the sync throws, launch()
// logs it and the callback is not run.
void ReposScreenState::syncAll(const QJSValue &done) {
    if (!m_notifier)
        return;
    launch(
        [](QPointer<ReposScreenState> self, std::shared_ptr<ReposNotifier> notifier, QJSValue then) -> QCoro::Task<> {
            auto syncing = notifier->syncAll(false);
            co_await syncing;
            if (self && then.isCallable())
                then.call();
        }(this, m_notifier, done),
        "sync of every repository");
}

void ReposScreenState::select(const QString &connectionId) {
    if (m_notifier)
        m_notifier->selectConnection(connectionId);
}

// An unknown id gives an empty map, so QML finds its fields undefined rather than blank.
QVariantMap ReposScreenState::connectionInfo(const QString &connectionId) const {
    const std::optional<RepoConnection> c = connectionById(connectionId);
    if (!c)
        return {};
    return {{QStringLiteral("fullName"), c->fullName()},
            {QStringLiteral("branch"), c->branch()},
            {QStringLiteral("defaultBranch"), c->defaultBranch}};
}

void ReposScreenState::setTrackedBranch(const QString &connectionId, const QString &branch) {
    const std::optional<RepoConnection> c = connectionById(connectionId);
    if (!c || !m_notifier)
        return;
    // Choosing the default branch is passed on as no override. With default "main", picking "main"
    // sends an empty optional and picking "dev" sends "dev".
    std::optional<QString> tracked;
    if (branch != c->defaultBranch)
        tracked = branch;
    launch(runSetTrackedBranch(connectionId, tracked), "branch change");
}

QCoro::Task<> ReposScreenState::runSetTrackedBranch(QString connectionId, std::optional<QString> branch) {
    if (!m_notifier)
        co_return;
    // Held, as the screen may close meanwhile; a refusal is told through the notifier.
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    auto changing = notifier->setTrackedBranch(std::move(connectionId), std::move(branch));
    co_await changing;
}

void ReposScreenState::unlink(const QString &connectionId) { launch(runUnlink(connectionId), "unlink"); }

QCoro::Task<> ReposScreenState::runUnlink(QString connectionId) {
    if (!m_notifier)
        co_return;
    // Keeps the notifier alive until the removal is done, even if the screen closes. No QPointer
    // is needed, as nothing of the screen is used after the await.
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    auto removing = notifier->disconnect(std::move(connectionId));
    co_await removing;
}

// Unlike the launched flows this one hands its result to the caller, and an exception passes
// through to whoever awaits it. Without a notifier the answer is an empty list.
QCoro::Task<QStringList> ReposScreenState::branchesFor(QString connectionId) {
    if (!m_notifier)
        co_return QStringList{};
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    auto reading = notifier->branchesFor(std::move(connectionId));
    co_return co_await reading;
}

// Called for each change of the return notifier and once after start(). Without a ReposNotifier it
// leaves before recording the sequence, so that return is not counted as handled.
void ReposScreenState::handleReturn() {
    if (!m_notifier || !m_sources.returns)
        return;
    const GitHubAuthorizationReturn latest = m_sources.returns->state();
    // Sequence numbers only move forward: after handling 3, seeing 3 again does nothing and 4 goes
    // through. This keeps the call from start() and the signal from handling one return twice.
    if (!latest.result || latest.sequence <= m_lastHandledReturn)
        return;
    // Recorded before anything is done with the result, so a nested call for the same return finds
    // it already handled.
    m_lastHandledReturn = latest.sequence;
    // A new return ends the wait whatever its result, and stopping the timer keeps the fallback
    // from refreshing a second time.
    setWaiting(false);
    m_resumeTimer.stop();
    switch (*latest.result) {
    case GitHubAuthorizationResult::failed:
        // Only a flow that sent the user to GitHub is told it failed (see the return notifier).
        if (!latest.awaited)
            break;
        m_reconnecting.reset();
        m_notifier->markInstallationRecoveryNeeded();
        showError(QStringLiteral("GitHub approved access, but Tovrin could not finish linking it. Use Recover existing "
                                 "installation below."));
        break;
    case GitHubAuthorizationResult::cancelled:
        if (!latest.awaited)
            break;
        m_reconnecting.reset();
        showInfo(QStringLiteral("GitHub authorization was cancelled."));
        break;
    case GitHubAuthorizationResult::connected: {
        if (!latest.awaited) {
            // Reading the list again is harmless, and says nothing.
            m_notifier->refreshQuietly();
            break;
        }
        // Moving from an optional leaves it engaged with an emptied value, so the reset on the
        // next line is what really clears the member.
        std::optional<RepoConnection> reconnecting = std::move(m_reconnecting);
        m_reconnecting.reset();
        launch(runConnectedReturn(std::move(reconnecting)), "GitHub return");
        break;
    }
    }
}

// Reads the access list again after GitHub reports success and, if the user set out to reconnect
// one repository, links that one anew. Success is announced for the access as a whole, before that
// repository is checked.
QCoro::Task<> ReposScreenState::runConnectedReturn(std::optional<RepoConnection> reconnecting) {
    QPointer<ReposScreenState> self(this);
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    QList<InstalledGitHubRepository> fresh;
    try {
        auto refreshing = notifier->refreshAuthorizedRepositories();
        fresh = co_await refreshing;
    } catch (...) {
        if (self)
            showError(QStringLiteral("GitHub connected, but access could not be refreshed."));
        co_return;
    }
    if (!self)
        co_return;
    showSuccess(QStringLiteral("GitHub access updated."));
    if (!reconnecting)
        co_return;
    // Points into fresh, which lives in the coroutine frame and is not changed afterwards, so the
    // pointer holds for the rest of the function.
    const InstalledGitHubRepository *granted = nullptr;
    for (const InstalledGitHubRepository &r : fresh)
        if (sameName(r.owner, r.name, *reconnecting)) {
            granted = &r;
            break;
        }
    if (!granted) {
        showError(QStringLiteral("GitHub still does not grant access to ") + reconnecting->fullName() +
                  QLatin1Char('.'));
        co_return;
    }
    // Linked again only while it is still linked: an unlink pressed meanwhile stands.
    auto linking = notifier->connect(reconnecting->projectId, granted->fullName(), reconnecting->id);
    co_await linking;
}

// The user may come back from the browser without any return being delivered. Regaining focus
// during the wait starts the timer, which gives a real return the chance to arrive first.
void ReposScreenState::applicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !m_waiting)
        return;
    // A new return to the foreground starts the wait again.
    m_resumeTimer.start();
}

// Runs when the timer fires without a return. If handleReturn() came first, m_waiting is already
// false and nothing happens.
QCoro::Task<> ReposScreenState::runResumeFallback() {
    if (!m_waiting || !m_notifier)
        co_return;
    QPointer<ReposScreenState> self(this);
    std::shared_ptr<ReposNotifier> notifier = m_notifier;
    // The wait gives up here: a return that comes later answers no flow.
    setWaiting(false);
    if (m_sources.returns)
        m_sources.returns->stopExpecting();
    QList<InstalledGitHubRepository> fresh;
    try {
        auto refreshing = notifier->refreshAuthorizedRepositories();
        fresh = co_await refreshing;
    } catch (...) {
        // Silent, because the user did not ask for this refresh.
        co_return;
    }
    if (self && !fresh.isEmpty())
        showSuccess(QStringLiteral("GitHub access updated."));
}

} // namespace tovrin
