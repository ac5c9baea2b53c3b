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
};

} // namespace tovrin
