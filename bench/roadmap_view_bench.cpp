/*
 * Times the switch from the Tasks tab to the Scopes tab of a project page, on a first visit and on
 * a later one. A fixture fills one database file and hands out provider containers over it. Each
 * iteration opens the page in a new window, draws the task list untimed, then changes the tab and
 * waits for the first phase row. The two cases differ in whether the roadmap state is loaded
 * before the page opens.
 */
#include "bench_qml.h"
#include "core/db/app_database.h"
#include "core/platform/local_time_zone.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/projects/project_providers.h"
#include "features/scopes/presentation/scopes_notifier.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/domain/task_key_usecases.h"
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

#include <vector>

#include <benchmark/benchmark.h>


using namespace tovrin;
using tovrin::test::await;

namespace {

// Together these give 500 phases and ten tasks in each; the next task number written in the
// fixture also depends on kTasks.
constexpr int kScopes = 50;
constexpr int kPhasesPerScope = 10;
constexpr int kTasks = 5'000;

// Depth-first through the visual tree, where list delegates live.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Loads default preferences and drops what is saved, so a run neither depends on stored view
// settings nor changes them.
class NoTaskPreferences final : public TaskViewPreferencesRepository {
public:
    TaskViewPreferences load(const QString &) const override { return {}; }
    QCoro::Task<void> save(QString, TaskViewPreferences) override { co_return; }
};
class NoRoadmapPreferences final : public ScopeViewPreferencesRepository {
public:
    ScopeViewPreferences load(const QString &) const override { return {}; }
    QCoro::Task<void> save(QString, ScopeViewPreferences) override { co_return; }
};

// One project with 50 scopes of 10 phases each and 5,000 tasks, ten in every phase, on a real
// database file.
struct RoadmapFixture {
    RoadmapFixture() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("bench.sqlite"));
        db = std::make_shared<db::AppDatabase>(options);
        auto fill = db->write([](db::Connection &c) {
            // Rows go in from parent to child: the project, then each scope with its phases, then
            // the tasks that name a phase.
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                     "VALUES ('p1', 'TVK', 'Bench', 1, 'active', 0, 0)"));
            const qint64 created = 1'700'000'000;
            // Phase ids in order of creation, for dealing out the tasks: index 0 is s0p0 and index
            // 10 is s1p0.
            QStringList phases;
            for (int s = 0; s < kScopes; ++s) {
                const QString scopeId = QStringLiteral("s%1").arg(s);
                c.execute(QStringLiteral("INSERT INTO project_scopes (id, project_id, name, status, sort_order, "
                                         "created_at, updated_at) VALUES (?, 'p1', ?, 'planned', ?, ?, ?)"),
                          {db::toSql(scopeId), db::toSql(QStringLiteral("Scope %1").arg(s + 1)), db::toSql(qint64(s)),
                           db::toSql(created), db::toSql(created)});
                for (int p = 0; p < kPhasesPerScope; ++p) {
                    const QString phaseId = QStringLiteral("s%1p%2").arg(s).arg(p);
                    phases.append(phaseId);
                    c.execute(QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, status, sort_order, "
                                             "created_at, updated_at) VALUES (?, ?, ?, 'planned', ?, ?, ?)"),
                              {db::toSql(phaseId), db::toSql(scopeId), db::toSql(QStringLiteral("Phase %1").arg(p + 1)),
                               db::toSql(qint64(p)), db::toSql(created), db::toSql(created)});
                }
            }
            // Tasks go round the phases in turn, so tasks 1 and 501 both land in s0p0. Every third
            // one is done.
            for (int i = 1; i <= kTasks; ++i) {
                // The key suffix is derived from the id, so the id is made first and used for
                // both.
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                         "path, scope_phase_id, sort_order, created_at, updated_at) "
                                         "VALUES (?, 'p1', ?, ?, ?, ?, 'none', '/', ?, ?, ?, ?)"),
                          {db::toSql(id), db::toSql(qint64(i)), db::toSql(TaskKeyUsecases::suffixFromId(id)),
                           db::toSql(QStringLiteral("Finish the piece of work number %1").arg(i)),
                           db::toSql(i % 3 == 0 ? QStringLiteral("done") : QStringLiteral("todo")),
                           db::toSql(phases.at((i - 1) % phases.size())), db::toSql(qint64(i)), db::toSql(created),
                           db::toSql(created)});
            }
            // One past the last number used. It is a literal, so it has to change together with
            // kTasks.
            c.execute(QStringLiteral("UPDATE projects SET next_task_number = 5001"));
        });
        await(std::move(fill));
    }

    // Each call returns a container with no state loaded, over the shared database.
    std::unique_ptr<ProviderContainer> container() {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, db),
            ProviderOverride::of(taskViewPreferencesServiceProvider,
                                 std::make_shared<TaskViewPreferencesService>(std::make_shared<NoTaskPreferences>())),
            ProviderOverride::of(scopeViewPreferencesServiceProvider,
                                 std::make_shared<ScopeViewPreferencesService>(std::make_shared<NoRoadmapPreferences>())),
            ProviderOverride::of(projectRolesSnapshotProvider, std::make_shared<ProjectRolesSnapshot>()),
        });
    }

    // Declared before the database so that it is destroyed after it: the file is let go before its
    // directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> db;
};

// Filled on first use and shared by both benchmarks. It is a pointer, and not a static inside the
// function, so that main can have it released.
std::unique_ptr<RoadmapFixture> g_fixture;
RoadmapFixture &fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<RoadmapFixture>();
    return *g_fixture;
}

// The project page open on "Tasks"; each iteration switches to "Scopes" and stops the clock when
// the first scope's first phase row is laid out and a frame with it has been drawn.
// `cold`: a fresh state container per iteration, so the roadmap state loads on the switch (the
// first visit); otherwise the state is already loaded (a later visit).
void tabSwitch(benchmark::State &state, bool cold) {
    RoadmapFixture &f = fixture();
    // The engine makes its singletons once, from the container installed then: every container
    // lives as long as the engine, as the program's one does, or the singletons read as null.
    std::vector<std::unique_ptr<ProviderContainer>> containers;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The raw pointer stays valid when the vector grows: the unique_ptrs may move, but the
    // containers they own do not. The vector is declared before the engine, so the engine is
    // destroyed first.
    ProviderContainer *container = containers.emplace_back(f.container()).get();
    for (auto _ : state) {
        if (cold)
            container = containers.emplace_back(f.container()).get();
        installContainer(engine, &engine, *container);
        // The warm case loads the scopes here, before the page exists and before the timer starts,
        // so the switch finds them ready.
        if (!cold)
            spin([&] { return container->read(scopesNotifierProvider, QStringLiteral("p1")).ready(); });
        // The router, window and component are declared before the page, so they outlive it in
        // each iteration.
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
        // The Tasks tab must be there and drawn once before the timer starts, or its own first
        // frame would be counted as part of the switch.
        spin([&] { return page->findChild<QQuickItem *>(QStringLiteral("project-task-list")) != nullptr; });
        window.grabWindow();

        QElapsedTimer timer;
        timer.start();
        QQmlProperty::write(page.get(), "selectedTab", 1);
        QQuickItem *firstRow = nullptr;
        const bool shown = spin([&] {
            // The tree is searched until the row turns up; after that only its height is polled. A
            // row can exist before layout has given it a size, so being found is not enough. The
            // name ends in the id of the first phase, s0p0.
            if (!firstRow)
                firstRow = findItem(page.get(), QStringLiteral("phase-row-s0p0"));
            return firstRow && firstRow->height() > 0;
        });
        // Grabbing renders the window before it returns, so drawing the new tab falls within the
        // measured time.
        window.grabWindow();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the roadmap never showed");
            return;
        }
    }
}

void BM_ScopesTabSwitchToFirstFrameCold(benchmark::State &state) { tabSwitch(state, true); }
void BM_ScopesTabSwitchToFirstFrameWarm(benchmark::State &state) { tabSwitch(state, false); }
BENCHMARK(BM_ScopesTabSwitchToFirstFrameCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScopesTabSwitchToFirstFrameWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    // The callback lets the runner release the database and its temporary directory, where static
    // destruction would do so only after main has returned.
    return runScreenBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
