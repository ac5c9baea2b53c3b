#pragma once

#include "features/tasks/domain/phase_order_usecases.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace tovrin {

// The one order of a roadmap, shared by everything that lists scopes or phases (the roadmap
// state, the phase-order rule, the task tree): sort order, then creation time, then id, so two
// rows that tie on both still come out the same way on every read.
// A record here is anything with id(), sortOrder() and createdAt().
template <class Record> bool precedesInRoadmap(const Record &a, const Record &b) {
    if (a.sortOrder() != b.sortOrder())
        return a.sortOrder() < b.sortOrder();
    if (a.createdAt() != b.createdAt())
        return a.createdAt() < b.createdAt();
    return a.id() < b.id();
}

template <class Record> QList<Record> inRoadmapOrder(QList<Record> records) {
    std::sort(records.begin(), records.end(), precedesInRoadmap<Record>);
    return records;
}

// Every phase, scope by scope in roadmap order and each scope's phases in roadmap order. Phases
// whose scope is not among `scopes` are left out. Scopes also need name(); phases scopeId(),
// name() and status().
template <class Scope, class Phase>
QList<PhaseRef> roadmapPhaseRefs(const QList<Scope> &scopes, const QList<Phase> &phases) {
    QHash<QString, QList<Phase>> byScope;
    for (const Phase &phase : phases)
        byScope[phase.scopeId()].append(phase);
    QList<PhaseRef> refs;
    refs.reserve(phases.size());
    for (const Scope &scope : inRoadmapOrder(scopes)) {
        for (const Phase &phase : inRoadmapOrder(byScope.value(scope.id())))
            refs.append({.id = phase.id(),
                         .phaseName = phase.name(),
                         .scopeName = scope.name(),
                         .status = phase.status()});
    }
    return refs;
}

} // namespace tovrin
