#include "features/teams/presentation/team_view_states.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "features/teams/team_providers.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QTimer>

namespace tovrin {
namespace {

ProviderContainer *containerOf(QObject *item, const char *what) {
    ProviderContainer *container = installedContainer(qmlEngine(item));
    if (!container)
        AppLogger::warn(QLatin1String(what) + QStringLiteral(": no state container"));
    return container;
}

} // namespace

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
    ProviderContainer *container = containerOf(this, "Invitation page");
    if (!container)
        return;
    if (m_notifier)
        m_notifier->disconnect(this);
    m_notifier = container->get(inviteNotifierProvider, m_token).get();
    m_signedIn = m_notifier->signedIn();
    connect(m_notifier, &InviteNotifier::signedInChanged, this, [this] {
        const bool now = m_notifier->signedIn();
        if (now && !m_signedIn)
            m_notifier->startLoadRecipient();
        m_signedIn = now;
    });
    emit notifierChanged();
    // After the first frame.
    QTimer::singleShot(0, m_notifier.data(), [n = m_notifier] {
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
    ProviderContainer *container = containerOf(this, "People page");
    if (!container)
        return;
    m_notifier = container->get(projectMembersProvider, m_projectId).get();
    emit notifierChanged();
    QTimer::singleShot(0, m_notifier.data(), [n = m_notifier] {
        if (n)
            n->startLoad();
    });
}

void WaitingInvitesSectionState::componentComplete() {
    ProviderContainer *container = containerOf(this, "Waiting invitations");
    if (!container)
        return;
    m_notifier = container->get(waitingInvitesProvider).get();
    emit attached();
    auto status = container->get(syncStatusProvider);
    m_lastSyncedAt = status->state().lastSyncedAt;
    connect(status.get(), &SyncStatusNotifier::stateChanged, this, [this, s = QPointer<SyncStatusNotifier>(status.get())] {
        if (!s || !m_notifier || s->state().lastSyncedAt == m_lastSyncedAt)
            return;
        m_lastSyncedAt = s->state().lastSyncedAt;
        m_notifier->startLoad();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_notifier)
            m_notifier->startLoad();
    });
    QTimer::singleShot(0, this, [this] {
        if (m_notifier)
            m_notifier->startLoad();
    });
}

TeamAccess::TeamAccess(std::shared_ptr<ProjectRolesSnapshot> roles, std::shared_ptr<ProjectRolesLoader> loader, QObject *parent)
    : QObject(parent), m_roles(std::move(roles)), m_loader(std::move(loader)) {
    const auto bump = [this] {
        ++m_revision;
        emit changed();
    };
    connect(m_roles.get(), &ProjectRolesSnapshot::changed, this, bump);
    connect(m_loader.get(), &ProjectRolesLoader::signedInChanged, this, bump);
}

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

QString TeamAccess::readOnlyReason(const QString &projectId) const {
    return TeamUsecases::readOnlyReason(m_roles->roles(), projectId).value_or(QString());
}

QString TeamAccess::validateEmail(const QString &text) const { return TeamUsecases::validateEmail(text).value_or(QString()); }

const Provider<TeamAccess> teamAccessProvider{QStringLiteral("teamAccessProvider"), [](ProviderContainer &c) {
    return std::make_shared<TeamAccess>(c.get(projectRolesSnapshotProvider), c.get(projectRolesProvider));
}};

} // namespace tovrin
