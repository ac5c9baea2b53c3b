#pragma once

#include "core/providers/provider_container.h"
#include "core/sync/kept_projects.h"
#include "core/sync/sync_project_access.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/presentation/unsynced_list_model.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class AccountProfileService;

// The sync status as the account page, its card and the sync banners show it. Follows the
// status; its texts are the status's own.
class SyncStatusView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // Nothing waits: the status icon takes the success colour.
    Q_PROPERTY(bool settled READ settled NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    // The running cycle's stage, or "Syncing account data…".
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    // -1 without a known fraction.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    // What the last cycle has to tell beyond the headline (records kept aside, a failure).
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The data on this device belongs to another account than the one signed in.
    Q_PROPERTY(bool othersData READ othersData NOTIFY changed)
    // Records not synced, with their reasons.
    Q_PROPERTY(tovrin::UnsyncedListModel *unsynced READ unsynced CONSTANT)
    // Whether anyone is signed in is known (a LoadState value): Loading until the stored session
    // has answered, Failed when its last read failed; Ready once it was read or while signed in.
    Q_PROPERTY(int accountLoad READ accountLoad NOTIFY changed)
    // The stored session was read and holds no account: only then is a sign-in offered.
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY changed)
    // Whether the status and the list could be read (a LoadState value): when they could not,
    // neither the card nor the list stands for what waits.
    Q_PROPERTY(int statusLoad READ statusLoad NOTIFY changed)
    // Projects whose access ended that stay here because what must be kept could not be written.
    Q_PROPERTY(tovrin::KeptProjects *kept READ kept CONSTANT)
public:
    using Clock = std::function<QDateTime()>;

    SyncStatusView(std::shared_ptr<SyncStatusNotifier> status, std::shared_ptr<AccountProfileService> profiles,
                   Clock now = {}, QObject *parent = nullptr);
    ~SyncStatusView() override;
    static SyncStatusView *create(QQmlEngine *engine, QJSEngine *);

    bool signedIn() const;
    bool syncing() const;
    QString headline() const;
    QString detail() const;
    bool settled() const;
    QString email() const;
    QString displayName() const;
    QString stage() const;
    int percent() const;
    double fraction() const;
    QString message() const;
    int accountLoad() const;
    bool signedOut() const { return state().signedOut(); }
    bool othersData() const { return signedIn() && state().othersData; }
    int statusLoad() const;
    UnsyncedListModel *unsynced() { return &m_unsynced; }
    KeptProjects *kept() { return m_kept.get(); }
    void setKept(std::shared_ptr<KeptProjects> kept) { m_kept = kept ? std::move(kept) : std::make_shared<KeptProjects>(); }
    // The account's roles, which the list's refusals are told by; the list follows them.
    void setProjectRoles(std::shared_ptr<SyncProjectRoles> roles);

    // The account page's refresh after its first frame: the profile (its failure ignored),
    // then the status.
    QCoro::Task<> refreshAccount();
    Q_INVOKABLE void startRefreshAccount();
    Q_INVOKABLE void refreshStatus();
    Q_INVOKABLE void syncNow();
    // One action of the "Not synced" list ("retry", "take", "reapply", "dismiss") on the row `key`.
    Q_INVOKABLE void act(const QString &key, const QString &action);

signals:
    void changed();

private:
    const SyncStatusState &state() const;

    std::shared_ptr<SyncStatusNotifier> m_status;
    std::shared_ptr<AccountProfileService> m_profiles;
    Clock m_now;
    // "5m ago" ages while the page is open.
    QTimer m_ageTimer;
    UnsyncedListModel m_unsynced;
    std::shared_ptr<KeptProjects> m_kept = std::make_shared<KeptProjects>();
    std::shared_ptr<SyncProjectRoles> m_roles;
};

extern const Provider<SyncStatusView> syncStatusViewProvider;

} // namespace tovrin
