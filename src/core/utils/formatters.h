#pragma once

#include <QDateTime>
#include <QString>

namespace tovrin {

// Date and time texts in English (United States), the program's only locale.
class Formatters {
public:
    // "Today", "Yesterday", "2 days ago" … "6 days ago", else shortDate. Counts calendar days
    // between the two local dates, so a 23- or 25-hour day around a daylight-saving change still
    // counts as one day.
    static QString relativeDay(const QDateTime &dateTime);
    // The same against a given "now"; `dateTime` is read in the time zone of `now`.
    static QString relativeDay(const QDateTime &dateTime, const QDateTime &now);
    // "Jan 5"
    static QString shortDate(const QDateTime &dateTime);
    // "Jan 5, 2025"
    static QString date(const QDateTime &dateTime);
    // "5:07 PM", with a narrow no-break space (U+202F) before the AM/PM marker.
    static QString time(const QDateTime &dateTime);
};

} // namespace tovrin
