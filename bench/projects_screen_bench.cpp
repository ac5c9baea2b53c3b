/*
 * Times the projects tab at three depths: building the notifier's state from full lists, handing
 * one more task list to a built state, and creating the QML screen up to its first frame. All
 * three share one workspace, filled on first use and kept for the whole run, so a benchmark must
 * not change its rows. The first two read the lists once and call the notifier's on... methods by
 * hand, which keeps database reads out of the timed loop. The third uses the container's own
 * notifier and waits until it has loaded.
 */
#include "bench_main.h"
#include "bench_qml.h"
#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/db/schema_upgrades.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "features/focus/focus_providers.h"
#include "features/tasks/task_providers.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/projects/project_providers.h"
#include "support/coro.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>


using namespace tovrin;

namespace {

using tovrin::test::await;

constexpr int kProjects = 200;
constexpr int kTasks = 10'000;

// A database file with 200 projects (three tags each) and 10,000 tasks spread over them, a third
// of them done, and a container on it.
struct BenchWorkspace {
    // The database is made first and put into the container as an override, so the services read
    // from the container work on this file. Projects go through the service, which gives them
    // their ids. The tasks then need those ids, so they come second.
    BenchWorkspace() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
        options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
        database = std::make_shared<db::AppDatabase>(options);
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, database)});
        ProjectService &service = container->read(projectServiceProvider);
        QStringList ids;
        for (int i = 0; i < kProjects; ++i) {
            const Project p = await(service.create(QColor(0xFF2563EB), QStringLiteral("Notes"), QStringLiteral("Project %1").arg(i)));
            await(service.setTags(p.id(), {QStringLiteral("solo"), QStringLiteral("tag %1").arg(i % 20),
                                           QStringLiteral("client %1").arg(i % 7)}));
            ids.append(p.id());
        }
        // Tasks are written straight to the table with the number i + 1, without reserving it
        // through the service. Task i goes to project i % 200, which gives each project 50 tasks.
        // 3,334 of them are done.
        await(database->write([ids](db::Connection &c) {
            for (int i = 0; i < kTasks; ++i) {
                // A fixed start time with one second between tasks, so the times do not depend on
                // when the benchmark runs.
                const qint64 at = 1'700'000'000 + i;
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                         "path, created_at, updated_at, completed_at) VALUES (?, ?, ?, 'abc', ?, ?, "
                                         "'medium', '/', ?, ?, ?)"),
                          {QStringLiteral("task-%1").arg(i), ids.at(i % kProjects), qint64(i + 1),
                           QStringLiteral("Task %1").arg(i), i % 3 == 0 ? QStringLiteral("done") : QStringLiteral("todo"),
                           at, at, i % 3 == 0 ? db::SqlValue(at) : db::SqlValue()});
            }
        }));
    }

    // The order matters on destruction: the container goes first, then this reference to the
    // database, and the directory with the file last.
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
};

// Built on the first call and reused after that. The benchmark library may call a benchmark
// function several times to settle the iteration count, and a local workspace would be filled
// again each time.
BenchWorkspace &workspace() {
    static BenchWorkspace w;
    return w;
}

// The lists as the five streams deliver them.
struct Deliveries {
    QList<Project> projects;
    QList<Task> tasks;
    // Stays empty, as the workspace writes no work sessions and readDeliveries does not set it.
    QList<WorkSession> sessions;
    ProjectTagsByProject tags;
    QList<ProjectTag> catalog;
};

// Takes one value from each stream as a copy, so the result stays valid after the streams go out
// of scope on return.
Deliveries readDeliveries() {
    ProviderContainer &c = *workspace().container;
    Deliveries d;
    d.projects = await(c.read(projectServiceProvider).fetchAll());
    auto tasks = c.read(taskServiceProvider).watchAll();
    auto tags = c.read(projectServiceProvider).watchTags();
    auto catalog = c.read(projectServiceProvider).watchTagCatalog();
    // All three streams have to deliver before any value is read. The wait has no time limit.
    while (!tasks->hasValue() || !tags->hasValue() || !catalog->hasValue())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    d.tasks = *tasks->value();
    d.tags = *tags->value();
    d.catalog = *catalog->value();
    return d;
}

// The state (summaries, health, tags, catalog) and its list models built from one delivery of
// each stream, as at the first show of the tab.
void buildStateFromStreams(benchmark::State &state) {
    ProviderContainer &c = *workspace().container;
    const Deliveries d = readDeliveries();
    for (auto _ : state) {
        // A new notifier per round, so each round builds the state and its list models from
        // nothing. Its construction is part of the measured time.
        ProjectsNotifier notifier(c.get(projectServiceProvider), c.get(taskServiceProvider), c.get(focusServiceProvider),
                                  nullptr);
        // An empty optional means no status filter, so projects of every status can reach the
        // rows.
        notifier.setFilter(std::optional<ProjectStatus>());
        notifier.onProjects(d.projects);
        notifier.onTasks(d.tasks);
        notifier.onSessions(d.sessions);
        notifier.onProjectTags(d.tags);
        notifier.onTagCatalog(d.catalog);
        // Expects a summary for each of the 200 projects, so a state that was built only in part
        // is reported as an error and not as a fast result.
        if (notifier.state().taskSummaryByProject.size() != kProjects)
            state.SkipWithError("the summaries are incomplete");
        benchmark::DoNotOptimize(notifier.projectRows()->count());
    }
}
BENCHMARK(buildStateFromStreams)->Unit(benchmark::kMillisecond);

// One task delivery on a built state: summaries and health again, the rows that changed.
void taskDelivery(benchmark::State &state) {
    ProviderContainer &c = *workspace().container;
    const Deliveries d = readDeliveries();
    ProjectsNotifier notifier(c.get(projectServiceProvider), c.get(taskServiceProvider), c.get(focusServiceProvider),
                              nullptr);
    // Projects, tags and catalog are set once before the loop, leaving just the task delivery to
    // be timed. The same list is delivered each round, so from the second round on it equals what
    // the notifier already holds.
    notifier.onProjects(d.projects);
    notifier.onProjectTags(d.tags);
    notifier.onTagCatalog(d.catalog);
    for (auto _ : state)
        notifier.onTasks(d.tasks);
}
BENCHMARK(taskDelivery)->Unit(benchmark::kMillisecond);

// From switching to the tab (the screen is created) to its first frame, with the list state
// already loaded as the app-wide notifier keeps it.
void tabSwitchToFirstFrame(benchmark::State &state) {
    ProviderContainer &c = *workspace().container;
    ProjectsNotifier &notifier = c.read(projectsNotifierProvider);
    // Lets the app-wide notifier finish loading first. Otherwise the first round would also
    // measure the database streams.
    while (notifier.state().taskSummaryByProject.size() != kProjects || notifier.state().tagCatalog.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    installContainer(engine, &engine, c);
    Router router(QStringLiteral("/projects"));
    // The window is created and shown once, so opening it is not part of the tab switch.
    QQuickWindow window;
    window.resize(1200, 820);
    window.show();
    // The component is loaded once, before the loop. The rounds measure creating the screen from
    // it, not compiling the QML.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tovrin/Projects/qml/ProjectsScreen.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        bool swapped = false;
        // The flag is new in each round, so only a frame swapped after this point ends the wait.
        auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        // The router is passed as an initial property, so it is set before the screen's creation
        // completes. It is declared outside the loop and outlives every screen.
        std::unique_ptr<QObject> screen(component.createWithInitialProperties(
            {{QStringLiteral("router"), QVariant::fromValue(&router)}}));
        auto *item = qobject_cast<QQuickItem *>(screen.get());
        item->setSize(window.size());
        // This sets the visual parent only. The unique_ptr still owns the screen and deletes it
        // below.
        item->setParentItem(window.contentItem());
        window.update();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The lambda refers to `swapped`, which ends with this round, so the connection has to go
        // before that.
        QObject::disconnect(connection);
        // Tearing the screen down is not part of the switch. Events it leaves behind are handled
        // while the clock is stopped, so they do not count towards the next round.
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// Much of the time is spent waiting for the frame, which CPU time would not show.
BENCHMARK(tabSwitchToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runScreenBenchmarks(argc, argv); }
