#pragma once

#include <QDateTime>
#include <QString>

namespace tovrin::test {

// A moment given as Unix seconds, as the store keeps it.
inline QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

// The narrow no-break space that time-of-day texts put before AM and PM.
inline const QString nbsp = QString(QChar(0x202F));

} // namespace tovrin::test
