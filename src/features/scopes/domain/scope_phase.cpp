/*
 * Carries a phase between its stored row and an immutable value, and derives edited copies of it.
 * A row comes in through fromRecord, copyWith merges a set of changes into a new value, and
 * toCompanion gives the columns to write. The status crosses as a name, so both conversions must
 * agree on its spelling.
 */
#include "features/scopes/domain/scope_phase.h"

#include "features/scopes/domain/optional_change.h"

namespace tovrin {

ScopePhase ScopePhase::copyWith(const Changes &changes) const {
    // Starting from a full copy carries over what the changes cannot name, such as the id and
    // creation time.
    Fields f = m_f;
    if (changes.name)
        f.name = *changes.name;
    if (changes.status)
        f.status = *changes.status;
    // These fields can themselves be empty, and an empty optional already means keep, so emptying
    // one takes a separate flag.
    detail::applyOptionalChange(f.deadline, changes.deadline, changes.clearDeadline);
    detail::applyOptionalChange(f.finishedAt, changes.finishedAt, changes.clearFinishedAt);
    detail::applyOptionalChange(f.versionId, changes.versionId, changes.clearVersion);
    if (changes.sortOrder)
        f.sortOrder = *changes.sortOrder;
    if (changes.updatedAt)
        f.updatedAt = *changes.updatedAt;
    return ScopePhase(std::move(f));
}

ScopePhase ScopePhase::fromRecord(const db::ScopePhaseRecord &record) {
    return ScopePhase({.id = record.id,
                       .scopeId = record.scopeId,
                       .name = record.name,
                       .goal = record.goal,
                       .status = deliveryStatusFromStored(record.status),
                       .deadline = record.deadline,
                       .finishedAt = record.finishedAt,
                       .versionId = record.versionId,
                       .sortOrder = record.sortOrder,
                       .createdAt = record.createdAt,
                       .updatedAt = record.updatedAt});
}

db::ScopePhasesCompanion ScopePhase::toCompanion() const {
    return {.id = m_f.id,
            .scopeId = m_f.scopeId,
            .name = m_f.name,
            .goal = m_f.goal,
            .status = enumName(m_f.status),
            .deadline = m_f.deadline,
            .finishedAt = m_f.finishedAt,
            .versionId = m_f.versionId,
            .sortOrder = m_f.sortOrder,
            .createdAt = m_f.createdAt,
            .updatedAt = m_f.updatedAt};
}

} // namespace tovrin
