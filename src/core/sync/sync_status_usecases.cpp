/*
 * Turns a SyncStatusState into the words the user reads, and an ApiFailure into a message. The
 * functions keep nothing between calls: state, failure and current time all come in as arguments.
 * Both headline and detail return at the first case that fits, so the order of their tests decides
 * what is shown when several hold.
 */
#include "core/sync/sync_status_usecases.h"

#include "core/sync/sync_usecases.h"

namespace tovrin {

std::optional<QString> SyncStatusState::accountLabel() const {
    // A name or e-mail still held in a local-only state is not shown.
    if (activity == SyncActivity::LocalOnly)
        return std::nullopt;
    const QString name = displayName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    // A display name of spaces alone counts as none. The e-mail is passed on as it stands and may
    // be absent too.
    return email;
}

bool SyncStatusUsecases::settled(const SyncStatusState &state) {
    return state.pending < 1 && state.deferred == 0 && !state.moreAtAccount && !SyncHeldUsecases::anyNeedsAttention(state.held);
}

QString SyncStatusUsecases::headline(const SyncStatusState &state) {
    switch (state.activity) {
    case SyncActivity::LocalOnly:
        return QStringLiteral("This device only");
    case SyncActivity::Idle:
        return QStringLiteral("Everything is synced");
    case SyncActivity::Syncing:
        return QStringLiteral("Syncing…");
    case SyncActivity::Waiting:
        break;
    }
    // Waiting is also the state after a failed cycle, so the count can be zero here; "0 changes
    // waiting" must not appear.
    if (state.pending < 1)
        return QStringLiteral("Waiting to sync");
    const QString count = state.pending == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(state.pending);
    return count + QStringLiteral(" waiting");
}

QString SyncStatusUsecases::detail(const SyncStatusState &state, const QDateTime &now) {
    if (state.activity == SyncActivity::LocalOnly)
        return QStringLiteral("Sign in to sync your projects and tasks.");
    // Nothing here waits to sync as the signed-in account, nor was it synced as that account.
    if (state.othersData)
        return kOtherAccountsData;
    // An empty address names nobody: "Signed in as ." would read as a broken sign-in.
    const bool named = state.email && !state.email->trimmed().isEmpty();
    // Carries its own leading space, so the sentences below read right with it or without it.
    const QString suffix = named ? QStringLiteral(" as ") + *state.email : QString();
    if (state.pending > 0)
        return QStringLiteral("Saved here and queued to sync") + suffix + u'.';
    if (!state.lastSyncedAt)
        return QStringLiteral("Signed in") + suffix + u'.';
    return QStringLiteral("Last synced ") + age(*state.lastSyncedAt, now) + suffix + u'.';
}

QString SyncStatusUsecases::age(const QDateTime &then, const QDateTime &now) {
    // Negative when `then` lies ahead of `now`, as after a clock change; that also reads "just
    // now".
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1h ago").arg(seconds / 3600);
    // Whole spans of 24 hours, not calendar days: 172799 seconds give 1 and read "yesterday",
    // 172800 read "2 days ago".
    const qint64 days = seconds / 86400;
    return days == 1 ? QStringLiteral("yesterday") : QStringLiteral("%1 days ago").arg(days);
}

QString SyncStatusUsecases::pushRefusedMessage(const ApiFailure &failure, int count) {
    const QString changes = count == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(count);
    const QString status = failure.status() ? QString::number(*failure.status()) : QStringLiteral("no status");
    const QString message = failure.message().value_or(QString()).trimmed();
    // The server's text is joined on, not passed through arg, so a "%1" inside it stays as
    // written. With status 403 the bracket reads "(403: reason)", or "(403)" when the message is
    // blank.
    return QStringLiteral("The account did not accept ") + changes + QStringLiteral(" (") + status +
           (message.isEmpty() ? QString() : QStringLiteral(": ") + SyncUsecases::logText(message)) +
           QStringLiteral("). They stay on this device and are offered again at every sync.");
}

std::optional<QString> SyncStatusUsecases::failureMessage(const std::optional<ApiFailure> &failure) {
    if (!failure || failure->kind() == ApiFailureKind::network)
        return std::nullopt;
    if (failure->kind() == ApiFailureKind::unauthorized)
        return QStringLiteral("Sign in again to keep syncing");
    return ApiFailureMessage::forError(*failure, kCouldNotFinish);
}

} // namespace tovrin
