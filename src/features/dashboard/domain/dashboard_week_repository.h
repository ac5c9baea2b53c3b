#pragma once

#include "core/db/query_stream.h"
#include "features/focus/domain/work_session.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace tovrin {

// The evidence of one week that Home's review needs, read narrowly: the weekly review's rules
// only count sessions inside the week and tasks finished in it, so Home does not map and sift
// every session and task ever stored. Rows are joined with their project as the focus and task
// lists join them, so a row whose project is gone is left out in the same way.
class DashboardWeekRepository {
public:
    virtual ~DashboardWeekRepository() = default;

    // Sessions that overlap [from, to): started before `to` and running or ended after `from`.
    virtual std::shared_ptr<db::QueryStream<QList<WorkSession>>> watchSessionsOverlapping(QDateTime from,
                                                                                          QDateTime to) = 0;
    // Tasks finished in [from, to).
    virtual std::shared_ptr<db::QueryStream<QList<Task>>> watchTasksFinishedBetween(QDateTime from, QDateTime to) = 0;
};

} // namespace tovrin
