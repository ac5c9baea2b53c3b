#pragma once

#include <QDateTime>

#include <functional>

namespace tovrin {

// Where the tasks subsystem takes "now" from (db::currentStoredTime by default); tests pass a
// fixed one.
using TaskClock = std::function<QDateTime()>;

} // namespace tovrin
