// Home's first frame on a populated profile: 50 projects, 5,000 tasks, 10,000 focus sessions,
// time blocks and versions. Each run starts from cold state holders, as at the program's start.
#include "bench_main.h"
#include "bench_qml.h"
#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/db/schema_upgrades.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/presentation/sync_status_view.h"
#include "features/dashboard/presentation/dashboard_state.h"
#include "features/focus/presentation/weekly_review_notifier.h"
#include "features/projects/presentation/projects_notifier.h"
#include "support/coro.h"

#include <QDateTime>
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

constexpr int kProjects = 50;
constexpr int kTasks = 5'000;
constexpr int kSessions = 10'000;

// The sessions span the last 20 weeks up to now, so this week holds its share of them.
struct Profile {
    Profile() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
        options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
        database = std::make_shared<db::AppDatabase>(options);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        await(database->write([now](db::Connection &c) {
            for (int p = 0; p < kProjects; ++p) {
                const QString id = QStringLiteral("project-%1").arg(p);
                c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, sort_order, created_at, "
                                         "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {id, QStringLiteral("P%1").arg(p), QStringLiteral("Project %1").arg(p), qint64(0xFF2563EB),
                           p < 3 ? QStringLiteral("active") : p % 2 ? QStringLiteral("parked") : QStringLiteral("archived"),
                           qint64(p), now - 86'400 * 300, now - 86'400 * 300});
                for (int v = 0; v < 3; ++v)
                    c.execute(QStringLiteral("INSERT INTO versions (id, project_id, name, target_date, released_at, "
                                             "sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                              {QStringLiteral("version-%1-%2").arg(p).arg(v), id, QStringLiteral("1.%1.0").arg(v),
                               now + 86'400 * (7 * v - 7), v == 0 ? db::SqlValue(now - 86'400 * 30) : db::SqlValue(),
                               qint64(v), now - 86'400 * 60, now - 86'400 * 60});
                for (int b = 0; b < 2; ++b)
                    c.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, "
                                             "weekday_mask, starts_on, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                              {QStringLiteral("block-%1-%2").arg(p).arg(b), id, qint64(480 + 120 * b), qint64(540 + 120 * b),
                               qint64(0x1F), now - 86'400 * 200, now - 86'400 * 200, now - 86'400 * 200});
            }
            for (int i = 0; i < kTasks; ++i) {
                const qint64 at = now - 86'400 * 200 + i * 60;
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                         "path, created_at, updated_at, completed_at) VALUES (?, ?, ?, 'abc', ?, ?, "
                                         "'medium', '/', ?, ?, ?)"),
                          {QStringLiteral("task-%1").arg(i), QStringLiteral("project-%1").arg(i % kProjects), qint64(i + 1),
                           QStringLiteral("Task %1").arg(i), i % 3 == 0 ? QStringLiteral("done") : QStringLiteral("todo"), at,
                           at, i % 3 == 0 ? db::SqlValue(at) : db::SqlValue()});
            }
            const qint64 span = 86'400 * 140;
            for (int i = 0; i < kSessions; ++i) {
                const qint64 start = now - span + qint64(i) * (span / kSessions);
                c.execute(QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES (?, ?, ?, ?)"),
                          {QStringLiteral("session-%1").arg(i), QStringLiteral("project-%1").arg(i % kProjects), start,
                           std::min(start + 25 * 60, now - 60)});
            }
        }));
    }

    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
};

Profile &profile() {
    static Profile p;
    return p;
}

// One start of Home: a fresh container (no state holder built yet), an engine, the screen in a
// shown window. `loaded` waits for the frame that shows the database's data rather than the
// first frame.
double showHome(bool loaded) {
    // Signed out: the sync banner stays hidden, as for a local profile.
    auto sync = std::make_shared<SyncStatusNotifier>();
    ProviderContainer container({ProviderOverride::of(appDatabaseProvider, profile().database),
                                 ProviderOverride::of(syncStatusProvider, sync),
                                 ProviderOverride::of(syncStatusViewProvider, std::make_shared<SyncStatusView>(sync, nullptr))});
    QQuickWindow window;
    window.resize(1200, 820);
    window.show();
    QElapsedTimer clock;
    clock.start();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    installContainer(engine, &engine, container);
    Router router(QStringLiteral("/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tovrin/Dashboard/qml/DashboardScreen.qml")));
    std::unique_ptr<QObject> screen(component.createWithInitialProperties({{QStringLiteral("router"), QVariant::fromValue(&router)}}));
    auto *item = qobject_cast<QQuickItem *>(screen.get());
    if (!item)
        return -1;
    item->setSize(window.size());
    item->setParentItem(window.contentItem());
    bool ready = !loaded;
    bool swapped = false;
    auto *state = item->findChild<DashboardState *>();
    const auto dataIn = [&] {
        return container.read(projectsNotifierProvider).state().status == ViewStatus::ready &&
               container.read(dashboardWeeklyReviewProvider).state().review.has_value() && state && state->hasRelease();
    };
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (ready)
            swapped = true;
    });
    window.update();
    if (!spin([&] {
            if (!ready && dataIn()) {
                ready = true;
                window.update();
            }
            return swapped;
        }))
        return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    screen.reset();
    return ms;
}

void homeFirstFrame(benchmark::State &state) {
    profile();
    for (auto _ : state) {
        const double ms = showHome(false);
        if (ms < 0) {
            state.SkipWithError("Home never drew");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(homeFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void homeFirstFrameWithData(benchmark::State &state) {
    profile();
    for (auto _ : state) {
        const double ms = showHome(true);
        if (ms < 0) {
            state.SkipWithError("Home never showed its data");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(homeFirstFrameWithData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    LocalTimeZone::pin();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
