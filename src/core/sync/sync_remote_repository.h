#pragma once

#include "core/sync/sync_record.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

class ApiClient;

// The account's side of the sync.
class SyncRemoteRepository {
public:
    virtual ~SyncRemoteRepository() = default;
    virtual QCoro::Task<SyncPullPage> pull(std::optional<SyncCursor> cursor) = 0;
    virtual QCoro::Task<QList<SyncPushOutcome>> push(QList<SyncRecord> records) = 0;
};

// The two sync calls over the main server client. Failures arrive as ApiFailure; a reply of
// the wrong shape as ApiFormatError.
class SyncClient {
public:
    static inline const QString kPullPath = QStringLiteral("/api/v1/tovrin/sync/pull");
    static inline const QString kPushPath = QStringLiteral("/api/v1/tovrin/sync/push");

    explicit SyncClient(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    QCoro::Task<SyncPullPage> pull(std::optional<SyncCursor> cursor);
    // Records that cannot be written as JSON must not be passed (weigh them first).
    QCoro::Task<QList<SyncPushOutcome>> push(QList<SyncRecord> records);

    // {"records":[…]} with each record's keys in wire order.
    static QByteArray pushBody(const QList<SyncRecord> &records);

private:
    std::shared_ptr<ApiClient> m_api;
};

class SyncApiRepository : public SyncRemoteRepository {
public:
    explicit SyncApiRepository(std::shared_ptr<SyncClient> client) : m_client(std::move(client)) {}
    QCoro::Task<SyncPullPage> pull(std::optional<SyncCursor> cursor) override;
    QCoro::Task<QList<SyncPushOutcome>> push(QList<SyncRecord> records) override;

private:
    std::shared_ptr<SyncClient> m_client;
};

} // namespace tovrin
