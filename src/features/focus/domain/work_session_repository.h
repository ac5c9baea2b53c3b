#pragma once

#include "core/db/query_stream.h"
#include "features/focus/domain/work_session.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

template <class T>
using SessionStream = std::shared_ptr<db::QueryStream<T>>;

// The store of focus sessions. Every read joins the session's project, so a session whose
// project row is gone is never returned. No operation catches; database failures reach the caller.
class WorkSessionRepository {
public:
    virtual ~WorkSessionRepository() = default;

    virtual QCoro::Task<void> create(WorkSession session) = 0;
    // Rewrites all five columns of the row with the session's id; no row, no change.
    virtual QCoro::Task<void> update(WorkSession session) = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
    // The running session with the latest start.
    virtual QCoro::Task<std::optional<WorkSession>> findRunning() = 0;
    // Every running session, latest start first: sync can bring more than one.
    virtual QCoro::Task<QList<WorkSession>> findAllRunning() = 0;
    virtual SessionStream<std::optional<WorkSession>> watchRunning() = 0;
    // Sessions that overlap [from, to): started before `to` and running or ended after `from`
    // (both bounds strict), earliest start first.
    virtual QCoro::Task<QList<WorkSession>> fetchBetween(QDateTime from, QDateTime to) = 0;
    // The same sessions, read again after each change.
    virtual SessionStream<QList<WorkSession>> watchBetween(QDateTime from, QDateTime to) = 0;
    // Every session, latest start first.
    virtual SessionStream<QList<WorkSession>> watchAll() = 0;
};

} // namespace tovrin
