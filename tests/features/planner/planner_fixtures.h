/*
 * Builds the blocks, tasks and moments that the planner tests compare, with fixed project details
 * so that a test names just what it is about. Dates become local times as each helper runs, so a
 * test that needs a certain zone must set its guard before it calls them.
 */
#pragma once

#include "features/planner/domain/planner_service.h"
#include "features/planner/domain/reminder_usecases.h"
#include "features/tasks/domain/task.h"
#include "support/zone_guard.h"

#include <QDateTime>
#include <QTimeZone>

#include <ctime>

namespace tovrin::test {

const QString kDash = QString::fromUtf8("\u2013");

// Keeps the order of the reminders, so a comparison with an expected list checks their sorting
// too.
inline QList<QDateTime> momentsOf(const QList<ScheduledReminder> &reminders) {
    QList<QDateTime> moments;
    for (const auto &r : reminders)
        moments.append(r.remindAt);
    return moments;
}


inline QDateTime moment(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Start and end are minutes from midnight, and the mask holds Monday in its lowest bit, so 64 is
// Sunday. An end date equal to the start date makes a one-time block; without one the block
// repeats with no end.
inline TimeBlock timeBlock(const QString &id, qint64 start, qint64 end, qint64 mask, const QDate &startsOn,
                           std::optional<QDate> endsOn = std::nullopt, std::optional<QString> title = std::nullopt) {
    return TimeBlock({.id = id,
                      .projectId = QStringLiteral("p1"),
                      .projectKey = QStringLiteral("TVK"),
                      .projectName = QStringLiteral("Tovrin Desktop"),
                      .projectColor = 0xff336699,
                      .title = std::move(title),
                      .startMinute = start,
                      .endMinute = end,
                      .weekdayMask = mask,
                      .startsOn = startsOn.startOfDay(),
                      .endsOn = endsOn ? std::optional<QDateTime>(endsOn->startOfDay()) : std::nullopt});
}

// The offsets are minutes before the start: {10, 0} on a 9:00 block asks for reminders at 8:50 and
// 9:00.
inline PlannedBlock planned(const TimeBlock &block, QList<int> offsets = {10, 0}) { return {block, std::move(offsets)}; }

inline Task reminderTask(const QString &id, std::optional<QDateTime> due, std::optional<QDateTime> remind,
                         TaskStatus status = TaskStatus::todo, const QString &title = QStringLiteral("Write notes"),
                         const QString &projectId = QStringLiteral("p1"), qint64 number = 7) {
    return Task({.id = id,
                 .projectId = projectId,
                 .projectKey = QStringLiteral("TVK"),
                 .number = number,
                 .keySuffix = QStringLiteral("abc"),
                 .title = title,
                 .status = status,
                 .dueDate = std::move(due),
                 .remindAt = std::move(remind),
                 .createdAt = moment(2026, 1, 1),
                 .updatedAt = moment(2026, 1, 1)});
}

// Sets TZ for one test and restores it afterwards.
using TzGuard = ZoneGuard;

} // namespace tovrin::test
