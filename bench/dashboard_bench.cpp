// Home's first frame on a populated profile (populated_profile.h), and the review of the week
// Home shows. Each run starts from cold state holders, as at the program's start.
#include "bench_main.h"
#include "bench_qml.h"
#include "app/feature_wiring.h"
#include "populated_profile.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/presentation/sync_status_view.h"
#include "features/dashboard/presentation/dashboard_state.h"
#include "features/dashboard/presentation/dashboard_week_notifier.h"
#include "features/focus/presentation/weekly_review_notifier.h"
#include "features/projects/presentation/projects_notifier.h"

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

// The populated profile, built once per run.
struct Profile {
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database = bench::openProfileDatabase(dir.filePath(QStringLiteral("tovrin.sqlite")));

    Profile() {
        bench::fillProfile(*database);
        bench::fillRepositories(*database);
    }
};

Profile &profile() {
    static Profile p;
    return p;
}

enum class HomeCards {
    // Only Home's own cards: the places of other features' cards stay empty.
    own,
    // Also the repositories card and the pending approvals section, wired as the program wires them.
    all,
};

// One start of Home: a fresh container (no state holder built yet), an engine, the screen in a
// shown window. `loaded` waits for the frame that shows the database's data rather than the
// first frame.
double showHome(bool loaded, HomeCards cards = HomeCards::own) {
    // Signed out: the sync banner stays hidden, as for a local profile.
    auto sync = std::make_shared<SyncStatusNotifier>();
    std::vector<ProviderOverride> overrides{
        ProviderOverride::of(appDatabaseProvider, profile().database), ProviderOverride::of(syncStatusProvider, sync),
        ProviderOverride::of(syncStatusViewProvider, std::make_shared<SyncStatusView>(sync, nullptr))};
    if (cards == HomeCards::all)
        for (ProviderOverride &wired : featureWiring())
            overrides.push_back(std::move(wired));
    ProviderContainer container(std::move(overrides));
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
    // The projects with their task counts, the week's review and the latest release.
    const auto dataIn = [&] {
        const ProjectsState &projects = container.read(projectsNotifierProvider).state();
        if (!(projects.status == ViewStatus::ready && !projects.taskSummaryByProject.isEmpty() &&
              container.read(dashboardWeeklyReviewProvider).review().has_value() && state && state->hasRelease()))
            return false;
        if (cards == HomeCards::own)
            return true;
        // The repositories card with the newest link.
        const QObject *line = item->findChild<QObject *>(QStringLiteral("repository-snapshot-line"));
        return line && line->property("text").toString().startsWith(QStringLiteral("0000"));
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

// As the program shows Home: with the repositories card over 10 repositories and 5,000 commit
// links, and the pending approvals section.
void homeFirstFrameWithDataAndEveryCard(benchmark::State &state) {
    profile();
    for (auto _ : state) {
        const double ms = showHome(true, HomeCards::all);
        if (ms < 0) {
            state.SkipWithError("Home never showed its data");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(homeFirstFrameWithDataAndEveryCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The week Home reviews, from a fresh state holder to its first review: Home's own narrow reads
// of the week, beside the weekly review screen's reads of every session and task.
template <class Review, class Ready>
void reviewTheWeek(benchmark::State &state, Review make, Ready ready) {
    profile();
    for (auto _ : state) {
        ProviderContainer container({ProviderOverride::of(appDatabaseProvider, profile().database)});
        QElapsedTimer clock;
        clock.start();
        auto review = make(container);
        if (!spin([&] { return ready(*review); })) {
            state.SkipWithError("no review");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void homeWeekReview(benchmark::State &state) {
    reviewTheWeek(
        state, [](ProviderContainer &c) { return c.get(dashboardWeeklyReviewProvider); },
        [](const DashboardWeekNotifier &review) { return review.review().has_value(); });
}
BENCHMARK(homeWeekReview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void weeklyReviewOfEveryRow(benchmark::State &state) {
    reviewTheWeek(
        state, [](ProviderContainer &c) { return c.get(weeklyReviewNotifierProvider); },
        [](const WeeklyReviewNotifier &review) { return review.state().review.has_value(); });
}
BENCHMARK(weeklyReviewOfEveryRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return runScreenBenchmarks(argc, argv); }
