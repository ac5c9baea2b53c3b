#include "features/tasks/data/sql_roadmap_phase_source.h"

namespace tovrin {

SqlRoadmapPhaseSource::SqlRoadmapPhaseSource(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<QList<PhaseRef>> SqlRoadmapPhaseSource::phasesOf(QString projectId) {
    auto job = m_db->read([projectId](db::Connection &c) {
        const auto statement = c.cached(QStringLiteral(
            "SELECT scope_phases.id, scope_phases.name, project_scopes.name FROM scope_phases "
            "JOIN project_scopes ON project_scopes.id = scope_phases.scope_id "
            "WHERE project_scopes.project_id = ? "
            "ORDER BY project_scopes.sort_order, project_scopes.created_at, project_scopes.id, "
            "scope_phases.sort_order, scope_phases.created_at, scope_phases.id"));
        statement->bindAll({projectId});
        QList<PhaseRef> phases;
        try {
            while (statement->step())
                phases.append({.id = db::textFromSql(statement->value(0)).value_or(QString()),
                               .phaseName = db::textFromSql(statement->value(1)).value_or(QString()),
                               .scopeName = db::textFromSql(statement->value(2)).value_or(QString())});
        } catch (...) {
            statement->reset();
            throw;
        }
        statement->reset();
        return phases;
    });
    co_return co_await job;
}

} // namespace tovrin
