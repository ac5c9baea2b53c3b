#pragma once

#include "core/sync/sync_status_notifier.h"
#include "core/utils/toast_sink.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

// The one operation behind the pull-to-refresh and the refresh button: runs a sync through the
// sync status and tells the outcome in a toast.
class SyncRefresh : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application root")
    // Only a running sync disables the refresh button.
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
public:
    SyncRefresh(std::shared_ptr<SyncStatusNotifier> status, std::shared_ptr<ToastSink> toasts,
                QObject *parent = nullptr);

    bool syncing() const { return m_status->syncing(); }

    // Signed out: an info toast and no sync. Otherwise one sync; a failure shows the status's
    // sentence (or a fallback), a success shows "Synced" only with `showSuccess`. When the sync
    // was refused because another sync is running, nothing failed and nothing is shown.
    static QCoro::Task<> refresh(std::shared_ptr<SyncStatusNotifier> status, std::shared_ptr<ToastSink> toasts,
                                 bool showSuccess);
    static QCoro::Task<> refresh(ProviderContainer &container, bool showSuccess = false);

    // For QML: `done` (a function, optional) is called once the toast, if any, was asked for.
    Q_INVOKABLE void refresh(bool showSuccess, const QJSValue &done = QJSValue());

signals:
    void syncingChanged();

private:
    QCoro::Task<> run(bool showSuccess, QJSValue done);

    std::shared_ptr<SyncStatusNotifier> m_status;
    std::shared_ptr<ToastSink> m_toasts;
};

} // namespace tovrin
