#pragma once

#include "features/teams/presentation/approval_chain_notifier.h"
#include "features/teams/presentation/project_members_notifier.h"
#include "features/teams/presentation/release_notifiers.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

// The approval steps page's state object: the project's chain, loaded after the first frame of
// every opening.
class ApprovalChainScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY notifierChanged)
    Q_PROPERTY(tovrin::ApprovalChainNotifier *notifier READ notifier NOTIFY notifierChanged)
public:
    explicit ApprovalChainScreenState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;
    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    ApprovalChainNotifier *notifier() const { return m_notifier; }

signals:
    void notifierChanged();

private:
    void attach();
    QString m_projectId;
    QPointer<ApprovalChainNotifier> m_notifier;
    bool m_complete = false;
};

// The Releases page's state object: the project's requests, loaded after every first frame.
class ProjectReleasesScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY notifierChanged)
    Q_PROPERTY(tovrin::ProjectReleasesNotifier *notifier READ notifier NOTIFY notifierChanged)
public:
    explicit ProjectReleasesScreenState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;
    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    ProjectReleasesNotifier *notifier() const { return m_notifier; }

signals:
    void notifierChanged();

private:
    void attach();
    QString m_projectId;
    QPointer<ProjectReleasesNotifier> m_notifier;
    bool m_complete = false;
};

// The request page's state object.
class ReleaseScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString approvalId READ approvalId WRITE setApprovalId NOTIFY notifierChanged)
    Q_PROPERTY(tovrin::ReleaseDetailNotifier *notifier READ notifier NOTIFY notifierChanged)
public:
    explicit ReleaseScreenState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;
    const QString &approvalId() const { return m_approvalId; }
    void setApprovalId(const QString &approvalId);
    ReleaseDetailNotifier *notifier() const { return m_notifier; }

signals:
    void notifierChanged();

private:
    void attach();
    QString m_approvalId;
    QPointer<ReleaseDetailNotifier> m_notifier;
    bool m_complete = false;
};

// The step editor's values while it is open, and the project's members to choose from (asked
// for after its first frame). Set `projectId`, `position` and, when editing, `stage` (as
// ApprovalChainNotifier::stage gives it) before it completes.
class StageEditorState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId MEMBER m_projectId NOTIFY changed)
    Q_PROPERTY(int position MEMBER m_position NOTIFY changed)
    Q_PROPERTY(QVariantMap stage READ stage WRITE setStage NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // "role" or "people".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY changed)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(bool canFewer READ canFewer NOTIFY changed)
    Q_PROPERTY(bool canMore READ canMore NOTIFY changed)
    Q_PROPERTY(bool hasMembers READ hasMembers NOTIFY changed)
    // "loading", "failed" or "read": whether the members are known yet; with none known the
    // editor never claims that nobody else is on the project.
    Q_PROPERTY(QString membersState READ membersState NOTIFY changed)
    Q_PROPERTY(QString membersFailure READ membersFailure NOTIFY changed)
    // Roles: userId, memberTitle, memberSubtitle, chosen.
    Q_PROPERTY(tovrin::KeyedListModel *members READ members CONSTANT)
public:
    explicit StageEditorState(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;

    QVariantMap stage() const { return m_stage; }
    void setStage(const QVariantMap &stage);
    bool editing() const { return !m_stage.isEmpty(); }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString kind() const;
    void setKind(const QString &kind);
    QString role() const;
    void setRole(const QString &role);
    QStringList chosen() const { return m_chosen; }
    int shownCount() const;
    bool canFewer() const { return shownCount() > 1; }
    bool canMore() const { return shownCount() < upperBound(); }
    bool hasMembers() const { return !m_team.isEmpty(); }
    QString membersState() const;
    QString membersFailure() const { return m_membersFailure; }
    // Asks for the members again.
    Q_INVOKABLE void retryMembers();
    KeyedListModel *members() const { return m_rows; }

    Q_INVOKABLE void toggle(const QString &userId);
    Q_INVOKABLE void fewer();
    Q_INVOKABLE void more();
    // The step to save, as ApprovalChainNotifier takes it.
    Q_INVOKABLE QVariantMap result() const;

    // The team to choose from (the editor reads it from the project's People controller).
    void setTeam(const QList<ProjectMember> &members);
    // Where the reading of the team stands: still loading, or failed with its sentence.
    void setMembersProgress(bool loading, const std::optional<QString> &failure);

signals:
    void changed();

private:
    int upperBound() const;
    void refreshRows();

    QString m_projectId;
    int m_position = 0;
    QVariantMap m_stage;
    QString m_name;
    StageKind m_kind = StageKind::role;
    ProjectRole m_role = ProjectRole::maintainer;
    QStringList m_chosen;
    int m_required = 1;
    QList<ProjectMember> m_team;
    bool m_membersLoading = true;
    QString m_membersFailure;
    QPointer<ProjectMembersNotifier> m_people;
    KeyedListModel *m_rows;
};

// The release approval section of a version's release notes page. Loads the project's chain and
// requests after its first frame, then follows them.
class VersionApprovalSectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(QString versionId READ versionId WRITE setVersionId NOTIFY changed)
    // "hidden", "noSteps" (configurable, no steps), "notRequested", "requested", or, while the
    // requests are not read, "loading" or "failed".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    // The sentence of a failed load, for "failed".
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // The version's latest request (ReleaseApprovalView::detail); empty without one.
    Q_PROPERTY(QVariantMap request READ request NOTIFY changed)
    // "1. Name — description" per step of the chain.
    Q_PROPERTY(QStringList stageLines READ stageLines NOTIFY changed)
    Q_PROPERTY(tovrin::ProjectReleasesNotifier *releases READ releases NOTIFY changed)
public:
    explicit VersionApprovalSectionState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;

    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    const QString &versionId() const { return m_versionId; }
    void setVersionId(const QString &versionId);
    QString mode() const;
    QString failure() const;
    QVariantMap request() const;
    QStringList stageLines() const;
    // Reads the chain and the requests again.
    Q_INVOKABLE void retry();
    ProjectReleasesNotifier *releases() const { return m_releases; }

signals:
    void changed();

private:
    void attach();
    QString m_projectId;
    QString m_versionId;
    QPointer<ApprovalChainNotifier> m_chain;
    QPointer<ProjectReleasesNotifier> m_releases;
    bool m_complete = false;
};

// The releases waiting on the signed-in user, for all projects or one. Reloads after its first
// frame, on every return to the window and whenever the last sync time changes.
class PendingApprovalsSectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Empty for every project.
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    // Roles: approvalId, card.
    Q_PROPERTY(tovrin::KeyedListModel *cards READ cards CONSTANT)
public:
    explicit PendingApprovalsSectionState(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;

    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    QString header() const;
    KeyedListModel *cards() const { return m_cards; }

signals:
    void changed();

private:
    void refreshRows();
    QString m_projectId;
    QPointer<PendingApprovalsNotifier> m_notifier;
    KeyedListModel *m_cards;
};

} // namespace tovrin
