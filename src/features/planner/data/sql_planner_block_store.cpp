#include "features/planner/data/sql_planner_block_store.h"

#include "core/db/table.h"
#include "core/db/writes.h"
#include "features/focus/data/sql_time_block_repository.h"
#include "features/planner/domain/planner_rules.h"

namespace tovrin {

namespace {

QList<PlannedBlock> selectAll(db::Connection &c) {
    QList<PlannedBlock> blocks;
    readTimeBlocks(c, [&](const db::TimeBlockRecord &record, TimeBlock block) {
        blocks.append({std::move(block), PlannerRules::parseOffsets(record.reminderOffsets)});
    });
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
