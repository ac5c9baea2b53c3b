/*
 * Turns date-times into English texts, whatever the system locale. The relative form brings both
 * moments to calendar days in the zone of `now`, then picks its wording from the day difference.
 * Outside the last week it falls back to the short date.
 */
#include "core/utils/formatters.h"

#include <QLocale>
#include <QTimeZone>

namespace tovrin {
namespace {

const QLocale &usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QDate dayIn(const QDateTime &dateTime, const QDateTime &reference) {
    if (reference.timeSpec() == Qt::TimeZone)
        return dateTime.toTimeZone(reference.timeZone()).date();
    if (reference.timeSpec() == Qt::LocalTime)
        return dateTime.toLocalTime().date();
    // UTC and fixed-offset references both end here, UTC with offset 0.
    return dateTime.toOffsetFromUtc(reference.offsetFromUtc()).date();
}

} // namespace

QString Formatters::relativeDay(const QDateTime &dateTime) {
    return relativeDay(dateTime, QDateTime::currentDateTime());
}

QString Formatters::relativeDay(const QDateTime &dateTime, const QDateTime &now) {
    // Dates count, not elapsed hours: 23:50 seen at 00:30 the next day gives 1, so "Yesterday".
    const qint64 days = dayIn(dateTime, now).daysTo(now.date());
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days >= 2 && days <= 6)
        return QString::number(days) + QStringLiteral(" days ago");
    // Reached by 7 days or more, and by future dates, whose count is negative.
    return shortDate(dateTime);
}

QString Formatters::shortDate(const QDateTime &dateTime) {
    return usEnglish().toString(dateTime, QStringLiteral("MMM d"));
}

QString Formatters::date(const QDateTime &dateTime) {
    return usEnglish().toString(dateTime, QStringLiteral("MMM d, yyyy"));
}

QString Formatters::time(const QDateTime &dateTime) {
    // One pattern: "h" is the 12-hour clock only when the same pattern has an AM/PM marker.
    return usEnglish().toString(dateTime, QStringLiteral("h:mm") + QChar(0x202F) + QStringLiteral("AP"));
}

} // namespace tovrin
