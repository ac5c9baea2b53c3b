#include "core/sync/sync_status_notifier.h"

#include "core/db/app_database.h"
#include "core/platform/credential_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/network_status_service.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <exception>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace tovrin {
namespace {

// What the status shows from the sync's own tables.
struct TablesRead {
    qint64 pending = 0;
    SyncSessionState stored;
    QList<SyncHeldItem> held;
};

// Throws when any of the tables cannot be read. Holds its own references, so the notifier may
// go meanwhile.
QCoro::Task<TablesRead> readTables(std::shared_ptr<SyncService> service, std::shared_ptr<SyncHeldActions> held) {
    TablesRead read;
    auto counting = service->pendingCount();
    read.pending = co_await counting;
    auto reading = service->state();
    read.stored = co_await reading;
    if (held) {
        auto naming = held->items();
        read.held = co_await naming;
    } else {
        auto listing = service->local().heldEntries();
        const QList<SyncHeldEntry> entries = co_await listing;
        read.held = QList<SyncHeldItem>(entries.cbegin(), entries.cend());
    }
    co_return read;
}

// Nothing when they cannot be read, with one warning: the pages that show the status say so.
QCoro::Task<std::optional<TablesRead>> tryReadTables(std::shared_ptr<SyncService> service,
                                                     std::shared_ptr<SyncHeldActions> held) {
    try {
        auto reading = readTables(std::move(service), std::move(held));
        co_return co_await reading;
    } catch (...) {
        AppLogger::warn(QStringLiteral("sync: the status could not be read — ") + ApiFailure::forLog(std::current_exception()));
    }
    co_return std::nullopt;
}

// A cycle that ended before its outcome: waiting, without its progress.
// A cycle that ended before finishing may have pulled nothing: until one finishes, the account
// may hold more.
SyncStatusState endedCycle(SyncStatusState state) {
    state.activity = SyncActivity::Waiting;
    state.moreAtAccount = true;
    state.syncingStage.reset();
    state.progressFraction.reset();
    state.progressPercent.reset();
    return state;
}

// The session's keyring could not be asked: the account could not be read.
bool accountUnreadable(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CredentialStoreError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A session over local data no account owns takes that data first, as a sign-in does: otherwise
// every cycle is skipped. An account that cannot be read claims nothing; the cycle's own token
// read tells. True when the data names another account: then nothing may sync.
QCoro::Task<bool> claimForSignedIn(std::shared_ptr<SyncService> service, std::shared_ptr<SyncAccountSource> source) {
    std::optional<SyncAccountInfo> account;
    try {
        auto asking = source->currentAccount();
        account = co_await asking;
    } catch (...) {
        co_return false;
    }
    if (!account)
        co_return false;
    auto asking = service->ownedByAnother(account->userId);
    if (co_await asking)
        co_return true;
    auto claiming = service->claimUnlessOwner(account->userId);
    co_await claiming;
    co_return false;
}

} // namespace

SyncStatusNotifier::SyncStatusNotifier(QObject *parent) : QObject(parent) {}

SyncStatusNotifier::SyncStatusNotifier(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_deps.debounce);
    connect(&m_debounce, &QTimer::timeout, this, [this] { launchSync(); });
    if (m_deps.network) {
        connect(m_deps.network.get(), &NetworkStatusService::onlineChanged, this, [this](bool online) {
            const bool edge = online && m_online != true;
            m_online = online;
            if (edge)
                launchSync();
        });
    }
    // What the held list offers follows the roles, also when they change after the list was read.
    if (m_deps.held && m_deps.held->roles())
        connect(m_deps.held->roles(), &SyncHeldRoles::changed, this, [this] {
            SyncStatusState next = m_state;
            m_deps.held->judgeReapply(next.held);
            if (next.held != m_state.held)
                setState(std::move(next));
        });
    // Nobody is known to be signed in or out until the stored session has answered.
    if (m_deps.service && m_deps.account)
        m_state.accountRead = SyncAccountRead::Reading;
    if (m_deps.service) {
        m_pendingStream = m_deps.service->local().watchPendingCount();
        m_pendingStream->onValue(this, [this](qint64 count) { recount(count); });
        connect(m_pendingStream.get(), &db::QueryStreamBase::failed, this, [this] { markUnreadable(); });
    }
    [](QPointer<SyncStatusNotifier> self) -> QCoro::Task<> {
        try {
            auto refreshing = self->refreshStatus();
            co_await refreshing;
            // The first known value counts as an edge: online from the start starts a cycle.
            if (self && self->m_deps.network && !self->m_online) {
                self->m_online = self->m_deps.network->online();
                if (*self->m_online)
                    self->launchSync();
            }
        } catch (...) {
            AppLogger::warn(QStringLiteral("sync: the status could not be read — ") + ApiFailure::forLog(std::current_exception()));
        }
    }(this);
}

SyncStatusNotifier::~SyncStatusNotifier() = default;

void SyncStatusNotifier::setState(SyncStatusState state) {
    const bool wasSyncing = syncing();
    m_state = std::move(state);
    emit stateChanged();
    if (wasSyncing != syncing())
        emit syncingChanged();
}

void SyncStatusNotifier::launchSync() {
    [](QPointer<SyncStatusNotifier> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto running = self->syncNow();
        co_await running;
    }(this);
}

void SyncStatusNotifier::recount(qint64 count) {
    if (count == m_state.pending)
        return;
    SyncStatusState next = m_state;
    next.pending = int(count);
    // A running cycle stays shown as running; its end sets the activity.
    if (next.activity != SyncActivity::LocalOnly && next.activity != SyncActivity::Syncing && count >= 1)
        next.activity = SyncActivity::Waiting;
    setState(std::move(next));
    if (count > 0)
        scheduleSync();
}

void SyncStatusNotifier::markUnreadable() {
    if (m_state.readFailed)
        return;
    SyncStatusState next = m_state;
    next.readFailed = true;
    // Nothing read may say that everything is synced.
    if (next.activity == SyncActivity::Idle)
        next.activity = SyncActivity::Waiting;
    setState(std::move(next));
}

void SyncStatusNotifier::scheduleSync() {
    if (m_state.activity == SyncActivity::LocalOnly || !m_deps.service)
        return;
    m_debounce.start();
}

QCoro::Task<bool> SyncStatusNotifier::syncNow() {
    auto running = runCycle(0);
    co_return co_await running;
}

QCoro::Task<bool> SyncStatusNotifier::runCycle(int chained) {
    if (m_running || m_stopped || m_state.activity == SyncActivity::LocalOnly || !m_deps.service)
        co_return false;
    QPointer<SyncStatusNotifier> self(this);
    std::shared_ptr<SyncService> service = m_deps.service;
    m_running = true;
    SyncStatusState start = m_state;
    start.activity = SyncActivity::Syncing;
    start.message.reset();
    start.syncingStage = QStringLiteral("Syncing…");
    start.progressFraction = 0.05;
    start.progressPercent = 5;
    setState(std::move(start));

    bool ok = false;
    // The pull went through and the last sync time is written, even when changes were refused.
    bool completed = false;
    bool chain = false;
    bool failed = false;
    try {
        if (m_deps.account) {
            auto claiming = claimForSignedIn(service, m_deps.account);
            const bool othersData = co_await claiming;
            if (!self)
                co_return false;
            if (othersData) {
                SyncStatusState next = endedCycle(m_state);
                next.message = SyncStatusUsecases::kOtherAccountsData;
                next.othersData = true;
                setState(std::move(next));
                m_running = false;
                emit cycleFinished();
                co_return false;
            }
        }
        auto cycle = service->sync([self](const SyncProgress &p) {
            if (!self)
                return;
            SyncStatusState next = self->m_state;
            next.syncingStage = p.stage;
            next.progressFraction = p.fraction;
            next.progressPercent = p.percent;
            self->setState(std::move(next));
        });
        const SyncOutcome outcome = co_await cycle;
        if (!self)
            co_return false;
        auto reading = readTables(service, m_deps.held);
        TablesRead read = co_await reading;
        if (!self)
            co_return false;
        const qint64 pending = read.pending;
        const SyncSessionState &stored = read.stored;
        QList<SyncHeldItem> held = std::move(read.held);
        completed = !outcome.failure && !outcome.skipped;
        ok = completed && !outcome.pushRefusal;
        SyncStatusState next = m_state;
        // An entry is news when that record was not listed before with that cause and revision.
        const auto verdictOf = [](const SyncHeldItem &h) {
            return h.heldKey().text() + u'#' + QString::number(int(h.status)) + u'#' + QString::number(h.rev);
        };
        QSet<QString> known;
        for (const SyncHeldItem &h : std::as_const(m_state.held))
            known.insert(verdictOf(h));
        const bool newlyHeld = std::any_of(held.cbegin(), held.cend(), [&](const SyncHeldItem &h) {
            return SyncHeldUsecases::needsAttention(h) && !known.contains(verdictOf(h));
        });
        // A refused change is pending: the activity is waiting, and the message says why.
        next.pending = int(pending);
        next.deferred = outcome.deferred;
        next.held = std::move(held);
        next.readFailed = false;
        // A cycle that failed may have pulled nothing: until one finishes, the account may hold more.
        next.moreAtAccount = completed ? outcome.pullCut : next.moreAtAccount || outcome.failure.has_value();
        // Deferred or refused records, or more at the account, keep the status from saying
        // everything is synced.
        next.activity = ok && SyncStatusUsecases::settled(next) ? SyncActivity::Idle : SyncActivity::Waiting;
        if (stored.lastSyncedAt)
            next.lastSyncedAt = stored.lastSyncedAt;
        next.syncingStage.reset();
        next.progressFraction.reset();
        next.progressPercent.reset();
        next.message = SyncStatusUsecases::failureMessage(outcome.failure);
        if (ok && newlyHeld)
            next.message = SyncStatusUsecases::kNewlyHeld;
        if (ok && outcome.deferred > 0)
            next.message = SyncStatusUsecases::kDeferred;
        if (completed && outcome.pushRefusal)
            next.message = SyncStatusUsecases::pushRefusedMessage(*outcome.pushRefusal, outcome.refused);
        setState(std::move(next));
        // A pull stopped at its page limit leaves the rest at the account, and what waits for a
        // pull's end (bookkeeping, deletions that would keep rows) goes on only once a later pull
        // ends: another cycle follows. With records deferred, another helps only while they move.
        if (ok && (outcome.deferred > 0 || outcome.pullCut)) {
            if (chained < kMaxChained && (outcome.recovered > 0 || outcome.pullCut))
                chain = true;
            else if (outcome.deferred > 0)
                AppLogger::warn(QStringLiteral("sync: %1 record(s) still deferred; stopping this cycle").arg(outcome.deferred));
            else
                AppLogger::warn(QStringLiteral("sync: the account holds more than %1 cycles pulled; the next cycle goes on").arg(kMaxChained + 1));
        }
    } catch (...) {
        if (!self)
            co_return false;
        AppLogger::warn(QStringLiteral("sync: cycle failed — ") + ApiFailure::forLog(std::current_exception()));
        SyncStatusState next = endedCycle(m_state);
        next.message = SyncStatusUsecases::kCouldNotFinish;
        if (accountUnreadable(std::current_exception())) {
            // The signed-in account's keyring stopped answering (locked or gone): told as at start.
            next.activity = SyncActivity::LocalOnly;
            next.accountRead = SyncAccountRead::Failed;
            next.email.reset();
            next.displayName.reset();
            next.message.reset();
        }
        setState(std::move(next));
        ok = false;
        failed = true;
    }
    if (failed) {
        // The cycle may have failed on the sync's own tables: what they said before is not shown
        // as if it still held.
        auto reading = tryReadTables(service, m_deps.held);
        std::optional<TablesRead> read = co_await reading;
        if (!self)
            co_return false;
        SyncStatusState next = m_state;
        next.readFailed = !read;
        if (read) {
            next.pending = int(read->pending);
            next.held = std::move(read->held);
            if (read->stored.lastSyncedAt)
                next.lastSyncedAt = read->stored.lastSyncedAt;
        }
        setState(std::move(next));
    }
    m_running = false;
    if (completed)
        emit syncCompleted();
    emit cycleFinished();
    if (m_followUp && !m_stopped) {
        // A resync or a new owner arrived during this cycle: run one from the new position.
        m_followUp = false;
        auto again = runCycle(0);
        co_return co_await again;
    }
    if (chain) {
        auto again = runCycle(chained + 1);
        co_return co_await again;
    }
    co_return ok;
}

QCoro::Task<> SyncStatusNotifier::readAccountAgain() {
    QPointer<SyncStatusNotifier> self(this);
    const bool wasUnreadable = m_state.accountRead == SyncAccountRead::Failed;
    auto reading = refreshStatus();
    co_await reading;
    if (self && wasUnreadable && m_state.activity != SyncActivity::LocalOnly)
        launchSync();
}

QCoro::Task<> SyncStatusNotifier::refreshStatus() {
    if (!m_deps.service || !m_deps.account)
        co_return;
    QPointer<SyncStatusNotifier> self(this);
    auto service = m_deps.service;
    auto accountSource = m_deps.account;
    std::optional<SyncAccountInfo> account;
    std::exception_ptr unreadable;
    try {
        auto asking = accountSource->currentAccount();
        account = co_await asking;
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (!self)
        co_return;
    if (unreadable) {
        // A signed-in status stays as it was read; otherwise nobody is known to be signed out.
        if (m_state.activity == SyncActivity::LocalOnly && m_state.accountRead != SyncAccountRead::Failed) {
            SyncStatusState next = m_state;
            next.accountRead = SyncAccountRead::Failed;
            setState(std::move(next));
        }
        std::rethrow_exception(unreadable);
    }
    // Never thrown, so the account's part of the status stays right.
    auto reading = tryReadTables(service, m_deps.held);
    std::optional<TablesRead> read = co_await reading;
    if (!self)
        co_return;
    SyncStatusState next = m_state;
    next.accountRead = SyncAccountRead::Read;
    next.email = account ? std::optional<QString>(account->email) : std::nullopt;
    next.displayName = account ? account->displayName : std::nullopt;
    next.readFailed = !read;
    if (!read) {
        // Nothing read may say that everything is synced.
        next.activity = m_running ? SyncActivity::Syncing : !account ? SyncActivity::LocalOnly : SyncActivity::Waiting;
        setState(std::move(next));
        co_return;
    }
    const qint64 pending = read->pending;
    const SyncSessionState &stored = read->stored;
    next.held = account ? std::move(read->held) : QList<SyncHeldItem>{};
    // The list is the truth about what waits: a dismissed or applied entry counts no more.
    next.deferred = int(std::count_if(next.held.cbegin(), next.held.cend(), [](const SyncHeldItem &h) {
        return h.incoming && h.status == SyncHeldEntry::Status::Waiting;
    }));
    if (next.message == SyncStatusUsecases::kDeferred && next.deferred == 0)
        next.message.reset();
    // Synced only once a cycle of this account has finished over this data.
    const bool synced = account && stored.userId && (account->userId.isEmpty() || *stored.userId == account->userId) && stored.lastSyncedAt;
    const bool othersData = account && !account->userId.isEmpty() && stored.userId && !stored.userId->isEmpty() &&
                            *stored.userId != account->userId;
    next.othersData = othersData;
    if (othersData)
        next.message = SyncStatusUsecases::kOtherAccountsData;
    else if (next.message == SyncStatusUsecases::kOtherAccountsData)
        next.message.reset();
    next.pending = int(pending);
    if (m_running)
        next.activity = SyncActivity::Syncing;
    else if (!account)
        next.activity = SyncActivity::LocalOnly;
    else
        next.activity = synced && SyncStatusUsecases::settled(next) ? SyncActivity::Idle : SyncActivity::Waiting;
    // Entries that left the list (their project left this device) leave no news about them.
    if (next.message == SyncStatusUsecases::kNewlyHeld && !SyncHeldUsecases::anyNeedsAttention(next.held))
        next.message.reset();
    if (stored.lastSyncedAt)
        next.lastSyncedAt = stored.lastSyncedAt;
    setState(std::move(next));
}

QCoro::Task<> SyncStatusNotifier::onSessionChanged() {
    QPointer<SyncStatusNotifier> self(this);
    m_stopped = false;
    auto refreshing = refreshStatus();
    co_await refreshing;
    if (!self || m_state.activity == SyncActivity::LocalOnly) {
        if (self)
            m_debounce.stop();
        co_return;
    }
    if (m_running) {
        m_followUp = true; // the new owner's first cycle follows the running one
        co_return;
    }
    launchSync();
}

QCoro::Task<bool> SyncStatusNotifier::resyncFromScratch() {
    if (!m_deps.service)
        co_return false;
    QPointer<SyncStatusNotifier> self(this);
    auto service = m_deps.service;
    auto forgetting = service->forgetCursor();
    co_await forgetting;
    if (!self)
        co_return false;
    if (m_running) {
        m_followUp = true;
        co_return false;
    }
    auto running = syncNow();
    co_return co_await running;
}

QCoro::Task<bool> SyncStatusNotifier::flushPendingOnExit() {
    QPointer<SyncStatusNotifier> self(this);
    m_debounce.stop();
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    if (!self)
        co_return false;
    auto refreshing = refreshStatus();
    co_await refreshing;
    if (!self || m_state.activity == SyncActivity::LocalOnly || m_state.pending == 0)
        co_return false;
    auto running = syncNow();
    co_return co_await running;
}

QCoro::Task<> SyncStatusNotifier::stopForSignOut() {
    QPointer<SyncStatusNotifier> self(this);
    m_stopped = true;
    m_followUp = false;
    m_debounce.stop();
    while (self && m_running)
        co_await qCoro(this, &SyncStatusNotifier::cycleFinished);
}

QCoro::Task<bool> SyncStatusNotifier::act(SyncHeldAction action, SyncHeldKey key) {
    if (!m_deps.held || action == SyncHeldAction::Open)
        co_return false;
    using Run = QCoro::Task<std::optional<SyncHeldFollowUp>> (SyncHeldActions::*)(SyncHeldKey);
    const Run run = action == SyncHeldAction::Dismiss           ? &SyncHeldActions::dismiss
                    : action == SyncHeldAction::Retry           ? &SyncHeldActions::retry
                    : action == SyncHeldAction::TakeAccountCopy ? &SyncHeldActions::takeAccountCopy
                                                                : &SyncHeldActions::reapply;
    QPointer<SyncStatusNotifier> self(this);
    auto held = m_deps.held;
    // A pulled record the user asks about is tried by the next cycle, whatever else arrives.
    if (action == SyncHeldAction::Retry && key.incoming && m_deps.service)
        m_deps.service->retryIncoming(key.kind, key.clientId);
    std::optional<SyncHeldFollowUp> followUp;
    std::optional<QString> refused;
    try {
        auto acting = (held.get()->*run)(std::move(key));
        followUp = co_await acting;
    } catch (const SyncHeldRefusal &refusal) {
        refused = refusal.sentence();
    } catch (...) {
        // A reapplied version that clashes with a row here, a locked database: said, never thrown.
        AppLogger::warn(QStringLiteral("sync: a listed record could not be handled — ") + AppLogger::describe(std::current_exception()));
        if (self) {
            SyncStatusState next = m_state;
            next.message = SyncStatusUsecases::kActionFailed;
            setState(std::move(next));
        }
        co_return false;
    }
    if (!self)
        co_return false;
    auto refreshing = refreshStatus();
    co_await refreshing;
    // The role does not allow it (the list was read before the roles changed): said, once the
    // list read again no longer offers it.
    if (self && refused) {
        SyncStatusState next = m_state;
        next.message = *refused;
        setState(std::move(next));
        co_return false;
    }
    if (!self || !followUp)
        co_return followUp.has_value();
    if (*followUp == SyncHeldFollowUp::SyncFromScratch) {
        auto running = resyncFromScratch();
        co_await running;
    } else if (*followUp == SyncHeldFollowUp::Sync) {
        if (m_running)
            m_followUp = true; // what the action changed goes out with the next cycle, at once
        else
            launchSync();
    }
    co_return true;
}

QCoro::Task<SyncPullPage> NoAccountSyncRemote::pull(std::optional<SyncCursor>) {
    throw ApiFailure(ApiFailureKind::unauthorized);
    co_return SyncPullPage{};
}

QCoro::Task<QList<SyncPushOutcome>> NoAccountSyncRemote::push(QList<SyncRecord>) {
    throw ApiFailure(ApiFailureKind::unauthorized);
    co_return QList<SyncPushOutcome>{};
}

const Provider<SyncProjectOwnership> syncProjectOwnershipProvider{
    QStringLiteral("syncProjectOwnershipProvider"), [](ProviderContainer &) { return std::make_shared<SyncProjectOwnership>(); }};

const Provider<SyncLocalRepository> syncLocalRepositoryProvider{
    QStringLiteral("syncLocalRepositoryProvider"), [](ProviderContainer &c) -> std::shared_ptr<SyncLocalRepository> {
        return std::make_shared<SqlSyncLocalRepository>(c.get(appDatabaseProvider), c.get(syncProjectOwnershipProvider));
    }};

const Provider<SyncRemoteRepository> syncRemoteRepositoryProvider{
    QStringLiteral("syncRemoteRepositoryProvider"),
    [](ProviderContainer &) -> std::shared_ptr<SyncRemoteRepository> { return std::make_shared<NoAccountSyncRemote>(); }};

const Provider<SyncService> syncServiceProvider{QStringLiteral("syncServiceProvider"), [](ProviderContainer &c) {
                                                    return std::make_shared<SyncService>(c.get(syncLocalRepositoryProvider),
                                                                                         c.get(syncRemoteRepositoryProvider));
                                                }};

const Provider<SyncHeldRoles> syncHeldRolesProvider{QStringLiteral("syncHeldRolesProvider"),
                                                    [](ProviderContainer &) { return std::make_shared<SyncHeldRoles>(); }};

const Provider<SyncAccountSource> syncAccountSourceProvider{
    QStringLiteral("syncAccountSourceProvider"),
    [](ProviderContainer &) -> std::shared_ptr<SyncAccountSource> { return std::make_shared<SignedOutAccountSource>(); }};

std::shared_ptr<SyncStatusNotifier> makeSyncStatus(ProviderContainer &c) {
    SyncStatusNotifier::Dependencies deps;
    deps.service = c.get(syncServiceProvider);
    deps.account = c.get(syncAccountSourceProvider);
    deps.network = c.get(connectivityProvider);
    deps.held = std::make_shared<SyncHeldActions>(c.get(appDatabaseProvider), c.get(syncHeldRolesProvider));
    return std::make_shared<SyncStatusNotifier>(std::move(deps));
}

const Provider<SyncStatusNotifier> syncStatusProvider{QStringLiteral("syncStatusProvider"), makeSyncStatus};

} // namespace tovrin
