/*
 * Keeps the team of one project for QML as a single state value, with two list models drawn from
 * it and coroutines that load and change it. Invitations, removals, hand-overs and role changes go
 * through send, which locks the state, awaits the service, unlocks and then loads the team again.
 * Withdrawing an invitation takes the same steps on its own path, because its error goes into the
 * state instead of back to the caller. State is written through setState, which keeps models and
 * signal in step. The object may be destroyed while a coroutine is suspended, so a QPointer is
 * checked before members are used again.
 */
#include "features/teams/presentation/project_members_notifier.h"

#include "core/utils/app_logger.h"
#include "features/projects/project_providers.h"
#include "features/teams/domain/team_usecases.h"
#include "features/teams/presentation/team_steps.h"
#include "features/teams/team_providers.h"

#include <QPointer>

namespace tovrin {

ProjectMembersNotifier::ProjectMembersNotifier(QString projectId, Dependencies deps, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_deps(std::move(deps)),
      m_members(new KeyedListModel(
          {"userId", "memberTitle", "secondary", "roleName", "roleLabel", "isOwner", "opens"}, this)),
      m_invites(new KeyedListModel({"inviteId", "email", "inviteSubtitle"}, this)) {}

void ProjectMembersNotifier::setState(ProjectMembersState state) {
    // An equal state neither resets the models nor signals. A new notifier already has isLoading
    // true and no message, so the opening write of its first load ends here.
    if (state == m_state)
        return;
    m_state = std::move(state);
    QList<KeyedListModel::Row> members;
    QSet<QString> seen;
    for (const ProjectMember &m : m_state.team.members) {
        // A row without a user id, or a repeated one, cannot be told apart or acted on.
        if (m.userId.isEmpty() || seen.contains(m.userId))
            continue;
        seen.insert(m.userId);
        const bool isOwner = m.role == ProjectRole::owner;
        // The values follow the order of the role names given to the constructor. With canManage
        // true, the owner's row gets isOwner true and opens false, and any other role gets false
        // and true; with canManage false, no row opens.
        members.append({m.userId,
                        {m.userId, m.label() + (m.isYou ? QStringLiteral(" (you)") : QString()), m.secondary().value_or(QString()),
                         ProjectRoleText::name(m.role), ProjectRoleText::label(m.role), isOwner, m_state.team.canManage && !isOwner}});
    }
    m_members->setRows(members);
    QList<KeyedListModel::Row> invites;
    // Invitation ids are a separate set of keys: without the clear, an invitation whose id equals
    // some user id would be dropped.
    seen.clear();
    for (const PendingInvite &i : m_state.team.invites) {
        if (i.id.isEmpty() || seen.contains(i.id))
            continue;
        seen.insert(i.id);
        invites.append({i.id,
                        {i.id, i.email,
                         ProjectRoleText::label(i.role) + QStringLiteral(" · ") + TeamUsecases::expiryLabel(i.expiresAt)}});
    }
    // Both models hold the new rows before the signal goes out, so a handler of stateChanged never
    // sees the old lists beside the new state.
    m_invites->setRows(invites);
    emit stateChanged();
}

void ProjectMembersNotifier::finishSending() {
    // Starts from the present state and not from a copy taken before the await, so a team loaded
    // in the meantime is kept.
    ProjectMembersState s = m_state;
    s.isSending = false;
    setState(s);
}

QCoro::Task<> ProjectMembersNotifier::load() {
    QPointer<ProjectMembersNotifier> self(this);
    ProjectMembersState s = m_state;
    s.isLoading = true;
    s.message.reset();
    setState(s);
    auto loading = m_deps.service->loadTeam(m_projectId);
    const TeamOutcome<ProjectTeam> outcome = co_await loading;
    if (!self)
        co_return;
    // Copied again after the await. A change may have started or ended meanwhile, and writing back
    // the earlier copy would undo its isSending.
    s = m_state;
    s.isLoading = false;
    // A failed load keeps the team read before and only sets the message, so the lists do not go
    // empty on an error.
    if (outcome.value)
        s.team = *outcome.value;
    else
        s.message = outcome.error;
    setState(s);
}

// The service call comes in as a function so that it starts only after the lock is set; a change
// refused by the check below never reaches the service.
QCoro::Task<std::optional<QString>> ProjectMembersNotifier::send(Change change,
                                                                 std::function<QCoro::Task<TeamResult>(TeamService &)> call) {
    if (m_state.isSending)
        co_return std::nullopt;
    QPointer<ProjectMembersNotifier> self(this);
    ProjectMembersState s = m_state;
    s.isSending = true;
    s.message.reset();
    setState(s);
    TeamResult result;
    try {
        auto sending = call(*m_deps.service);
        result = co_await sending;
    } catch (...) {
        // The page is never left locked: the failure goes on to whoever started the change.
        if (self)
            self->finishSending();
        throw;
    }
    // With the notifier gone there is nothing to unlock or reload, but the outcome still goes to
    // the awaiting caller.
    if (!self)
        co_return result.error;
    // Unlocks before looking at the result, so a refused change frees the page too. The reload
    // below therefore runs with isSending false.
    finishSending();
    if (!result.ok())
        co_return result.error;
    // The own role changed with a hand-over: every access check follows.
    if (change == Change::transfer && m_deps.invalidateRoles)
        m_deps.invalidateRoles();
    // An error outcome of this reload lands in the state's message. The change itself went
    // through, so the caller still gets nullopt.
    auto reloading = load();
    co_await reloading;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ProjectMembersNotifier::invite(QString email, QString projectName, ProjectRole role) {
    // Local copies let the lambda capture values; naming the members inside it would capture this
    // instead.
    const QString id = m_projectId;
    const auto naming = m_deps.projectName;
    // The project's own name is looked up inside the send, so the page is locked meanwhile.
    auto sending = send(Change::invite, [=](TeamService &s) { return inviteNamed(s, naming, email, id, projectName, role); });
    co_return co_await sending;
}

// Static and with its texts taken by value, so it reads nothing from the notifier after the
// lookup's await. A name found by the lookup replaces shownName; with no lookup or no result,
// shownName is passed on.
QCoro::Task<TeamResult> ProjectMembersNotifier::inviteNamed(TeamService &service, NameLookup naming, QString email,
                                                            QString projectId, QString shownName, ProjectRole role) {
    if (naming) {
        auto finding = naming(projectId);
        if (const std::optional<QString> own = co_await finding)
            shownName = *own;
    }
    auto inviting = service.invite(email, projectId, shownName, role);
    co_return co_await inviting;
}

QCoro::Task<std::optional<QString>> ProjectMembersNotifier::removeMember(QString userId) {
    const QString id = m_projectId;
    auto sending = send(Change::remove, [=](TeamService &s) { return s.removeMember(id, userId); });
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> ProjectMembersNotifier::transferOwnership(QString userId) {
    const QString id = m_projectId;
    // The transfer tag is what makes send call invalidateRoles; the other kinds of change leave
    // the roles alone.
    auto sending = send(Change::transfer, [=](TeamService &s) { return s.transferOwnership(id, userId); });
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> ProjectMembersNotifier::changeRole(ProjectRole role, QString userId) {
    const QString id = m_projectId;
    auto sending = send(Change::role, [=](TeamService &s) { return s.changeRole(id, role, userId); });
    co_return co_await sending;
}

QCoro::Task<> ProjectMembersNotifier::revoke(QString inviteId) {
    if (m_state.isSending)
        co_return;
    QPointer<ProjectMembersNotifier> self(this);
    ProjectMembersState s = m_state;
    s.isSending = true;
    s.message.reset();
    setState(s);
    TeamResult result;
    try {
        auto sending = m_deps.service->revoke(std::move(inviteId), m_projectId);
        result = co_await sending;
    } catch (...) {
        if (self)
            self->finishSending();
        throw;
    }
    if (!self)
        co_return;
    // The unlock and the error go out in one write, so listeners get a single signal for both.
    s = m_state;
    s.isSending = false;
    s.message = result.error;
    setState(s);
    // Only a success reloads. Since load clears the message first, reloading after a failure would
    // wipe the error just set.
    if (result.ok()) {
        auto reloading = load();
        co_await reloading;
    }
}

void ProjectMembersNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("Loading the team")); }

void ProjectMembersNotifier::startInvite(const QString &email, const QString &projectName, const QString &roleName,
                                         const QJSValue &done) {
    runTeamChange(invite(email, projectName, ProjectRoleText::fromName(roleName)), done, QStringLiteral("A team change"));
}

void ProjectMembersNotifier::startRemoveMember(const QString &userId, const QJSValue &done) {
    runTeamChange(removeMember(userId), done, QStringLiteral("A team change"));
}

void ProjectMembersNotifier::startTransferOwnership(const QString &userId, const QJSValue &done) {
    runTeamChange(transferOwnership(userId), done, QStringLiteral("A team change"));
}

void ProjectMembersNotifier::startChangeRole(const QString &roleName, const QString &userId, const QJSValue &done) {
    runTeamChange(changeRole(ProjectRoleText::fromName(roleName), userId), done, QStringLiteral("A team change"));
}

void ProjectMembersNotifier::startRevoke(const QString &inviteId) { launchTeamStep(revoke(inviteId), QStringLiteral("Withdrawing an invitation")); }

// Searches the state and not the list model. For a repeated id the first entry wins, which is also
// the one the model kept; an unknown id gives an empty map.
QVariantMap ProjectMembersNotifier::member(const QString &userId) const {
    for (const ProjectMember &m : m_state.team.members)
        if (m.userId == userId)
            return {{QStringLiteral("userId"), m.userId},
                    {QStringLiteral("title"), m.label()},
                    {QStringLiteral("secondary"), m.secondary().value_or(QString())},
                    {QStringLiteral("roleName"), ProjectRoleText::name(m.role)}};
    return {};
}

const ProviderFamily<QString, ProjectMembersNotifier> projectMembersProvider{
    QStringLiteral("projectMembersProvider"), [](ProviderContainer &c, const QString &projectId) {
        // Sets both optional dependencies; the null checks in send and inviteNamed serve notifiers
        // built without them.
        ProjectMembersNotifier::Dependencies deps;
        deps.service = c.get(teamServiceProvider);
        deps.invalidateRoles = invalidateThrough(c.get(projectRolesProvider));
        deps.projectName = ownProjectName(c.get(projectServiceProvider));
        return std::make_shared<ProjectMembersNotifier>(projectId, std::move(deps));
    }};

} // namespace tovrin
