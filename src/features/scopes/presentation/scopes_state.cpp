/*
 * Builds new roadmap values from partial changes and answers questions about the lists a value
 * holds. copyWith leaves its source untouched, so a caller must keep the returned value. The reads
 * store nothing and work from whatever lists have been delivered so far, so phases can be present
 * before their scope is. Ordering, progress and phase references are handed to the domain helpers;
 * lookups, version fallback and usage counts are worked out here.
 */
#include "scopes_state.h"

#include "features/scopes/data/task_service_roadmap_task_source.h"
#include "features/scopes/domain/scope_usecases.h"
#include "features/tasks/domain/roadmap_order.h"

#include <algorithm>

namespace tovrin {

ScopesState ScopesState::copyWith(Changes changes) const {
    ScopesState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.scopes)
        next.scopes = std::move(*changes.scopes);
    if (changes.phases)
        next.phases = std::move(*changes.phases);
    if (changes.versions)
        next.versions = std::move(*changes.versions);
    if (changes.tasks)
        next.tasks = std::move(*changes.tasks);
    if (changes.reorderMode)
        next.reorderMode = *changes.reorderMode;
    // A given empty set is still a value: it is stored as "all collapsed", unlike an option not
    // given.
    if (changes.expandedScopeIds)
        next.expandedScopeIds = std::move(changes.expandedScopeIds);
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    return next;
}

QList<ProjectScope> ScopesState::orderedScopes() const { return ScopeUsecases::ordered(scopes); }

QList<ScopePhase> ScopesState::phasesOf(const QString &scopeId) const {
    QList<ScopePhase> own;
    for (const ScopePhase &phase : phases) {
        if (phase.scopeId() == scopeId)
            own.append(phase);
    }
    return ScopeUsecases::orderedPhases(std::move(own));
}

std::optional<ProjectVersion> ScopesState::versionById(const std::optional<QString> &versionId) const {
    if (!versionId)
        return std::nullopt;
    const auto found = std::find_if(versions.cbegin(), versions.cend(),
                                    [&](const ProjectVersion &v) { return v.id() == *versionId; });
    // Returns a copy, so the result stays valid after this state is replaced.
    return found == versions.cend() ? std::nullopt : std::optional(*found);
}

std::optional<ProjectVersion> ScopesState::versionOf(const ScopePhase &phase) const {
    const auto scope = std::find_if(scopes.cbegin(), scopes.cend(),
                                    [&](const ProjectScope &s) { return s.id() == phase.scopeId(); });
    if (scope == scopes.cend())
        return std::nullopt;
    // The fallback is chosen by whether the phase has an id, before any lookup: own v2 with
    // default v1 looks up v2 alone.
    return versionById(phase.versionId() ? phase.versionId() : scope->defaultVersionId());
}

PhaseProgress ScopesState::progressOf(const QString &phaseId) const {
    return ScopeUsecases::progressOf(phaseId, roadmapTasksOf(tasks));
}

PhaseProgress ScopesState::progressOfScope(const QString &scopeId) const {
    return ScopeUsecases::progressOfScope(phasesOf(scopeId), roadmapTasksOf(tasks));
}

QSet<QString> ScopesState::resolvedExpandedScopeIds() const {
    // A remembered empty set returns here, so the first scope is not reopened after everything was
    // collapsed.
    if (expandedScopeIds)
        return *expandedScopeIds;
    const QList<ProjectScope> ordered = orderedScopes();
    return ordered.isEmpty() ? QSet<QString>() : QSet<QString>{ordered.first().id()};
}

bool ScopesState::isScopeExpanded(const QString &scopeId) const {
    // Overrides the answer without touching expandedScopeIds, so the earlier expansion shows again
    // once the mode ends.
    if (reorderMode == RoadmapReorderMode::phases)
        return true;
    return resolvedExpandedScopeIds().contains(scopeId);
}

QList<PhaseRef> ScopesState::phaseRefs() const { return roadmapPhaseRefs(scopes, phases); }

VersionUsage ScopesState::versionUsage(const QString &versionId) const {
    VersionUsage usage;
    // Counts only a phase's own version. With one scope defaulting to v1 and three phases naming
    // none, v1 gets phases 0 and scopes 1.
    usage.phases = std::count_if(phases.cbegin(), phases.cend(),
                                 [&](const ScopePhase &p) { return p.versionId() == versionId; });
    usage.scopes = std::count_if(scopes.cbegin(), scopes.cend(),
                                 [&](const ProjectScope &s) { return s.defaultVersionId() == versionId; });
    const std::optional<ProjectVersion> version = versionById(versionId);
    // An unknown id counts as not released.
    usage.released = version && version->releasedAt().has_value();
    return usage;
}

} // namespace tovrin
