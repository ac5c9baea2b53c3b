#pragma once

#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "features/teams/domain/team_service.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tovrin {

struct ProjectMembersState {
    bool isLoading = true;
    // A change is being sent: every sending control is locked.
    bool isSending = false;
    ProjectTeam team;
    std::optional<QString> message;
    bool operator==(const ProjectMembersState &) const = default;
};

// The People page of one project: its members and open invitations, and the changes a manager
// makes, one at a time. Kept for the run, so the page opened again shows what it read last.
class ProjectMembersNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool canManage READ canManage NOTIFY stateChanged)
    // The own role is not known (also while the first load runs).
    Q_PROPERTY(bool ownRoleUnknown READ ownRoleUnknown NOTIFY stateChanged)
    Q_PROPERTY(bool viewerIsOwner READ viewerIsOwner NOTIFY stateChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
    // Roles: userId, memberTitle, secondary, roleName, roleLabel, isOwner, opens.
    Q_PROPERTY(tovrin::KeyedListModel *members READ members CONSTANT)
    // Roles: inviteId, email, inviteSubtitle.
    Q_PROPERTY(tovrin::KeyedListModel *invites READ invites CONSTANT)
public:
    struct Dependencies {
        std::shared_ptr<TeamService> service;
        // Loads the roles map again after a hand-over; optional.
        std::function<void()> invalidateRoles;
        // The project's own name on this device, if it is here; optional. The page's name may be
        // the display placeholder, which must never reach the server as a name.
        std::function<QCoro::Task<std::optional<QString>>(QString projectId)> projectName;
    };

    ProjectMembersNotifier(QString projectId, Dependencies deps, QObject *parent = nullptr);

    const ProjectMembersState &state() const { return m_state; }
    const QString &projectId() const { return m_projectId; }

    QCoro::Task<> load();
    // Each gives nothing on success (the team is read again) or the sentence to show; nothing
    // either while another change is being sent, when it does nothing.
    QCoro::Task<std::optional<QString>> invite(QString email, QString projectName, ProjectRole role);
    QCoro::Task<std::optional<QString>> removeMember(QString userId);
    QCoro::Task<std::optional<QString>> transferOwnership(QString userId);
    QCoro::Task<std::optional<QString>> changeRole(ProjectRole role, QString userId);
    // A failure goes to the message.
    QCoro::Task<> revoke(QString inviteId);

    Q_INVOKABLE void startLoad();
    // `done` is called with the sentence, or "" on success.
    Q_INVOKABLE void startInvite(const QString &email, const QString &projectName, const QString &roleName, const QJSValue &done);
    Q_INVOKABLE void startRemoveMember(const QString &userId, const QJSValue &done);
    Q_INVOKABLE void startTransferOwnership(const QString &userId, const QJSValue &done);
    Q_INVOKABLE void startChangeRole(const QString &roleName, const QString &userId, const QJSValue &done);
    Q_INVOKABLE void startRevoke(const QString &inviteId);
    // The member's fields for the member sheet: userId, title, secondary, roleName.
    Q_INVOKABLE QVariantMap member(const QString &userId) const;

    bool isLoading() const { return m_state.isLoading; }
    bool isSending() const { return m_state.isSending; }
    QString message() const { return m_state.message.value_or(QString()); }
    bool canManage() const { return m_state.team.canManage; }
    bool ownRoleUnknown() const { return !m_state.team.myRole.has_value(); }
    bool viewerIsOwner() const { return m_state.team.myRole == ProjectRole::owner; }
    bool isEmpty() const { return m_state.team.isEmpty(); }
    KeyedListModel *members() const { return m_members; }
    KeyedListModel *invites() const { return m_invites; }

signals:
    void stateChanged();

private:
    using NameLookup = std::function<QCoro::Task<std::optional<QString>>(QString projectId)>;
    enum class Change { invite, remove, transfer, role };
    static QCoro::Task<TeamResult> inviteNamed(TeamService &service, NameLookup naming, QString email, QString projectId,
                                               QString shownName, ProjectRole role);
    QCoro::Task<std::optional<QString>> send(Change change, std::function<QCoro::Task<TeamResult>(TeamService &)> call);
    void finishSending();
    void setState(ProjectMembersState state);

    QString m_projectId;
    Dependencies m_deps;
    ProjectMembersState m_state;
    KeyedListModel *m_members;
    KeyedListModel *m_invites;
};

extern const ProviderFamily<QString, ProjectMembersNotifier> projectMembersProvider;

} // namespace tovrin
