#pragma once

#include "core/db/query_stream.h"
#include "core/sync/sync_record.h"
#include "core/sync/sync_usecases.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

namespace db {
class AppDatabase;
}

// The stored sync position: the owning account, the pull cursor and two times.
struct SyncSessionState {
    std::optional<QString> userId;
    std::optional<SyncCursor> cursor;
    std::optional<QDateTime> lastSyncedAt;
    std::optional<QDateTime> claimedAt;

    // The user id always stays; clearCursor drops the cursor.
    SyncSessionState copyWith(std::optional<SyncCursor> cursor = std::nullopt, bool clearCursor = false,
                              std::optional<QDateTime> lastSyncedAt = std::nullopt,
                              std::optional<QDateTime> claimedAt = std::nullopt) const;
};

// (clientId, kind, rev) of a record the server accepted.
struct SyncedRevision {
    QString clientId;
    QString kind;
    qint64 rev = 0;
    // Only this device's bookkeeping (a number reserved here): no change of the user's.
    bool bookkeeping = false;
};

// A row a pulled deletion takes with it that the account did not delete, copied whole to be kept first.
struct SyncKeptCopy {
    QString kind;
    QString clientId;
    qint64 rev = 0;
    QJsonObject data;
};

// An attached file of a task a pulled deletion takes with it. Files never sync: it is only here.
struct SyncKeptFile {
    QString id;
    QString fileName;
    QString relativePath;
};

// What a pulled deletion would take that the account did not delete and that has nowhere else to
// go: rows that cannot stand without the deleted record, and attached files. For a project, every
// such row of it.
struct SyncKeptWork {
    SyncRecord deletion;
    // The deleted record's name here (a title or a name); may be empty.
    QString deletedName{};
    QString projectId{};
    QList<SyncKeptCopy> copies{};
    QList<SyncKeptFile> files{};

    bool isEmpty() const { return copies.isEmpty() && files.isEmpty(); }
};

// A subtask of this device's own moved up to where its deleted parent stood.
struct SyncKeptMove {
    QString name;
    QString deletedName;
    // The new parent's title, or the project's name when it went to the top level.
    QString placeName;
    bool topLevel = false;
};

// What applying pulled deletions may take with them. A pulled deletion takes only what the
// account deleted: a row it reaches through a cascading key goes with it only when `deleted` (the
// deletions the pull brought, on any of its pages, "kind/clientId" → record) holds that row's own
// deletion and that deletion wins. Every other row is kept, whoever made it and whenever it was
// pushed: a subtask moves up; any other row goes only once copied at that revision (`kept`), an
// attached file once kept by id (`keptFiles`), a project only once its keeping was asked
// (`approved`, "kind/clientId" of the deletion). While more pages of the pull follow
// (`morePages`), a deletion that would keep a row waits for the pull's end: a later page may
// bring that row's own deletion.
struct SyncKeeping {
    QHash<QString, SyncRecord> deleted{};
    QHash<QString, qint64> kept{};
    QSet<QString> keptFiles{};
    QSet<QString> approved{};
    bool morePages = false;
    // Deletions of this pull that wait for its end because they would keep rows: while more
    // pages follow, a deletion of a row under one of them waits with it, so that its single
    // delete takes them all at the end.
    QSet<QString> waiting{};
    // The pass at the pull's end: nothing more of it comes.
    bool pullEnded = false;
};

// Failed: not written now, worth trying again (a parent not here yet, a clash, a kind, column or
// enum name this version does not know). Refused: the record itself is unfit (its key or project disagrees
// with its envelope, a value does not fit its column) and is not tried again.
enum class SyncApplyResult { Applied, Skipped, Failed, Refused };

struct SyncApplyOutcome {
    SyncApplyResult result = SyncApplyResult::Failed;
    // Why a record was not written, for the list the user sees.
    QString reason{};
    // For the log: the database's error when writing failed, escaped.
    QString detail{};
    // Written or skipped, and it had been kept aside before.
    bool wasHeld = false;
    // Writing it moved a local row aside (a key, a name or a number), a change to push.
    bool movedHere = false;
    // Subtasks that a pulled deletion would have taken, moved up instead.
    QList<SyncKeptMove> moved{};
    // A pulled move not taken, as it would have put the task under itself here: `name` stayed
    // where it stands rather than go under `placeName`.
    std::optional<SyncKeptMove> stayed{};
    // A move settled here (sent from here, or pulled before) that another device did not take, as
    // it would have put the task under itself there: `name` went back from under `placeName`.
    std::optional<SyncKeptMove> undone{};
    // Failed: a deletion that waits for what it would take to be kept first.
    std::optional<SyncKeptWork> keep{};
    // Failed: a deletion that waits for the rest of its pull.
    bool untilPullEnds = false;
    // untilPullEnds: only because a deletion it lies under waits.
    bool underWaiting = false;
    // Failed: it cannot stand here, as what it hangs from is gone here; kept quietly, never
    // listed, and tried again whenever what it names comes (see sync_keeping::underGone).
    bool parked = false;
    // An applied deletion: the account's deletions of rows its delete took, settled with it
    // ("kind/clientId" to the revision), none of them kept aside or refused here. Nothing is
    // left to write for them at that revision or an earlier one.
    QHash<QString, qint64> settledWith{};
};

// A pulled record to keep aside, with why.
struct SyncHoldRequest {
    SyncRecord record;
    SyncHeldEntry::Status status = SyncHeldEntry::Status::Waiting;
    QString reason;
    // For the log only.
    QString detail{};
};

// The local side of the sync: the change registry, the sync state row and the synced tables.
class SyncLocalRepository {
public:
    virtual ~SyncLocalRepository() = default;
    virtual QCoro::Task<SyncSessionState> readState() = 0;
    virtual QCoro::Task<> writeState(SyncSessionState state) = 0;
    virtual QCoro::Task<qint64> pendingCount() = 0;
    // A text that changes with every change the registry records (none is ever taken back).
    virtual QCoro::Task<QString> changeMark() = 0;
    virtual std::shared_ptr<db::QueryStream<qint64>> watchPendingCount() = 0;
    // Pending records in push order, at most `limit`; entries whose row is gone, or that cannot
    // be written as JSON, are quarantined with a warning and left out. A project's change that is
    // only bookkeeping is marked so, and left out while a deletion of the project waits here.
    virtual QCoro::Task<QList<SyncRecord>> pendingRecords(int limit) = 0;
    // Settles accepted records whose revision still matches, and drops what was listed of them.
    virtual QCoro::Task<> markSynced(QList<SyncedRevision> records) = 0;
    // Pending changes ("kind/clientId" pairs) the account refused alone, or that wait for a change
    // read after them: read after every other pending change from now on, those put behind
    // longest ago first, so that they never hold back the changes behind them. Kept in the file:
    // the order holds across a restart. Settled, or changed again, a change is no longer behind.
    virtual QCoro::Task<> putBehind(QList<QPair<QString, QString>> keys) = 0;
    // Settles records the server refused at the revision sent and lists them as forbidden; a
    // pulled copy then replaces the refused content until the next local change.
    virtual QCoro::Task<> markForbidden(QList<SyncedRevision> records) = 0;
    // Bookkeeping the account refused at the revision sent (this device may not write the
    // project): the row goes back to the account's version, unlisted, and takes later ones.
    virtual QCoro::Task<> dropBookkeeping(QList<SyncedRevision> records) = 0;
    // "kind/clientId" → local version, for the given (kind, clientId) pairs.
    virtual QCoro::Task<QHash<QString, LocalVersion>> localVersionsOf(QList<QPair<QString, QString>> keys) = 0;
    // Writes one pulled record when it still wins against the local version, checked inside the
    // write; Skipped when the local one is newer.
    virtual QCoro::Task<SyncApplyResult> applyRemote(SyncRecord record) = 0;
    // The same for a list, in order, with one commit; each record still succeeds or fails alone.
    // A record written or skipped leaves the held list. A deletion takes only what the account
    // deleted (see SyncKeeping): a subtask moves up to where its deleted parent stood and is
    // pushed as a change of this device; any other row or file not kept first makes the deletion
    // fail with what must be kept (`keep`), to be tried again. A kept row the account may hold
    // leaves a deletion to push, so that the account holds nothing under a deleted parent.
    virtual QCoro::Task<QList<SyncApplyOutcome>> applyRemoteAll(QList<SyncRecord> records, SyncKeeping keeping) = 0;
    // Marks every registry row pending; the new pending count.
    virtual QCoro::Task<qint64> claimAllForOwner() = 0;
    // The whole claim in one transaction: `userId` owns the local data, no cursor and no last
    // sync time, every registry row pending, claimed now; held entries of another account are
    // dropped, all but replaced changes. Two claims never interleave.
    virtual QCoro::Task<> claimFor(QString userId) = 0;
    // Quarantines one record at revision `rev` and lists it: not pushed with the pending changes
    // again; offered once a cycle by setAside until it goes through or changes. A later local
    // change (a higher revision) stays pending.
    virtual QCoro::Task<> settle(QString kind, QString clientId, qint64 rev, QString reason) = 0;
    // Lists a pending local change the account keeps refusing alone, with `reason`; it stays
    // pending. Nothing when the change has moved past `rev` or went through meanwhile; a listed
    // replaced version of the record is never overwritten.
    virtual QCoro::Task<> decline(QString kind, QString clientId, qint64 rev, QString reason) = 0;
    // Up to `limit` quarantined records still at the revision set aside, longest waiting first.
    virtual QCoro::Task<QList<SyncRecord>> setAside(int limit) = 0;
    // Keeps pulled records aside (replacing an older held copy), so the pull can move on.
    virtual QCoro::Task<> holdIncoming(QList<SyncHoldRequest> records) = 0;
    // The held pulled records to try again: those waiting or kept quietly that name one of
    // `related` as their project or parent, or name a row kept quietly that does (at any depth),
    // and those `asked` names ("kind/clientId").
    virtual QCoro::Task<QList<SyncRecord>> waitingIncoming(QSet<QString> related, QSet<QString> asked) = 0;
    virtual QCoro::Task<int> waitingIncomingCount() = 0;
    // The held pulled deletions that wait. They wait for what they would take to be kept, or for
    // the rest of their pull, not for other records, so every cycle tries them again.
    virtual QCoro::Task<QList<SyncRecord>> waitingDeletions() = 0;
    // Everything held, pulled and local, oldest first.
    virtual QCoro::Task<QList<SyncHeldEntry>> heldEntries() = 0;
    // Ids of this device's rows the account did not take: listed as refused (unless the account's
    // copy came back over the refusal), or kept here by the user's choice after such a refusal.
    // What stands under them is not sent.
    virtual QCoro::Task<QSet<QString>> notTakenHere() = 0;
    // Judges each project that shows a key of its own here again, by what the roles tell now, as
    // a pull of it would be judged: where the project holding its account key here is the one to
    // yield, that one moves and this one takes its account key back.
    virtual QCoro::Task<> judgeShownKeys() = 0;
};

// Whose each project is, as far as the roles tell, copied for one write that judges key clashes.
// Default: every project the user's own.
class ProjectStandings {
public:
    enum class Standing { Own, Others, Unknown };

    ProjectStandings() = default;
    // `owners`: the projects the roles name, each with whether the user owns it; nothing while no
    // roles are known. `judged`: roles read from the account after these projects came here, so
    // a project they do not name is the user's own; `unjudged` came after that read began.
    ProjectStandings(std::optional<QHash<QString, bool>> owners, bool judged, QSet<QString> unjudged)
        : m_told(true), m_owners(std::move(owners)), m_judged(judged), m_unjudged(std::move(unjudged)) {}

    Standing of(const QString &projectId) const;
    // A project that came here by a pull in this write: the roles read before do not tell.
    void arrived(const QString &projectId) {
        if (m_told)
            m_unjudged.insert(projectId);
    }

private:
    bool m_told = false;
    std::optional<QHash<QString, bool>> m_owners = QHash<QString, bool>();
    bool m_judged = true;
    QSet<QString> m_unjudged;
};

// Whose each project is, as the teams feature's roles tell: the roles name the shared projects
// and whether the user owns each; a project they do not name is the user's own only once roles
// read from the account after it came to this device say so (cached roles, or a reply asked for
// before the project's pull, can lack a membership just gained). Until told, every project is the
// user's own. Told on the UI thread; read and told of arrivals on the database's thread.
class SyncProjectOwnership {
public:
    ProjectStandings standings() const;
    // The device's kept roles (start-up, sign-out): they judge no project that reached the account.
    void restart(std::optional<QHash<QString, bool>> owners);
    // A read of the roles from the account begins: its number.
    quint64 rolesAsked();
    // Roles that read `answer` gave, or the kept roles again (a failed read) when nothing.
    void setRoles(std::optional<QHash<QString, bool>> owners, std::optional<quint64> answer);
    // Projects that came to this device by a pull.
    void arrived(const QSet<QString> &projectIds);

private:
    mutable QMutex m_mutex;
    bool m_told = false;
    std::optional<QHash<QString, bool>> m_owners = QHash<QString, bool>();
    // The newest read whose answer is known; nothing before the first of this run.
    std::optional<quint64> m_judgedBy;
    quint64 m_asked = 0;
    quint64 m_restartedAt = 0;
    // Each project pulled here since that read, with the number of reads begun before it came.
    QHash<QString, quint64> m_arrivals;
};

class SqlSyncLocalRepository : public SyncLocalRepository {
public:
    explicit SqlSyncLocalRepository(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<SyncProjectOwnership> ownership = {})
        : m_db(std::move(db)), m_ownership(std::move(ownership)) {}

    QCoro::Task<SyncSessionState> readState() override;
    QCoro::Task<> writeState(SyncSessionState state) override;
    QCoro::Task<qint64> pendingCount() override;
    QCoro::Task<QString> changeMark() override;
    std::shared_ptr<db::QueryStream<qint64>> watchPendingCount() override;
    QCoro::Task<QList<SyncRecord>> pendingRecords(int limit) override;
    QCoro::Task<> markSynced(QList<SyncedRevision> records) override;
    QCoro::Task<> putBehind(QList<QPair<QString, QString>> keys) override;
    QCoro::Task<> markForbidden(QList<SyncedRevision> records) override;
    QCoro::Task<> dropBookkeeping(QList<SyncedRevision> records) override;
    QCoro::Task<QHash<QString, LocalVersion>> localVersionsOf(QList<QPair<QString, QString>> keys) override;
    QCoro::Task<SyncApplyResult> applyRemote(SyncRecord record) override;
    QCoro::Task<QList<SyncApplyOutcome>> applyRemoteAll(QList<SyncRecord> records, SyncKeeping keeping) override;
    QCoro::Task<qint64> claimAllForOwner() override;
    QCoro::Task<> claimFor(QString userId) override;
    QCoro::Task<> settle(QString kind, QString clientId, qint64 rev, QString reason) override;
    QCoro::Task<> decline(QString kind, QString clientId, qint64 rev, QString reason) override;
    QCoro::Task<QList<SyncRecord>> setAside(int limit) override;
    QCoro::Task<> holdIncoming(QList<SyncHoldRequest> records) override;
    QCoro::Task<QList<SyncRecord>> waitingIncoming(QSet<QString> related, QSet<QString> asked) override;
    QCoro::Task<int> waitingIncomingCount() override;
    QCoro::Task<QList<SyncRecord>> waitingDeletions() override;
    QCoro::Task<QList<SyncHeldEntry>> heldEntries() override;
    QCoro::Task<QSet<QString>> notTakenHere() override;
    QCoro::Task<> judgeShownKeys() override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
    std::shared_ptr<SyncProjectOwnership> m_ownership;
    // Deletions held so far, and how many there were when a read last found none waiting: a
    // cycle with none held reads nothing. Counted once the hold is written, so a read begun
    // before it never hides it.
    quint64 m_deletionsHeld = 1;
    quint64 m_noneWaitingAt = 0;
};

} // namespace tovrin
