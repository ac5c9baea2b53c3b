/*
 * Converts a scope between its database row and its in-memory value, and builds changed copies of
 * it. A row comes in through fromRecord, an edit goes through copyWith, and toCompanion produces
 * the row to write; the original value is left untouched throughout.
 */
#include "features/scopes/domain/project_scope.h"

#include "features/scopes/domain/optional_change.h"

namespace tovrin {

ProjectScope ProjectScope::copyWith(const Changes &changes) const {
    // Starting from a full copy is what carries over the fields that have no change member, such
    // as the id and the creation time.
    Fields f = m_f;
    if (changes.name)
        f.name = *changes.name;
    detail::applyOptionalChange(f.defaultVersionId, changes.defaultVersionId, changes.clearDefaultVersion);
    // Presence is tested, not the value, so a sort order of 0 is applied like any other.
    if (changes.sortOrder)
        f.sortOrder = *changes.sortOrder;
    // The copy does not stamp itself: without a time from the caller it keeps the old updatedAt.
    if (changes.updatedAt)
        f.updatedAt = *changes.updatedAt;
    return ProjectScope(std::move(f));
}

ProjectScope ProjectScope::fromRecord(const db::ProjectScopeRecord &record) {
    return ProjectScope({.id = record.id,
                         .projectId = record.projectId,
                         .name = record.name,
                         .description = record.description,
                         .status = deliveryStatusFromStored(record.status),
                         .defaultVersionId = record.defaultVersionId,
                         .sortOrder = record.sortOrder,
                         .createdAt = record.createdAt,
                         .updatedAt = record.updatedAt});
}

// The status is written by name, the form fromRecord parses back, so renaming an enum value
// affects rows already stored.
db::ProjectScopesCompanion ProjectScope::toCompanion() const {
    return {.id = m_f.id,
            .projectId = m_f.projectId,
            .name = m_f.name,
            .description = m_f.description,
            .status = enumName(m_f.status),
            .defaultVersionId = m_f.defaultVersionId,
            .sortOrder = m_f.sortOrder,
            .createdAt = m_f.createdAt,
            .updatedAt = m_f.updatedAt};
}

} // namespace tovrin
