/*
 * Watches blocks, tasks and projects and has the reminder service plan again when they change.
 * Changes and the service's plansStale signal start a single-shot timer through scheduleSync();
 * its timeout runs syncNow(), which repeats syncOnce() until no further request came in during a
 * pass. syncOnce() reads fresh data from the services and does not use the lists the streams
 * delivered.
 */
#include "features/planner/reminders/reminder_sync_notifier.h"

#include "core/utils/app_logger.h"
#include "features/planner/domain/reminder_usecases.h"

#include <QPointer>
#include <QSet>

#include <qcoro/qcorosignal.h>

namespace tovrin {

// With m_reminders left null, the public operations return early and no timer is started.
ReminderSyncNotifier::ReminderSyncNotifier(QObject *parent) : QObject(parent) {}

ReminderSyncNotifier::ReminderSyncNotifier(std::shared_ptr<ReminderService> reminders,
                                           std::shared_ptr<PlannerService> planner, std::shared_ptr<TaskService> tasks,
                                           std::shared_ptr<ProjectService> projects, Clock clock,
                                           std::chrono::milliseconds wait, QObject *parent)
    : QObject(parent), m_reminders(std::move(reminders)), m_planner(std::move(planner)), m_tasks(std::move(tasks)),
      m_projects(std::move(projects)), m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)) {
    m_wait.setSingleShot(true);
    // A coarse timer may fire 5% early.
    m_wait.setTimerType(Qt::PreciseTimer);
    m_wait.setInterval(int(wait.count()));
    connect(&m_wait, &QTimer::timeout, this, [this] { syncNow(); });
    connect(m_reminders.get(), &ReminderService::plansStale, this, &ReminderSyncNotifier::scheduleSync);

    auto blocks = m_planner->watchAll();
    blocks->onValue(this, [this](const QList<TimeBlock> &) { scheduleSync(); });
    // The members hold the streams only to keep them alive; their type is not needed again.
    m_blockStream = blocks;
    auto taskList = m_tasks->watchAll();
    taskList->onValue(this, [this](const QList<Task> &list) {
        // Task edits that leave the signature as it was cause no sync. The first list always does,
        // because no signature is stored yet.
        QString signature = ReminderUsecases::taskSignature(list);
        if (m_taskSignature == signature)
            return;
        m_taskSignature = std::move(signature);
        scheduleSync();
    });
    m_taskStream = taskList;
    auto projectList = m_projects->watchAll();
    // A renamed project changes the titles of its tasks' reminders.
    projectList->onValue(this, [this](const QList<Project> &) { scheduleSync(); });
    m_projectStream = projectList;
}

// Starting a running timer begins its interval anew. With the default 400 ms, changes at 0 and 300
// ms lead to one sync at about 700 ms.
void ReminderSyncNotifier::scheduleSync() {
    if (!m_reminders)
        return;
    m_wait.start();
    emit syncScheduled();
}

QCoro::Task<> ReminderSyncNotifier::syncNow() {
    if (!m_reminders)
        co_return;
    QPointer<ReminderSyncNotifier> self(this);
    // A request during a pass starts no second one. Two callers arriving while the first pass runs
    // both set m_again, share one extra pass and resume on the same syncFinished.
    if (m_running) {
        // Plans built from older data must not outlive this request: run once more afterwards.
        m_again = true;
        co_await qCoro(this, &ReminderSyncNotifier::syncFinished);
        co_return;
    }
    m_running = true;
    do {
        // Cleared before the pass starts, so that a request made during it is noticed by the loop
        // condition.
        m_again = false;
        auto pass = syncOnce();
        co_await pass;
        if (!self)
            co_return;
    } while (m_again);
    // Cleared before the signal, so a caller resumed by it can start a new sync at once. The
    // signal comes once, after the last pass.
    m_running = false;
    emit syncFinished();
}

// Lets no exception out: one escaping would leave m_running set in syncNow(), and every later
// request would wait for a signal that does not come. After each wait self is checked before a
// member is used.
QCoro::Task<> ReminderSyncNotifier::syncOnce() {
    QPointer<ReminderSyncNotifier> self(this);
    try {
        auto blocksJob = m_planner->fetchAll();
        QList<PlannedBlock> blocks = co_await blocksJob;
        if (!self)
            co_return;
        auto tasksJob = m_tasks->schedulableTasks();
        QList<Task> tasks = co_await tasksJob;
        if (!self)
            co_return;
        // A set, so a project with many tasks is looked up once. One that is not found simply has
        // no entry in the names.
        QSet<QString> projectIds;
        for (const Task &task : std::as_const(tasks))
            projectIds.insert(task.projectId());
        QHash<QString, QString> names;
        for (const QString &id : std::as_const(projectIds)) {
            auto lookup = m_projects->findById(id);
            const std::optional<Project> project = co_await lookup;
            if (!self)
                co_return;
            if (project)
                names.insert(id, project->name());
        }
        auto sync = m_reminders->syncAll(std::move(blocks), std::move(names), std::move(tasks));
        const bool done = co_await sync;
        // A failed sync keeps the time of the last one that worked.
        if (self && done)
            m_lastSync = m_clock();
    } catch (...) {
        QString what = QStringLiteral("unknown error");
        try {
            throw;
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        AppLogger::warn(QStringLiteral("Reminder sync failed: ") + what);
    }
}

QCoro::Task<bool> ReminderSyncNotifier::requestPermissionsAndSync() {
    if (!m_reminders)
        co_return false;
    QPointer<ReminderSyncNotifier> self(this);
    // The pending wait is dropped because a sync follows directly if permission is given. It is
    // stopped again after the answer, since a change may have restarted it meanwhile and the sync
    // about to begin reads current data.
    m_wait.stop();
    auto ask = m_reminders->requestPermissions();
    const bool granted = co_await ask;
    if (!self)
        co_return granted;
    if (granted) {
        m_wait.stop();
        auto sync = syncNow();
        co_await sync;
        if (self)
            m_wait.stop();
    }
    co_return granted;
}

} // namespace tovrin
