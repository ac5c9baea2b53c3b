/*
 * Converts release note entries between their stored row and the domain value, and makes the
 * reworded copy of an entry.
 */
#include "features/scopes/domain/release_note.h"

namespace tovrin {

// Id, creation time and task key carry over. The kept key is what stops
// ReleaseNoteUsecases::newDraftsOnly from drafting the same task again after a rewording.
ReleaseNote ReleaseNote::copyWith(const QString &summary, const QDateTime &updatedAt) const {
    Fields f = m_f;
    f.summary = summary;
    f.updatedAt = updatedAt;
    f.isEdited = true;
    return ReleaseNote(std::move(f));
}

ReleaseNote ReleaseNote::fromRecord(const db::ReleaseNoteRecord &record) {
    return ReleaseNote({.id = record.id,
                        .versionId = record.versionId,
                        .scopePhaseId = record.scopePhaseId,
                        .kind = releaseNoteKindFromStored(record.kind),
                        .summary = record.summary,
                        .taskKey = record.taskKey,
                        .isEdited = record.isEdited,
                        .sortOrder = record.sortOrder,
                        .createdAt = record.createdAt,
                        .updatedAt = record.updatedAt});
}

// Mirrors fromRecord field by field, so a new field belongs in both. The kind is stored by its
// enum name, which makes those names part of the stored data.
db::ReleaseNotesCompanion ReleaseNote::toCompanion() const {
    return {.id = m_f.id,
            .versionId = m_f.versionId,
            .scopePhaseId = m_f.scopePhaseId,
            .kind = enumName(m_f.kind),
            .summary = m_f.summary,
            .taskKey = m_f.taskKey,
            .isEdited = m_f.isEdited,
            .sortOrder = m_f.sortOrder,
            .createdAt = m_f.createdAt,
            .updatedAt = m_f.updatedAt};
}

} // namespace tovrin
