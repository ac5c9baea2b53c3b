/*
 * Loads a project's scopes and phases with two queries of the same column layout and lets
 * roadmapPhaseRefs join and order them. The single read and the watched stream both run
 * readPhases, so they give the same result for the same data.
 */
#include "features/tasks/data/sql_roadmap_phase_source.h"

#include "core/db/writes.h"
#include "features/tasks/domain/roadmap_order.h"

#include <QDateTime>

namespace tovrin {

namespace {

// What the roadmap order reads of a scope or phase row.
struct RoadmapRow {
    // Scopes and phases share this type, and roadmapPhaseRefs gets lists of it; the prefix on the
    // fields leaves the plain names to the accessors.
    QString rowId;
    QString rowScopeId;
    QString rowName;
    qint64 rowSortOrder = 0;
    QDateTime rowCreatedAt;
    DeliveryStatus rowStatus = DeliveryStatus::planned;

    const QString &id() const { return rowId; }
    const QString &scopeId() const { return rowScopeId; }
    const QString &name() const { return rowName; }
    qint64 sortOrder() const { return rowSortOrder; }
    const QDateTime &createdAt() const { return rowCreatedAt; }
    DeliveryStatus status() const { return rowStatus; }
};

// A row with a value this version cannot read fails the read, as every typed read does.
QList<RoadmapRow> readRows(db::Connection &c, const QString &sql, const QString &projectId) {
    // The SQL must select six columns in the order read below and take the project id as its one
    // parameter. The statement comes from the connection's cache, so it is reset on success and on
    // failure alike; otherwise its next user would find it in mid-run.
    const auto statement = c.cached(sql);
    statement->bindAll({projectId});
    QList<RoadmapRow> rows;
    try {
        while (statement->step())
            rows.append({.rowId = db::textFromSql(statement->value(0)).value_or(QString()),
                         .rowScopeId = db::textFromSql(statement->value(1)).value_or(QString()),
                         .rowName = db::textFromSql(statement->value(2)).value_or(QString()),
                         .rowSortOrder = db::integerFromSql(statement->value(3)).value_or(0),
                         .rowCreatedAt = db::dateTimeFromSql(statement->value(4)).value_or(QDateTime()),
                         .rowStatus = deliveryStatusFromStored(db::textFromSql(statement->value(5)).value_or(QString()))});
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
    return rows;
}

QList<PhaseRef> readPhases(db::Connection &c, const QString &projectId) {
    // A scope's id is selected twice so that its columns line up with those of a phase: column 1
    // is the owning scope, here the scope itself.
    const QList<RoadmapRow> scopes = readRows(
        c, QStringLiteral("SELECT id, id, name, sort_order, created_at, status FROM project_scopes WHERE project_id = ?"),
        projectId);
    // The project is known only through the scope row, so the join both filters by project and
    // drops phases without a scope.
    const QList<RoadmapRow> phases = readRows(
        c, QStringLiteral("SELECT scope_phases.id, scope_phases.scope_id, scope_phases.name, scope_phases.sort_order, "
                          "scope_phases.created_at, scope_phases.status FROM scope_phases "
                          "JOIN project_scopes ON project_scopes.id = scope_phases.scope_id "
                          "WHERE project_scopes.project_id = ?"),
        projectId);
    return roadmapPhaseRefs(scopes, phases);
}

} // namespace

SqlRoadmapPhaseSource::SqlRoadmapPhaseSource(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<QList<PhaseRef>> SqlRoadmapPhaseSource::phasesOf(QString projectId) {
    auto job = m_db->read([projectId](db::Connection &c) { return readPhases(c, projectId); });
    co_return co_await job;
}

TaskStream<QList<PhaseRef>> SqlRoadmapPhaseSource::watchPhases(QString projectId) {
    // Both tables feed the result, so a change in either one has to run the read again.
    return m_db->watch({QStringLiteral("project_scopes"), QStringLiteral("scope_phases")},
                       [projectId](db::Connection &c) { return readPhases(c, projectId); });
}

} // namespace tovrin
