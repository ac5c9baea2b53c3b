#pragma once

#include "features/focus/domain/time_block.h"
#include "features/focus/domain/work_session_repository.h"

#include <QList>

namespace tovrin {

// The planned blocks, read with their project; a block whose project row is gone is not returned.
class TimeBlockRepository {
public:
    virtual ~TimeBlockRepository() = default;
    // Every block, by start minute, again after each change of the blocks or the projects.
    virtual SessionStream<QList<TimeBlock>> watchAll() = 0;
};

} // namespace tovrin
