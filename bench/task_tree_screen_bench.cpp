#include "bench_qml.h"
#include "core/db/app_database.h"
#include "core/db/writes.h"
#include "core/platform/local_time_zone.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/tasks/domain/task_key_usecases.h"
#include "features/tasks/presentation/task_tree_notifier.h"
#include "features/tasks/presentation/task_tree_providers.h"
#include "features/tasks/task_providers.h"
#include "support/coro.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>


using namespace tovrin;
using tovrin::test::await;

namespace {

constexpr int kTasks = 5'000;

// One project of 5,000 tasks on a real database file: 1,000 at the top, each with four
// subtasks, so the page lists all of them.
struct TreeFixture {
    TreeFixture() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("bench.sqlite"));
        db = std::make_shared<db::AppDatabase>(options);
        auto fill = db->write([](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                     "VALUES ('p1', 'TVK', 'Bench', 1, 'active', 0, 0)"));
            const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
            QString parentId;
            for (int i = 1; i <= kTasks; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                const bool top = i % 5 == 1;
                auto row = db::TasksCompanion::insert(id, "p1", i, TaskKeyUsecases::suffixFromId(id),
                                                      QStringLiteral("Finish the piece of work number %1").arg(i), "todo",
                                                      "none", top ? QStringLiteral("/") : QStringLiteral("/%1/").arg(parentId),
                                                      created, created);
                if (!top) {
                    row.parentId = parentId;
                    row.depth = qint64(1);
                }
                row.sortOrder = qint64(i);
                db::insert(c, row);
                if (top)
                    parentId = id;
            }
            c.execute(QStringLiteral("UPDATE projects SET next_task_number = 5001"));
        });
        await(std::move(fill));
    }

    // A fresh state container (so a fresh tree) on the same database.
    std::unique_ptr<ProviderContainer> container() {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, db),
            ProviderOverride::of(taskViewPreferencesServiceProvider,
                                 std::make_shared<TaskViewPreferencesService>(std::make_shared<NoPreferences>())),
            ProviderOverride::of(projectRolesSnapshotProvider, std::make_shared<ProjectRolesSnapshot>()),
        });
    }

    class NoPreferences final : public TaskViewPreferencesRepository {
    public:
        TaskViewPreferences load(const QString &) const override { return {}; }
        QCoro::Task<void> save(QString, TaskViewPreferences) override { co_return; }
    };

    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> db;
};

std::unique_ptr<TreeFixture> g_fixture;
TreeFixture &fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<TreeFixture>();
    return *g_fixture;
}

// From creating the page to its first rows laid out in the list, a fresh tree each time (the
// engine stays, as in the program, so the page's types are loaded once).
void BM_PageOpenToFirstRows(benchmark::State &state) {
    TreeFixture &f = fixture();
    // The engine makes its singletons once, from the container installed then: every container
    // lives as long as the engine, as the program's one does, or the singletons read as null.
    std::vector<std::unique_ptr<ProviderContainer>> containers;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    for (auto _ : state) {
        ProviderContainer &container = *containers.emplace_back(f.container());
        installContainer(engine, &engine, container);
        Router router(QStringLiteral("/projects"));
        QQuickWindow window;
        window.resize(900, 800);
        window.show();
        QElapsedTimer timer;
        timer.start();
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tovrin/Tasks/qml/ProjectDetailScreen.qml")));
        auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{"projectId", "p1"}, {"router", QVariant::fromValue(&router)}}));
        if (!page) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        QQuickItem *list = nullptr;
        const bool shown = spin([&] {
            if (!list)
                list = page->findChild<QQuickItem *>(QStringLiteral("project-task-list"));
            if (!list || QQmlProperty::read(list, "count").toInt() != kTasks)
                return false;
            QQuickItem *first = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
            return first != nullptr && first->height() > 0;
        });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown)
            state.SkipWithError("the rows never showed");
        delete page;
    }
}
BENCHMARK(BM_PageOpenToFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A scripted scroll through all 5,000 rows, 120 px a frame: each frame is laid out, drawn and
// read back (grabWindow), which also times the delegates created and destroyed on the way.
void BM_ScrollFrameTimes(benchmark::State &state) {
    TreeFixture &f = fixture();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto container = f.container();
    installContainer(engine, &engine, *container);
    Router router(QStringLiteral("/projects"));
    QQuickWindow window;
    window.resize(900, 800);
    window.show();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tovrin/Tasks/qml/ProjectDetailScreen.qml")));
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{"projectId", "p1"}, {"router", QVariant::fromValue(&router)}})));
    if (!page) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("project-task-list"));
    spin([&] { return list && QQmlProperty::read(list, "count").toInt() == kTasks; });
    std::vector<double> frames;
    for (auto _ : state) {
        QQmlProperty::write(list, "contentY", 0.0);
        window.grabWindow();
        for (;;) {
            const double before = QQmlProperty::read(list, "contentY").toDouble();
            QElapsedTimer timer;
            timer.start();
            QQmlProperty::write(list, "contentY", before + 120.0);
            QCoreApplication::processEvents();
            window.grabWindow();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
            QMetaObject::invokeMethod(list, "returnToBounds");
            if (QQmlProperty::read(list, "atYEnd").toBool() || frames.size() > 20'000)
                break;
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, size_t(double(frames.size()) * 0.99))];
}
BENCHMARK(BM_ScrollFrameTimes)->Unit(benchmark::kMillisecond)->Iterations(1);

// A done toggle, from the call until the row shows it and the write has committed (the tree is
// no longer busy): the write, the delivery of the changed task, the display order and the row diff.
void BM_DoneToggleToRowUpdated(benchmark::State &state) {
    TreeFixture &f = fixture();
    auto container = f.container();
    TaskTreeNotifier &tree = container->read(taskTreeNotifierProvider, QStringLiteral("p1"));
    spin([&] { return tree.rows()->count() == kTasks && !tree.busy(); });
    tree.toggleShowDone();
    const int row = kTasks / 2;
    const QString id = tree.rows()->keyAt(row);
    // What the view reads of the row.
    const auto shownDone = [&] { return tree.rows()->data(tree.rows()->index(row), TaskRowModel::DoneRole).toBool(); };
    for (auto _ : state) {
        const bool wasDone = shownDone();
        QElapsedTimer timer;
        timer.start();
        tree.toggleDone(id);
        const bool updated = spin([&] { return shownDone() != wasDone && !tree.busy(); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!updated)
            state.SkipWithError("the row never changed");
        // The delivery that follows the commit, before the next toggle.
        spin([&] { return tree.state().tasks.at(row).isDone() != wasDone; });
    }
}
BENCHMARK(BM_DoneToggleToRowUpdated)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// What each done toggle spends in the task data: one read of the project's 5,000 tasks (the
// service reads them once for the done cascade and the live query once more after the write).
void BM_ReadProjectTasks(benchmark::State &state) {
    TreeFixture &f = fixture();
    auto container = f.container();
    TaskService &service = container->read(taskServiceProvider);
    for (auto _ : state) {
        auto read = service.fetchByProject(QStringLiteral("p1"));
        QList<Task> tasks = await(std::move(read));
        benchmark::DoNotOptimize(tasks);
    }
}
BENCHMARK(BM_ReadProjectTasks)->Unit(benchmark::kMillisecond);

// The rows of 5,000 listed tasks with one title changed: the diff alone, and with the rows
// built from the state as every delivery does.
void BM_ModelDiffOfOneChange(benchmark::State &state) {
    QList<TaskRowData> rows;
    for (int i = 0; i < kTasks; ++i)
        rows.append(TaskRowData{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                .title = QStringLiteral("Task %1").arg(i),
                                .key = QStringLiteral("TVK-%1-abc").arg(i)});
    TaskRowModel model;
    model.apply(rows);
    int n = 0;
    for (auto _ : state) {
        rows[kTasks / 2].title = QStringLiteral("Renamed %1").arg(++n);
        model.apply(rows);
    }
}
BENCHMARK(BM_ModelDiffOfOneChange)->Unit(benchmark::kMillisecond);

void BM_RowsOfStateAndDiff(benchmark::State &state) {
    TreeFixture &f = fixture();
    auto container = f.container();
    TaskTreeNotifier &tree = container->read(taskTreeNotifierProvider, QStringLiteral("p1"));
    spin([&] { return tree.rows()->count() == kTasks && !tree.busy(); });
    TaskTreeState next = tree.state();
    TaskRowModel model;
    model.apply(TaskTreeNotifier::rowsOf(next));
    int n = 0;
    for (auto _ : state) {
        Task::Fields changed = next.tasks[kTasks / 2].fields();
        changed.title = QStringLiteral("Renamed %1").arg(++n);
        next.tasks[kTasks / 2] = Task(changed);
        model.apply(TaskTreeNotifier::rowsOf(next));
    }
}
BENCHMARK(BM_RowsOfStateAndDiff)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return runScreenBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
