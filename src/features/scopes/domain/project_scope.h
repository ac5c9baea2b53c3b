#pragma once

#include "core/db/tables/project_scopes_table.h"
#include "core/enums/roadmap_enums.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovrin {

// One scope of a project's roadmap: a delivery horizon such as a first release or the time
// after launch. An immutable value without value equality: two scopes are only ever told
// apart by their ids, never compared as wholes.
class ProjectScope {
public:
    struct Fields {
        QString id{};
        QString projectId{};
        QString name{};
        // Only ever set by sync; kept and written back unchanged.
        std::optional<QString> description{};
        DeliveryStatus status = DeliveryStatus::planned;
        // The version the scope's phases ship in when a phase names none of its own.
        std::optional<QString> defaultVersionId{};
        qint64 sortOrder = 0;
        QDateTime createdAt{};
        QDateTime updatedAt{};
    };

    // The fields a copy may replace; an empty optional keeps the field. A clear flag empties
    // its field and wins over a value given beside it.
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> defaultVersionId{};
        bool clearDefaultVersion = false;
        std::optional<qint64> sortOrder{};
        std::optional<QDateTime> updatedAt{};
    };

    ProjectScope() = default;
    explicit ProjectScope(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &projectId() const { return m_f.projectId; }
    const QString &name() const { return m_f.name; }
    const std::optional<QString> &description() const { return m_f.description; }
    DeliveryStatus status() const { return m_f.status; }
    const std::optional<QString> &defaultVersionId() const { return m_f.defaultVersionId; }
    qint64 sortOrder() const { return m_f.sortOrder; }
    const QDateTime &createdAt() const { return m_f.createdAt; }
    const QDateTime &updatedAt() const { return m_f.updatedAt; }
    const Fields &fields() const { return m_f; }

    // The description and the status are never changed by a copy.
    ProjectScope copyWith(const Changes &changes) const;

    // An unknown status name reads as planned.
    static ProjectScope fromRecord(const db::ProjectScopeRecord &record);
    // Every column present; absent optional fields as NULL, so a rewrite clears them.
    db::ProjectScopesCompanion toCompanion() const;

private:
    Fields m_f;
};

} // namespace tovrin
