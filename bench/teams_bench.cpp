#include "bench_main.h"
#include "core/database/local_database.h"
#include "core/db/app_database.h"
#include "core/sync/sync_status_notifier.h"
#include "features/teams/domain/project_roles_loader.h"
#include "support/coro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

using tovrin::test::await;

// The memberships reply as it arrives; every other call is unused here.
class ReplyRepository final : public TeamRepository {
public:
    explicit ReplyRepository(QByteArray reply) : m_reply(std::move(reply)) {}
    QCoro::Task<std::optional<ProjectRoles>> memberships() override {
        // The stored bytes are parsed anew on each call, so reading the JSON is part of the
        // measured reload.
        co_return TeamReplies::memberships(QJsonDocument::fromJson(m_reply).object());
    }
    QCoro::Task<QList<WaitingInvite>> waitingInvites() override { co_return {}; }
    QCoro::Task<AcceptedInvite> acceptWaitingInvite(QString) override { co_return {}; }
    QCoro::Task<AcceptedInvite> acceptInvite(QString, bool, QString) override { co_return {}; }
    QCoro::Task<InviteRecipient> inviteRecipient(QString) override { co_return {}; }
    QCoro::Task<InvitePreview> previewInvite(QString) override { co_return {}; }
    QCoro::Task<ProjectTeam> fetchTeam(QString) override { co_return {}; }
    QCoro::Task<void> invite(QString, QString, QString, ProjectRole) override { co_return; }
    QCoro::Task<void> revokeInvite(QString, QString) override { co_return; }
    QCoro::Task<void> removeMember(QString, QString) override { co_return; }
    QCoro::Task<void> transferOwnership(QString, QString) override { co_return; }
    QCoro::Task<void> changeRole(QString, ProjectRole, QString) override { co_return; }

private:
    QByteArray m_reply;
};

// A sync status that is idle and has just synced from the start, so the loader can be given one
// without a sync engine running.
class SignedInStatus final : public SyncStatusNotifier {
public:
    SignedInStatus() {
        SyncStatusState s;
        s.activity = SyncActivity::Idle;
        s.lastSyncedAt = QDateTime::currentDateTime();
        setState(s);
    }
};

// A reply of 1,000 memberships against a copy of 1,000 (ten of them lost, which are not
// forgotten here): read, compared, stored and published.
void loadRolesOfAThousandProjects(benchmark::State &state) {
    QTemporaryDir dir;
    // Set before the local database is created and initialised, so that a data location taken from
    // this variable falls inside the temporary directory.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    auto database = std::make_shared<LocalDatabase>();
    await(database->init());
    auto cache = std::make_shared<MembershipCache>(database);
    QJsonArray list;
    ProjectRoles cached;
    const QString roles[] = {QStringLiteral("viewer"), QStringLiteral("contributor"), QStringLiteral("maintainer"),
                             QStringLiteral("owner")};
    for (int i = 0; i < 1000; ++i) {
        // The counter is padded with zeros to twelve digits, so i = 7 ends in 000000000007 and
        // every id has the length of a UUID.
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-%1").arg(i, 12, 10, QLatin1Char('0'));
        list.append(QJsonObject{{QStringLiteral("projectId"), id}, {QStringLiteral("role"), roles[i % 4]}});
        // The first ten entries get ids that the reply lacks, so the copy and the reply share 990
        // projects. The copy says viewer throughout while the reply cycles through four roles, so
        // 743 of those 990 also differ in role.
        cached.insert(i < 10 ? QStringLiteral("lost-%1").arg(i) : id, ProjectRole::viewer);
    }
    const QByteArray reply = QJsonDocument(QJsonObject{{QStringLiteral("memberships"), list}}).toJson(QJsonDocument::Compact);
    SignedInStatus status;
    ProjectRolesLoader::Dependencies deps;
    deps.service = std::make_shared<TeamService>(std::make_shared<ReplyRepository>(reply));
    deps.cache = cache;
    // A plain pointer: status is declared before the loader and so outlives it.
    deps.status = &status;
    deps.forgetProject = [](QString) -> QCoro::Task<void> { co_return; };
    ProjectRolesLoader loader(std::move(deps));
    // One reload before the loop keeps first-time work out of the measured passes.
    await(loader.reload());
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the old copy back. Without it, later passes would compare the reply with what the
        // previous reload had stored.
        await(cache->write(cached));
        state.ResumeTiming();
        await(loader.reload());
        if (loader.snapshot()->roles()->size() != 1000)
            state.SkipWithError("the map did not arrive");
    }
}
BENCHMARK(loadRolesOfAThousandProjects)->Unit(benchmark::kMillisecond);

// One project of 2,000 tasks leaves the device, with its change records.
void forgetAProjectOfTwoThousandTasks(benchmark::State &state) {
    QTemporaryDir dir;
    db::AppDatabase::Options options;
    options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
    auto database = std::make_shared<db::AppDatabase>(options);
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass inserts the same project and task ids, so it counts on the forgetProject of
        // the pass before having removed them. The insert is awaited while the clock is paused,
        // which leaves the removal alone in the timing.
        await(database->write([](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                     "VALUES ('p1', 'AB', 'Shared', 1, 'active', 0, 0)"));
            auto st = c.cached(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                              "path, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', 'Task', 'todo', "
                                              "'medium', ?, 0, 0)"));
            for (int i = 0; i < 2000; ++i) {
                // SQLite refuses new values on a statement that has been stepped and not reset.
                // Resetting first also covers a cached statement left over from the previous pass.
                st->reset();
                // The values are id, number and path: i = 0 gives t0, 1 and t0.
                st->bindAll({QStringLiteral("t%1").arg(i), i + 1, QStringLiteral("t%1").arg(i)});
                st->run();
            }
        }));
        state.ResumeTiming();
        await(database->forgetProject(QStringLiteral("p1")));
    }
}
BENCHMARK(forgetAProjectOfTwoThousandTasks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
