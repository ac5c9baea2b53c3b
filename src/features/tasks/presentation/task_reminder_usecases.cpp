/*
 * Works out reminder times and their wording from a given current time, keeping no state.
 * Day-based choices count from local midnight, and labels compare local calendar dates.
 */
#include "features/tasks/presentation/task_reminder_usecases.h"

#include "core/utils/formatters.h"

#include <QTime>

namespace tovrin {

namespace {

QDateTime midnightOf(const QDateTime &now) { return now.toLocalTime().date().startOfDay(); }

} // namespace

QList<ReminderPreset> TaskReminderUsecases::presets(const QDateTime &now) {
    // Seconds are added to the instant, so on a clock-change day "This evening" moves with it.
    const QDateTime m = midnightOf(now);
    // Offsets from midnight: 64,800 s is 18:00, 86,400 + 32,400 is 09:00 tomorrow, and 637,200 is
    // seven days plus nine hours.
    const QList<ReminderPreset> candidates{
        {now.addSecs(3'600), QStringLiteral("In an hour")},
        {m.addSecs(64'800), QStringLiteral("This evening")},
        {m.addSecs(86'400).addSecs(32'400), QStringLiteral("Tomorrow morning")},
        {m.addSecs(637'200), QStringLiteral("Next week")},
    };
    QList<ReminderPreset> offered;
    // Drops times already reached: from 18:00 on, "This evening" is no longer offered.
    for (const ReminderPreset &preset : candidates)
        if (preset.at > now)
            offered.append(preset);
    return offered;
}

// 118,800 s is 33 hours after midnight, so 09:00 tomorrow on days without a clock change.
QDateTime TaskReminderUsecases::defaultFor(const QDateTime &now) { return midnightOf(now).addSecs(118'800); }

QDateTime TaskReminderUsecases::combine(QDate date, int hour, int minute) {
    // If 02:00 jumps to 03:00 and 02:30 is reported invalid, the fallback adds 9,000 s to midnight
    // and gives 03:30.
    const QDateTime wall(date, QTime(hour, minute, 0), Qt::LocalTime);
    if (wall.isValid())
        return wall;
    // A time the clocks skip on a spring-forward night: as many seconds after midnight, which
    // lands just past the gap.
    return date.startOfDay().addSecs(hour * 3'600 + minute * 60);
}

QString TaskReminderUsecases::label(const QDateTime &at, const QDateTime &now) {
    const QDateTime local = at.toLocalTime();
    // Counts date changes, not 24-hour spans: at 23:50, a reminder for 00:10 is already
    // "Tomorrow".
    const qint64 days = now.toLocalTime().date().daysTo(local.date());
    QString day;
    if (days == 0)
        day = QStringLiteral("Today");
    else if (days == 1)
        day = QStringLiteral("Tomorrow");
    else if (days == -1)
        day = QStringLiteral("Yesterday");
    else
        day = Formatters::date(local);
    return day + QStringLiteral(" at ") + Formatters::time(local);
}

QString TaskReminderUsecases::summary(const std::optional<QDateTime> &at, const QDateTime &now) {
    if (!at)
        return kNone;
    if (isPast(*at, now))
        return label(*at, now) + kPassed;
    return label(*at, now);
}

} // namespace tovrin
