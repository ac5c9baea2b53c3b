/*
 * Connects the teams pages in QML to notifiers held by the state container. Each page object waits
 * for its component to complete, looks up its notifier, announces it, and then lets the load start
 * from the event loop. The page objects hold notifiers through QPointer and so do not keep them
 * alive. The access singleton answers from a shared roles snapshot and a loader, and raises a
 * revision number when either signals.
 */
#include "features/teams/presentation/team_view_states.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "features/teams/domain/release_approval_usecases.h"
#include "features/teams/presentation/team_steps.h"
#include "features/teams/team_providers.h"

#include <QQmlEngine>
#include <QTimer>

namespace tovrin {
// QML assigns the initial properties before this call. Until then `setToken` only stores its
// value, so the page attaches once, with the final token.
void InviteScreenViewState::componentComplete() {
    m_complete = true;
    attach();
}

void InviteScreenViewState::setToken(const QString &token) {
    if (token == m_token)
        return;
    m_token = token;
    attach();
}

void InviteScreenViewState::attach() {
    if (!m_complete)
        return;
    ProviderContainer *container = teamContainerOf(this, "Invitation page");
    if (!container)
        return;
    // After a token change the old notifier may live on, so its connection to this page is cut, or
    // its account changes would still overwrite `m_account`.
    if (m_notifier)
        m_notifier->disconnect(this);
    m_notifier = container->get(inviteNotifierProvider, m_token).get();
    m_account = m_notifier->account();
    connect(m_notifier, &InviteNotifier::signedInChanged, this, [this] {
        // Signed in, or another account took over: read the recipient for this one.
        const QString now = m_notifier->account();
        // From "" to "a", or from "a" to "b", reads the recipient again. A sign-out to "" reads
        // nothing but is remembered, so signing back in as "a" reads again.
        if (!now.isEmpty() && now != m_account)
            m_notifier->startLoadRecipient();
        m_account = now;
    });
    emit notifierChanged();
    // After the first frame.
    QTimer::singleShot(0, m_notifier.data(), [n = m_notifier] {
        // The timer's context is the notifier, not the page: the load still runs if the page
        // closes first, and is dropped if the notifier goes.
        if (n)
            n->startLoad();
    });
}

void ProjectMembersScreenState::componentComplete() {
    m_complete = true;
    attach();
}

void ProjectMembersScreenState::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    attach();
}

void ProjectMembersScreenState::attach() {
    if (!m_complete || m_projectId.isEmpty())
        return;
    m_notifier = attachLoaded(this, projectMembersProvider, m_projectId, "People page");
    // Sent even when `attachLoaded` gave null, so that bindings drop the notifier they had before.
    emit notifierChanged();
}

void WaitingInvitesSectionState::componentComplete() {
    ProviderContainer *container = teamContainerOf(this, "Waiting invitations");
    if (!container)
        return;
    m_notifier = container->get(waitingInvitesProvider).get();
    emit attached();
    // The page object is the owner, so the connections and the timer end with it and the lambda
    // never runs on a deleted `this`.
    reloadWhileShown(this, container->get(syncStatusProvider).get(), [this] {
        if (m_notifier)
            m_notifier->startLoad();
    });
}

TeamAccess::TeamAccess(std::shared_ptr<ProjectRolesSnapshot> roles, std::shared_ptr<ProjectRolesLoader> loader, QObject *parent)
    : QObject(parent), m_roles(std::move(roles)), m_loader(std::move(loader)) {
    // QML cannot observe the result of an invokable method. A binding that also reads `revision`
    // is evaluated again after each bump.
    const auto bump = [this] {
        ++m_revision;
        emit changed();
    };
    connect(m_roles.get(), &ProjectRolesSnapshot::changed, this, bump);
    // Needed beside the snapshot's signal because `canManageProject` and `isSharedProject` also
    // depend on the sign-in, which can change while the roles stay the same.
    connect(m_loader.get(), &ProjectRolesLoader::signedInChanged, this, bump);
}

// Takes the instance from the engine's container, so QML and C++ code that asks
// `teamAccessProvider` share one revision.
TeamAccess *TeamAccess::create(QQmlEngine *engine, QJSEngine *) { return singletonFromContainer(engine, teamAccessProvider); }

bool TeamAccess::canWriteProject(const QString &projectId) const {
    return TeamUsecases::canWriteProject(m_roles->roles(), projectId);
}

bool TeamAccess::canRequestRelease(const QString &projectId) const {
    return TeamUsecases::canRequestRelease(m_roles->roles(), projectId);
}

bool TeamAccess::canManageProject(const QString &projectId) const {
    return TeamUsecases::canManageProject(m_loader->signedIn(), m_roles->roles(), projectId);
}

bool TeamAccess::isSharedProject(const QString &projectId) const {
    return TeamUsecases::isSharedProject(m_loader->signedIn(), m_roles->roles(), projectId);
}

// No reason comes back as "", which QML can test directly. The other sentence methods below do the
// same.
QString TeamAccess::readOnlyReason(const QString &projectId) const {
    return m_roles->readOnlyReason(projectId).value_or(QString());
}

QString TeamAccess::writeRefusal(const QString &projectId) const { return m_roles->refusal(projectId).value_or(QString()); }

bool TeamAccess::accessEnded(const QString &projectId) const { return m_roles->ended().contains(projectId); }

QString TeamAccess::validateEmail(const QString &text) const { return TeamUsecases::validateEmail(text).value_or(QString()); }

QString TeamAccess::validateReason(const QString &text) const {
    return ReleaseApprovalUsecases::validateReason(text).value_or(QString());
}

const Provider<TeamAccess> teamAccessProvider{QStringLiteral("teamAccessProvider"), [](ProviderContainer &c) {
    return std::make_shared<TeamAccess>(c.get(projectRolesSnapshotProvider), c.get(projectRolesProvider));
}};

} // namespace tovrin
