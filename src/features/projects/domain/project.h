#pragma once

#include "core/db/tables/projects_table.h"
#include "core/enums/shared_enums.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tovrin {

// One project of the developer: an immutable value. Its tags live beside it, per project id,
// in the repository.
class Project {
public:
    struct Fields {
        QString id{};
        // 2 to 6 letters A–Z or digits; upper-cased again whenever it is stored.
        QString key{};
        QString name{};
        // Absent rather than empty.
        std::optional<QString> description{};
        // Four 8-bit channels; storage keeps the 32-bit ARGB value.
        QColor color{};
        ProjectStatus status = ProjectStatus::active;
        // Carried from storage and written back unchanged.
        std::optional<QDateTime> targetDate{};
        qint64 nextTaskNumber = 1;
        qint64 sortOrder = 0;
        QDateTime createdAt{};
        QDateTime updatedAt{};
    };

    // The fields a copy may replace. An empty optional keeps the field; for the description,
    // `std::optional<QString>()` given as the value clears it.
    struct Changes {
        std::optional<QString> name{};
        std::optional<QColor> color{};
        std::optional<std::optional<QString>> description{};
        std::optional<ProjectStatus> status{};
        std::optional<QDateTime> updatedAt{};
    };

    Project() = default;
    explicit Project(Fields fields);

    const QString &id() const { return m_f.id; }
    const QString &key() const { return m_f.key; }
    const QString &name() const { return m_f.name; }
    const std::optional<QString> &description() const { return m_f.description; }
    const QColor &color() const { return m_f.color; }
    // The colour as stored: alpha in the top byte.
    quint32 colorValue() const { return m_f.color.rgba(); }
    ProjectStatus status() const { return m_f.status; }
    const std::optional<QDateTime> &targetDate() const { return m_f.targetDate; }
    qint64 nextTaskNumber() const { return m_f.nextTaskNumber; }
    qint64 sortOrder() const { return m_f.sortOrder; }
    const QDateTime &createdAt() const { return m_f.createdAt; }
    const QDateTime &updatedAt() const { return m_f.updatedAt; }

    // Id, key, target date, next task number, sort order and creation time are never changed
    // by a copy.
    Project copyWith(const Changes &changes) const;

    // Reads a projects row. A status name that matches no ProjectStatus value fails the read
    // (db::DbError): such a row can only come from elsewhere, and guessing would hide it.
    static Project fromRecord(const db::ProjectRecord &record);
    // Every column present, the key upper-cased; an absent description or target date is
    // written as NULL.
    db::ProjectsCompanion toCompanion() const;

private:
    Fields m_f;
};

// Equal when all fields but the creation time are equal; the hash follows the same fields.
bool operator==(const Project &a, const Project &b);
size_t qHash(const Project &project, size_t seed = 0);

} // namespace tovrin
