#pragma once

#include "features/teams/presentation/invite_notifier.h"
#include "features/teams/presentation/project_members_notifier.h"
#include "features/teams/presentation/waiting_invites_notifier.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class ProjectRolesLoader;
class ProjectRolesSnapshot;

// The invitation page's state object: the token's notifier, loaded once after the first frame,
// and the recipient read again when the user signs in while the page is shown.
class InviteScreenViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY notifierChanged)
    Q_PROPERTY(tovrin::InviteNotifier *notifier READ notifier NOTIFY notifierChanged)
public:
    explicit InviteScreenViewState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;

    const QString &token() const { return m_token; }
    void setToken(const QString &token);
    InviteNotifier *notifier() const { return m_notifier; }

signals:
    void notifierChanged();

private:
    void attach();

    QString m_token;
    QPointer<InviteNotifier> m_notifier;
    bool m_complete = false;
    QString m_account;
};

// The People page's state object: the project's notifier, loaded after the first frame of every
// opening (the rows read last time show meanwhile).
class ProjectMembersScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY notifierChanged)
    Q_PROPERTY(tovrin::ProjectMembersNotifier *notifier READ notifier NOTIFY notifierChanged)
public:
    explicit ProjectMembersScreenState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;

    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    ProjectMembersNotifier *notifier() const { return m_notifier; }

signals:
    void notifierChanged();

private:
    void attach();

    QString m_projectId;
    QPointer<ProjectMembersNotifier> m_notifier;
    bool m_complete = false;
};

// The waiting invitations section's state object: reloads the list after its first frame, on
// every return to the window, and whenever the last sync time changes, while it exists.
class WaitingInvitesSectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(tovrin::WaitingInvitesNotifier *notifier READ notifier NOTIFY attached)
public:
    explicit WaitingInvitesSectionState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;
    WaitingInvitesNotifier *notifier() const { return m_notifier; }

signals:
    void attached();

private:
    QPointer<WaitingInvitesNotifier> m_notifier;
};

// The access checks for screens; `revision` changes whenever their answers may have.
class TeamAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    TeamAccess(std::shared_ptr<ProjectRolesSnapshot> roles, std::shared_ptr<ProjectRolesLoader> loader, QObject *parent = nullptr);
    static TeamAccess *create(QQmlEngine *engine, QJSEngine *);

    int revision() const { return m_revision; }
    Q_INVOKABLE bool canWriteProject(const QString &projectId) const;
    Q_INVOKABLE bool canRequestRelease(const QString &projectId) const;
    Q_INVOKABLE bool canManageProject(const QString &projectId) const;
    Q_INVOKABLE bool isSharedProject(const QString &projectId) const;
    // Why the project may not be changed (view-only, or the access ended), or "" when it may be.
    Q_INVOKABLE QString readOnlyReason(const QString &projectId) const;
    // The short refusal of a change, or "" when the project may be changed.
    Q_INVOKABLE QString writeRefusal(const QString &projectId) const;
    // The access ended and the project is still on this device.
    Q_INVOKABLE bool accessEnded(const QString &projectId) const;
    // The address check of the invite sheet: the sentence, or "" when valid.
    Q_INVOKABLE QString validateEmail(const QString &text) const;
    // The rejection reason check of the reason sheet: the sentence, or "" when valid.
    Q_INVOKABLE QString validateReason(const QString &text) const;

signals:
    void changed();

private:
    std::shared_ptr<ProjectRolesSnapshot> m_roles;
    std::shared_ptr<ProjectRolesLoader> m_loader;
    int m_revision = 0;
};

extern const Provider<TeamAccess> teamAccessProvider;

} // namespace tovrin
