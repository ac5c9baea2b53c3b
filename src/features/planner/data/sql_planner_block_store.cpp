#include "features/planner/data/sql_planner_block_store.h"

#include "core/db/table.h"
#include "core/db/writes.h"
#include "features/planner/domain/planner_rules.h"

namespace tovrin {

namespace {

// The project's key, name and colour are the last three columns.
QList<PlannedBlock> selectAll(db::Connection &c) {
    const auto statement =
        c.cached(QStringLiteral("SELECT time_blocks.*, projects.key AS project_key, projects.name AS project_name, "
                                "projects.color_value AS project_color FROM time_blocks "
                                "JOIN projects ON projects.id = time_blocks.project_id"));
    QList<PlannedBlock> blocks;
    try {
        const db::RowMapper<db::TimeBlocks> mapper(*statement);
        const int last = statement->columnCount() - 1;
        while (statement->step()) {
            const db::TimeBlockRecord record = mapper.map();
            blocks.append({TimeBlock::fromRecord(record, db::textFromSql(statement->value(last - 2)).value_or(QString()),
                                                 db::textFromSql(statement->value(last - 1)).value_or(QString()),
                                                 quint32(db::integerFromSql(statement->value(last)).value_or(0))),
                           PlannerRules::parseOffsets(record.reminderOffsets)});
        }
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
    return blocks;
}

} // namespace

QCoro::Task<QList<PlannedBlock>> SqlPlannerBlockStore::fetchAll() {
    auto job = m_db->read(&selectAll);
    co_return co_await job;
}

QCoro::Task<void> SqlPlannerBlockStore::create(PlannedBlock planned, QDateTime createdAt) {
    const TimeBlock &b = planned.block;
    const auto row = db::TimeBlocksCompanion::insert(b.id(), b.projectId(), b.startMinute(), b.endMinute(),
                                                     b.weekdayMask(), b.startsOn(), createdAt, createdAt, b.title(),
                                                     b.endsOn(), PlannerRules::formatOffsets(planned.reminderOffsets));
    auto job = m_db->write([row](db::Connection &c) { db::insert(c, row); });
    co_await job;
}

QCoro::Task<void> SqlPlannerBlockStore::updateSchedule(TimeBlock b, QDateTime updatedAt) {
    db::TimeBlocksCompanion row;
    row.startMinute = b.startMinute();
    row.endMinute = b.endMinute();
    row.weekdayMask = b.weekdayMask();
    row.startsOn = b.startsOn();
    row.endsOn = b.endsOn();
    row.updatedAt = updatedAt;
    const QString id = b.id();
    auto job = m_db->write([row, id](db::Connection &c) { db::update(c, row, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

QCoro::Task<void> SqlPlannerBlockStore::remove(QString id) {
    auto job = m_db->write([id](db::Connection &c) { db::deleteWhere<db::TimeBlocks>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

} // namespace tovrin
