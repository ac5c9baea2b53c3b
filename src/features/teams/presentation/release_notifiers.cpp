/*
 * Holds the state behind three release views: the approvals waiting on the user, the releases of
 * one project, and a single release in detail. Each notifier awaits the release approval service
 * and signals only when its state has changed. The project and detail notifiers admit one action
 * at a time, marked by pendingAction, and number their loads so that a late answer to an older
 * load is dropped. After a successful action they call refresh callbacks, which the providers at
 * the end connect to the other notifiers. As any of them may be destroyed during an await, a
 * QPointer is checked before members are touched again.
 */
#include "features/teams/presentation/release_notifiers.h"

#include "core/utils/app_logger.h"
#include "features/projects/project_providers.h"
#include "features/teams/presentation/release_approval_view.h"
#include "features/teams/presentation/team_steps.h"
#include "features/teams/team_providers.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace tovrin {
namespace {

ApprovalVerdict releaseVerdictFrom(const QString &name) {
    return name == QLatin1String("reject") ? ApprovalVerdict::reject : ApprovalVerdict::approve;
}

} // namespace

// Gives QML a plain word for the running action; no action gives an empty string, which is false
// in a script condition.
QString releaseActionName(const std::optional<ReleaseAction> &action) {
    if (!action)
        return {};
    switch (*action) {
    case ReleaseAction::request: return QStringLiteral("request");
    case ReleaseAction::approve: return QStringLiteral("approve");
    case ReleaseAction::reject: return QStringLiteral("reject");
    case ReleaseAction::withdraw: return QStringLiteral("withdraw");
    }
    return {};
}

PendingApprovalsNotifier::PendingApprovalsNotifier(std::shared_ptr<ReleaseApprovalService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service)) {}

// The state is written only after the answer has arrived, so if the service throws, the former
// list stays and the exception goes on to the caller.
QCoro::Task<> PendingApprovalsNotifier::load() {
    QPointer<PendingApprovalsNotifier> self(this);
    auto loading = m_service->pending();
    QList<ReleaseApproval> approvals = co_await loading;
    if (!self)
        co_return;
    PendingApprovalsState next{std::move(approvals)};
    // An unchanged list gives no signal. Other notifiers ask for this load after their actions,
    // often with nothing new to show.
    if (next == m_state)
        co_return;
    m_state = std::move(next);
    emit stateChanged();
}

void PendingApprovalsNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("Loading the releases waiting on you")); }

// Returns the first match and does no sorting of its own, so the answer is the latest one only as
// long as approvals are ordered newest first.
std::optional<ReleaseApproval> ProjectReleasesState::latestFor(const QString &versionId) const {
    for (const ReleaseApproval &a : approvals)
        if (a.versionId == versionId)
            return a;
    return std::nullopt;
}

ProjectReleasesNotifier::ProjectReleasesNotifier(QString projectId, Dependencies deps, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_deps(std::move(deps)),
      m_cards(new KeyedListModel({"approvalId", "card"}, this)) {}

void ProjectReleasesNotifier::setState(ProjectReleasesState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    QList<KeyedListModel::Row> rows;
    QSet<QString> seen;
    for (const ReleaseApproval &a : m_state.approvals) {
        // A request without an id, or a repeated one, cannot be opened.
        if (a.id.isEmpty() || seen.contains(a.id))
            continue;
        seen.insert(a.id);
        // The project name is left off the card, since all rows here belong to the same project.
        rows.append({a.id, {a.id, ReleaseApprovalView::card(a, false)}});
    }
    // The rows are replaced before the signal, so handlers of stateChanged find cards that fit the
    // new state.
    m_cards->setRows(rows);
    emit stateChanged();
}

QCoro::Task<> ProjectReleasesNotifier::load() {
    QPointer<ProjectReleasesNotifier> self(this);
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, the answer
    // to load 1 finds 1 against 2 and is dropped, whichever arrives first.
    const quint64 generation = ++m_loadGeneration;
    ProjectReleasesState s = m_state;
    s.isLoading = true;
    s.message.reset();
    setState(s);
    auto loading = m_deps.service->loadReleases(m_projectId);
    const ReleaseOutcome<QList<ReleaseApproval>> outcome = co_await loading;
    // The pointer has to be tested first, as m_loadGeneration is a member. An overtaken load
    // leaves isLoading set, because the newer load is still running or has already cleared it.
    if (!self || generation != m_loadGeneration)
        co_return;
    // Takes the state as it is now: an action may have begun or ended during the await, and the
    // older copy would bring back its former pendingAction.
    s = m_state;
    s.isLoading = false;
    // Tells a list that was just read from one left over: after a failed load the earlier
    // approvals stay, but read is false.
    s.read = outcome.value.has_value();
    if (outcome.value)
        s.approvals = *outcome.value;
    else
        s.message = outcome.error;
    setState(s);
}

// The functions passed in are mostly coroutine lambdas, which reach their captures through the
// closure even after suspending. Taking call by value keeps that closure in this coroutine's frame
// until the action has ended; with a reference it could be gone by then.
QCoro::Task<std::optional<QString>> ProjectReleasesNotifier::act(
    ReleaseAction action, std::function<QCoro::Task<std::optional<QString>>(ReleaseApprovalService &)> call) {
    // A second action is dropped without touching the service, and its caller gets nullopt, just
    // as after a success.
    if (m_state.pendingAction)
        co_return std::nullopt;
    QPointer<ProjectReleasesNotifier> self(this);
    ProjectReleasesState s = m_state;
    s.pendingAction = action;
    s.message.reset();
    setState(s);
    std::optional<QString> error;
    try {
        auto running = call(*m_deps.service);
        error = co_await running;
    } catch (...) {
        // Every action of the project stays usable: the failure goes on to whoever started it.
        if (self)
            self->finishAction();
        throw;
    }
    if (!self)
        co_return error;
    // Comes before the error check, so a refused action also clears pendingAction. The error
    // itself is returned and not put into the state's message.
    finishAction();
    if (error)
        co_return error;
    auto reloading = load();
    co_await reloading;
    // Checked once more because the reload suspended too. The refresh also runs when the reload
    // ended in an error outcome, since the action itself succeeded.
    if (self && m_deps.refreshPending)
        m_deps.refreshPending();
    co_return std::nullopt;
}

// Works on the present state, so releases loaded while the action ran are not overwritten.
void ProjectReleasesNotifier::finishAction() {
    ProjectReleasesState s = m_state;
    s.pendingAction.reset();
    setState(s);
}

QCoro::Task<std::optional<QString>> ProjectReleasesNotifier::request(QString projectName, QString releaseNotes, QString versionId,
                                                                     QString versionName) {
    const QString id = m_projectId;
    auto acting = act(ReleaseAction::request, [=](ReleaseApprovalService &s) -> QCoro::Task<std::optional<QString>> {
        auto requesting = s.request(id, projectName, releaseNotes, versionId, versionName);
        // Only the error is passed on; the new data comes from the reload in act.
        co_return (co_await requesting).error;
    });
    co_return co_await acting;
}

// Differs from request in finding the project name itself. Without a lookup, or when it finds
// nothing, the service is given an empty name.
QCoro::Task<std::optional<QString>> ProjectReleasesNotifier::requestNamed(QString releaseNotes, QString versionId, QString versionName) {
    const QString id = m_projectId;
    const auto naming = m_deps.projectName;
    // The name is looked up inside the action, so a second tap meanwhile is ignored.
    auto acting = act(ReleaseAction::request, [=](ReleaseApprovalService &s) -> QCoro::Task<std::optional<QString>> {
        QString projectName;
        if (naming) {
            auto finding = naming(id);
            projectName = (co_await finding).value_or(QString());
        }
        auto requesting = s.request(id, projectName, releaseNotes, versionId, versionName);
        co_return (co_await requesting).error;
    });
    co_return co_await acting;
}

QCoro::Task<std::optional<QString>> ProjectReleasesNotifier::cancel(QString approvalId) {
    auto acting = act(ReleaseAction::withdraw, [=](ReleaseApprovalService &s) -> QCoro::Task<std::optional<QString>> {
        auto cancelling = s.cancel(approvalId);
        co_return (co_await cancelling).error;
    });
    co_return co_await acting;
}

QCoro::Task<std::optional<QString>> ProjectReleasesNotifier::decide(QString approvalId, ApprovalVerdict verdict,
                                                                    std::optional<QString> reason) {
    // The verdict also picks the value of pendingAction, so the view can tell a running rejection
    // from a running approval.
    const ReleaseAction action = verdict == ApprovalVerdict::reject ? ReleaseAction::reject : ReleaseAction::approve;
    auto acting = act(action, [=](ReleaseApprovalService &s) -> QCoro::Task<std::optional<QString>> {
        auto deciding = s.decide(approvalId, reason, verdict);
        co_return (co_await deciding).error;
    });
    co_return co_await acting;
}

void ProjectReleasesNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("Loading a project's releases")); }

void ProjectReleasesNotifier::startRequest(const QString &versionId, const QString &versionName, const QString &releaseNotes,
                                           const QJSValue &done) {
    runTeamChange(requestNamed(releaseNotes, versionId, versionName), done, QStringLiteral("A release action"));
}

void ProjectReleasesNotifier::startDecide(const QString &approvalId, const QString &verdict, const QString &reason,
                                          const QJSValue &done) {
    const ApprovalVerdict v = releaseVerdictFrom(verdict);
    // A reason goes along only with a rejection. Approving with the text "fine" sends nullopt,
    // while rejecting with an empty text sends an optional holding "" and not nullopt.
    const std::optional<QString> given = v == ApprovalVerdict::reject ? std::optional<QString>(reason) : std::nullopt;
    runTeamChange(decide(approvalId, v, given), done, QStringLiteral("A release action"));
}

void ProjectReleasesNotifier::startCancel(const QString &approvalId, const QJSValue &done) {
    runTeamChange(cancel(approvalId), done, QStringLiteral("A release action"));
}

ReleaseDetailNotifier::ReleaseDetailNotifier(QString approvalId, Dependencies deps, QObject *parent)
    : QObject(parent), m_approvalId(std::move(approvalId)), m_deps(std::move(deps)) {}

// The pattern asks for 1 to 128 ASCII letters, digits, underscores or hyphens: "rel_42-b" matches,
// while "" and "a/b" do not. It is static so that it is compiled only once.
bool ReleaseDetailNotifier::isValidId(const QString &approvalId) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(approvalId).hasMatch();
}

void ReleaseDetailNotifier::setState(ReleaseDetailState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    // The map is built once per state change, so reading it costs nothing more. Its relative days
    // therefore date from the last change, and without an approval it is empty.
    m_view = m_state.approval ? ReleaseApprovalView::detail(*m_state.approval) : QVariantMap();
    emit stateChanged();
}

QCoro::Task<> ReleaseDetailNotifier::load() {
    ReleaseDetailState s = m_state;
    // An id of the wrong form never reaches the service. Clearing isLoading keeps the page from
    // waiting for an answer that will not come; no message is set.
    if (!isValidId(m_approvalId)) {
        s.isLoading = false;
        setState(s);
        co_return;
    }
    QPointer<ReleaseDetailNotifier> self(this);
    // Numbered as in the project notifier, but here decide raises the number too, to outdate loads
    // that are under way.
    const quint64 generation = ++m_loadGeneration;
    s.isLoading = true;
    s.message.reset();
    setState(s);
    auto loading = m_deps.service->loadRelease(m_approvalId);
    const ReleaseOutcome<ReleaseApproval> outcome = co_await loading;
    if (!self || generation != m_loadGeneration)
        co_return;
    s = m_state;
    s.isLoading = false;
    // On failure an approval read earlier stays on show next to the message.
    if (outcome.value)
        s.approval = *outcome.value;
    else
        s.message = outcome.error;
    setState(s);
}

// Needs no reload on success, unlike cancel, because the service's answer can carry the updated
// approval.
QCoro::Task<std::optional<QString>> ReleaseDetailNotifier::decide(ApprovalVerdict verdict, std::optional<QString> reason) {
    if (m_state.pendingAction || !isValidId(m_approvalId))
        co_return std::nullopt;
    QPointer<ReleaseDetailNotifier> self(this);
    ReleaseDetailState s = m_state;
    s.pendingAction = verdict == ApprovalVerdict::reject ? ReleaseAction::reject : ReleaseAction::approve;
    s.message.reset();
    setState(s);
    auto deciding = m_deps.service->decide(m_approvalId, std::move(reason), verdict);
    const ReleaseOutcome<ReleaseApproval> outcome = co_await deciding;
    if (!self)
        co_return outcome.error;
    s = m_state;
    s.pendingAction.reset();
    if (outcome.value) {
        // Newer than any load still on its way.
        ++m_loadGeneration;
        // The load made outdated by the new number returns early and never clears this flag, so it
        // is cleared here. For example, a load holding 3 finds 4 when its answer comes and changes
        // nothing.
        s.isLoading = false;
        s.message.reset();
        s.approval = *outcome.value;
    }
    setState(s);
    if (!outcome.ok())
        co_return outcome.error;
    // If the outcome is fine but carries no approval, the project id is empty, and the callback
    // wired below then refreshes the waiting list alone.
    if (m_deps.refreshWaiting)
        m_deps.refreshWaiting(outcome.value ? outcome.value->projectId : QString());
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ReleaseDetailNotifier::cancel() {
    if (m_state.pendingAction || !isValidId(m_approvalId))
        co_return std::nullopt;
    QPointer<ReleaseDetailNotifier> self(this);
    // Taken before the first await, so the refresh at the end names the project known when the
    // withdrawal began, whatever the state holds by then.
    const QString projectId = m_state.approval ? m_state.approval->projectId : QString();
    ReleaseDetailState s = m_state;
    s.pendingAction = ReleaseAction::withdraw;
    s.message.reset();
    setState(s);
    auto cancelling = m_deps.service->cancel(m_approvalId);
    const ReleaseResult result = co_await cancelling;
    if (!self)
        co_return result.error;
    s = m_state;
    s.pendingAction.reset();
    setState(s);
    if (!result.ok())
        co_return result.error;
    // The answer to a withdrawal is used only for its error, so the new status has to be read. The
    // lock is already released, and a failed withdrawal has returned before this point.
    auto reloading = load();
    co_await reloading;
    if (self && m_deps.refreshWaiting)
        m_deps.refreshWaiting(projectId);
    co_return std::nullopt;
}

void ReleaseDetailNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("Loading a release")); }

void ReleaseDetailNotifier::startDecide(const QString &verdict, const QString &reason, const QJSValue &done) {
    const ApprovalVerdict v = releaseVerdictFrom(verdict);
    // The same rule as in the project notifier: the text counts only for a rejection.
    const std::optional<QString> given = v == ApprovalVerdict::reject ? std::optional<QString>(reason) : std::nullopt;
    runTeamChange(decide(v, given), done, QStringLiteral("A release action"));
}

void ReleaseDetailNotifier::startCancel(const QJSValue &done) { runTeamChange(cancel(), done, QStringLiteral("A release action")); }

const Provider<PendingApprovalsNotifier> pendingApprovalsProvider{
    QStringLiteral("pendingApprovalsProvider"),
    [](ProviderContainer &c) { return std::make_shared<PendingApprovalsNotifier>(c.get(releaseApprovalServiceProvider)); }};

const ProviderFamily<QString, ProjectReleasesNotifier> projectReleasesProvider{
    QStringLiteral("projectReleasesProvider"), [](ProviderContainer &c, const QString &projectId) {
        ProjectReleasesNotifier::Dependencies deps;
        deps.service = c.get(releaseApprovalServiceProvider);
        // Held weakly so that the callback does not keep the waiting list alive; once that
        // notifier is gone, the refresh is skipped.
        std::weak_ptr<PendingApprovalsNotifier> pending = c.get(pendingApprovalsProvider);
        deps.refreshPending = [pending] {
            if (const auto p = pending.lock())
                p->startLoad();
        };
        deps.projectName = ownProjectName(c.get(projectServiceProvider));
        return std::make_shared<ProjectReleasesNotifier>(projectId, std::move(deps));
    }};

const ProviderFamily<QString, ReleaseDetailNotifier> releaseDetailProvider{
    QStringLiteral("releaseDetailProvider"), [](ProviderContainer &c, const QString &approvalId) {
        ReleaseDetailNotifier::Dependencies deps;
        deps.service = c.get(releaseApprovalServiceProvider);
        std::weak_ptr<PendingApprovalsNotifier> pending = c.get(pendingApprovalsProvider);
        // The container owns this notifier, so it outlives every call of this.
        ProviderContainer *container = &c;
        // The project is known only when the callback runs, so its notifier is fetched then and
        // not captured. Neither refresh is awaited, and an empty id skips the project's part.
        deps.refreshWaiting = [pending, container](QString projectId) {
            if (const auto p = pending.lock())
                p->startLoad();
            if (!projectId.isEmpty())
                container->get(projectReleasesProvider, projectId)->startLoad();
        };
        return std::make_shared<ReleaseDetailNotifier>(approvalId, std::move(deps));
    }};

} // namespace tovrin
