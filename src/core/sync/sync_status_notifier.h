#pragma once

#include "core/providers/provider_container.h"
#include "core/sync/sync_held_actions.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_status_usecases.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

class NetworkStatusService;

// Who is signed in, as the status shows it.
struct SyncAccountInfo {
    QString email;
    std::optional<QString> displayName;
    // The account's id; empty when the source does not know it (then nothing is claimed for it).
    QString userId{};
};

class SyncAccountSource {
public:
    virtual ~SyncAccountSource() = default;
    // Nothing when no account is signed in.
    virtual QCoro::Task<std::optional<SyncAccountInfo>> currentAccount() = 0;
};

// The one place that decides when a sync cycle runs and what the user is told about it. At most
// one cycle runs; a request made meanwhile is answered false. Cycles start on request (start-up,
// resume, sign-in, manual refresh, the project screen), when connectivity returns, and 2 seconds
// after a change of the registry leaves a different, non-zero pending count; while pulled records
// stay deferred and still move, or while a pull stops at its page limit, up to three more cycles
// follow.
class SyncStatusNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(tovrin::SyncActivityNs::SyncActivity activity READ activity NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY stateChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY stateChanged)
    Q_PROPERTY(int pending READ pending NOTIFY stateChanged)
    Q_PROPERTY(QString stage READ stage NOTIFY stateChanged)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY stateChanged)
public:
    static constexpr int kMaxChained = 3;

    struct Dependencies {
        std::shared_ptr<SyncService> service;
        std::shared_ptr<SyncAccountSource> account;
        // Optional: without it no connectivity edge starts a cycle.
        std::shared_ptr<NetworkStatusService> network;
        std::chrono::milliseconds debounce{2000};
        // Optional: names the held records and runs the list's actions; without it the list
        // shows the bare entries and offers nothing.
        std::shared_ptr<SyncHeldActions> held{};
    };

    // Without a service: stays local-only and never syncs (test doubles build on this).
    explicit SyncStatusNotifier(QObject *parent = nullptr);
    SyncStatusNotifier(Dependencies deps, QObject *parent = nullptr);
    ~SyncStatusNotifier() override;

    const SyncStatusState &state() const { return m_state; }
    SyncActivity activity() const { return m_state.activity; }
    bool syncing() const { return m_state.activity == SyncActivity::Syncing; }
    QString messageText() const { return m_state.message.value_or(QString()); }
    QString headline() const { return SyncStatusUsecases::headline(m_state); }
    int pending() const { return m_state.pending; }
    QString stage() const { return m_state.syncingStage.value_or(QString()); }
    int progressPercent() const { return m_state.progressPercent.value_or(0); }

    // Runs one cycle now; true when it ended without failure and was not skipped. Never throws.
    virtual QCoro::Task<bool> syncNow();
    // After start-up, sign-in or sign-out: re-reads the status and, unless local-only, syncs.
    virtual QCoro::Task<> onSessionChanged();
    QCoro::Task<> refreshStatus();
    // "Try again" where the account could not be read: reads it again, and once it is read signed
    // in, syncs what waited meanwhile.
    QCoro::Task<> readAccountAgain();
    // (Re)starts the wait before a cycle; nothing while local-only.
    void scheduleSync();
    bool syncScheduled() const { return m_debounce.isActive(); }
    // Forgets the pull cursor and syncs from the beginning. During a cycle the forget holds and
    // a cycle from the beginning follows that one; the answer is then false.
    QCoro::Task<bool> resyncFromScratch();
    // Leaving the project screen: a cycle at once when changes wait.
    virtual QCoro::Task<bool> flushPendingOnExit();
    // Before sign-out or clearing local data: no new cycle starts, the wait is cancelled, and
    // this returns once the running cycle (if any) has ended. onSessionChanged lifts the stop.
    QCoro::Task<> stopForSignOut();
    // One action of the "Not synced" list on the entry `key`, then what it needs to take effect
    // (a cycle, or one from the beginning) and a fresh status. False when it did not fit.
    virtual QCoro::Task<bool> act(SyncHeldAction action, SyncHeldKey key);

signals:
    void stateChanged();
    void syncingChanged();
    // A cycle ended (any outcome).
    void cycleFinished();
    // A cycle ended without failure (the last sync time is written). Two such cycles within one
    // second store the same time, so what must follow every sync listens here too.
    void syncCompleted();

protected:
    void setState(SyncStatusState state);

private:
    QCoro::Task<bool> runCycle(int chained);
    void recount(qint64 count);
    void launchSync();
    void markUnreadable();

    Dependencies m_deps;
    SyncStatusState m_state;
    QTimer m_debounce;
    std::shared_ptr<db::QueryStream<qint64>> m_pendingStream;
    std::optional<bool> m_online;
    bool m_running = false;
    bool m_stopped = false;
    bool m_followUp = false;
};

// Signed out, always: the account library installs the session's own source.
class SignedOutAccountSource : public SyncAccountSource {
public:
    QCoro::Task<std::optional<SyncAccountInfo>> currentAccount() override { co_return std::nullopt; }
};

// The account's side before a signed-in session's client is installed: every call is refused
// as unauthorized, as the server refuses a call without a token.
class NoAccountSyncRemote : public SyncRemoteRepository {
public:
    QCoro::Task<SyncPullPage> pull(std::optional<SyncCursor>) override;
    QCoro::Task<QList<SyncPushOutcome>> push(QList<SyncRecord>) override;
};

// Which projects are another account's, for the key clash rule; the teams feature keeps it.
extern const Provider<SyncProjectOwnership> syncProjectOwnershipProvider;
extern const Provider<SyncLocalRepository> syncLocalRepositoryProvider;
// The account's side; the account library overrides it with SyncApiRepository over its main
// server client.
extern const Provider<SyncRemoteRepository> syncRemoteRepositoryProvider;
extern const Provider<SyncService> syncServiceProvider;
extern const Provider<SyncAccountSource> syncAccountSourceProvider;
// What the user's roles allow the held list's actions; the teams feature overrides it.
extern const Provider<SyncHeldRoles> syncHeldRolesProvider;
extern const Provider<SyncStatusNotifier> syncStatusProvider;
// The status syncStatusProvider builds, on this container's service, account and database.
std::shared_ptr<SyncStatusNotifier> makeSyncStatus(ProviderContainer &c);

} // namespace tovrin
