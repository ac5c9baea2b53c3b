#pragma once

#include "features/focus/domain/work_session.h"
#include "features/focus/domain/work_session_repository.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// Starts and stops focus sessions: at most one runs, and a session shorter than a minute is not
// kept.
class FocusService {
public:
    using Clock = std::function<QDateTime()>;
    using IdGenerator = std::function<QString()>;

    // The shortest session that is kept.
    static constexpr qint64 kMinimumKeptMs = 60'000;

    explicit FocusService(std::shared_ptr<WorkSessionRepository> repository, Clock clock = {},
                          IdGenerator newId = {});

    static QString newId();

    // Closes every running session (the latest at the new start, any older one where the next
    // newer one began), then stores and returns the new running session. Does not check the
    // project: the caller offers only active projects.
    QCoro::Task<WorkSession> start(QString projectId, QString projectKey, QString projectName,
                                   std::optional<QString> taskId);
    // Ends the running session with the latest start at `now` (the clock when absent) and returns
    // it; a session shorter than a minute is deleted instead. Nothing when nothing ran or the
    // session was dropped.
    QCoro::Task<std::optional<WorkSession>> stop(std::optional<QDateTime> now = std::nullopt);

    SessionStream<std::optional<WorkSession>> watchRunning() { return m_repository->watchRunning(); }
    QCoro::Task<QList<WorkSession>> between(QDateTime from, QDateTime to) {
        return m_repository->fetchBetween(std::move(from), std::move(to));
    }
    SessionStream<QList<WorkSession>> watchAll() { return m_repository->watchAll(); }
    // Sessions that overlap [from, to), as between, read again after each change.
    SessionStream<QList<WorkSession>> watchBetween(QDateTime from, QDateTime to) {
        return m_repository->watchBetween(std::move(from), std::move(to));
    }

private:
    // Ends the session at `end`, or deletes it when it would be shorter than a minute.
    QCoro::Task<std::optional<WorkSession>> endOrDrop(WorkSession session, QDateTime end);

    std::shared_ptr<WorkSessionRepository> m_repository;
    Clock m_clock;
    IdGenerator m_newId;
};

} // namespace tovrin
