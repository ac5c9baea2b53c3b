#pragma once

#include "core/db/tables/release_notes_table.h"
#include "core/enums/roadmap_enums.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovrin {

// One generated release note entry of a version. An immutable value without value equality,
// like the other roadmap records.
class ReleaseNote {
public:
    struct Fields {
        QString id{};
        QString versionId{};
        // The phase whose task it was drafted from; none once that phase is deleted.
        std::optional<QString> scopePhaseId{};
        ReleaseNoteKind kind = ReleaseNoteKind::feature;
        // The task's title when drafted, later the user's wording.
        QString summary{};
        // The key of the task it was drafted from; drafting never lists a key twice.
        std::optional<QString> taskKey{};
        bool isEdited = false;
        qint64 sortOrder = 0;
        QDateTime createdAt{};
        QDateTime updatedAt{};
    };

    ReleaseNote() = default;
    explicit ReleaseNote(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &versionId() const { return m_f.versionId; }
    const std::optional<QString> &scopePhaseId() const { return m_f.scopePhaseId; }
    ReleaseNoteKind kind() const { return m_f.kind; }
    const QString &summary() const { return m_f.summary; }
    const std::optional<QString> &taskKey() const { return m_f.taskKey; }
    bool isEdited() const { return m_f.isEdited; }
    qint64 sortOrder() const { return m_f.sortOrder; }
    const QDateTime &createdAt() const { return m_f.createdAt; }
    const QDateTime &updatedAt() const { return m_f.updatedAt; }
    const Fields &fields() const { return m_f; }

    // The user's wording: the copy is always marked edited, even when the summary is unchanged.
    ReleaseNote copyWith(const QString &summary, const QDateTime &updatedAt) const;

    // An unknown kind name reads as feature.
    static ReleaseNote fromRecord(const db::ReleaseNoteRecord &record);
    // Every column present; absent optional fields as NULL.
    db::ReleaseNotesCompanion toCompanion() const;

private:
    Fields m_f;
};

} // namespace tovrin
