#pragma once

#include "features/planner/domain/planner_service.h"
#include "features/planner/reminders/reminder_service.h"
#include "features/tasks/domain/task_service.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tovrin {

// Keeps the planned reminders in step with blocks, tasks and projects: a burst of changes leads
// to one reminder sync after the wait. Syncs never overlap; one asked for meanwhile runs after.
class ReminderSyncNotifier : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // A notifier that watches nothing (for fakes).
    explicit ReminderSyncNotifier(QObject *parent = nullptr);
    ReminderSyncNotifier(std::shared_ptr<ReminderService> reminders, std::shared_ptr<PlannerService> planner,
                         std::shared_ptr<TaskService> tasks, std::shared_ptr<ProjectService> projects,
                         Clock clock = {}, std::chrono::milliseconds wait = std::chrono::milliseconds(400),
                         QObject *parent = nullptr);

    // The time of the last successful sync.
    std::optional<QDateTime> state() const { return m_lastSync; }
    bool isSyncWaiting() const { return m_wait.isActive(); }

    // Gathers blocks, schedulable tasks and project names and plans every reminder; never raises.
    virtual QCoro::Task<> syncNow();
    // Whether notifications can be shown; when they can, syncs at once.
    virtual QCoro::Task<bool> requestPermissionsAndSync();
    // (Re)starts the wait before a sync.
    void scheduleSync();

Q_SIGNALS:
    void syncScheduled();
    // One pass of syncNow finished (successful or not).
    void syncFinished();

protected:
    std::optional<QDateTime> m_lastSync;

private:
    QCoro::Task<> syncOnce();

    std::shared_ptr<ReminderService> m_reminders;
    std::shared_ptr<PlannerService> m_planner;
    std::shared_ptr<TaskService> m_tasks;
    std::shared_ptr<ProjectService> m_projects;
    Clock m_clock;
    QTimer m_wait;
    std::shared_ptr<void> m_blockStream;
    std::shared_ptr<void> m_taskStream;
    std::shared_ptr<void> m_projectStream;
    std::optional<QString> m_taskSignature;
    bool m_running = false;
    bool m_again = false;
};

} // namespace tovrin
