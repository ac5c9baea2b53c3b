#pragma once

#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tovrin {

namespace SyncActivityNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(SyncActivity)
// localOnly: no account is signed in; syncing: a cycle runs; waiting: changes wait or the last
// cycle failed.
enum class SyncActivity { LocalOnly, Idle, Syncing, Waiting };
Q_ENUM_NS(SyncActivity)
} // namespace SyncActivityNs
using SyncActivity = SyncActivityNs::SyncActivity;

// The sync status shown to the user.
struct SyncStatusState {
    SyncActivity activity = SyncActivity::LocalOnly;
    std::optional<QString> message;
    QString email;
    QString displayName;
    int pending = 0;
    std::optional<QDateTime> lastSyncedAt;
    QString syncingStage;
    double progressFraction = 0;
    int progressPercent = 0;
};

// Stand-in for the account and sync subsystem's notifier: no account exists yet, so the status
// is always local-only and a sync is never started. The real notifier keeps this interface.
class SyncStatusNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(tovrin::SyncActivityNs::SyncActivity activity READ activity NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY stateChanged)
public:
    explicit SyncStatusNotifier(QObject *parent = nullptr);

    const SyncStatusState &state() const { return m_state; }
    SyncActivity activity() const { return m_state.activity; }
    bool syncing() const { return m_state.activity == SyncActivity::Syncing; }
    QString messageText() const { return m_state.message.value_or(QString()); }

    // Runs one sync; answers false at once while a sync runs or when local-only. Never throws.
    virtual QCoro::Task<bool> syncNow();
    // Runs one sync when changes wait and an account is signed in; else false. Never throws.
    virtual QCoro::Task<bool> flushPendingOnExit();
    // Refreshes the status from the sign-in and, unless local-only, starts a sync.
    virtual QCoro::Task<> onSessionChanged();

signals:
    void stateChanged();
    void syncingChanged();

protected:
    void setState(SyncStatusState state);

private:
    SyncStatusState m_state;
};

inline const Provider<SyncStatusNotifier> syncStatusProvider{
    QStringLiteral("syncStatusProvider"), [](ProviderContainer &) { return std::make_shared<SyncStatusNotifier>(); }};

} // namespace tovrin
