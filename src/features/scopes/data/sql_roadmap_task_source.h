#pragma once

#include "core/db/app_database.h"
#include "features/scopes/domain/roadmap_task_source.h"

#include <memory>

namespace tovrin {

// Reads a project's tasks and their tag names straight from the database, in one read, in the
// orders the task service uses (tasks by tree path and sort order, tags by sort order and name).
// Superseded by TaskServiceRoadmapTaskSource, which the app uses; kept only while the drafting
// benchmark still builds on it.
class SqlRoadmapTaskSource final : public RoadmapTaskSource {
public:
    explicit SqlRoadmapTaskSource(std::shared_ptr<db::AppDatabase> db);
    QCoro::Task<RoadmapTaskList> tasksOf(QString projectId) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
