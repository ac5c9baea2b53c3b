// The Repositories tab's first frame with 50 linked repositories and 5,000 commit links (target:
// 100 ms), and the commit page of a 5,000-line patch: its first frame (target: 150 ms) and the
// frames while it scrolls (target: 16 ms each). The bridge is a fake that answers at once, so
// the figures are the program's own work.
#include "bench_main.h"
#include "bench_qml.h"
#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/db/schema_upgrades.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/links.h"
#include "core/utils/toasts.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/repos/presentation/commit_detail_state.h"
#include "features/repos/presentation/repos_screen_state.h"
#include "features/repos/repos_providers.h"
#include "support/coro.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tovrin;

namespace {

using tovrin::test::await;

// These counts both size the data and decide when a screen counts as loaded, so the seeding and
// the waiting stay in step when one is changed.
constexpr int kConnections = 50;
constexpr int kLinks = 5'000;
constexpr int kPatchLines = 5'000;

// Stands in for GitHub with coroutines that finish without awaiting anything, so no network delay
// enters the figures.
class InstantGitHub : public GitHubRepository {
public:
    QCoro::Task<QList<InstalledGitHubRepository>> fetchInstalledRepositories() override {
        QList<InstalledGitHubRepository> list;
        // The owner and names match the rows Profile inserts, octo/repo-0 to octo/repo-49. The
        // tab's ready check waits for all 50 to count as authorized.
        for (int i = 0; i < kConnections; ++i)
            list.append({QStringLiteral("octo"), QStringLiteral("repo-%1").arg(i), i % 2 == 0, QStringLiteral("octo"), true});
        co_return list;
    }
    QCoro::Task<QUrl> startInstallation() override { co_return QUrl(QStringLiteral("https://example.com/install")); }
    QCoro::Task<QUrl> recoverInstallation() override { co_return QUrl(QStringLiteral("https://example.com/install")); }
    QCoro::Task<GitHubRepoInfo> fetchRepo(QString owner, QString name) override {
        co_return GitHubRepoInfo{owner, name, QStringLiteral("main")};
    }
    // With no commits to report, a sync started by the tab brings in no new links, and the count
    // stays at the kLinks the ready check compares with.
    QCoro::Task<QList<RepoCommit>> fetchCommits(QString, QString, QString, int, std::optional<QDateTime>) override {
        co_return QList<RepoCommit>{};
    }
    QCoro::Task<QStringList> fetchBranches(QString, QString) override { co_return QStringList{QStringLiteral("main")}; }
    // Echoes whatever sha it is asked for, so the commit page can open one that has no row in the
    // database.
    QCoro::Task<CommitDetail> fetchCommit(QString, QString, QString sha) override {
        CommitDetail d;
        d.sha = sha;
        d.message = QStringLiteral("Rewrite the exporter\n\nfixes P0-1");
        d.authorName = QStringLiteral("Ada");
        d.date = QDateTime::currentDateTime();
        QString patch;
        for (int i = 0; i < kPatchLines; ++i) {
            const QChar mark = i % 40 == 0 ? u'@' : (i % 3 == 0 ? u'+' : (i % 3 == 1 ? u'-' : u' '));
            // arg() replaces both places marked %1, so one call fills the old and the new start of
            // the hunk.
            patch += mark == u'@' ? QStringLiteral("@@ -%1,40 +%1,40 @@").arg(i)
                                  : QString(mark) + QStringLiteral("    line %1 of the exporter, with\ta tab").arg(i);
            patch += u'\n';
        }
        d.files.append({QStringLiteral("src/exporter.cpp"), QStringLiteral("modified"), kPatchLines / 3, kPatchLines / 3,
                        std::nullopt, patch});
        // A flat third, 1,666 with integer division, and not a count of the marks written into the
        // patch.
        d.additions = d.deletions = kPatchLines / 3;
        co_return d;
    }
};

// Sets an idle state in its constructor and has no code that changes it later, so a screen finds a
// settled sync status from the start.
class SignedIn : public SyncStatusNotifier {
public:
    SignedIn() {
        SyncStatusState s;
        s.activity = SyncActivity::Idle;
        setState(s);
    }
};

// Reports that nothing was launched, so a benchmark run cannot open a real browser.
class NoBrowser : public UrlLauncher {
public:
    QCoro::Task<bool> launch(const QUrl &, LaunchMode) override { co_return false; }
};

// Every linked repository belongs to the first project, so every link is shown at once.
struct Profile {
    Profile() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
        options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
        database = std::make_shared<db::AppDatabase>(options);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        await(database->write([now](db::Connection &c) {
            for (int p = 0; p < 5; ++p)
                c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, sort_order, created_at, "
                                         "updated_at) VALUES (?, ?, ?, ?, 'active', ?, ?, ?)"),
                          {QStringLiteral("project-%1").arg(p), QStringLiteral("P%1").arg(p), QStringLiteral("Project %1").arg(p),
                           qint64(0xFF2563EB), qint64(p), now - 86'400, now - 86'400});
            // One task for each link, all in project-0. Its key is P0, so task-0 has number 1 and
            // is the P0-1 named by link 0.
            for (int i = 0; i < kLinks; ++i)
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                         "path, created_at, updated_at) VALUES (?, 'project-0', ?, 'abc', ?, 'done', "
                                         "'medium', '/', ?, ?)"),
                          {QStringLiteral("task-%1").arg(i), qint64(i + 1), QStringLiteral("Task %1").arg(i), now, now});
            // The update times are one second apart, so the repositories have a definite order by
            // time.
            for (int r = 0; r < kConnections; ++r)
                c.execute(QStringLiteral("INSERT INTO repo_connections (id, owner, name, default_branch, project_id, status, "
                                         "last_synced_sha, last_synced_at, created_at, updated_at) VALUES (?, 'octo', ?, "
                                         "'main', 'project-0', 'connected', 'abc1234', ?, ?, ?)"),
                          {QStringLiteral("conn-%1").arg(r), QStringLiteral("repo-%1").arg(r), now, now - r, now - r});
            for (int i = 0; i < kLinks; ++i) {
                // Links are dealt out in turn, 100 to each repository: conn-0 gets links 0, 50,
                // 100 and so on.
                const QString connection = QStringLiteral("conn-%1").arg(i % kConnections);
                // The index as 40 hex digits gives each link its own sha of full length: 255
                // becomes 38 zeros followed by ff.
                const QString sha = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
                const QString task = QStringLiteral("task-%1").arg(i);
                // The links come last because they name connections and tasks inserted above.
                // Every fourth one is a plain link, 1,250 in all, and the rest close their task.
                // Commit times step back a minute per link, so the oldest is about 83 hours old.
                c.execute(QStringLiteral("INSERT INTO commit_links (id, repo_connection_id, task_id, sha, task_key, branch, "
                                         "action, source, message, author_name, authored_at, created_at) VALUES (?, ?, ?, ?, "
                                         "?, 'main', ?, 'message', ?, 'Ada', ?, ?)"),
                          {QStringLiteral("github:%1:%2:%3").arg(connection, sha, task), connection, task, sha,
                           QStringLiteral("P0-%1").arg(i + 1), i % 4 ? QStringLiteral("close") : QStringLiteral("link"),
                           QStringLiteral("Change %1 of the exporter\n\nfixes P0-%2").arg(i).arg(i + 1), now - i * 60, now});
            }
        }));
    }

    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
};

// The database is filled on the first call and shared by the benchmarks after that. They call this
// before their loops so that the filling stays out of the measured part.
Profile &profile() {
    static Profile p;
    return p;
}

// New state holders over the same filled database: a screen opened on this container has to load
// its data again, but nothing has to be inserted again.
std::unique_ptr<ProviderContainer> freshContainer() {
    return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        ProviderOverride::of(appDatabaseProvider, profile().database),
        ProviderOverride::of(projectRolesSnapshotProvider, std::make_shared<ProjectRolesSnapshot>()),
        ProviderOverride::of<GitHubRepository>(githubRepositoryProvider, std::make_shared<InstantGitHub>()),
        ProviderOverride::of<SyncStatusNotifier>(syncStatusProvider, std::make_shared<SignedIn>()),
        ProviderOverride::of<UrlLauncher>(urlLauncherProvider, std::make_shared<NoBrowser>())});
}

// One opening of a screen from cold state holders: the time until the first frame that shows
// what `ready` waits for.
struct Opened {
    // Stays negative unless the awaited frame was drawn; callers test for that before they use the
    // rest. The members below are destroyed in reverse order: the screen goes before the window
    // and engine it lives in, and the container goes last because the engine's objects use it.
    double ms = -1;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> screen;
};

// Builds the screen in a new engine and window, then waits in two steps: first until `ready`
// accepts the item, then until a frame has been swapped after that. The caller gets the live
// objects back and can go on using the screen.
Opened open(const QString &url, const QVariantMap &properties, const std::function<bool(QQuickItem *)> &ready) {
    Opened o;
    o.container = freshContainer();
    o.window = std::make_unique<QQuickWindow>();
    o.window->resize(1200, 820);
    o.window->show();
    // The clock starts once the container and window exist, so the figure covers making the
    // engine, loading the QML, reading the data and drawing.
    QElapsedTimer clock;
    clock.start();
    o.engine = std::make_unique<QQmlEngine>();
    o.engine->addImportPath(QStringLiteral("qrc:/"));
    installContainer(*o.engine, o.engine.get(), *o.container);
    QQmlComponent component(o.engine.get(), QUrl(url));
    o.screen.reset(component.createWithInitialProperties(properties));
    auto *item = qobject_cast<QQuickItem *>(o.screen.get());
    // A component that failed to load, or whose root is not an item, returns with ms still at -1.
    if (!item) {
        qWarning() << component.errors();
        return o;
    }
    item->setSize(o.window->size());
    // This sets the visual parent only; the item is still owned by o.screen.
    item->setParentItem(o.window->contentItem());
    bool shown = false;
    bool swapped = false;
    // Frames drawn while the data is still loading are ignored; a swap counts only once `shown` is
    // set.
    auto connection = QObject::connect(o.window.get(), &QQuickWindow::frameSwapped, [&] {
        if (shown)
            swapped = true;
    });
    o.window->update();
    const bool ok = spin([&] {
        if (!shown && ready(item)) {
            shown = true;
            // Asks for one more frame, because a scene with nothing left to change may not draw
            // again and the wait would then run out.
            o.window->update();
        }
        return swapped;
    });
    // The handler refers to locals of this function, while the window lives on in the result, so
    // it must be cut off before returning.
    QObject::disconnect(connection);
    if (ok)
        o.ms = double(clock.nsecsElapsed()) / 1e6;
    return o;
}

void reposTabFirstFrameWithData(benchmark::State &state) {
    profile();
    Router router(QStringLiteral("/repos"));
    for (auto _ : state) {
        Opened o = open(QStringLiteral("qrc:/Tovrin/Repos/qml/ReposScreen.qml"),
                        {{QStringLiteral("router"), QVariant::fromValue(&router)}}, [](QQuickItem *item) {
                            auto *s = item->findChild<ReposScreenState *>();
                            // Both counts must be complete, so a frame with part of the links, or
                            // with repositories not yet matched to GitHub, does not stop the
                            // clock.
                            return s && s->evidence()->count() == kLinks && s->authorizedCount() == kConnections;
                        });
        if (o.ms < 0) {
            state.SkipWithError("the tab never showed its data");
            return;
        }
        // Manual time is given in seconds: 85 ms is passed as 0.085.
        state.SetIterationTime(o.ms / 1000);
        // Each opening starts the silent first sync of its state holder (a write per repository).
        // The holder stays, untimed, until the tab has had no change for a while, as the program
        // keeps it for the run; the next opening then starts in a quiet program instead of
        // queueing its reads behind these writes and redrawing earlier windows.
        auto *tab = o.screen->findChild<ReposScreenState *>();
        QElapsedTimer quiet;
        quiet.start();
        // Each change starts the wait again: with one at 300 ms and none after it, the wait ends
        // just past 800 ms.
        auto settling = QObject::connect(tab, &ReposScreenState::changed, [&] { quiet.restart(); });
        spin([&] { return quiet.elapsed() > 500; }, 10'000);
        // The handler refers to `quiet`, which is destroyed before `o` at the end of the
        // iteration, so the tab must not be able to call it from then on.
        QObject::disconnect(settling);
    }
}
BENCHMARK(reposTabFirstFrameWithData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

Opened openCommitPage() {
    Router router(QStringLiteral("/"));
    return open(QStringLiteral("qrc:/Tovrin/Repos/qml/CommitDetailScreen.qml"),
                {{QStringLiteral("connectionId"), QStringLiteral("conn-0")},
                 {QStringLiteral("sha"), QStringLiteral("0123456789abcdef0123456789abcdef01234567")}},
                [](QQuickItem *item) {
                    auto *s = item->findChild<CommitDetailState *>();
                    // Asks for more rows than the patch has lines, so a partly filled list does
                    // not pass.
                    return s && !s->loading() && s->rows()->count() > kPatchLines;
                });
}

void commitPageFirstFrame(benchmark::State &state) {
    profile();
    // Each iteration opens the page from nothing and reports its time before `o` is destroyed, so
    // taking the page down is not counted.
    for (auto _ : state) {
        Opened o = openCommitPage();
        if (o.ms < 0) {
            state.SkipWithError("the commit page never showed its patch");
            return;
        }
        state.SetIterationTime(o.ms / 1000);
    }
}
BENCHMARK(commitPageFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each iteration moves the patch by one screen and times until that frame is drawn.
void commitPageScrollFrame(benchmark::State &state) {
    profile();
    // One page serves all iterations, and its opening is not part of the scroll times.
    Opened o = openCommitPage();
    // The screen is null when the component failed to load, so it is tested before the search.
    QQuickItem *list = o.screen ? o.screen->findChild<QQuickItem *>(QStringLiteral("commit-rows")) : nullptr;
    if (o.ms < 0 || !list) {
        state.SkipWithError("the commit page never showed its patch");
        return;
    }
    bool swapped = false;
    QObject::connect(o.window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
    qreal y = 0;
    for (auto _ : state) {
        y += 700;
        // Read again each time, because the content height of a list can change as rows are
        // created. Past the last full screen the position goes back to the top, so each iteration
        // has somewhere to move.
        const qreal limit = list->property("contentHeight").toReal() - list->height();
        if (y > limit)
            y = 0;
        QElapsedTimer clock;
        clock.start();
        // Cleared before the move, so a swap left over from the previous iteration cannot end this
        // one early.
        swapped = false;
        list->setProperty("contentY", y);
        o.window->update();
        if (!spin([&] { return swapped; })) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
// 200 steps of 700 pixels make up to 140,000 pixels of scrolling, less what is lost on each return
// to the top.
BENCHMARK(commitPageScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) { return runScreenBenchmarks(argc, argv); }
