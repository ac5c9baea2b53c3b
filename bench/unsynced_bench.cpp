/*
 * Times the list of records that sync has refused or held back, in two separate halves. One reads
 * the records with their names from a SQLite database filled for the purpose. The other feeds
 * entries made in memory to the list model, so no query time mixes with the model's own work. Both
 * halves use the same number of entries, which lets their times be set side by side.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/sync/sync_held_actions.h"
#include "features/account/presentation/unsynced_list_model.h"
#include "support/coro.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

using tovrin::test::await;

constexpr int kHeld = 10000;

// A device with 10,000 refused task edits in ten projects, as the "Not synced" list reads them.
struct HeldDevice {
    HeldDevice() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("held.sqlite"));
        database = std::make_shared<db::AppDatabase>(options);
        await(database->write([](db::Connection &c) {
            // Projects go in first because the tasks below refer to them by id.
            for (int p = 0; p < 10; ++p)
                c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                         "VALUES (?, ?, ?, 4280391411, 'active', 1700000000, 1700000000)"),
                          {QStringLiteral("p%1").arg(p), QStringLiteral("P%1").arg(p), QStringLiteral("Project %1").arg(p)});
            auto task = c.cached(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                                                "created_at, updated_at) VALUES (?, ?, ?, 'abc', ?, 'todo', 'medium', ?, 1700000000, 1700000000)"));
            // The client_id is the id of the task inserted in the same round, which is the link
            // from a held record to its task's title.
            auto held = c.cached(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, noted_at) "
                                                "VALUES ('task', ?, 'out', 'forbidden', 'Refused.', 1, 1700000000)"));
            for (int i = 0; i < kHeld; ++i) {
                const QString id = QStringLiteral("t%1").arg(i);
                task->reset();
                // Tasks are dealt out to the projects in turn: t23 goes to p3 with number 24.
                // Numbers are unique over the whole device, and so within each project too.
                task->bindAll({id, QStringLiteral("p%1").arg(i % 10), qint64(i + 1), QStringLiteral("Task %1").arg(i), id});
                task->run();
                held->reset();
                held->bindAll({id});
                held->run();
            }
        }));
    }
    // Declared before the database so that the directory is removed after the database pointer is
    // released.
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
};

// Listing with names: read after every cycle and every action while records are held.
void BM_ListHeldWithNames(benchmark::State &state) {
    // Built on each call of this function, which the library may make several times while it
    // settles the iteration count. The filling stays outside the timed loop.
    HeldDevice device;
    SyncHeldActions actions(device.database);
    for (auto _ : state) {
        const QList<SyncHeldItem> items = await(actions.items());
        benchmark::DoNotOptimize(items.size());
    }
    state.SetItemsProcessed(state.iterations() * kHeld);
}
BENCHMARK(BM_ListHeldWithNames)->Unit(benchmark::kMillisecond);

QList<SyncHeldItem> heldItems(int count) {
    QList<SyncHeldItem> items;
    items.reserve(count);
    // Every third entry is waiting and the rest are forbidden, so 10,000 entries hold 3,334
    // waiting ones, and both kinds are spread through the list.
    for (int i = 0; i < count; ++i) {
        SyncHeldItem item(SyncHeldEntry{QStringLiteral("task"), QStringLiteral("t%1").arg(i), i % 3 == 0,
                                        i % 3 == 0 ? SyncHeldEntry::Status::Waiting : SyncHeldEntry::Status::Forbidden,
                                        QStringLiteral("Why."), 2, {}});
        item.name = QStringLiteral("Task %1").arg(i);
        items.append(item);
    }
    return items;
}

// The list as it reaches the view: the first delivery, and one entry dismissed from the middle.
void BM_UnsyncedFirstList(benchmark::State &state) {
    const QList<SyncHeldItem> items = heldItems(int(state.range(0)));
    for (auto _ : state) {
        // A new model each time, so setEntries always starts from an empty list. Creating and
        // destroying the model is timed along with it.
        UnsyncedListModel model;
        model.setEntries(items);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_UnsyncedFirstList)->Arg(kHeld)->Unit(benchmark::kMillisecond);

void BM_UnsyncedOneDismissed(benchmark::State &state) {
    const QList<SyncHeldItem> items = heldItems(int(state.range(0)));
    QList<SyncHeldItem> after = items;
    // With 10,000 entries this drops t5000 and leaves 9,999. The two lists share their data until
    // this call, which gives the second its own copy and leaves the first whole.
    after.removeAt(after.size() / 2);
    UnsyncedListModel model;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the full list off the clock. Without it, the second pass would hand the model
        // the list it already has, and no removal would be measured.
        model.setEntries(items);
        state.ResumeTiming();
        model.setEntries(after);
    }
}
BENCHMARK(BM_UnsyncedOneDismissed)->Arg(kHeld)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
