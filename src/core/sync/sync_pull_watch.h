#pragma once

#include "core/sync/sync_remote_repository.h"

#include <memory>

namespace tovrin {

// The account's side of the sync, passed through, noting whether the account said more records
// follow the last page fetched: a pull that stopped there (at its page limit) has more to bring,
// and what waits for its end goes on only in a later cycle.
class SyncPullWatch : public SyncRemoteRepository {
public:
    explicit SyncPullWatch(std::shared_ptr<SyncRemoteRepository> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<SyncPullPage> pull(std::optional<SyncCursor> cursor) override {
        m_moreFollow = false;
        auto pulling = m_inner->pull(std::move(cursor));
        SyncPullPage page = co_await pulling;
        m_moreFollow = !page.records.isEmpty() && page.hasMore && page.cursor.has_value();
        co_return page;
    }
    QCoro::Task<QList<SyncPushOutcome>> push(QList<SyncRecord> records) override { return m_inner->push(std::move(records)); }

    // The last page fetched said more follow it.
    bool moreFollow() const { return m_moreFollow; }

private:
    std::shared_ptr<SyncRemoteRepository> m_inner;
    bool m_moreFollow = false;
};

} // namespace tovrin
