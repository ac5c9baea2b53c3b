/*
 * Turns planned blocks and tasks into scheduled desktop notifications and passes clicks on them to
 * one handler. syncAll() prepares the scheduler through init() if needed, plans, cancels what was
 * scheduled and schedules afresh. Clicks come back from the scheduler as payload text through
 * receiveTap(), which calls the handler or keeps the click until one is set. The scheduler's fired
 * and clockChanged signals are passed on as plansStale.
 */
#include "features/planner/reminders/reminder_service.h"

#include "core/utils/app_logger.h"
#include "features/planner/domain/reminder_usecases.h"

#include <QTimeZone>

#include <stdexcept>

namespace tovrin {

namespace {

// Call only inside a catch block: the bare throw raises the exception being handled again, and
// without one it ends the program.
QString describeCurrent() {
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ReminderService::ReminderService(std::shared_ptr<NotificationScheduler> scheduler, Clock clock, QObject *parent)
    : QObject(parent), m_scheduler(std::move(scheduler)),
      m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)) {}

// m_initialized is set last, so an exception on the way leaves the service uninitialised and the
// next call repeats the steps. Unique connections keep such a repeat from delivering a click or
// signal twice.
QCoro::Task<> ReminderService::init() {
    if (m_initialized)
        co_return;
    // Moments are local date-times, so the zone in force is the system's.
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid()) {
        AppLogger::warn(QStringLiteral("Could not resolve local timezone via the system zone database: no valid zone"));
        zone = QTimeZone::utc();
        AppLogger::warn(QStringLiteral("Could not resolve local timezone, using UTC: ") + QString::fromUtf8(zone.id()));
    }
    if (!m_scheduler)
        throw std::runtime_error("no notification service");
    m_scheduler->initialize(QStringLiteral("Tovrin"));
    connect(m_scheduler.get(), &NotificationScheduler::activated, this, &ReminderService::receiveTap, Qt::UniqueConnection);
    connect(m_scheduler.get(), &NotificationScheduler::fired, this, &ReminderService::plansStale, Qt::UniqueConnection);
    connect(m_scheduler.get(), &NotificationScheduler::clockChanged, this, &ReminderService::plansStale,
            Qt::UniqueConnection);
    // A desktop notification never starts the program, so there is no launch payload to read.
    m_initialized = true;
    AppLogger::info(QStringLiteral("ReminderService initialized. tz.local=") + QString::fromUtf8(zone.id()));
}

// Nothing is asked of the user here: "granted" means that init() succeeded, and a missing
// scheduler gives false.
QCoro::Task<bool> ReminderService::requestPermissions() {
    try {
        auto start = init();
        co_await start;
        AppLogger::info(QStringLiteral("Notification permission -> granted:true"));
        co_return true;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Notification permission request failed: ") + describeCurrent());
        co_return false;
    }
}

QCoro::Task<bool> ReminderService::syncAll(QList<PlannedBlock> blocks, QHash<QString, QString> projectNames,
                                           QList<Task> tasks) {
    try {
        auto start = init();
        co_await start;
        const QDateTime now = m_clock();
        // Planned before anything is cancelled: if planning throws, the notifications scheduled
        // earlier stay in place.
        const QList<ScheduledReminder> planned = ReminderUsecases::plan(blocks, tasks, now, projectNames);
        m_scheduler->cancelAll();
        // An empty plan is a success: the old notifications are already cancelled and nothing
        // takes their place.
        if (planned.isEmpty()) {
            AppLogger::info(QStringLiteral("Reminder sync done. scheduled=0"));
            co_return true;
        }
        // Counts accepted reminders only. With five planned and one already past, the log says
        // scheduled=4 and the result is still true.
        int scheduled = 0;
        for (const ScheduledReminder &r : planned) {
            // One moment that passed while planning must not cost every other reminder.
            if (!m_scheduler->schedule({r.id, r.title, r.body, r.remindAt, ReminderUsecases::payloadText(r.payload)})) {
                AppLogger::info(QStringLiteral("Reminder %1 skipped: its moment has passed").arg(r.id));
                continue;
            }
            ++scheduled;
        }
        AppLogger::info(QStringLiteral("Reminder sync done. scheduled=%1 pending=%2")
                            .arg(scheduled)
                            .arg(m_scheduler->pendingCount()));
        co_return true;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Reminder sync skipped: ") + describeCurrent());
        co_return false;
    }
}

// Needs no init(); without a scheduler there is nothing to cancel.
QCoro::Task<> ReminderService::cancelAll() {
    if (m_scheduler)
        m_scheduler->cancelAll();
    co_return;
}

void ReminderService::setOnNotificationTap(NotificationTapHandler handler) {
    m_handler = std::move(handler);
    if (m_handler && m_waitingTap) {
        // The slot is emptied before the handler runs, so a handler that sets a new handler does
        // not get the same click again.
        const NotificationPayload payload = *std::exchange(m_waitingTap, std::nullopt);
        m_handler(payload);
    }
}

// Only one click is kept while no handler is set, and a later one replaces it. Payloads that parse
// to nothing are dropped.
void ReminderService::receiveTap(const QString &payloadText) {
    const NotificationPayload payload = ReminderUsecases::parsePayload(payloadText);
    if (payload.isEmpty())
        return;
    if (m_handler)
        m_handler(payload);
    else
        m_waitingTap = payload;
}

} // namespace tovrin
