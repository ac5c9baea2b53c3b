#pragma once

#include "features/scopes/domain/project_scope.h"
#include "features/scopes/domain/roadmap_values.h"
#include "features/scopes/domain/scope_phase.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// Pure rules of scopes and phases: roadmap order, progress counts, default names and the
// sentences the roadmap shows about finishing and deleting a phase.
class ScopeUsecases {
public:
    // The shared roadmap order (sort order, creation time, id); the input is left as it is.
    static QList<ProjectScope> ordered(QList<ProjectScope> scopes);
    static QList<ScopePhase> orderedPhases(QList<ScopePhase> phases);

    // The tasks placed in the phase, and how many of them are done.
    static PhaseProgress progressOf(const QString &phaseId, const QList<RoadmapTask> &tasks);
    // The same over every phase of a scope; tasks without a phase never count.
    static PhaseProgress progressOfScope(const QList<ScopePhase> &phases, const QList<RoadmapTask> &tasks);

    // The name a new, unnamed phase takes when `count` phases already exist: "Phase 4" for 3.
    static QString nextPhaseName(qint64 count);
    // What deleting a phase does to the `taskCount` tasks placed in it.
    static QString deleteSummary(qint64 taskCount);
    // What finishing a phase does to its tasks.
    static QString finishSummary(const PhaseProgress &progress);
    // Why the phase cannot be finished, or nothing when it can.
    static std::optional<QString> whyCannotFinish(const ScopePhase &phase);
    // Why the phase cannot be deleted, or nothing when it can: a phase whose own version was
    // published stays.
    static std::optional<QString> whyCannotDelete(bool isPublished);
    // The refusal when the phase to finish is gone.
    static QString missingPhaseRefusal();

    ScopeUsecases() = delete;
};

} // namespace tovrin
