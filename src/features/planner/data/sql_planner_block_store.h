/*
 * Declares the database-backed PlannerBlockStore, which shares ownership of the database and
 * offers its reads and writes as awaitable tasks, so that PlannerService can work without knowing
 * about SQL.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/planner/domain/planner_service.h"

#include <memory>

namespace tovrin {

class SqlPlannerBlockStore final : public PlannerBlockStore {
public:
    explicit SqlPlannerBlockStore(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

    QCoro::Task<QList<PlannedBlock>> fetchAll() override;
    QCoro::Task<void> create(PlannedBlock block, QDateTime createdAt) override;
    QCoro::Task<bool> patchSchedule(QString id, BlockScheduleChanges changes, QDateTime updatedAt) override;
    QCoro::Task<void> remove(QString id) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
