#pragma once

#include <QDateTime>

#include <functional>

namespace tovrin {

// Where the tasks subsystem takes "now" from; tests pass a fixed one.
using TaskClock = std::function<QDateTime()>;

// The local time now, in whole seconds: the database keeps seconds, so a task written with it
// reads back equal.
inline QDateTime currentTaskTime() { return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()); }

} // namespace tovrin
