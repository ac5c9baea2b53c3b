#pragma once

#include "core/db/tables/scope_phases_table.h"
#include "core/enums/roadmap_enums.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovrin {

// One phase inside a roadmap scope. Tasks point at their phase; the phase does not list them.
// An immutable value without value equality, like the other roadmap records.
class ScopePhase {
public:
    struct Fields {
        QString id{};
        QString scopeId{};
        QString name{};
        // Only ever set by sync; kept and written back unchanged.
        std::optional<QString> goal{};
        DeliveryStatus status = DeliveryStatus::planned;
        std::optional<QDateTime> deadline{};
        // When the phase was last finished.
        std::optional<QDateTime> finishedAt{};
        // The version this phase ships in; overrides its scope's default version.
        std::optional<QString> versionId{};
        qint64 sortOrder = 0;
        QDateTime createdAt{};
        QDateTime updatedAt{};
    };

    // An empty optional keeps the field; a clear flag empties its field and wins over a value.
    struct Changes {
        std::optional<QString> name{};
        std::optional<DeliveryStatus> status{};
        std::optional<QDateTime> deadline{};
        bool clearDeadline = false;
        std::optional<QDateTime> finishedAt{};
        bool clearFinishedAt = false;
        std::optional<QString> versionId{};
        bool clearVersion = false;
        std::optional<qint64> sortOrder{};
        std::optional<QDateTime> updatedAt{};
    };

    ScopePhase() = default;
    explicit ScopePhase(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &scopeId() const { return m_f.scopeId; }
    const QString &name() const { return m_f.name; }
    const std::optional<QString> &goal() const { return m_f.goal; }
    DeliveryStatus status() const { return m_f.status; }
    const std::optional<QDateTime> &deadline() const { return m_f.deadline; }
    const std::optional<QDateTime> &finishedAt() const { return m_f.finishedAt; }
    const std::optional<QString> &versionId() const { return m_f.versionId; }
    qint64 sortOrder() const { return m_f.sortOrder; }
    const QDateTime &createdAt() const { return m_f.createdAt; }
    const QDateTime &updatedAt() const { return m_f.updatedAt; }
    const Fields &fields() const { return m_f; }

    // The goal and the owning scope are never changed by a copy.
    ScopePhase copyWith(const Changes &changes) const;

    // An unknown status name reads as planned.
    static ScopePhase fromRecord(const db::ScopePhaseRecord &record);
    // Every column present; absent optional fields as NULL.
    db::ScopePhasesCompanion toCompanion() const;

private:
    Fields m_f;
};

} // namespace tovrin
