/*
 * Times two uses of ProjectService on a real database file: the first delivery of the project and
 * tag lists, and a long run of task number reservations. Each benchmark function builds its own
 * BenchProjects, so neither sees the other's rows. Setup awaits each call, so the data is complete
 * before timing starts.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "features/projects/data/sql_project_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "support/coro.h"

#include <QTemporaryDir>
#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

using tovrin::test::await;

// A project service on a fresh database file.
struct BenchProjects {
    BenchProjects() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
        database = std::make_shared<db::AppDatabase>(options);
        service = std::make_shared<ProjectService>(std::make_shared<SqlProjectRepository>(database));
    }

    // Members are destroyed in reverse order, so the directory goes last, after the service and
    // database that use the file in it.
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<ProjectService> service;
};

// 200 projects with three tags each, listed with their tags as the projects list reads them.
void listProjectsWithTags(benchmark::State &state) {
    BenchProjects bench;
    for (int i = 0; i < 200; ++i) {
        const Project project =
            await(bench.service->create(QColor(0xFF2563EB), QStringLiteral("Notes"), QStringLiteral("Project %1").arg(i)));
        // The tags are shared unevenly: "solo" is on all 200 projects, each "tag" on 10 and each
        // "client" on 28 or 29. Project 27 gets solo, tag 7 and client 6.
        await(bench.service->setTags(project.id(), {QStringLiteral("solo"), QStringLiteral("tag %1").arg(i % 20),
                                                    QStringLiteral("client %1").arg(i % 7)}));
    }
    for (auto _ : state) {
        // Both streams are opened anew in each round, so the time runs from subscribing to the
        // first value of each.
        auto projects = bench.service->watchAll();
        auto tags = bench.service->watchTags();
        // WaitForMoreEvents sleeps until an event arrives instead of spinning.
        while (!projects->hasValue() || !tags->hasValue())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The tag stream is counted by project, so 200 is right for it too, not the 600 single
        // assignments.
        if (projects->value()->size() != 200 || tags->value()->size() != 200)
            state.SkipWithError("the lists did not arrive");
        benchmark::DoNotOptimize(projects->value());
    }
}
BENCHMARK(listProjectsWithTags)->Unit(benchmark::kMillisecond);

// 10,000 task numbers reserved one after another through the awaitable service.
void reserveTaskNumbers(benchmark::State &state) {
    constexpr int kReservations = 10'000;
    BenchProjects bench;
    const Project project = await(bench.service->create(QColor(0xFF2563EB), {}, QStringLiteral("Tovrin")));
    for (auto _ : state) {
        // Each reservation is awaited before the next begins, so the calls never run side by side.
        for (int i = 0; i < kReservations; ++i)
            benchmark::DoNotOptimize(await(bench.service->reserveTaskKey(project.id())));
    }
    state.counters["reservations/s"] =
        benchmark::Counter(double(kReservations) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// One iteration is already 10,000 reservations. Real time also counts the waiting inside await,
// which CPU time would leave out, and the rate counter is based on it.
BENCHMARK(reserveTaskNumbers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
