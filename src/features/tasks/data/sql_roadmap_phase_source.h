#pragma once

#include "core/db/app_database.h"
#include "features/tasks/domain/roadmap_phase_source.h"

#include <memory>

namespace tovrin {

// Reads the roadmap straight from the scope and phase tables: scopes by sort order, then
// creation time; within a scope, phases the same way.
class SqlRoadmapPhaseSource final : public RoadmapPhaseSource {
public:
    explicit SqlRoadmapPhaseSource(std::shared_ptr<db::AppDatabase> db);
    QCoro::Task<QList<PhaseRef>> phasesOf(QString projectId) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
