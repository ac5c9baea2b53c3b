#pragma once

#include "core/db/tables/versions_table.h"
#include "core/enums/roadmap_enums.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovrin {

// One version of a project (1.4.0, or 1.4.0+12 with a build number). An immutable value
// without value equality, like the other roadmap records.
class ProjectVersion {
public:
    struct Fields {
        QString id{};
        QString projectId{};
        QString name{};
        // At least 1 when present.
        std::optional<qint64> buildNumber{};
        // The release note body in markdown.
        std::optional<QString> notes{};
        // Never changed by this program; a synced value is kept.
        VersionStatus status = VersionStatus::planned;
        std::optional<QDateTime> targetDate{};
        // Release time and address arrive only by sync and are written back unchanged.
        std::optional<QDateTime> releasedAt{};
        std::optional<QString> releaseUrl{};
        // The number of the project's versions when this one was created.
        qint64 sortOrder = 0;
        QDateTime createdAt{};
        QDateTime updatedAt{};
    };

    // An empty optional keeps the field; a clear flag empties its field and wins over a value.
    struct Changes {
        std::optional<QString> name{};
        std::optional<qint64> buildNumber{};
        bool clearBuildNumber = false;
        std::optional<QString> notes{};
        bool clearNotes = false;
        std::optional<QDateTime> targetDate{};
        bool clearTargetDate = false;
        std::optional<QDateTime> updatedAt{};
    };

    ProjectVersion() = default;
    explicit ProjectVersion(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &projectId() const { return m_f.projectId; }
    const QString &name() const { return m_f.name; }
    const std::optional<qint64> &buildNumber() const { return m_f.buildNumber; }
    const std::optional<QString> &notes() const { return m_f.notes; }
    VersionStatus status() const { return m_f.status; }
    const std::optional<QDateTime> &targetDate() const { return m_f.targetDate; }
    const std::optional<QDateTime> &releasedAt() const { return m_f.releasedAt; }
    const std::optional<QString> &releaseUrl() const { return m_f.releaseUrl; }
    qint64 sortOrder() const { return m_f.sortOrder; }
    const QDateTime &createdAt() const { return m_f.createdAt; }
    const QDateTime &updatedAt() const { return m_f.updatedAt; }
    const Fields &fields() const { return m_f; }

    // The name, then "+" and the build number when there is one: 1.4.0+12.
    QString displayName() const;
    // A target date earlier than now and no release time; the whole date-time counts, not the day.
    bool isOverdue(const QDateTime &now) const;
    bool isReleased() const { return m_f.releasedAt.has_value(); }

    // Status, release time, release address and sort order are never changed by a copy.
    ProjectVersion copyWith(const Changes &changes) const;

    // An unknown status name reads as planned.
    static ProjectVersion fromRecord(const db::VersionRecord &record);
    // Every column present; absent optional fields as NULL.
    db::VersionsCompanion toCompanion() const;

private:
    Fields m_f;
};

} // namespace tovrin
