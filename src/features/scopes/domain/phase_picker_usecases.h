#pragma once

#include "features/scopes/domain/roadmap_values.h"
#include "features/tasks/domain/phase_order_usecases.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// Pure rules of the phase task picker: what starts selected and which tasks it lists.
class PhasePickerUsecases {
public:
    // The tasks already placed in the phase.
    static QSet<QString> initialSelection(const QString &phaseId, const QList<RoadmapTask> &tasks);
    // The tasks, in the given order, that pass the status filter, the no-phase filter when it is
    // on, and the search (trimmed, ignoring case, in the title or the key) when it is not empty.
    static QList<RoadmapTask> candidates(const QString &search, PhaseTaskStatusFilter filter,
                                         const QList<RoadmapTask> &tasks, bool withoutPhaseOnly);
    // "Scope • Phase" of the phase the task sits in; nothing without a phase or when the phase
    // is not among the given ones.
    static std::optional<QString> currentPhaseLabel(const QList<PhaseRef> &phases, const RoadmapTask &task);

    PhasePickerUsecases() = delete;
};

} // namespace tovrin
