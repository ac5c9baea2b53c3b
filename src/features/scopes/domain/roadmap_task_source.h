#pragma once

#include "features/scopes/domain/roadmap_values.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tovrin {

// A project's tasks as the roadmap reads them, with each task's tag names in their stored order
// (a task without tags may be missing from the map).
struct RoadmapTaskList {
    QList<RoadmapTask> tasks{};
    QHash<QString, QStringList> tagNamesByTask{};
};

// Where the roadmap gets a project's tasks. The tasks feature provides the real one; the
// roadmap never reads that feature's internals.
class RoadmapTaskSource {
public:
    virtual ~RoadmapTaskSource() = default;
    virtual QCoro::Task<RoadmapTaskList> tasksOf(QString projectId) = 0;
};

// Places a task into a phase (or out of every phase) through the tasks feature, which applies
// its own rules. Gives that feature's refusal text, or nothing when the task was moved.
class PhaseAssigner {
public:
    virtual ~PhaseAssigner() = default;
    virtual QCoro::Task<std::optional<QString>> assignPhase(QString taskId, std::optional<QString> phaseId) = 0;
};

} // namespace tovrin
