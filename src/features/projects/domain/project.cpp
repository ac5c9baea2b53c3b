/*
 * Converts projects between database rows and immutable values, and defines how values are copied
 * and compared. A row enters through fromRecord, copyWith derives edited values from it, and
 * toCompanion turns a value back into a full set of columns. Both fromRecord and copyWith finish
 * in the Fields constructor, which brings the colour to one form.
 */
#include "features/projects/domain/project.h"

#include "core/db/db_errors.h"
#include "core/db/table.h"

namespace tovrin {

namespace {

// The colour as its 8-bit channels, whatever form it was given in.
QColor argbColor(const QColor &color) { return QColor::fromRgba(color.rgba()); }

} // namespace

// QColor's own equality also looks at the colour model and 16-bit channels, so reducing to 8-bit
// RGB here gives equal stored colours equal QColor values. An invalid colour becomes opaque black,
// 0xFF000000.
Project::Project(Fields fields) : m_f(std::move(fields)) { m_f.color = argbColor(m_f.color); }

Project Project::copyWith(const Changes &changes) const {
    Fields f = m_f;
    if (changes.name)
        f.name = *changes.name;
    if (changes.color)
        f.color = *changes.color;
    // The outer optional says whether to change the description and the inner one is the new
    // value, so one dereference can assign an empty optional and clear it.
    if (changes.description)
        f.description = *changes.description;
    if (changes.status)
        f.status = *changes.status;
    if (changes.updatedAt)
        f.updatedAt = *changes.updatedAt;
    return Project(std::move(f));
}

Project Project::fromRecord(const db::ProjectRecord &record) {
    const std::optional<ProjectStatus> status = enumFromName<ProjectStatus>(record.status);
    if (!status)
        throw db::DbError(QStringLiteral("Project ") + record.id + QStringLiteral(" has an unknown status \"") +
                          record.status + u'"');
    // The cast keeps the low 32 bits of the column: 4280640491 becomes 0xFF2563EB. Going through
    // quint32 in toCompanion keeps the number written back positive.
    return Project({.id = record.id,
                    .key = record.key,
                    .name = record.name,
                    .description = record.description,
                    .color = QColor::fromRgba(QRgb(quint32(record.colorValue))),
                    .status = *status,
                    .targetDate = record.targetDate,
                    .nextTaskNumber = record.nextTaskNumber,
                    .sortOrder = record.sortOrder,
                    .createdAt = record.createdAt,
                    .updatedAt = record.updatedAt});
}

// Upper-casing happens only on the way out, so a value built with key "ab1" is stored as "AB1" and
// no longer equals the project read back.
db::ProjectsCompanion Project::toCompanion() const {
    return {.id = m_f.id,
            .key = m_f.key.toUpper(),
            .name = m_f.name,
            .description = m_f.description,
            .colorValue = qint64(colorValue()),
            .status = enumName(m_f.status),
            .targetDate = m_f.targetDate,
            .nextTaskNumber = m_f.nextTaskNumber,
            .sortOrder = m_f.sortOrder,
            .createdAt = m_f.createdAt,
            .updatedAt = m_f.updatedAt};
}

bool operator==(const Project &a, const Project &b) {
    return a.id() == b.id() && a.key() == b.key() && a.name() == b.name() && a.description() == b.description() &&
           a.colorValue() == b.colorValue() && a.status() == b.status() && a.targetDate() == b.targetDate() &&
           a.nextTaskNumber() == b.nextTaskNumber() && a.sortOrder() == b.sortOrder() && a.updatedAt() == b.updatedAt();
}

// Hash only fields that operator== compares; adding the creation time here alone would let equal
// projects land in different hash buckets.
size_t qHash(const Project &p, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, p.id());
    seed = combine(seed, p.key());
    seed = combine(seed, p.name());
    seed = combine(seed, db::fieldHash(p.description()));
    seed = combine(seed, p.colorValue());
    seed = combine(seed, int(p.status()));
    seed = combine(seed, db::fieldHash(p.targetDate()));
    seed = combine(seed, p.nextTaskNumber());
    seed = combine(seed, p.sortOrder());
    seed = combine(seed, p.updatedAt());
    return seed;
}

} // namespace tovrin
