#pragma once

#include <QString>

namespace tovrin {

// Start-up measurement from outside: with TOVRIN_STARTUP_PROBE set in the environment, the
// program prints "tovrin start-up: <event> at <µs> us" at each marked point of its start (the
// monotonic clock, comparable between processes). Normal runs print nothing.
class StartupProbe {
public:
    static bool enabled();
    static void mark(const QString &event);
    // What may be printed of a location: its route's pattern ("/invite/:token"), never the
    // values in it, which can be an invitation token. "?" for no route.
    static QString routeOf(const QString &location);
};

} // namespace tovrin
