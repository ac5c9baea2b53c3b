#pragma once

#include "features/projects/domain/reserved_task_key.h"

#include <qcoro/qcorotask.h>

namespace tovrin {

// Hands out the next task number of a project: reads and increments the project's counter in
// one transaction, so two creations on this device never share a number. Fails when the project
// does not exist. The project service provides it.
class TaskKeyReserver {
public:
    virtual ~TaskKeyReserver() = default;
    virtual QCoro::Task<ReservedTaskKey> reserveTaskKey(QString projectId) = 0;
};

} // namespace tovrin
