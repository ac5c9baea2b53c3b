/*
 * Measures the database layer on real files: bulk inserts with and without triggers, single small
 * reads and writes, and the re-run of a watched query. Each benchmark works on a BenchDatabase, a
 * temporary file holding one project, and waits on the calling thread for what the worker does.
 * The insert benchmarks build a new database per iteration with the clock paused, while the others
 * keep one for the whole run. Wall time is reported throughout, because the calling thread mostly
 * waits and its own CPU time would leave out the worker's share.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"
#include "core/db/writes.h"
#include "support/coro.h"
#include "task_rows.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tovrin::db;

namespace {

using tovrin::test::await;

constexpr int kRows = 10'000;
constexpr int kStreamRows = 5'000;

// A fresh database file with one project, opened through the worker.
struct BenchDatabase {
    explicit BenchDatabase(bool triggers = true) {
        AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
        db = std::make_unique<AppDatabase>(options);
        await(db->write([triggers](Connection &c) {
            // The triggers go before the project is inserted, so without them not even that row
            // fires one.
            if (!triggers)
                for (const QString &s : SyncTriggers::dropAll())
                    c.exec(s);
            const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
            // BM_SmallReadRoundTrip counts this row and BM_SmallWriteRoundTrip renames it, so both
            // rely on the id p1 or on the row being there.
            insert(c, ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("TVK"), QStringLiteral("Bench"),
                                                0xFF112233, QStringLiteral("active"), now, now));
            return 0;
        }));
    }


    void insertTasks(const std::vector<TasksCompanion> &rows) {
        // Capturing `rows` by reference works because `await` does not return until the write has
        // finished, so the caller's vector outlives the lambda.
        await(db->write([&rows](Connection &c) {
            for (const TasksCompanion &row : rows)
                insert(c, row);
            return 0;
        }));
    }

    void insertRaw(const std::vector<ColumnMap> &rows) {
        await(db->write([&rows](Connection &c) {
            insertRawRows(c, QStringLiteral("tasks"), rows);
            return 0;
        }));
    }

    // Members are destroyed in reverse order, so `db` is released before `dir` deletes the folder
    // with its file.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
};

void insertTasks(benchmark::State &state, bool triggers) {
    const auto rows = benchTaskRows(kRows);
    for (auto _ : state) {
        // Creating and deleting the database is kept off the clock, and a new one per iteration
        // means the 10,000 rows always go into an empty tasks table.
        state.PauseTiming();
        auto bench = std::make_unique<BenchDatabase>(triggers);
        state.ResumeTiming();
        bench->insertTasks(rows);
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// 10,000 typed task inserts in one transaction through the worker, each filed by its trigger.
void BM_InsertTasksWithTriggers(benchmark::State &state) { insertTasks(state, true); }
BENCHMARK(BM_InsertTasksWithTriggers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The triggered inserts without the typed layer: what SQLite itself needs for them here.
void BM_InsertTasksWithTriggersRawSqliteBaseline(benchmark::State &state) {
    // The rows are turned into column maps before the loop, so the cost of that conversion stays
    // out of the baseline.
    std::vector<ColumnMap> rows;
    for (const TasksCompanion &row : benchTaskRows(kRows))
        rows.push_back(row.columnMap());
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchDatabase>(true);
        state.ResumeTiming();
        bench->insertRaw(rows);
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertTasksWithTriggersRawSqliteBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the triggers dropped: what the change registry costs.
void BM_InsertTasksWithoutTriggers(benchmark::State &state) { insertTasks(state, false); }
BENCHMARK(BM_InsertTasksWithoutTriggers)->Unit(benchmark::kMillisecond)->UseRealTime();

// One awaited small read: queue to the worker, run, resume on the calling thread.
void BM_SmallReadRoundTrip(benchmark::State &state) {
    BenchDatabase bench;
    std::vector<double> micros;
    for (auto _ : state) {
        // Timed by hand beside the library's own clock, since the library reports a mean per
        // iteration and the median needs the single samples.
        const auto start = std::chrono::steady_clock::now();
        const qint64 n = await(bench.db->read([](Connection &c) {
            return integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM projects"))).value_or(0);
        }));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(n);
    }
    // nth_element puts the middle sample in its sorted place without sorting the rest. Five
    // samples give index 2, the third smallest; four also give index 2, the upper of the middle
    // two. It needs at least one sample, which the loop has provided by then.
    std::nth_element(micros.begin(), micros.begin() + long(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_SmallReadRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One awaited small write, each its own commit: what the log sync at every commit costs.
void BM_SmallWriteRoundTrip(benchmark::State &state) {
    BenchDatabase bench;
    std::vector<double> micros;
    qint64 i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // `++i` is evaluated here on the calling thread when the lambda is built, so the worker
        // gets its own copy of the number. The names run Bench 1, Bench 2 and so on, and each
        // update really changes the row.
        await(bench.db->write([n = ++i](Connection &c) {
            update(c, ProjectsCompanion{.name = QStringLiteral("Bench %1").arg(n)}, QStringLiteral("id = ?"),
                   {QStringLiteral("p1")});
            return 0;
        }));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(micros.begin(), micros.begin() + long(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_SmallWriteRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A stream over 5,000 tasks mapped to records, re-run after a change notification, until its
// new value has arrived on this thread.
void BM_StreamRerunOver5000Tasks(benchmark::State &state) {
    BenchDatabase bench;
    bench.insertTasks(benchTaskRows(kStreamRows));
    auto stream = bench.db->watch({QStringLiteral("tasks")}, [](Connection &c) {
        return selectRecords<Tasks>(c, QStringLiteral("SELECT * FROM tasks"));
    });
    // The first result has to arrive before the clock starts, or the first iteration could mistake
    // it for its own. Processing events is what lets the delivery reach this thread, and
    // WaitForMoreEvents sleeps until there is one.
    while (stream->deliveries() < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (stream->value()->size() != kStreamRows)
        state.SkipWithError("wrong row count");
    for (auto _ : state) {
        // The count is taken before the notification, so a delivery cannot slip in between and be
        // missed. No row changes here: the time is that of the query, the mapping and the
        // delivery, without a write.
        const int before = stream->deliveries();
        bench.db->notifyTablesChanged({QStringLiteral("tasks")});
        while (stream->deliveries() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(state.iterations() * kStreamRows);
}
BENCHMARK(BM_StreamRerunOver5000Tasks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
