/*
 * Keeps planner blocks in the time_blocks table through read and write jobs given to the database.
 * Reads turn the stored offset text into numbers and creation does the reverse, both through
 * PlannerRules. Schedule edits are merged with the stored row and checked inside the write job, so
 * the block rule is tested against current values rather than those the editor loaded.
 */
#include "features/planner/data/sql_planner_block_store.h"

#include "core/db/table.h"
#include "core/db/writes.h"
#include "features/focus/data/sql_time_block_repository.h"
#include "features/planner/domain/planner_rules.h"

namespace tovrin {

namespace {

QList<PlannedBlock> selectAll(db::Connection &c) {
    QList<PlannedBlock> blocks;
    // The block carries no reminder offsets; they are taken from the raw record that arrives
    // beside it.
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
    // createdAt is passed twice because a new row counts as last updated when it was created.
    const auto row = db::TimeBlocksCompanion::insert(b.id(), b.projectId(), b.startMinute(), b.endMinute(),
                                                     b.weekdayMask(), b.startsOn(), createdAt, createdAt, b.title(),
                                                     b.endsOn(), PlannerRules::formatOffsets(planned.reminderOffsets));
    // The row is captured by value, so the job does not refer to this coroutine's locals.
    auto job = m_db->write([row](db::Connection &c) { db::insert(c, row); });
    co_await job;
}

QCoro::Task<bool> SqlPlannerBlockStore::patchSchedule(QString id, BlockScheduleChanges changes, QDateTime updatedAt) {
    auto job = m_db->write([id, changes, updatedAt](db::Connection &c) {
        const QList<db::TimeBlockRecord> stored =
            db::selectRecords<db::TimeBlocks>(c, QStringLiteral("SELECT * FROM time_blocks WHERE id = ?"), {id});
        if (stored.isEmpty())
            return false;
        // The rule holds for the row as it will be, with what sync changed meanwhile.
        const db::TimeBlockRecord &now = stored.first();
        // Fields that do not change are filled from the stored row, so an edit of one end is
        // checked against the other. With 540 to 600 stored, a change of the start alone to 660
        // gives 660 to 600, and nothing is written.
        if (!PlannerRules::blockRuleHolds(changes.weekdayMask.value_or(now.weekdayMask),
                                          changes.startMinute.value_or(now.startMinute),
                                          changes.endMinute.value_or(now.endMinute)))
            return false;
        db::TimeBlocksCompanion row;
        if (changes.startMinute)
            row.startMinute = *changes.startMinute;
        if (changes.endMinute)
            row.endMinute = *changes.endMinute;
        if (changes.weekdayMask)
            row.weekdayMask = *changes.weekdayMask;
        if (changes.startsOn)
            row.startsOn = *changes.startsOn;
        // Tests the outer optional only. An empty inner value still counts as a change and is
        // assigned, which removes the repeat end.
        if (changes.endsOn)
            row.endsOn = *changes.endsOn;
        row.updatedAt = updatedAt;
        return db::update(c, row, QStringLiteral("id = ?"), {id}) > 0;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlPlannerBlockStore::remove(QString id) {
    auto job = m_db->write([id](db::Connection &c) { db::deleteWhere<db::TimeBlocks>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

} // namespace tovrin
