/*
 * Times the opening of a version-1 database that has to be upgraded first. Each iteration puts a
 * new filled file in place with the clock paused, then builds an AppDatabase on it with
 * upgradeSchema as the upgrade callback and waits for one read. The clock is still running when
 * the database goes out of scope at the end of the pass, so closing it counts too.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/db/schema_upgrades.h"
#include "support/coro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace tovrin::db;

namespace {

using tovrin::test::await;

constexpr int kTasks = 10'000;

// The frozen version-1 file of the upgrade tests.
QString version1Fixture() {
    return QStringLiteral(TOVRIN_SOURCE_DIR "/tests/core/db/upgrades/fixtures/v01.sqlite");
}

// A version-1 file holding kTasks more tasks, each with a checklist item and a tag.
void writeVersion1File(const QString &path) {
    // Each iteration uses the same path, and QFile::copy does not overwrite: without this the
    // second copy would fail and throw.
    QFile::remove(path);
    if (!QFile::copy(version1Fixture(), path))
        throw std::runtime_error("the version-1 fixture is missing");
    // The copy takes over the fixture's permissions, so a read-only source tree would otherwise
    // give a file that cannot be written.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Connection c = Connection::open(path);
    // One transaction around all 30,000 inserts, three for each task.
    c.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < kTasks; ++i) {
        const QString id = QStringLiteral("bench-%1").arg(i);
        c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, title, status, priority, path, "
                                 "created_at, updated_at) VALUES (?, 'p1', ?, 'A task to upgrade', 'todo', 'none', "
                                 "'/', 1700000000, 1700000000)"),
                  {id, qint64(100 + i)});
        c.execute(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, 'Step', 0)"),
                  {QStringLiteral("bench-c-%1").arg(i), id});
        c.execute(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, 'l4')"), {id});
    }
    c.exec(QStringLiteral("COMMIT"));
}

void BM_UpgradeVersion1FileWith10000Tasks(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tovrin.sqlite"));
    for (auto _ : state) {
        state.PauseTiming();
        writeVersion1File(path);
        state.ResumeTiming();
        AppDatabase::Options options;
        options.path = path;
        options.upgrade = [](Connection &c, int fromVersion) { upgradeSchema(c, fromVersion); };
        AppDatabase db(options);
        // Awaiting a query keeps the clock running until the opened database has answered.
        auto opened = db.read([](Connection &c) { return c.scalar(QStringLiteral("PRAGMA user_version")); });
        benchmark::DoNotOptimize(await(std::move(opened)));
    }
}
BENCHMARK(BM_UpgradeVersion1FileWith10000Tasks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
