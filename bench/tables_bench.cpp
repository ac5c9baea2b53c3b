/*
 * Measures the typed table layer on 10,000 task rows: inserting them, inserting the same rows
 * through the raw path for comparison, and reading them back as records. Rows for the two insert
 * benchmarks are built with the clock paused, so that only the transaction's work sets them apart.
 * The insert benchmarks need an empty database in each pass, while the read benchmark fills one
 * and queries it repeatedly.
 */
#include "bench_main.h"
#include "core/db/connection.h"
#include "core/db/tables/all_tables.h"
#include "core/db/writes.h"
#include "task_rows.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tovrin::db;

namespace {

constexpr int kRows = 10'000;

// A new database file with every table created and project p1 in place before a benchmark adds
// tasks.
struct BenchDatabase {
    BenchDatabase() {
        db = Connection::open(dir.filePath(QStringLiteral("bench.sqlite")));
        for (const TableSchema *schema : allTableSchemas())
            db.exec(schema->createTableSql(schema->sqlName()));
        db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        insert(db, ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("TVK"), QStringLiteral("Bench"),
                                             0xFF112233, QStringLiteral("active"), now, now));
    }


    // Declared before the connection, so it is destroyed after it: the file is closed before its
    // folder is removed.
    QTemporaryDir dir;
    Connection db;
};

void BM_InsertTasksInOneTransaction(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchDatabase bench;
        std::vector<TasksCompanion> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.push_back(benchTaskRow(i));
        state.ResumeTiming();

        Transaction transaction(bench.db);
        for (const TasksCompanion &row : rows)
            insert(bench.db, row);
        transaction.commit();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertTasksInOneTransaction)->Unit(benchmark::kMillisecond);

// The same rows through SQLite alone (values converted beforehand, one prepared statement), to
// show what the typed layer adds on top.
void BM_InsertTasksRawSqliteBaseline(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchDatabase bench;
        std::vector<ColumnMap> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.push_back(benchTaskRow(i).columnMap());
        state.ResumeTiming();

        Transaction transaction(bench.db);
        insertRawRows(bench.db, QStringLiteral("tasks"), rows);
        transaction.commit();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertTasksRawSqliteBaseline)->Unit(benchmark::kMillisecond);

void BM_MapTaskRowsToRecords(benchmark::State &state) {
    BenchDatabase bench;
    {
        // Filling comes before the loop and is not timed.
        Transaction transaction(bench.db);
        for (int i = 0; i < kRows; ++i)
            insert(bench.db, benchTaskRow(i));
        transaction.commit();
    }
    for (auto _ : state) {
        const auto records = selectRecords<Tasks>(bench.db, QStringLiteral("SELECT * FROM tasks"));
        if (records.size() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MapTaskRowsToRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
