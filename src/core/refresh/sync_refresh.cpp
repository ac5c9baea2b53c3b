/*
 * Runs one sync and turns its outcome into at most one toast. A call from QML goes through run(),
 * which awaits the static refresh() on this object's status and toast sink, logs what it throws
 * and then calls back. The container overload reads the same two collaborators from their
 * providers and awaits the same coroutine.
 */
#include "core/refresh/sync_refresh.h"

#include "core/utils/app_logger.h"

#include <QPointer>

#include <exception>

namespace tovrin {

SyncRefresh::SyncRefresh(std::shared_ptr<SyncStatusNotifier> status, std::shared_ptr<ToastSink> toasts,
                         QObject *parent)
    : QObject(parent), m_status(std::move(status)), m_toasts(std::move(toasts)) {
    connect(m_status.get(), &SyncStatusNotifier::syncingChanged, this, &SyncRefresh::syncingChanged);
}

// Both pointers are taken by value, so the coroutine keeps the status and the sink alive while it
// is suspended.
QCoro::Task<> SyncRefresh::refresh(std::shared_ptr<SyncStatusNotifier> status, std::shared_ptr<ToastSink> toasts,
                                   bool showSuccess) {
    if (status->activity() == SyncActivity::LocalOnly) {
        toasts->showInfo(QStringLiteral("Signed out \u2014 this device is up to date locally"));
        co_return;
    }
    auto sync = status->syncNow();
    const bool ok = co_await sync;
    if (!ok) {
        // A status still syncing after a false result means that another sync holds it and this
        // one was refused.
        if (status->syncing())
            co_return;
        toasts->showError(status->state().message.value_or(QStringLiteral("Could not sync \u2014 will retry on its own")));
        co_return;
    }
    // Records kept aside or refused: not "Synced", but what the status says about them.
    const SyncStatusState &after = status->state();
    // One toast at most: with 2 records deferred and others held, the deferred message wins.
    if (after.deferred > 0)
        toasts->showInfo(after.message.value_or(SyncStatusUsecases::kDeferred));
    else if (SyncHeldUsecases::anyNeedsAttention(after.held))
        toasts->showInfo(after.message.value_or(SyncStatusUsecases::kNewlyHeld));
    else if (showSuccess)
        toasts->showSuccess(QStringLiteral("Synced"));
}

QCoro::Task<> SyncRefresh::refresh(ProviderContainer &container, bool showSuccess) {
    auto task = refresh(container.get(syncStatusProvider), container.get(toastSinkProvider), showSuccess);
    co_await task;
}

// The task is dropped here, so no caller could catch an exception; run() has to handle them
// itself.
void SyncRefresh::refresh(bool showSuccess, const QJSValue &done) { run(showSuccess, done); }

QCoro::Task<> SyncRefresh::run(bool showSuccess, QJSValue done) {
    // The object may be destroyed while the sync is awaited, so after the co_await it is reached
    // through this guard before the callback runs.
    QPointer<SyncRefresh> self(this);
    try {
        auto task = refresh(m_status, m_toasts, showSuccess);
        co_await task;
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Refresh failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        AppLogger::warn(QStringLiteral("Refresh failed"));
    }
    if (self && done.isCallable())
        done.call();
}

} // namespace tovrin
