/*
 * Reads the time blocks joined with their projects, once through a row callback and once as a list
 * that is watched for changes. The list is built on the callback version, so both share one query
 * and one way of decoding rows.
 */
#include "features/focus/data/sql_time_block_repository.h"

#include "core/db/writes.h"

namespace tovrin {

void readTimeBlocks(db::Connection &c, const std::function<void(const db::TimeBlockRecord &, TimeBlock)> &row) {
    // The project's key, name and colour are the last three columns.
    db::forEachRecord<db::TimeBlocks>(
        c,
        QStringLiteral("SELECT time_blocks.*, projects.key AS project_key, projects.name AS project_name, "
                       "projects.color_value AS project_color FROM time_blocks "
                       "JOIN projects ON projects.id = time_blocks.project_id ORDER BY time_blocks.start_minute"),
        {}, [&](const db::TimeBlockRecord &record, const db::Statement &joined) {
            // Counted from the end, so a column added to time_blocks does not shift them: with 12
            // columns the key is at 9, the name at 10 and the colour at 11. A NULL text becomes
            // empty and a NULL colour 0.
            const int last = joined.columnCount() - 1;
            row(record, TimeBlock::fromRecord(record, db::textFromSql(joined.value(last - 2)).value_or(QString()),
                                              db::textFromSql(joined.value(last - 1)).value_or(QString()),
                                              quint32(db::integerFromSql(joined.value(last)).value_or(0))));
        });
}

namespace {

QList<TimeBlock> selectBlocks(db::Connection &c) {
    QList<TimeBlock> blocks;
    readTimeBlocks(c, [&](const db::TimeBlockRecord &, TimeBlock block) { blocks.append(std::move(block)); });
    return blocks;
}

} // namespace

SessionStream<QList<TimeBlock>> SqlTimeBlockRepository::watchAll() {
    return m_db->watch({QStringLiteral("time_blocks"), QStringLiteral("projects")}, &selectBlocks);
}

} // namespace tovrin
