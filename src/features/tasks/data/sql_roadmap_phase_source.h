#pragma once

#include "core/db/app_database.h"
#include "features/tasks/domain/roadmap_phase_source.h"

#include <memory>

namespace tovrin {

// Reads the roadmap straight from the scope and phase tables, in the shared roadmap order.
class SqlRoadmapPhaseSource final : public RoadmapPhaseSource {
public:
    explicit SqlRoadmapPhaseSource(std::shared_ptr<db::AppDatabase> db);
    QCoro::Task<QList<PhaseRef>> phasesOf(QString projectId) override;
    TaskStream<QList<PhaseRef>> watchPhases(QString projectId) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
