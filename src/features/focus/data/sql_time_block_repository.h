#pragma once

#include "core/db/app_database.h"
#include "features/focus/domain/time_block_repository.h"

#include <functional>
#include <memory>

namespace tovrin {

// Every time block with its project's key, name and colour, by start minute; `row` also gets the
// stored record for what the block value does not carry (the planner's reminder offsets).
void readTimeBlocks(db::Connection &c, const std::function<void(const db::TimeBlockRecord &, TimeBlock)> &row);

class SqlTimeBlockRepository final : public TimeBlockRepository {
public:
    explicit SqlTimeBlockRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

    SessionStream<QList<TimeBlock>> watchAll() override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
