/*
 * Times task search through the service, down to SQLite in a temporary directory. The three
 * benchmarks share one fixture, which the first of them to run builds outside its timed loop. Each
 * pass starts a search and awaits its result, so the time covers the whole way from the call to
 * the finished list of tasks. The searches leave the fixture's data as it is, so the benchmarks
 * can run in any order.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/db/writes.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/domain/task_key_usecases.h"
#include "features/tasks/domain/task_service.h"
#include "support/coro.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

using tovrin::test::await;

// 10,000 tasks of one project on a real database file, titles drawn from a small vocabulary so a
// word matches a few hundred rows. Target: under 10 ms per query.
struct SearchFixture {
    SearchFixture() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("bench.sqlite"));
        db = std::make_shared<db::AppDatabase>(options);
        auto fill = db->write([](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                     "VALUES ('p1', 'TVK', 'Bench', 1, 'active', 0, 0)"));
            const QStringList words{"login", "billing", "export", "search", "sync", "report", "invite", "theme"};
            const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
            for (int i = 1; i <= 10'000; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                // The number picks the word: task 9 takes words[9 % 8], which makes its title "Fix
                // billing flow 9".
                db::insert(c, db::TasksCompanion::insert(
                                  id, "p1", i, TaskKeyUsecases::suffixFromId(id),
                                  QStringLiteral("Fix %1 flow %2").arg(words[i % words.size()]).arg(i), "todo", "none",
                                  "/", created, created));
            }
            // The tasks were inserted with their numbers already set, so the project's counter is
            // moved past 10,000 by hand. There is no WHERE, as the fixture adds just one project.
            c.execute(QStringLiteral("UPDATE projects SET next_task_number = 10001"));
        });
        // The fill has to finish before a search may run, or the first benchmark would read a
        // partly filled table.
        await(std::move(fill));
        repository = std::make_shared<SqlTaskRepository>(db);
        service = std::make_shared<TaskService>(repository, nullptr, std::make_shared<SqlRoadmapPhaseSource>(db));
    }

    // Declared first and so destroyed last: the members that hold the database let go of it before
    // the directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> db;
    std::shared_ptr<SqlTaskRepository> repository;
    std::shared_ptr<TaskService> service;
};

// Built at the first benchmark, dropped before the application object goes.
std::unique_ptr<SearchFixture> g_fixture;

SearchFixture &fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<SearchFixture>();
    return *g_fixture;
}

void BM_SearchTitles(benchmark::State &state) {
    SearchFixture &f = fixture();
    for (auto _ : state) {
        // Task 99 itself is titled with "search", since 99 % 8 is 3. The whole phrase occurs in
        // longer numbers, such as "Fix billing flow 993".
        auto search = f.service->search(QStringLiteral("billing flow 99"));
        QList<Task> hits = await(std::move(search));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchTitles)->Unit(benchmark::kMillisecond);

// A typed key: the title search plus the key look-up.
void BM_SearchByKey(benchmark::State &state) {
    SearchFixture &f = fixture();
    for (auto _ : state) {
        // Typed in lower case, though the project's key is TVK, and without the task's suffix. The
        // number lies within the 1 to 10,000 that the fixture fills.
        auto search = f.service->search(QStringLiteral("tvk-7421"));
        QList<Task> hits = await(std::move(search));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchByKey)->Unit(benchmark::kMillisecond);

// A common word: the cap of 50 ends the scan early.
void BM_SearchCommonWord(benchmark::State &state) {
    SearchFixture &f = fixture();
    for (auto _ : state) {
        // Tasks 8, 16, 24 and so on carry this word, so in number order the fiftieth is task 400.
        auto search = f.service->search(QStringLiteral("login"));
        QList<Task> hits = await(std::move(search));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The fixture is a global, so without this reset it would live on until after main returns.
    return runBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
