/*
 * Turns a minute count into short text and drops a part that is zero, so 120 gives "2h" and 135
 * gives "2h 15m".
 */
#include "features/focus/domain/review_usecases.h"

namespace tovrin {

QString ReviewUsecases::formatMinutes(qint64 minutes) {
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u'h';
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + u'm';
}

} // namespace tovrin
