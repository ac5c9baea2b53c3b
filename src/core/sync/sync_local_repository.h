#pragma once

#include "core/db/query_stream.h"
#include "core/sync/sync_record.h"
#include "core/sync/sync_usecases.h"

#include <QHash>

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
};

enum class SyncApplyResult { Applied, Skipped, Failed };

// The local side of the sync: the change registry, the sync state row and the synced tables.
class SyncLocalRepository {
public:
    virtual ~SyncLocalRepository() = default;
    virtual QCoro::Task<SyncSessionState> readState() = 0;
    virtual QCoro::Task<> writeState(SyncSessionState state) = 0;
    virtual QCoro::Task<qint64> pendingCount() = 0;
    virtual std::shared_ptr<db::QueryStream<qint64>> watchPendingCount() = 0;
    // Pending records in push order, at most `limit`; entries whose row is gone, or that cannot
    // be written as JSON, are quarantined with a warning and left out.
    virtual QCoro::Task<QList<SyncRecord>> pendingRecords(int limit) = 0;
    // Settles accepted records whose revision still matches.
    virtual QCoro::Task<> markSynced(QList<SyncedRevision> records) = 0;
    // "kind/clientId" → local version, for the given (kind, clientId) pairs.
    virtual QCoro::Task<QHash<QString, LocalVersion>> localVersionsOf(QList<QPair<QString, QString>> keys) = 0;
    // Writes one pulled record when it still wins against the local version, checked inside the
    // write; Skipped when the local one is newer.
    virtual QCoro::Task<SyncApplyResult> applyRemote(SyncRecord record) = 0;
    // The same for a list, in order, with one commit; each record still succeeds or fails alone.
    virtual QCoro::Task<QList<SyncApplyResult>> applyRemoteAll(QList<SyncRecord> records) = 0;
    // Marks every registry row pending; the new pending count.
    virtual QCoro::Task<qint64> claimAllForOwner() = 0;
    // Quarantines one record at whatever revision it has: not pushed again until it changes.
    virtual QCoro::Task<> settle(QString kind, QString clientId) = 0;
};

class SqlSyncLocalRepository : public SyncLocalRepository {
public:
    explicit SqlSyncLocalRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

    QCoro::Task<SyncSessionState> readState() override;
    QCoro::Task<> writeState(SyncSessionState state) override;
    QCoro::Task<qint64> pendingCount() override;
    std::shared_ptr<db::QueryStream<qint64>> watchPendingCount() override;
    QCoro::Task<QList<SyncRecord>> pendingRecords(int limit) override;
    QCoro::Task<> markSynced(QList<SyncedRevision> records) override;
    QCoro::Task<QHash<QString, LocalVersion>> localVersionsOf(QList<QPair<QString, QString>> keys) override;
    QCoro::Task<SyncApplyResult> applyRemote(SyncRecord record) override;
    QCoro::Task<QList<SyncApplyResult>> applyRemoteAll(QList<SyncRecord> records) override;
    QCoro::Task<qint64> claimAllForOwner() override;
    QCoro::Task<> settle(QString kind, QString clientId) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
