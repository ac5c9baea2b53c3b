/*
 * Keeps the sync status, which is replaced as a whole through setState, while the base syncNow
 * answers false without starting anything.
 */
#include "core/stubs/sync_status_notifier.h"

namespace tovrin {

SyncStatusNotifier::SyncStatusNotifier(QObject *parent) : QObject(parent) {}

QCoro::Task<bool> SyncStatusNotifier::syncNow() { co_return false; }

QCoro::Task<bool> SyncStatusNotifier::flushPendingOnExit() {
    if (m_state.activity == SyncActivity::LocalOnly || m_state.pending <= 0)
        co_return false;
    auto sync = syncNow();
    co_return co_await sync;
}

QCoro::Task<> SyncStatusNotifier::onSessionChanged() {
    SyncStatusState next = m_state;
    next.activity = SyncActivity::LocalOnly;
    setState(std::move(next));
    co_return;
}

void SyncStatusNotifier::setState(SyncStatusState state) {
    // Read before the state is replaced: Idle to Waiting emits only stateChanged, Idle to Syncing
    // emits both signals.
    const bool wasSyncing = syncing();
    m_state = std::move(state);
    emit stateChanged();
    if (wasSyncing != syncing())
        emit syncingChanged();
}

} // namespace tovrin
