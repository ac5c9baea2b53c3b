/*
 * Checks, converts and words the values of a planner block. Times are minutes since midnight and
 * weekdays are bits of a mask, Monday lowest, so the checks and conversions are plain arithmetic.
 * The functions keep no state and depend on their arguments alone. The offset pair at the end
 * translates between a list of numbers and its stored text.
 */
#include "features/planner/domain/planner_rules.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace tovrin {

bool PlannerRules::blockRuleHolds(qint64 weekdayMask, qint64 startMinute, qint64 endMinute) {
    // An end of 1440 is midnight at the close of the day, so 1380 to 1440 holds. Equal start and
    // end fail, and so does a block running past midnight.
    return weekdayMask != 0 && startMinute >= 0 && endMinute <= 1440 && startMinute < endMinute;
}

QList<int> PlannerRules::weekdaysFromMask(qint64 mask) {
    QList<int> days;
    // Day n sits at bit n - 1: mask 5 has bits 0 and 2 set and gives 1 and 3, Monday and
    // Wednesday. Higher bits are ignored.
    for (int day = 1; day <= 7; ++day)
        if (mask & (qint64(1) << (day - 1)))
            days.append(day);
    return days;
}

qint64 PlannerRules::maskFromWeekdays(const QSet<int> &weekdays) {
    qint64 mask = 0;
    for (int day : weekdays)
        if (day >= 1 && day <= 7)
            mask |= qint64(1) << (day - 1);
    return mask;
}

bool PlannerRules::isOneTime(const QDateTime &startsOn, const std::optional<QDateTime> &endsOn) {
    // Without an end the block repeats without limit, so it is not one-time. Times of day play no
    // part.
    return endsOn && endsOn->date() == startsOn.date();
}

bool PlannerRules::isOneTime(const TimeBlock &block) { return isOneTime(block.startsOn(), block.endsOn()); }

std::optional<QString> PlannerRules::validateRepeatEnd(const std::optional<QDateTime> &repeatEnd, const QDateTime &start) {
    if (repeatEnd && repeatEnd->date() < start.date())
        return QStringLiteral("The repeat ends before it starts.");
    return std::nullopt;
}

QString PlannerRules::formatMinute(qint64 minute) {
    // The modulo wraps 1440 to hour 0. Hours 0 and 12 are both shown as 12: 720 gives 12:00 PM,
    // and 810 gives hour 13, shown as 1:30 PM.
    const qint64 hour = (minute / 60) % 24;
    const qint64 shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(shown)
        .arg(minute % 60, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString PlannerRules::formatRange(qint64 startMinute, qint64 endMinute) {
    return formatMinute(startMinute) + QStringLiteral(" – ") + formatMinute(endMinute);
}

QString PlannerRules::label(const TimeBlock &block) {
    const QString title = block.title().value_or(QString()).trimmed();
    return title.isEmpty() ? block.projectName() : title;
}

QString PlannerRules::lengthText(qint64 startMinute, qint64 endMinute) {
    const qint64 length = endMinute - startMinute;
    QString text = QString::number(length / 60) + u'h';
    if (length % 60 != 0)
        text += QStringLiteral(" %1m").arg(length % 60);
    return text;
}

QString PlannerRules::monthLabel(const QDate &monday) {
    // Fixed English names: the planner's texts do not follow the system language.
    static const std::array<const char *, 12> months{"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
    // Needs a valid date, since the month number is the index. A week that starts on 30 March is
    // labelled March although it ends in April.
    return QStringLiteral("%1 %2").arg(QLatin1String(months[size_t(monday.month() - 1)])).arg(monday.year());
}

QString PlannerRules::plannedText(qint64 minutes) {
    if (minutes == 0)
        return QStringLiteral("Which project gets which hours this week.");
    // Whole hours are shown without a decimal, others rounded to one: 480 gives 8, 450 gives 7.5
    // and 500 gives 8.3.
    const QString hours = minutes % 60 == 0 ? QString::number(minutes / 60) : QString::number(double(minutes) / 60.0, 'f', 1);
    return hours + QStringLiteral("h planned this week.");
}

QList<int> PlannerRules::parseOffsets(const QString &text) {
    QList<int> offsets;
    // Empty text splits into one empty part, which is no number, so the list stays empty. "10,
    // x,0" gives 10 and 0.
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (ok)
            offsets.append(value);
    }
    return offsets;
}

QString PlannerRules::formatOffsets(const QList<int> &offsets) {
    QStringList parts;
    for (int offset : offsets)
        parts.append(QString::number(offset));
    return parts.join(u',');
}

} // namespace tovrin
