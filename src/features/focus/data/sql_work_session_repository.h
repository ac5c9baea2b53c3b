/*
 * Declares the database side of work session storage. Writes and one-off reads are coroutines to
 * be awaited, while the watch methods return streams that deliver session values.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/focus/domain/work_session_repository.h"

#include <memory>

namespace tovrin {

// WorkSessionRepository on the application's database; every value is bound.
class SqlWorkSessionRepository final : public WorkSessionRepository {
public:
    explicit SqlWorkSessionRepository(std::shared_ptr<db::AppDatabase> db);

    QCoro::Task<void> create(WorkSession session) override;
    QCoro::Task<void> update(WorkSession session) override;
    QCoro::Task<void> remove(QString id) override;
    QCoro::Task<std::optional<WorkSession>> findRunning() override;
    // Ordered by start, newest first; FocusService::start() relies on this order to close each
    // older session where the next newer one began.
    QCoro::Task<QList<WorkSession>> findAllRunning() override;
    SessionStream<std::optional<WorkSession>> watchRunning() override;
    QCoro::Task<QList<WorkSession>> fetchBetween(QDateTime from, QDateTime to) override;
    SessionStream<QList<WorkSession>> watchBetween(QDateTime from, QDateTime to) override;
    SessionStream<QList<WorkSession>> watchAll() override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
