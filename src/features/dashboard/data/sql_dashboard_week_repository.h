/*
 * Declares the SQL form of the week repository, which returns its results as watchable streams and
 * shares ownership of the database, keeping it alive for as long as the repository exists.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/dashboard/domain/dashboard_week_repository.h"

#include <memory>

namespace tovrin {

class SqlDashboardWeekRepository final : public DashboardWeekRepository {
public:
    explicit SqlDashboardWeekRepository(std::shared_ptr<db::AppDatabase> db);

    std::shared_ptr<db::QueryStream<QList<WorkSession>>> watchSessionsOverlapping(QDateTime from, QDateTime to) override;
    std::shared_ptr<db::QueryStream<QList<Task>>> watchTasksFinishedBetween(QDateTime from, QDateTime to) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
