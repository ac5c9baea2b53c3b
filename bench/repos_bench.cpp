#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/network/api_client.h"
#include "core/providers/provider_container.h"
#include "features/projects/project_providers.h"
#include "features/repos/data/github_client.h"
#include "features/repos/data/sql_repo_connection_repository.h"
#include "features/repos/domain/commit_key_usecases.h"
#include "features/repos/domain/repo_service.h"
#include "features/tasks/task_providers.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_bridge.h"
#include "support/standin/standin_server.h"

#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

using tovrin::test::await;

// 10,000 commit messages, each naming two keys of the project and one of another, matched and
// resolved against the keys of a project of 5,000 tasks. Target: within 50 ms.
void BM_Match10000MessagesAgainst5000Tasks(benchmark::State &state) {
    QHash<QString, int> taskByKey;
    for (int i = 1; i <= 5000; ++i)
        taskByKey.insert(QStringLiteral("TOV-%1").arg(i), i);
    QStringList messages;
    // The first key stays within 1 to 5000 and resolves. The second runs up to 6000, so some
    // lookups miss: i = 857 gives 5999 + 1 = TOV-6000, which no task has.
    for (int i = 0; i < 10000; ++i)
        messages << QStringLiteral("Fixes TOV-%1: tidy the export path\n\nPart of TOV-%2, refs OTHER-%3. Reviewed-by: Ada")
                        .arg(i % 5000 + 1)
                        .arg((i * 7) % 6000 + 1)
                        .arg(i);
    for (auto _ : state) {
        int resolved = 0;
        // as_const makes the loop use the const iterators, so the list is never asked to detach.
        for (const QString &message : std::as_const(messages)) {
            for (const CommitReference &reference : CommitKeyUsecases::referencesForProject(message, QStringLiteral("TOV")))
                resolved += taskByKey.contains(reference.key) ? 1 : 0;
        }
        benchmark::DoNotOptimize(resolved);
    }
}

struct Bench {
    Bench() {
        const QJsonObject session = server.accounts().createAccount(QStringLiteral("bench@example.com"), QStringLiteral("password-1"));
        const QString token = session.value(QStringLiteral("accessToken")).toString();
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("bench.sqlite"));
        database = std::make_shared<db::AppDatabase>(options);
        // The token is captured by value because the client asks for it during later syncs, when
        // the constructor's locals are gone.
        auto api = std::make_shared<ApiClient>(server.baseUrl(), [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> t = token;
            co_return t;
        });
        // The database override makes the services taken from this container work on the same file
        // as the repository below.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, database)});
        store = std::make_shared<SqlRepoConnectionRepository>(database);
        service = std::make_shared<RepoService>(store, std::make_shared<GitHubApiRepository>(std::make_shared<GitHubClient>(api)),
                                                container->get(taskServiceProvider), container->get(projectServiceProvider),
                                                std::make_shared<ProjectRolesSnapshot>());
        // The project goes in before the tasks that name it, and its key TOV is the one used in
        // the commit messages.
        await(database->write([](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                     "VALUES ('p1', 'TOV', 'Tovrin', 1, 'active', 0, 0)"));
            auto st = c.cached(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                              "path, created_at, updated_at) VALUES (?, 'p1', ?, ?, 'Task', 'todo', 'none', ?, 0, 0)"));
            for (int i = 1; i <= 500; ++i) {
                const QString id = QStringLiteral("t%1").arg(i);
                st->reset();
                // The suffix is the number in base 36, padded to three characters: 500 becomes
                // 0dw.
                st->bindAll({id, qint64(i), QString::number(i, 36).rightJustified(3, QLatin1Char('0')), id});
                st->run();
            }
        }));
        server.bridge().addRepository(QStringLiteral("octo"), QStringLiteral("app"));
        // Commit i names task i, and tasks 1 to 500 exist, which is where the 500 links expected
        // of a sync come from.
        for (int i = 1; i <= 500; ++i)
            server.bridge().addCommit(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("main"),
                                      {{}, QStringLiteral("refs TOV-%1: more work").arg(i), QStringLiteral("Ada"), {}, {}});
        connection = *await(service->connect(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("p1"))).connection;
    }

    // Members are destroyed in reverse order, so the holders of the database go before the
    // directory its file is in.
    QTemporaryDir dir;
    test::StandInServer server;
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<SqlRepoConnectionRepository> store;
    std::shared_ptr<RepoService> service;
    RepoConnection connection;
};

// One sync reading 5 pages of 100 commits from the stand-in on loopback and saving 500 links.
// Target: within 500 ms.
void BM_Sync500CommitsFromTheStandIn(benchmark::State &state) {
    Bench bench;
    for (auto _ : state) {
        state.PauseTiming();
        // Writes back the connection as it was right after connect(), then removes the links.
        // Otherwise a sync would start from what the one before it left, and could have nothing to
        // save.
        await(bench.store->upsert(bench.connection));
        await(bench.database->write([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM commit_links")); }));
        state.ResumeTiming();
        const RepoSyncResult result = await(bench.service->sync(bench.connection.id));
        if (result.linksSaved != 500 || result.failure)
            state.SkipWithError("the sync did not save 500 links");
    }
}

BENCHMARK(BM_Match10000MessagesAgainst5000Tasks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// Wall time is used because a sync spends part of its time waiting for replies, which the CPU time
// of this thread would not show.
BENCHMARK(BM_Sync500CommitsFromTheStandIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
