#pragma once

#include "core/platform/notification_scheduler.h"
#include "features/planner/domain/planner_service.h"
#include "features/planner/domain/scheduled_reminder.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

using NotificationTapHandler = std::function<void(const NotificationPayload &)>;

// Puts the planned reminders on the desktop's notifications and routes their clicks. One per
// program; everything runs on the UI thread.
class ReminderService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit ReminderService(std::shared_ptr<NotificationScheduler> scheduler = {}, Clock clock = {},
                             QObject *parent = nullptr);

    // Once per service; later calls return at once. A missing notification service is raised and
    // the next call tries again.
    virtual QCoro::Task<> init();
    // Whether notifications can be shown; never raises.
    virtual QCoro::Task<bool> requestPermissions();
    // Replaces every planned notification with the reminders of these blocks and tasks. A moment
    // that passed meanwhile is skipped with a log line; false (logged) when nothing could be planned.
    virtual QCoro::Task<bool> syncAll(QList<PlannedBlock> blocks, QHash<QString, QString> projectNames, QList<Task> tasks);
    virtual QCoro::Task<> cancelAll();
    // Delivers a click that arrived before any handler at once, then forgets it.
    virtual void setOnNotificationTap(NotificationTapHandler handler);
    // A clicked notification's payload text.
    void receiveTap(const QString &payloadText);

Q_SIGNALS:
    // A reminder was shown, a day began, the zone changed or the machine woke: the next weekly
    // reminders and those left out by the budget need planning again.
    void plansStale();

protected:
    bool m_initialized = false;

private:
    std::shared_ptr<NotificationScheduler> m_scheduler;
    Clock m_clock;
    NotificationTapHandler m_handler;
    std::optional<NotificationPayload> m_waitingTap;
};

} // namespace tovrin
