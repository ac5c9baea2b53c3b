/*
 * Opens a database for the test, builds the block store, project service and planner service on
 * that one connection, and adds the project that blocks need. Tests write through the service or
 * plain SQL and read back through the store.
 */
#pragma once

#include "core/db/app_db_fixture.h"
#include "features/focus/data/sql_time_block_repository.h"
#include "features/planner/data/sql_planner_block_store.h"
#include "features/planner/domain/planner_service.h"
#include "features/projects/data/sql_project_repository.h"
#include "planner_fixtures.h"
#include "support/coro.h"

namespace tovrin::test {

// A real database with one project, the planner service on it with its time at `now` and ids
// b1, b2, ….
class PlannerStoreFixture : public db::test::AppDbFixture {
public:
    void SetUp() override {
        AppDbFixture::SetUp();
        // Ownership passes to the shared pointer, which the store and the repositories then share.
        db = std::shared_ptr<db::AppDatabase>(open().release());
        store = std::make_shared<SqlPlannerBlockStore>(db);
        projects = std::make_shared<ProjectService>(std::make_shared<SqlProjectRepository>(db));
        // Both callbacks read the fixture's members at each call, so a test that sets now changes
        // the service's time at once.
        service = std::make_shared<PlannerService>(
            std::make_shared<SqlTimeBlockRepository>(db), store, projects, [this] { return now; },
            [this] { return QStringLiteral("b%1").arg(++issued); });
        exec(*db,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES ('p1', 'TVK', 'Tovrin Desktop', 4281558681, 'active', 0, 0)"));
    }

    // Counts rows without parsing them, so it also works on rows that all() would fail on.
    qint64 rows() { return count(*db, QStringLiteral("SELECT count(*) FROM time_blocks")); }
    QList<PlannedBlock> all() { return await(store->fetchAll()); }

    std::shared_ptr<db::AppDatabase> db;
    std::shared_ptr<SqlPlannerBlockStore> store;
    std::shared_ptr<ProjectService> projects;
    std::shared_ptr<PlannerService> service;
    QDateTime now = moment(2026, 4, 29, 10, 15);
    int issued = 0;
};

} // namespace tovrin::test
