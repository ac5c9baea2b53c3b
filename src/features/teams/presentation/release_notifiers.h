#pragma once

#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "core/widgets/load_state.h"
#include "features/teams/domain/release_approval_service.h"

#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tovrin {

// "request", "approve", "reject" or "withdraw"; "" for none.
QString releaseActionName(const std::optional<ReleaseAction> &action);

struct PendingApprovalsState {
    QList<ReleaseApproval> approvals;
    bool operator==(const PendingApprovalsState &) const = default;
};

// The requests that wait on the signed-in user's decision, for the whole program. A failed load
// shows nothing.
class PendingApprovalsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
public:
    explicit PendingApprovalsNotifier(std::shared_ptr<ReleaseApprovalService> service, QObject *parent = nullptr);

    const PendingApprovalsState &state() const { return m_state; }
    QCoro::Task<> load();
    Q_INVOKABLE void startLoad();

signals:
    void stateChanged();

private:
    std::shared_ptr<ReleaseApprovalService> m_service;
    PendingApprovalsState m_state;
};

struct ProjectReleasesState {
    bool isLoading = true;
    std::optional<ReleaseAction> pendingAction;
    QList<ReleaseApproval> approvals;
    std::optional<QString> message;
    // The newest load that ended read the list: only then does "no request" mean none.
    bool read = false;

    // The version's latest request: the first the server lists.
    std::optional<ReleaseApproval> latestFor(const QString &versionId) const;
    bool operator==(const ProjectReleasesState &) const = default;
};

// One project's requests, shared by its Releases page and the approval sections of its versions:
// one action at a time for all of them. Kept for the run.
class ProjectReleasesNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString pendingAction READ pendingAction NOTIFY stateChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
    Q_PROPERTY(bool read READ read NOTIFY stateChanged)
    // Failed while the newest load ended without the list; Ready once one read it.
    Q_PROPERTY(tovrin::LoadState::Value loadState READ loadState NOTIFY stateChanged)
    // Roles: approvalId, card (see ReleaseApprovalView::card).
    Q_PROPERTY(tovrin::KeyedListModel *cards READ cards CONSTANT)
public:
    struct Dependencies {
        std::shared_ptr<ReleaseApprovalService> service;
        // Reloads what waits on the user; optional.
        std::function<void()> refreshPending;
        // The project's own name on this device, if it is here; optional.
        std::function<QCoro::Task<std::optional<QString>>(QString projectId)> projectName;
    };

    ProjectReleasesNotifier(QString projectId, Dependencies deps, QObject *parent = nullptr);

    const ProjectReleasesState &state() const { return m_state; }
    const QString &projectId() const { return m_projectId; }
    QCoro::Task<> load();
    // Each gives nothing on success (the list is read again), or the sentence to show; nothing
    // also while another action runs, when it does nothing.
    QCoro::Task<std::optional<QString>> request(QString projectName, QString releaseNotes, QString versionId, QString versionName);
    QCoro::Task<std::optional<QString>> cancel(QString approvalId);
    QCoro::Task<std::optional<QString>> decide(QString approvalId, ApprovalVerdict verdict, std::optional<QString> reason = std::nullopt);
    // Puts the version up under the project's own name as this device has it: a name only shown
    // (such as "this project") is never sent as the project's name.
    QCoro::Task<std::optional<QString>> requestNamed(QString releaseNotes, QString versionId, QString versionName);

    Q_INVOKABLE void startLoad();
    // `done` is called with the sentence, or "" otherwise.
    Q_INVOKABLE void startRequest(const QString &versionId, const QString &versionName, const QString &releaseNotes, const QJSValue &done);
    Q_INVOKABLE void startDecide(const QString &approvalId, const QString &verdict, const QString &reason, const QJSValue &done);
    Q_INVOKABLE void startCancel(const QString &approvalId, const QJSValue &done);

    bool isLoading() const { return m_state.isLoading; }
    QString message() const { return m_state.message.value_or(QString()); }
    QString pendingAction() const { return releaseActionName(m_state.pendingAction); }
    bool isEmpty() const { return m_state.approvals.isEmpty(); }
    bool read() const { return m_state.read; }
    LoadState::Value loadState() const {
        return m_state.read ? LoadState::Ready : m_state.isLoading ? LoadState::Loading : LoadState::Failed;
    }
    KeyedListModel *cards() const { return m_cards; }

signals:
    void stateChanged();

private:
    QCoro::Task<std::optional<QString>> act(ReleaseAction action,
                                            std::function<QCoro::Task<std::optional<QString>>(ReleaseApprovalService &)> call);
    void setState(ProjectReleasesState state);
    void finishAction();

    QString m_projectId;
    Dependencies m_deps;
    ProjectReleasesState m_state;
    KeyedListModel *m_cards;
    // Loads overlap; only the newest one writes what it read.
    quint64 m_loadGeneration = 0;
};

struct ReleaseDetailState {
    bool isLoading = true;
    std::optional<ReleaseAction> pendingAction;
    std::optional<ReleaseApproval> approval;
    std::optional<QString> message;
    bool operator==(const ReleaseDetailState &) const = default;
};

// One request's page. An id that is not of the shape the server gives never reaches a request
// path: the page shows that it cannot open it.
class ReleaseDetailNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasApproval READ hasApproval NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString pendingAction READ pendingAction NOTIFY stateChanged)
    // See ReleaseApprovalView::detail; empty without a request.
    Q_PROPERTY(QVariantMap approval READ approval NOTIFY stateChanged)
public:
    struct Dependencies {
        std::shared_ptr<ReleaseApprovalService> service;
        // Reloads what waits on the user and, for a project id that is not empty, that project's
        // requests; optional.
        std::function<void(QString projectId)> refreshWaiting;
    };

    ReleaseDetailNotifier(QString approvalId, Dependencies deps, QObject *parent = nullptr);

    static bool isValidId(const QString &approvalId);

    const ReleaseDetailState &state() const { return m_state; }
    QCoro::Task<> load();
    QCoro::Task<std::optional<QString>> decide(ApprovalVerdict verdict, std::optional<QString> reason = std::nullopt);
    QCoro::Task<std::optional<QString>> cancel();

    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startDecide(const QString &verdict, const QString &reason, const QJSValue &done);
    Q_INVOKABLE void startCancel(const QJSValue &done);

    bool isLoading() const { return m_state.isLoading; }
    bool hasApproval() const { return m_state.approval.has_value(); }
    QString message() const { return m_state.message.value_or(QString()); }
    QString pendingAction() const { return releaseActionName(m_state.pendingAction); }
    QVariantMap approval() const { return m_view; }

signals:
    void stateChanged();

private:
    void setState(ReleaseDetailState state);

    QString m_approvalId;
    Dependencies m_deps;
    ReleaseDetailState m_state;
    QVariantMap m_view;
    quint64 m_loadGeneration = 0;
};

extern const Provider<PendingApprovalsNotifier> pendingApprovalsProvider;
extern const ProviderFamily<QString, ProjectReleasesNotifier> projectReleasesProvider;
extern const ProviderFamily<QString, ReleaseDetailNotifier> releaseDetailProvider;

} // namespace tovrin
