#pragma once

#include "core/enums/shared_enums.h"
#include "features/scopes/domain/project_scope.h"
#include "features/scopes/domain/project_version.h"
#include "features/scopes/domain/roadmap_values.h"
#include "features/scopes/domain/scope_phase.h"
#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// How a version is used: phases that name it, scopes that default to it, and whether it shipped.
struct VersionUsage {
    qint64 phases = 0;
    bool released = false;
    qint64 scopes = 0;

    bool operator==(const VersionUsage &) const = default;
};

// The roadmap of one project as its state holder last saw it. Immutable; every change makes a
// new value. The derived reads are computed on each call.
struct ScopesState {
    // Loading until the scopes stream first delivers, then ready.
    ViewStatus status = ViewStatus::loading;
    // As the stream delivers them (by sort order).
    QList<ProjectScope> scopes{};
    // All phases of the project's scopes, in no defined order.
    QList<ScopePhase> phases{};
    QList<ProjectVersion> versions{};
    QList<Task> tasks{};
    RoadmapReorderMode reorderMode = RoadmapReorderMode::none;
    // None when nothing is remembered for the project.
    std::optional<QSet<QString>> expandedScopeIds{};
    // The last refusal or failure an operation left.
    std::optional<QString> error{};

    // An option not given keeps its value, so expandedScopeIds cannot go back to none;
    // clearError empties the error whatever error is given.
    struct Changes {
        std::optional<ViewStatus> status{};
        std::optional<QList<ProjectScope>> scopes{};
        std::optional<QList<ScopePhase>> phases{};
        std::optional<QList<ProjectVersion>> versions{};
        std::optional<QList<Task>> tasks{};
        std::optional<RoadmapReorderMode> reorderMode{};
        std::optional<QSet<QString>> expandedScopeIds{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    ScopesState copyWith(Changes changes) const;

    QList<ProjectScope> orderedScopes() const;
    QList<ScopePhase> phasesOf(const QString &scopeId) const;
    std::optional<ProjectVersion> versionById(const std::optional<QString> &versionId) const;
    // The phase's own version, else its scope's default; none when its scope is not listed or the
    // id names no version (a deleted own version does not fall back to the default).
    std::optional<ProjectVersion> versionOf(const ScopePhase &phase) const;
    PhaseProgress progressOf(const QString &phaseId) const;
    PhaseProgress progressOfScope(const QString &scopeId) const;
    // The remembered set, or the first scope alone when nothing is remembered.
    QSet<QString> resolvedExpandedScopeIds() const;
    // Every scope while phases are being reordered.
    bool isScopeExpanded(const QString &scopeId) const;
    // The roadmap order as the phase-order rule and the task tree read it.
    QList<PhaseRef> phaseRefs() const;
    VersionUsage versionUsage(const QString &versionId) const;
};

} // namespace tovrin
