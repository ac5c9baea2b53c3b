/*
 * Measures focus sessions and carries them between database rows and values. Durations take the
 * current time as an argument, so a running session can be measured without reading a clock here.
 * Ending a session makes a copy with an end time; the value it was made from stays as it was.
 */
#include "features/focus/domain/work_session.h"

#include "core/db/table.h"

#include <algorithm>

namespace tovrin {

std::chrono::milliseconds WorkSession::elapsed(const QDateTime &now) const {
    const QDateTime &end = m_f.endedAt ? *m_f.endedAt : now;
    // A start at 10:05 with an end at 10:00 gives 0, not minus five minutes.
    return std::chrono::milliseconds(std::max<qint64>(0, m_f.startedAt.msecsTo(end)));
}

qint64 WorkSession::minutes(const QDateTime &now) const {
    // 119 seconds count as 1 minute.
    return std::chrono::duration_cast<std::chrono::minutes>(elapsed(now)).count();
}

WorkSession WorkSession::copyWith(const QDateTime &endedAt) const {
    Fields f = m_f;
    f.endedAt = endedAt;
    return WorkSession(std::move(f));
}

WorkSession WorkSession::fromRecord(const db::WorkSessionRecord &record, const QString &projectKey,
                                    const QString &projectName) {
    return WorkSession({.id = record.id,
                        .projectId = record.projectId,
                        .projectKey = projectKey,
                        .projectName = projectName,
                        .taskId = record.taskId,
                        .startedAt = record.startedAt,
                        .endedAt = record.endedAt});
}

db::WorkSessionsCompanion WorkSession::toCompanion() const {
    return {.id = m_f.id,
            .projectId = m_f.projectId,
            .taskId = m_f.taskId,
            .startedAt = m_f.startedAt,
            .endedAt = m_f.endedAt};
}

bool operator==(const WorkSession &a, const WorkSession &b) {
    return a.id() == b.id() && a.startedAt() == b.startedAt() && a.endedAt() == b.endedAt() && a.taskId() == b.taskId();
}

// Hashes the same four fields that operator== compares, so equal sessions get equal hashes. A
// field added here must be compared there too.
size_t qHash(const WorkSession &s, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.id());
    seed = combine(seed, s.startedAt());
    seed = combine(seed, db::fieldHash(s.endedAt()));
    seed = combine(seed, db::fieldHash(s.taskId()));
    return seed;
}

} // namespace tovrin
