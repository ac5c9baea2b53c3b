#pragma once

#include "features/planner/domain/planner_service.h"
#include "features/planner/domain/scheduled_reminder.h"
#include "features/tasks/domain/task.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace tovrin {

// Turns blocks and open tasks into the set of reminders to schedule.
class ReminderUsecases {
public:
    static constexpr int kMaxReminders = 64;
    static constexpr int kBlockBudget = 30;
    static constexpr int kTaskBudget = 25;
    static constexpr int kOtherBudget = 9;

    // The block's reminders after `now`, earliest first: one-time blocks on their date, dated
    // blocks day by day up to 64, open-ended weekly blocks once per weekday (repeat weekly).
    static QList<ScheduledReminder> forBlock(const PlannedBlock &block, const QDateTime &now);
    // Remind and due times after `now` of the tasks that are not done, earliest first; a due time
    // equal to the remind time gives only the reminder.
    static QList<ScheduledReminder> forTasks(const QList<Task> &tasks, const QDateTime &now,
                                             const QHash<QString, QString> &projectNames);
    // What one reminder sync schedules: applyBudget of every block's reminders (merged, earliest
    // first), no other reminders and the task reminders. Only the reminders kept are made.
    static QList<ScheduledReminder> plan(const QList<PlannedBlock> &blocks, const QList<Task> &tasks,
                                         const QDateTime &now, const QHash<QString, QString> &projectNames);
    // The earliest 30 block, 25 task and 9 other reminders, earliest first, at most 64.
    static QList<ScheduledReminder> applyBudget(const QList<ScheduledReminder> &blocks,
                                                const QList<ScheduledReminder> &others,
                                                const QList<ScheduledReminder> &tasks);
    // Earliest first; equal moments keep their order.
    static void sortByTime(QList<ScheduledReminder> &list);
    // FNV-1a of the parts in order, low 31 bits: the same in every run.
    static int notificationId(const QStringList &parts);
    // Changes with a task's key, title, status, due or remind time, and with tasks added or
    // removed; not with their order or other fields.
    static QString taskSignature(const QList<Task> &tasks);
    // The payload as a URL query without "?", and back; unusable text gives an empty map.
    static QString payloadText(const NotificationPayload &payload);
    static NotificationPayload parsePayload(const QString &text);
};

} // namespace tovrin
