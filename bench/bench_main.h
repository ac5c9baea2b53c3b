#pragma once

#include "core/platform/local_time_zone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

// Runs the program's benchmarks under the conditions the program itself runs in (TZ pinned, an
// application object); `beforeExit` drops what must go while the application object exists.
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {}) {
    tovrin::LocalTimeZone::pin();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
