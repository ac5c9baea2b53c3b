/*
 * Prints timestamped start-up marks when an environment variable is set, and reduces a location to
 * its route's pattern.
 */
#include "app/startup_probe.h"

#include "core/router/route_table.h"

#include <chrono>
#include <cstdio>

namespace tovrin {

bool StartupProbe::enabled() {
    // Read once per process, so changing the variable later has no effect.
    static const bool on = qEnvironmentVariableIsSet("TOVRIN_STARTUP_PROBE");
    return on;
}

void StartupProbe::mark(const QString &event) {
    if (!enabled())
        return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    std::printf("tovrin start-up: %s at %lld us\n", qPrintable(event), static_cast<long long>(now.count()));
    // Without the flush, a piped stdout could hold the line back in its buffer.
    std::fflush(stdout);
}

QString StartupProbe::routeOf(const QString &location) {
    const RouteMatch match = RouteTable::match(location);
    return match.route ? match.route->path : QStringLiteral("?");
}

} // namespace tovrin
