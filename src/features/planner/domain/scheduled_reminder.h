#pragma once

#include "core/enums/enum_names.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>
#include <string_view>

namespace tovrin {

// What a tapped reminder hands back: "type" with "blockId", or with "taskId" and "projectId".
using NotificationPayload = QMap<QString, QString>;

enum class ReminderKind { blockStarting, blockEnding, taskDue, taskReminder };
enum class ReminderRepeat { once, weekly };

template <> struct EnumNames<ReminderKind> {
    static constexpr std::string_view typeName = "ReminderKind";
    static constexpr std::array<std::string_view, 4> names{"blockStarting", "blockEnding", "taskDue", "taskReminder"};
};
template <> struct EnumNames<ReminderRepeat> {
    static constexpr std::string_view typeName = "ReminderRepeat";
    static constexpr std::array<std::string_view, 2> names{"once", "weekly"};
};

// One local notification at one moment.
struct ScheduledReminder {
    // Stable for the same block, day or weekday and offset (or task and time); 0 <= id < 2^31.
    int id = 0;
    ReminderKind kind = ReminderKind::blockStarting;
    QString title;
    QString body;
    QDateTime remindAt;
    // Weekly marks the reminders of open-ended blocks, planned again for the following week.
    ReminderRepeat repeat = ReminderRepeat::once;
    NotificationPayload payload;

    bool operator==(const ScheduledReminder &) const = default;
};

size_t qHash(const ScheduledReminder &reminder, size_t seed = 0);

} // namespace tovrin
