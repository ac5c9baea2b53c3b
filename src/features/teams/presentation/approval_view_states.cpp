/*
 * Gives the approval and release pages their QML-side state, read from notifiers kept in the
 * provider container. Where a notifier depends on an id, the setter stores it and attach() waits
 * for componentComplete(), after which a new id attaches again. The step editor works on a draft
 * of its own, which leaves it only through result(). The version and pending sections derive what
 * they show from the notifiers' current state and pass on their change signals.
 */
#include "features/teams/presentation/approval_view_states.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/teams/domain/approval_chain_edits.h"
#include "features/teams/presentation/release_approval_view.h"
#include "features/teams/presentation/team_steps.h"

#include <QQmlEngine>
#include <QSet>
#include <QTimer>

namespace tovrin {
// QML assigns the initial properties before this call, so the first attach happens once, with
// those values in place.
void ApprovalChainScreenState::componentComplete() {
    m_complete = true;
    attach();
}

void ApprovalChainScreenState::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    attach();
}

void ApprovalChainScreenState::attach() {
    // Both setters and completion lead here, in whichever order they come; nothing is attached
    // until there is a completed item and an id.
    if (!m_complete || m_projectId.isEmpty())
        return;
    m_notifier = attachLoaded(this, approvalChainProvider, m_projectId, "Approval steps page");
    emit notifierChanged();
}

void ProjectReleasesScreenState::componentComplete() {
    m_complete = true;
    attach();
}

void ProjectReleasesScreenState::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    attach();
}

void ProjectReleasesScreenState::attach() {
    if (!m_complete || m_projectId.isEmpty())
        return;
    m_notifier = attachLoaded(this, projectReleasesProvider, m_projectId, "Releases page");
    emit notifierChanged();
}

void ReleaseScreenState::componentComplete() {
    m_complete = true;
    attach();
}

void ReleaseScreenState::setApprovalId(const QString &approvalId) {
    if (approvalId == m_approvalId)
        return;
    m_approvalId = approvalId;
    attach();
}

void ReleaseScreenState::attach() {
    // Only completion is awaited here: unlike a project id on the pages above, an empty approval
    // id is passed on as it is.
    if (!m_complete)
        return;
    m_notifier = attachLoaded(this, releaseDetailProvider, m_approvalId, "Release page");
    emit notifierChanged();
}

StageEditorState::StageEditorState(QObject *parent)
    : QObject(parent), m_rows(new KeyedListModel({"userId", "memberTitle", "memberSubtitle", "chosen"}, this)) {}

// Overwrites the whole draft, even when the same step is set again. An empty map, as for a new
// step, gives a role step with maintainer, nobody chosen and one approval required.
void StageEditorState::setStage(const QVariantMap &stage) {
    m_stage = stage;
    m_name = stage.value(QStringLiteral("name")).toString();
    m_kind = stage.value(QStringLiteral("kind")).toString() == QLatin1String("people") ? StageKind::people : StageKind::role;
    m_role = stage.contains(QStringLiteral("minimumRole")) ? ProjectRoleText::fromName(stage.value(QStringLiteral("minimumRole")).toString())
                                                           : ProjectRole::maintainer;
    m_chosen = stage.value(QStringLiteral("userIds")).toStringList();
    m_required = stage.value(QStringLiteral("required"), 1).toInt();
    refreshRows();
    emit changed();
}

void StageEditorState::componentComplete() {
    ProviderContainer *container = teamContainerOf(this, "Step editor");
    if (!container || m_projectId.isEmpty())
        return;
    // Building the notifier can throw; the editor then still opens, only without members to choose
    // from.
    try {
        m_people = container->get(projectMembersProvider, m_projectId).get();
    } catch (...) {
        AppLogger::warn(QStringLiteral("Step editor: ") + AppLogger::describe(std::current_exception()));
        return;
    }
    const auto follow = [this] {
        if (!m_people)
            return;
        setMembersProgress(m_people->state().isLoading, m_people->state().message);
        setTeam(m_people->state().team.members);
    };
    connect(m_people, &ProjectMembersNotifier::stateChanged, this, follow);
    // The notifier may already hold a team, and the signal reports only later changes, so the
    // present state is copied once at the start.
    follow();
    // Put off to the next turn of the event loop, so the load starts after the component has
    // completed. The timer's context is the notifier: if that is destroyed first the call is
    // cancelled, while closing the editor does not stop it.
    QTimer::singleShot(0, m_people.data(), [people = m_people] {
        if (people)
            people->startLoad();
    });
}

// The user id is the row's key, so it has to be present and unique: ids a, empty, b, a leave a and
// b, with the first a kept. The comparison comes after this sifting, so a reload with the same
// members rebuilds nothing.
void StageEditorState::setTeam(const QList<ProjectMember> &members) {
    QList<ProjectMember> team;
    QSet<QString> seen;
    for (const ProjectMember &m : members) {
        if (m.userId.isEmpty() || seen.contains(m.userId))
            continue;
        seen.insert(m.userId);
        team.append(m);
    }
    if (team == m_team)
        return;
    m_team = team;
    refreshRows();
    emit changed();
}

void StageEditorState::setMembersProgress(bool loading, const std::optional<QString> &failure) {
    // A failure counts only once loading is over, so a retry hides the former sentence while it
    // runs.
    const QString failed = loading ? QString() : failure.value_or(QString());
    if (loading == m_membersLoading && failed == m_membersFailure)
        return;
    m_membersLoading = loading;
    m_membersFailure = failed;
    emit changed();
}

QString StageEditorState::membersState() const {
    // Members once read win over a later load or failure, so a failed reload does not take the
    // list away. An empty team with neither loading nor failure also counts as read.
    if (!m_team.isEmpty())
        return QStringLiteral("read");
    if (m_membersLoading)
        return QStringLiteral("loading");
    return m_membersFailure.isEmpty() ? QStringLiteral("read") : QStringLiteral("failed");
}

void StageEditorState::retryMembers() {
    if (m_people && !m_people->state().isLoading)
        m_people->startLoad();
}

void StageEditorState::refreshRows() {
    QList<KeyedListModel::Row> rows;
    // The rows follow the team, so a chosen id that is no longer a member has no row, though it
    // stays in m_chosen.
    for (const ProjectMember &m : std::as_const(m_team)) {
        QStringList subtitle;
        // label() can be the email itself, which would then stand in both the title and the
        // subtitle.
        if (m.email != m.label())
            subtitle.append(m.email);
        subtitle.append(ProjectRoleText::label(m.role));
        rows.append({m.userId, {m.userId, m.label(), subtitle.join(QStringLiteral(" · ")), m_chosen.contains(m.userId)}});
    }
    m_rows->setRows(rows);
}

void StageEditorState::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

QString StageEditorState::kind() const { return ReleaseApprovalReplies::kindName(m_kind); }

void StageEditorState::setKind(const QString &kind) {
    const StageKind next = kind == QLatin1String("people") ? StageKind::people : StageKind::role;
    if (next == m_kind)
        return;
    // The chosen people and the role are left alone, so switching the kind and back again loses
    // neither.
    m_kind = next;
    emit changed();
}

QString StageEditorState::role() const { return ProjectRoleText::name(m_role); }

void StageEditorState::setRole(const QString &role) {
    const ProjectRole next = ProjectRoleText::fromName(role);
    if (next == m_role)
        return;
    m_role = next;
    emit changed();
}

int StageEditorState::upperBound() const { return StageEditorRules::upperBound(m_kind, int(m_chosen.size()), int(m_team.size())); }

// m_required keeps the number last set; the shown one is worked out from it and the present bound.
// Unticking a person therefore changes the bound without rewriting m_required.
int StageEditorState::shownCount() const { return StageEditorRules::shownCount(m_required, upperBound()); }

void StageEditorState::toggle(const QString &userId) {
    m_chosen = StageEditorRules::toggled(m_chosen, userId);
    refreshRows();
    emit changed();
}

void StageEditorState::fewer() {
    if (!canFewer())
        return;
    // Counts from the number on screen, not from m_required: with 5 stored and 3 shown, one step
    // down has to give 2, while 4 could leave the screen as it was.
    m_required = shownCount() - 1;
    emit changed();
}

void StageEditorState::more() {
    if (!canMore())
        return;
    m_required = shownCount() + 1;
    emit changed();
}

QVariantMap StageEditorState::result() const {
    // Uses the same keys as setStage(), so the map can go straight to the chain notifier's
    // startAdd() or startReplace().
    return ApprovalChainNotifier::stageMap(StageEditorRules::build(m_position, m_name, m_kind, m_role, m_chosen, m_required));
}

void VersionApprovalSectionState::componentComplete() {
    m_complete = true;
    attach();
}

void VersionApprovalSectionState::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    attach();
}

void VersionApprovalSectionState::setVersionId(const QString &versionId) {
    if (versionId == m_versionId)
        return;
    // No new attach is needed: both notifiers belong to the project, and the version only selects
    // among the requests they hold.
    m_versionId = versionId;
    emit changed();
}

void VersionApprovalSectionState::attach() {
    if (!m_complete || m_projectId.isEmpty())
        return;
    // Cut before the pointers are replaced; otherwise the former project's notifiers would go on
    // signalling changes to this section.
    if (m_chain)
        m_chain->disconnect(this);
    if (m_releases)
        m_releases->disconnect(this);
    m_chain = attachLoaded(this, approvalChainProvider, m_projectId, "Version approval");
    m_releases = attachLoaded(this, projectReleasesProvider, m_projectId, "Version approval");
    if (m_chain)
        connect(m_chain, &ApprovalChainNotifier::stateChanged, this, &VersionApprovalSectionState::changed);
    if (m_releases)
        connect(m_releases, &ProjectReleasesNotifier::stateChanged, this, &VersionApprovalSectionState::changed);
    emit changed();
}

QString VersionApprovalSectionState::mode() const {
    if (!m_chain || !m_releases)
        return QStringLiteral("hidden");
    const ProjectReleasesState &releases = m_releases->state();
    // A request found for this version wins over everything below, so it stays visible during a
    // reload or when the chain has no steps left.
    if (releases.latestFor(m_versionId))
        return QStringLiteral("requested");
    const ApprovalChain &chain = m_chain->state().chain;
    // Without steps there is nothing to ask for, and only someone who may configure them is told
    // so.
    if (chain.isEmpty() && !chain.canConfigure)
        return QStringLiteral("hidden");
    // "Not put up yet" is said only when the requests were read: a request in progress must
    // never be offered to be put up again.
    if (!releases.read)
        return releases.isLoading ? QStringLiteral("loading") : QStringLiteral("failed");
    return chain.isEmpty() ? QStringLiteral("noSteps") : QStringLiteral("notRequested");
}

QString VersionApprovalSectionState::failure() const {
    // Only the requests' failure is given; a chain that failed to load keeps its message in its
    // own notifier.
    return m_releases ? m_releases->state().message.value_or(QString()) : QString();
}

void VersionApprovalSectionState::retry() {
    // Each half is reloaded only when idle, so repeated presses do not pile up loads.
    if (m_chain && !m_chain->state().isLoading)
        m_chain->startLoad();
    if (m_releases && !m_releases->state().isLoading)
        m_releases->startLoad();
}

QVariantMap VersionApprovalSectionState::request() const {
    if (!m_releases)
        return {};
    const std::optional<ReleaseApproval> latest = m_releases->state().latestFor(m_versionId);
    return latest ? ReleaseApprovalView::detail(*latest) : QVariantMap();
}

QStringList VersionApprovalSectionState::stageLines() const {
    QStringList lines;
    if (!m_chain)
        return lines;
    const QList<ApprovalStage> &stages = m_chain->state().chain.stages;
    for (int i = 0; i < stages.size(); ++i)
        lines.append(QStringLiteral("%1. %2 — %3").arg(i + 1).arg(stages[i].name, ApprovalChainNotifier::shownDescription(stages[i])));
    return lines;
}

PendingApprovalsSectionState::PendingApprovalsSectionState(QObject *parent)
    : QObject(parent), m_cards(new KeyedListModel({"approvalId", "card"}, this)) {}

void PendingApprovalsSectionState::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    // Only filters anew what is already held: the notifier's list covers all projects, so no load
    // is needed.
    refreshRows();
}

void PendingApprovalsSectionState::componentComplete() {
    ProviderContainer *container = teamContainerOf(this, "Releases waiting on you");
    if (!container)
        return;
    std::shared_ptr<SyncStatusNotifier> status;
    try {
        m_notifier = container->get(pendingApprovalsProvider).get();
        status = container->get(syncStatusProvider);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Releases waiting on you: ") + AppLogger::describe(std::current_exception()));
        return;
    }
    connect(m_notifier, &PendingApprovalsNotifier::stateChanged, this, &PendingApprovalsSectionState::refreshRows);
    // Shows approvals an earlier page may have read already, without waiting for the reload set up
    // next.
    refreshRows();
    reloadWhileShown(this, status.get(), [this] {
        // Runs later, when the notifier may be gone, hence the check.
        if (m_notifier)
            m_notifier->startLoad();
    });
}

void PendingApprovalsSectionState::refreshRows() {
    QList<KeyedListModel::Row> rows;
    QSet<QString> seen;
    if (m_notifier)
        for (const ReleaseApproval &a : m_notifier->state().approvals) {
            // The id is the row's key, so empty and repeated ones are skipped. With project p1
            // set, approvals of p2 are left out; with no project set all pass, and card() is told
            // so through its second argument.
            if (a.id.isEmpty() || seen.contains(a.id) || (!m_projectId.isEmpty() && a.projectId != m_projectId))
                continue;
            seen.insert(a.id);
            rows.append({a.id, {a.id, ReleaseApprovalView::card(a, m_projectId.isEmpty())}});
        }
    m_cards->setRows(rows);
    emit changed();
}

QString PendingApprovalsSectionState::header() const {
    // Counts the rows after filtering, so the number agrees with the cards shown.
    const int count = m_cards->count();
    return count == 1 ? QStringLiteral("A release is waiting on you") : QStringLiteral("%1 releases are waiting on you").arg(count);
}

} // namespace tovrin
