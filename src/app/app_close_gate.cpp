#include "app/app_close_gate.h"

#include "core/db/app_database.h"
#include "core/utils/app_logger.h"
#include "core/utils/pending_edits.h"
#include "core/utils/work_in_flight.h"

#include <QCloseEvent>
#include <QQuickWindow>

namespace tovrin {

AppCloseGate::AppCloseGate(QQuickWindow *window, PendingEdits *edits, DatabaseOf database, WorkOf work,
                           std::chrono::milliseconds bound, QObject *parent)
    : QObject(parent), m_window(window), m_edits(edits), m_database(std::move(database)), m_work(std::move(work)) {
    m_bound.setSingleShot(true);
    m_bound.setInterval(bound);
    connect(&m_bound, &QTimer::timeout, this, [this] { release(true); });
    if (m_window)
        m_window->installEventFilter(this);
}

AppCloseGate::~AppCloseGate() {
    if (m_window)
        m_window->removeEventFilter(this);
}

bool AppCloseGate::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window || event->type() != QEvent::Close || m_released)
        return QObject::eventFilter(watched, event);
    // Refused for now: a close that is let through ends the program before the writes are done.
    event->ignore();
    if (!m_closing)
        begin();
    return true;
}

void AppCloseGate::begin() {
    m_closing = true;
    // Each editor queues its write before this returns.
    if (m_edits)
        m_edits->commitAll();
    db::AppDatabase *database = m_database ? m_database() : nullptr;
    WorkInFlight *work = m_work ? m_work() : nullptr;
    // Work owed at the close (ending a session kept in memory only) starts within the same bound.
    if (work)
        work->announceClosing();
    const bool databaseBusy = database && database->hasPendingWork();
    const bool workBusy = work && work->busy();
    if (!databaseBusy && !workBusy) {
        // Out of the close event's delivery before the window goes.
        QMetaObject::invokeMethod(this, [this] { release(false); }, Qt::QueuedConnection);
        return;
    }
    // Both are watched: the work in flight may still queue database jobs, and the other way round.
    if (database) {
        m_waitedFor = database;
        connect(database, &db::AppDatabase::workSettled, this, [this] { release(false); }, Qt::QueuedConnection);
        // A database gone meanwhile has nothing left to wait for.
        connect(database, &QObject::destroyed, this, [this] { release(false); }, Qt::QueuedConnection);
    }
    if (work) {
        m_workWaitedFor = work;
        connect(work, &WorkInFlight::settled, this, [this] { release(false); }, Qt::QueuedConnection);
        connect(work, &QObject::destroyed, this, [this] { release(false); }, Qt::QueuedConnection);
    }
    m_bound.start();
}

bool AppCloseGate::stillBusy() const {
    return (m_waitedFor && m_waitedFor->hasPendingWork()) || (m_workWaitedFor && m_workWaitedFor->busy());
}

void AppCloseGate::release(bool timedOut) {
    // A job queued while the queued settle was on its way is waited for too.
    if (!timedOut && stillBusy())
        return;
    if (m_released)
        return;
    m_released = true;
    m_bound.stop();
    if (m_waitedFor)
        disconnect(m_waitedFor, nullptr, this, nullptr);
    if (m_workWaitedFor)
        disconnect(m_workWaitedFor, nullptr, this, nullptr);
    if (timedOut && m_waitedFor && m_waitedFor->hasPendingWork())
        AppLogger::warn(QStringLiteral("Closing while the database is still busy after %1 ms: the latest changes may not be stored")
                            .arg(m_bound.interval()));
    if (timedOut && m_workWaitedFor && m_workWaitedFor->busy())
        AppLogger::warn(QStringLiteral("Closing while other work is still running after %1 ms")
                            .arg(m_bound.interval()));
    emit released();
    if (m_window)
        m_window->close();
}

} // namespace tovrin
