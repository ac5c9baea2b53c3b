#pragma once

#include "core/db/tables/work_sessions_table.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace tovrin {

// One focus session against one project and optionally one task: an immutable value. It runs
// while it has no end.
class WorkSession {
public:
    struct Fields {
        // Random UUID v4 text, made at the start.
        QString id{};
        QString projectId{};
        // Read from the project row; not stored with the session.
        QString projectKey{};
        QString projectName{};
        std::optional<QString> taskId{};
        QDateTime startedAt{};
        std::optional<QDateTime> endedAt{};
    };

    WorkSession() = default;
    explicit WorkSession(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &projectId() const { return m_f.projectId; }
    const QString &projectKey() const { return m_f.projectKey; }
    const QString &projectName() const { return m_f.projectName; }
    const std::optional<QString> &taskId() const { return m_f.taskId; }
    const QDateTime &startedAt() const { return m_f.startedAt; }
    const std::optional<QDateTime> &endedAt() const { return m_f.endedAt; }
    const Fields &fields() const { return m_f; }

    bool isRunning() const { return !m_f.endedAt.has_value(); }

    // End minus start; for a running session `now` minus start. Never negative: an end before
    // the start (clocks of two devices disagreeing) counts as no time rather than minus time.
    std::chrono::milliseconds elapsed(const QDateTime &now) const;
    // The whole minutes of elapsed, truncated.
    qint64 minutes(const QDateTime &now) const;

    WorkSession copyWith(const QDateTime &endedAt) const;

    // Reads a work_sessions row; key and name come from the joined project.
    static WorkSession fromRecord(const db::WorkSessionRecord &record, const QString &projectKey,
                                  const QString &projectName);
    // All five columns present; an absent task or end is written as NULL.
    db::WorkSessionsCompanion toCompanion() const;

private:
    Fields m_f;
};

// Equal when id, start, end and task are equal; the project fields take no part.
bool operator==(const WorkSession &a, const WorkSession &b);
size_t qHash(const WorkSession &session, size_t seed = 0);

} // namespace tovrin
