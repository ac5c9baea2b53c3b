#include "features/focus/data/sql_time_block_repository.h"

#include "core/db/table.h"

namespace tovrin {

void readTimeBlocks(db::Connection &c, const std::function<void(const db::TimeBlockRecord &, TimeBlock)> &row) {
    // The project's key, name and colour are the last three columns.
    const auto statement =
        c.cached(QStringLiteral("SELECT time_blocks.*, projects.key AS project_key, projects.name AS project_name, "
                                "projects.color_value AS project_color FROM time_blocks "
                                "JOIN projects ON projects.id = time_blocks.project_id ORDER BY time_blocks.start_minute"));
    try {
        const db::RowMapper<db::TimeBlocks> mapper(*statement);
        const int last = statement->columnCount() - 1;
        while (statement->step()) {
            const db::TimeBlockRecord record = mapper.map();
            row(record, TimeBlock::fromRecord(record, db::textFromSql(statement->value(last - 2)).value_or(QString()),
                                              db::textFromSql(statement->value(last - 1)).value_or(QString()),
                                              quint32(db::integerFromSql(statement->value(last)).value_or(0))));
        }
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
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
