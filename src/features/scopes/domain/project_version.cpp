/*
 * Holds the behaviour of a project version: its label, its overdue test, changed copies, and the
 * conversion from and to a database row. The label and the overdue test are computed from the
 * fields on each call, so they cannot go stale after a copy. The current time is passed in, which
 * keeps the overdue answer dependent on the arguments and fields alone.
 */
#include "features/scopes/domain/project_version.h"

#include "features/scopes/domain/optional_change.h"

namespace tovrin {

QString ProjectVersion::displayName() const {
    if (!m_f.buildNumber)
        return m_f.name;
    return m_f.name + u'+' + QString::number(*m_f.buildNumber);
}

bool ProjectVersion::isOverdue(const QDateTime &now) const {
    // The presence check comes first because it guards the dereference at the end. The comparison
    // is strict: a target of 10:00 is not overdue at 10:00 but is a millisecond later, and a
    // recorded release time rules it out altogether.
    return m_f.targetDate && !m_f.releasedAt && *m_f.targetDate < now;
}

ProjectVersion ProjectVersion::copyWith(const Changes &changes) const {
    Fields f = m_f;
    if (changes.name)
        f.name = *changes.name;
    // Each of these three fields can be emptied as well as replaced. With a stored build number of
    // 12, a change holding 13 gives 13, an empty change keeps 12, and 13 together with the clear
    // flag gives none.
    detail::applyOptionalChange(f.buildNumber, changes.buildNumber, changes.clearBuildNumber);
    detail::applyOptionalChange(f.notes, changes.notes, changes.clearNotes);
    detail::applyOptionalChange(f.targetDate, changes.targetDate, changes.clearTargetDate);
    if (changes.updatedAt)
        f.updatedAt = *changes.updatedAt;
    return ProjectVersion(std::move(f));
}

ProjectVersion ProjectVersion::fromRecord(const db::VersionRecord &record) {
    return ProjectVersion({.id = record.id,
                           .projectId = record.projectId,
                           .name = record.name,
                           .buildNumber = record.buildNumber,
                           .notes = record.notes,
                           .status = versionStatusFromStored(record.status),
                           .targetDate = record.targetDate,
                           .releasedAt = record.releasedAt,
                           .releaseUrl = record.releaseUrl,
                           .sortOrder = record.sortOrder,
                           .createdAt = record.createdAt,
                           .updatedAt = record.updatedAt});
}

// A field added to Fields has to be added here and in fromRecord too, or its value is lost between
// saving and loading.
db::VersionsCompanion ProjectVersion::toCompanion() const {
    return {.id = m_f.id,
            .projectId = m_f.projectId,
            .name = m_f.name,
            .buildNumber = m_f.buildNumber,
            .notes = m_f.notes,
            .status = enumName(m_f.status),
            .targetDate = m_f.targetDate,
            .releasedAt = m_f.releasedAt,
            .releaseUrl = m_f.releaseUrl,
            .sortOrder = m_f.sortOrder,
            .createdAt = m_f.createdAt,
            .updatedAt = m_f.updatedAt};
}

} // namespace tovrin
