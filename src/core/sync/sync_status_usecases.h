#pragma once

#include "core/network/api_failure.h"
#include "core/sync/sync_held_usecases.h"
#include "core/sync/sync_record.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

namespace SyncActivityNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(SyncActivity)
// localOnly: no account is signed in; idle: signed in, nothing waits; syncing: a cycle runs;
// waiting: changes wait, or the last cycle failed.
enum class SyncActivity { LocalOnly, Idle, Syncing, Waiting };
Q_ENUM_NS(SyncActivity)
} // namespace SyncActivityNs
using SyncActivity = SyncActivityNs::SyncActivity;

// Where the read of the stored session stands. Until it has answered, localOnly says nothing
// about whether anyone is signed in.
enum class SyncAccountRead { Read, Reading, Failed };

// The sync status shown to the user.
struct SyncStatusState {
    SyncActivity activity = SyncActivity::LocalOnly;
    std::optional<QString> message;
    std::optional<QString> email;
    std::optional<QString> displayName;
    int pending = 0;
    std::optional<QDateTime> lastSyncedAt;
    std::optional<QString> syncingStage;
    std::optional<double> progressFraction;
    std::optional<int> progressPercent;
    // Records pulled but not written yet (a parent missing, a newer program's column).
    int deferred = 0;
    // Pulled records not applied and local changes not synced, as listed for the user.
    QList<SyncHeldItem> held{};
    // The last read of the sync's own tables failed: what waits and when the last sync was are
    // not known, so the counts, the list and the last sync time above are not to be shown.
    bool readFailed = false;
    // A state made by hand speaks of a known account; the notifier starts at Reading.
    SyncAccountRead accountRead = SyncAccountRead::Read;
    // The local data names another account than the one signed in: nothing syncs until the user
    // signs out or signs in.
    bool othersData = false;
    // The last finished cycle's pull stopped at its page limit, or a cycle failed since: the
    // account may hold more than this device has pulled.
    bool moreAtAccount = false;

    // The stored session was read and holds no account: only then may a screen offer a sign-in.
    bool signedOut() const { return activity == SyncActivity::LocalOnly && accountRead == SyncAccountRead::Read; }
    // Absent when signed out; the trimmed display name, else the e-mail.
    std::optional<QString> accountLabel() const;
    bool operator==(const SyncStatusState &) const = default;
};

// The status texts.
class SyncStatusUsecases {
public:
    static QString headline(const SyncStatusState &state);
    static QString detail(const SyncStatusState &state, const QDateTime &now);
    // "just now", "5m ago", "3h ago", "yesterday", "4 days ago".
    static QString age(const QDateTime &then, const QDateTime &now);
    // Nothing for network failures (the next trigger retries quietly).
    static std::optional<QString> failureMessage(const std::optional<ApiFailure> &failure);
    // The account refused `count` changes sent alone; they stay pending. Names the status and the
    // server's reason, escaped.
    static QString pushRefusedMessage(const ApiFailure &failure, int count);
    static inline const QString kCouldNotFinish = QStringLiteral("Sync could not finish. It will try again.");
    // The local data names another account than the one signed in: nothing syncs until the user acts.
    static inline const QString kOtherAccountsData =
        QStringLiteral("The data on this device belongs to another account, so it does not sync. Sign out, or "
                       "sign in to that account.");
    // After a cycle that left new entries in the "Not synced" list.
    static inline const QString kNewlyHeld = QStringLiteral("Some changes could not be synced. The account page lists them.");
    static inline const QString kActionFailed = QStringLiteral("That could not be done on this device. Try again.");
    // Whether the status may say that everything is synced: nothing pending or deferred, nothing
    // held that the user has not dealt with, and nothing known to wait at the account.
    static bool settled(const SyncStatusState &state);
    static inline const QString kDeferred =
        QStringLiteral("Some changes from your account could not be applied yet. They will be tried again.");
};

} // namespace tovrin
