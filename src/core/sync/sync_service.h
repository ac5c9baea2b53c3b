#pragma once

#include "core/network/api_failure.h"
#include "core/sync/sync_local_repository.h"
#include "core/sync/sync_remote_repository.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

struct SyncOutcome {
    // Pulled records kept aside to be tried again (listed for the user).
    int deferred = 0;
    std::optional<ApiFailure> failure;
    bool skipped = false;
    // Records kept aside by an earlier cycle that this one could write: another cycle may
    // write more of them.
    int recovered = 0;
    // The account refused local changes sent alone (the pull still ran): the first refusal, and
    // how many changes it refused. They stay pending.
    std::optional<ApiFailure> pushRefusal{};
    int refused = 0;
    // The pull stopped at its page limit with more at the account: what waits for a pull's end
    // goes on only in a later cycle.
    bool pullCut = false;
};

struct SyncProgress {
    QString stage;
    double fraction = 0;
    int percent = 0;
};

// One sync cycle between the local database and the signed-in account: push the pending
// records in dependency order and bounded batches, then pull pages after the stored cursor and
// apply them. Plus the state operations of sign-in, sign-out and a full resync.
class SyncService {
public:
    using ProgressCallback = std::function<void(const SyncProgress &)>;

    SyncService(std::shared_ptr<SyncLocalRepository> local, std::shared_ptr<SyncRemoteRepository> remote)
        : m_local(std::move(local)), m_remote(std::move(remote)) {}

    // An ApiFailure ends the cycle and comes back in the outcome; other errors are thrown.
    QCoro::Task<SyncOutcome> sync(ProgressCallback progress = {});
    QCoro::Task<SyncSessionState> state();
    QCoro::Task<qint64> pendingCount();
    // Changes with every change of the local data (see SyncLocalRepository::changeMark).
    QCoro::Task<QString> changeMark();
    QCoro::Task<> prepareClaim(QString userId);
    // The claim sequence for `userId` when the local data names no account (the data folder was
    // lost, or replaced by a copy from before any sign-in). Data another account owns is never
    // claimed here. True when it claimed.
    QCoro::Task<bool> claimUnlessOwner(QString userId);
    // Whether the local data names an account other than `userId`.
    QCoro::Task<bool> ownedByAnother(QString userId);
    QCoro::Task<> forgetCursor();
    QCoro::Task<> signOut();
    // The user asked to try this pulled record again: the next cycle tries it whatever arrives.
    void retryIncoming(const QString &kind, const QString &clientId);
    // The roles told more of whose each project is: the keys shown only here are judged again. A
    // project that moves is a pending change, pushed by the next cycle.
    QCoro::Task<> judgeShownKeys() { return m_local->judgeShownKeys(); }

    SyncLocalRepository &local() { return *m_local; }

    // Asked before a pulled deletion of a project on this device is written, with what it would
    // take that the account did not delete: keeps that and what only this device holds (attached
    // files) and tells the user. Answers nothing when the deletion may go ahead, or why it waits
    // (what must be kept could not be kept yet). Without one, a deletion goes ahead at once.
    using ProjectDeletionKeeper = std::function<QCoro::Task<std::optional<QString>>(SyncKeptWork work)>;
    void setProjectDeletionKeeper(ProjectDeletionKeeper keeper) { m_keepBeforeDeletion = std::move(keeper); }

    // Asked before other pulled deletions that would take rows the account did not delete and
    // that cannot stand without the deleted record, or attached files, are written, once for
    // each such deletion: keeps copies of them and tells the user where. Answers nothing once
    // kept, or why the deletion waits. Without one, such deletions wait. A subtask is not asked
    // for: it moves up to where its deleted parent stood.
    using RecordDeletionKeeper = std::function<QCoro::Task<std::optional<QString>>(SyncKeptWork work)>;
    void setRecordDeletionKeeper(RecordDeletionKeeper keeper) { m_keepRecords = std::move(keeper); }
    // Told one sentence for each pulled deletion whose subtasks of this device's own moved up.
    void setKeptNotice(std::function<void(const QString &)> notice) { m_keptNotice = std::move(notice); }

    // Cycles in a row that the account refuses a change sent alone with the same answer before
    // the change is listed by name.
    static constexpr int kRefusalsBeforeListing = 3;

private:
    struct PullResult {
        int applied = 0;
        int deferred = 0;
        int pulled = 0;
        int recovered = 0;
        // Writing what arrived moved local rows aside: changes to push.
        bool movedHere = false;
        bool cut = false;
        // Where the pull stopped.
        std::optional<SyncCursor> cursor{};
    };
    struct ApplyResult {
        int applied = 0;
        // Of those, records kept aside before.
        int recovered = 0;
        bool movedHere = false;
        // Not written now: tried again later in this cycle and in later ones.
        QList<SyncHoldRequest> outstanding;
        // Unfit: kept only as a listed entry.
        QList<SyncHoldRequest> refused;
        // Deletions that wait for the pull's end because they would keep rows.
        QSet<QString> waitingForPull{};
        // Deletions under one of those, left to the pull's end (which settles them with it)
        // instead of kept aside: only while the pull's pages are applied.
        QList<SyncRecord> underWaiting{};
        // Deletions the applied ones settled with them (SyncApplyOutcome::settledWith).
        QHash<QString, qint64> settledWith{};
    };
    struct PushResult {
        int accepted = 0;
        int forbidden = 0;
        // Sent alone and refused with a status that blames no record by itself; still pending.
        QList<QPair<SyncRecord, ApiFailure>> refused{};
        // What this cycle took: ids and projects of the accepted records.
        QSet<QString> touched{};
        // "kind/clientId" of what was sent, gathered only while earlier refusals are counted.
        QSet<QString> offered{};
        // A pass read every pending change: each was offered in this cycle.
        bool offeredAll = false;
        // Bookkeeping held back until the cycle's pull has run.
        bool heldBack = false;
        // Ids the account did not take for good (a forbidden verdict, set aside): what stands
        // under them is not sent.
        QSet<QString> notTaken{};

        void add(const PushResult &other);
    };
    struct RefusalCount {
        int status = 0;
        // Offers in a row refused with that status; a cycle that does not offer the change (it
        // waits behind others) leaves the count as it is.
        int cycles = 0;
        // The account took other changes of this device while it refused this one: the refusal
        // is this change's, not the whole device's.
        bool lone = false;
    };

    // Bookkeeping goes out only once a pull of this cycle has reached the account's end
    // (`pullEnded`): before the pull, or after one cut at its page limit, a change that is only
    // bookkeeping is held back, as the account may hold its project's deletion, which it must
    // not outrun. The cycle that holds it back says so (`heldBack`).
    QCoro::Task<PushResult> push(const ProgressCallback &progress, bool pullEnded);
    // After the pull: counts this cycle's refusals and lists the records refused alone alike for
    // kRefusalsBeforeListing offers in a row. A refusal of everything alike lists nothing, unless
    // the account took other changes of this device while refusing those.
    QCoro::Task<> noteRefusals(const PushResult &pushed);
    QCoro::Task<PushResult> pushBatch(QList<SyncRecord> batch);
    // Sends one batch and settles its verdicts; a refusal of the request is thrown.
    QCoro::Task<PushResult> send(QList<SyncRecord> batch);
    QCoro::Task<> setAside(const SyncRecord &record, const ApiFailure &failure);
    // Offers the records set aside by earlier cycles once more, in one batch; a refusal keeps
    // them aside.
    QCoro::Task<PushResult> retrySetAside();
    // `touched`: ids and projects of what this cycle's push took, which kept-aside records may
    // wait for.
    // `stores`: the pull moves the stored cursor; a pull past it does not.
    QCoro::Task<PullResult> pull(std::optional<SyncCursor> cursor, quint64 generation, QSet<QString> touched,
                                 const ProgressCallback &progress, bool stores = true);
    // What the pull told of the account's deletions so far.
    struct PullDeletions {
        QHash<QString, SyncRecord> deleted;
        // More pages of the same pull follow.
        bool morePages = false;
        // The pass at the pull's end.
        bool ended = false;
        // Those that wait for the pull's end because they would keep rows.
        QSet<QString> waiting{};
        // The pull's pages are being applied: a deletion under one of `waiting` is left to the
        // pull's end (ApplyResult::underWaiting) rather than kept aside.
        bool onPage = false;
    };
    QCoro::Task<ApplyResult> applyAll(QList<SyncRecord> records, const PullDeletions &pulled);
    // applyAll, then keeps aside what was not written or was refused.
    QCoro::Task<ApplyResult> applyAndKeep(QList<SyncRecord> records, const PullDeletions &pulled);
    // Asks the keeper of `work`: nothing once kept, or why its deletion waits.
    QCoro::Task<std::optional<QString>> keepFirst(const SyncKeptWork &work);
    // Writes the state only when no forget, claim or sign-out happened since `generation`.
    QCoro::Task<> storeIfCurrent(quint64 generation, std::function<SyncSessionState(const SyncSessionState &)> change);

    std::shared_ptr<SyncLocalRepository> m_local;
    std::shared_ptr<SyncRemoteRepository> m_remote;
    // Raised by every change of owner or cursor from outside the cycle, so that a running
    // cycle never writes back a position from before it.
    quint64 m_generation = 0;
    // Where pulls had got to before a refusal sent the stored cursor back for the account's
    // copies (of generation m_aheadGeneration): until the pull from the stored cursor reaches
    // the account's end, each cycle also pulls on from here, so that refusals in every cycle
    // never keep the rest of the account from arriving. Lost on a restart, which only costs
    // pulling those pages again.
    std::optional<SyncCursor> m_ahead;
    quint64 m_aheadGeneration = 0;
    // "kind/clientId" of local changes refused alone in the cycles before, with the answer.
    QHash<QString, RefusalCount> m_refusals;
    // "kind/clientId" of held pulled records the user asked to try again.
    QSet<QString> m_retryAsked;
    ProjectDeletionKeeper m_keepBeforeDeletion;
    RecordDeletionKeeper m_keepRecords;
    std::function<void(const QString &)> m_keptNotice;
};

} // namespace tovrin
