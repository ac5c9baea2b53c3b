#pragma once

#include "core/sync/sync_record.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace tovrin {

class ApiFailure;

// What this device knows of a record: its revision and the time of its last change.
struct LocalVersion {
    qint64 rev = 0;
    std::optional<QDateTime> updatedAt;
    // A local change of this revision waits to be pushed.
    bool pending = false;
    // That change is only bookkeeping (a task number reserved in a project): nobody's change, so
    // any change the account took since this device last synced wins over it, and a pulled
    // deletion whatever the revisions and times.
    bool bookkeeping = false;
    // The revision this device last had settled with the account.
    qint64 syncedRev = 0;
    // The account refused the change of this revision and its copy has not come back yet: that
    // copy takes its place whatever the win rule says (decided in the write).
    bool refused = false;
};

// Ordering and batching rules of the sync; stateless.
class SyncUsecases {
public:
    static constexpr int kPushPassLimit = 500;
    static constexpr int kBatchRecords = 500;
    static constexpr qint64 kBatchBytes = 1048576;
    static constexpr int kMaxPasses = 20;
    static constexpr int kMaxPages = 20;

    // The 15 kinds in dependency order.
    static const QStringList &kindsInOrder();
    // 0 to 14; 15 for any other kind.
    static int rank(QStringView kind);
    static QList<SyncRecord> inDependencyOrder(QList<SyncRecord> records);
    // Live records by ascending rank, then deletions by descending rank.
    static QList<SyncRecord> deletesLast(const QList<SyncRecord> &records);
    // Bytes of the record's JSON; kBatchBytes when it cannot be encoded.
    static qint64 weigh(const SyncRecord &record);
    static QList<QList<SyncRecord>> batch(const QList<SyncRecord> &records);
    // A pulled record is written when nothing is known locally, the local revision is lower, or
    // the revisions are equal and the pulled change is strictly later. At equal revision and time
    // the account's copy wins over a local row that is not pending; a pending local change is
    // kept (tiesPending), but the account keeps the copy it holds at a tie, so that change goes
    // out again past the account's revision.
    static bool remoteWins(const SyncRecord &pulled, const std::optional<LocalVersion> &local);
    static bool tiesPending(const SyncRecord &pulled, const std::optional<LocalVersion> &local);
    // fraction × 100, halves away from zero.
    static int percentOf(double fraction);
    // A text from the server as a log line may hold it: quoted and escaped (a newline cannot
    // start a forged line), cut to 80 characters.
    static QString logText(const QString &text);
    // The columns through which a record names what it belongs to (its project, task, parent…).
    static const QStringList &parentColumns();
    // The columns through which a record names a row it stands under (never its project), each
    // with that row's kind: it goes to the account only after that row.
    static const QList<QPair<QString, QString>> &standingColumns();
    // Adds what a record may be waited for by: its id, its project and the rows it names.
    static void addRelated(QSet<QString> &ids, const SyncRecord &record);
    // Why the account refused a change sent alone, for the list: the status and the server's
    // reason, escaped.
    static QString refusalReason(const ApiFailure &failure);
};

} // namespace tovrin
