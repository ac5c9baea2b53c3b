#pragma once

#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/domain/task_repository.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace tovrin {

// A project's roadmap as the phase-order rule reads it: every phase, finished ones included,
// scope by scope in the scopes' order and each scope's phases in their own order.
class RoadmapPhaseSource {
public:
    virtual ~RoadmapPhaseSource() = default;
    virtual QCoro::Task<QList<PhaseRef>> phasesOf(QString projectId) = 0;
    // The same, again after every change of the roadmap.
    virtual TaskStream<QList<PhaseRef>> watchPhases(QString projectId) = 0;
};

} // namespace tovrin
