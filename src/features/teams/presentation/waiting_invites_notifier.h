#pragma once

#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "features/teams/domain/team_service.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class SyncStatusNotifier;

struct WaitingInvitesState {
    QList<WaitingInvite> invites;
    // The invitation being accepted.
    std::optional<QString> acceptingId;
    std::optional<QString> message;
    bool operator==(const WaitingInvitesState &) const = default;
};

// The invitations addressed to the signed-in account, for the projects page; one acceptance at
// a time. A sign-in or sign-out starts it afresh, and a reply from before that changes nothing.
class WaitingInvitesNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString header READ header NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool accepting READ accepting NOTIFY stateChanged)
    // Roles: id, projectName, sentence, expiryLabel, joinLabel, busy.
    Q_PROPERTY(tovrin::KeyedListModel *invites READ invites CONSTANT)
public:
    struct Dependencies {
        std::shared_ptr<TeamService> service;
        QPointer<SyncStatusNotifier> status;
        // Loads the roles map again; optional.
        std::function<void()> invalidateRoles;
        std::function<QCoro::Task<bool>()> resyncFromScratch;
    };

    explicit WaitingInvitesNotifier(Dependencies deps, QObject *parent = nullptr);
    static WaitingInvitesNotifier *create(QQmlEngine *engine, QJSEngine *);

    const WaitingInvitesState &state() const { return m_state; }
    QCoro::Task<> load();
    QCoro::Task<> accept(QString inviteId);
    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startAccept(const QString &inviteId);

    QString header() const;
    QString message() const { return m_state.message.value_or(QString()); }
    bool accepting() const { return m_state.acceptingId.has_value(); }
    KeyedListModel *invites() const { return m_rows; }

signals:
    void stateChanged();

private:
    void setState(WaitingInvitesState state);
    bool signedIn() const;

    Dependencies m_deps;
    WaitingInvitesState m_state;
    KeyedListModel *m_rows;
    bool m_signedIn = false;
    quint64 m_generation = 0;
    // Accepted in this sign-in: a list read before the acceptance does not bring them back.
    QSet<QString> m_accepted;
};

extern const Provider<WaitingInvitesNotifier> waitingInvitesProvider;

} // namespace tovrin
