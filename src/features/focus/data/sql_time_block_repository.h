#pragma once

#include "core/db/app_database.h"
#include "features/focus/domain/time_block_repository.h"

#include <memory>

namespace tovrin {

class SqlTimeBlockRepository final : public TimeBlockRepository {
public:
    explicit SqlTimeBlockRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

    SessionStream<QList<TimeBlock>> watchAll() override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin
