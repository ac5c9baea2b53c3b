#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/network/api_client.h"
#include "core/sync/sync_service.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/standin/standin_sync.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

using tovrin::test::await;

// Counts records of every kind, so a benchmark that also syncs a project makes one time block
// fewer.
constexpr int kRecords = 10000;

// One device: its own database file and sync service, signed in to the stand-in's account.
struct Device {
    Device(const QString &file, test::StandInServer &server, const QString &token, const QString &userId) {
        db::AppDatabase::Options options;
        options.path = file;
        database = std::make_shared<db::AppDatabase>(options);
        // The token is captured by value, then copied into a local: a lambda's captures live in
        // the lambda object, not in the coroutine's own frame.
        api = std::make_shared<ApiClient>(server.baseUrl(), [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> t = token;
            co_return t;
        });
        service = std::make_shared<SyncService>(std::make_shared<SqlSyncLocalRepository>(database),
                                                std::make_shared<SyncApiRepository>(std::make_shared<SyncClient>(api)));
        // Awaited here, so the claim for this user is over before a caller can fill the device or
        // start a cycle.
        await(service->prepareClaim(userId));
    }

    // Returns only once the write is done, so a sync started afterwards finds the change in place.
    // The closure holds its own copies of the statement and arguments and does not lean on the
    // caller's references.
    void exec(const QString &sql, const QList<db::SqlValue> &args = {}) {
        await(database->write([sql, args](db::Connection &c) { c.execute(sql, args); }));
    }

    // One project and `blocks` time blocks of it.
    void fill(int blocks) {
        // The ids of the project and the blocks are fixed, so a second call on the same database
        // would insert the same ids again.
        exec(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES ('p1', 'TOV', 'Tovrin', 4280391411, 'active', 1700000000, 1700000000)"));
        // The whole loop is one write with one cached statement. Going through exec() would cost a
        // separate awaited write for each block.
        await(database->write([blocks](db::Connection &c) {
            auto st = c.cached(QStringLiteral("INSERT INTO time_blocks (id, project_id, title, start_minute, end_minute, "
                                              "weekday_mask, starts_on, created_at, updated_at) VALUES (?, 'p1', ?, 540, 600, "
                                              "31, 1700000000, 1700000000, 1700000000)"));
            for (int i = 0; i < blocks; ++i) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                // Resetting first also covers a statement that comes out of the cache already
                // used.
                st->reset();
                st->bindAll({QStringLiteral("block-%1").arg(i), QStringLiteral("Deep work %1").arg(i)});
                st->run();
            }
        }));
    }

    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<SyncService> service;
};

// One user on one server. Members are destroyed in reverse order, so the server goes before the
// folder declared ahead of it.
struct Account {
    Account() {
        // Runs against the server member, which is already built when the constructor body starts.
        // The session it returns supplies the token and user id that each device gets.
        const QJsonObject session = server.accounts().createAccount(QStringLiteral("bench@example.com"), QStringLiteral("password-1"));
        token = session.value(QStringLiteral("accessToken")).toString();
        userId = session.value(QStringLiteral("userId")).toString();
    }
    // Devices made here share the user, and so the records on the server. They need different
    // names: the name is the database file, and two devices with one name would share their local
    // data as well.
    std::unique_ptr<Device> device(const QString &name) {
        return std::make_unique<Device>(dir.filePath(name), server, token, userId);
    }
    QTemporaryDir dir;
    test::StandInServer server;
    QString token;
    QString userId;
};

// 10,000 pending records pushed by one device, then pulled into a second, empty database, both
// against the stand-in on loopback. Target: both ways within 5 s.
void BM_PushThenPull10000Records(benchmark::State &state) {
    double pushSeconds = 0;
    double pullSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<Account>();
        auto a = account->device(QStringLiteral("a.sqlite"));
        auto b = account->device(QStringLiteral("b.sqlite"));
        // 9,999 blocks and their project make the 10,000 records.
        a->fill(kRecords - 1);
        state.ResumeTiming();

        // The benchmark's own clock covers both directions together, so a second timer splits them
        // into the push_s and pull_s counters.
        QElapsedTimer timer;
        timer.start();
        const SyncOutcome pushed = await(a->service->sync());
        pushSeconds += timer.nsecsElapsed() / 1e9;
        timer.restart();
        const SyncOutcome pulled = await(b->service->sync());
        pullSeconds += timer.nsecsElapsed() / 1e9;

        state.PauseTiming();
        if (pushed.failure || pulled.failure)
            state.SkipWithError("a sync cycle failed");
        // Counts the blocks that reached b and adds one for the project: 9,999 + 1 = 10,000. A
        // missing count becomes 0 + 1 and fails the comparison.
        const qint64 arrived = await(b->database->read([](db::Connection &c) {
            return db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM time_blocks"))).value_or(0) + 1;
        }));
        if (arrived != kRecords)
            state.SkipWithError("not every record arrived");
        // Both devices are released before the server and folder they use, and with the clock
        // paused, so that taking them down is not measured.
        b.reset();
        a.reset();
        account.reset();
        // The next pass opens with PauseTiming, which expects a running clock.
        state.ResumeTiming();
    }
    // Averages for one iteration, from sums over all of them.
    state.counters["push_s"] = pushSeconds / double(state.iterations());
    state.counters["pull_s"] = pullSeconds / double(state.iterations());
}

// One edited record: the whole cycle (its push, the settling, and the pull that follows).
// Target: within 100 ms.
void BM_OneEditPushRoundTrip(benchmark::State &state) {
    Account account;
    auto a = account.device(QStringLiteral("a.sqlite"));
    a->fill(100);
    // Sends the project and its 100 blocks before the loop, so that a timed cycle has only the one
    // edit to push.
    await(a->service->sync());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The growing number gives a new title each time (Edit 1, Edit 2), so no update writes the
        // value already there. The row exists because fill(100) makes block-0 to block-99.
        a->exec(QStringLiteral("UPDATE time_blocks SET title = ? WHERE id = 'block-7'"), {QStringLiteral("Edit %1").arg(++n)});
        state.ResumeTiming();
        const SyncOutcome outcome = await(a->service->sync());
        if (outcome.failure)
            state.SkipWithError("the cycle failed");
    }
}

// 10,000 pulled records that wait for a project that never arrives, injected for the account.
void injectHeld(Account &account) {
    // At 500 records a page, the 10,000 records take 20 pages to pull.
    account.server.sync().setPageSize(500);
    for (int i = 0; i < kRecords; ++i) {
        const QString id = QStringLiteral("held-%1").arg(i);
        // Nothing in these benchmarks creates the project "never", so a record that names it
        // cannot find its project, however many cycles run.
        account.server.sync().inject(
            account.userId,
            QJsonObject{{QStringLiteral("kind"), QStringLiteral("timeBlock")},
                        {QStringLiteral("clientId"), id},
                        {QStringLiteral("rev"), 1},
                        {QStringLiteral("updatedAt"), QStringLiteral("2030-01-01T00:00:00.000Z")},
                        {QStringLiteral("projectId"), QStringLiteral("never")},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id},
                                                             {QStringLiteral("project_id"), QStringLiteral("never")},
                                                             {QStringLiteral("start_minute"), 540},
                                                             {QStringLiteral("end_minute"), 600},
                                                             {QStringLiteral("weekday_mask"), 31},
                                                             {QStringLiteral("starts_on"), 1700000000},
                                                             {QStringLiteral("created_at"), 1700000000},
                                                             {QStringLiteral("updated_at"), 1700000000}}}});
    }
}

// A device with 10,000 pulled records kept aside (their project never arrives), then cycles
// with nothing new either way. Target: within 100 ms each.
void BM_QuietCycleWith10000Held(benchmark::State &state) {
    Account account;
    injectHeld(account);
    auto b = account.device(QStringLiteral("b.sqlite"));
    // The first cycle pulls all the held records and is far from quiet, so it is timed outside the
    // loop and reported as a counter of its own.
    QElapsedTimer first;
    first.start();
    const SyncOutcome filled = await(b->service->sync());
    state.counters["first_cycle_s"] = first.nsecsElapsed() / 1e9;
    // An error set before the loop keeps the loop from running, so no times are given for a device
    // in the wrong state.
    if (filled.failure || filled.deferred != kRecords)
        state.SkipWithError("the records were not kept aside");
    for (auto _ : state) {
        // The outcome is expected to report all 10,000 held records again, although this cycle
        // brought nothing new.
        const SyncOutcome outcome = await(b->service->sync());
        if (outcome.failure || outcome.deferred != kRecords)
            state.SkipWithError("the quiet cycle changed what is kept aside");
    }
}

// The same device, and one edit of its own in each cycle: its push, the settling, the pull of
// it, and no retry of records that wait for something else. Target: within 100 ms each.
void BM_OneEditCycleWith10000Held(benchmark::State &state) {
    Account account;
    injectHeld(account);
    auto b = account.device(QStringLiteral("b.sqlite"));
    b->fill(100);
    // Pushes b's own project and blocks and pulls the held records in one go. The timed cycles
    // then start with one edit and 10,000 records waiting.
    const SyncOutcome filled = await(b->service->sync());
    if (filled.failure || filled.deferred != kRecords)
        state.SkipWithError("the records were not kept aside");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b->exec(QStringLiteral("UPDATE time_blocks SET title = ? WHERE id = 'block-7'"), {QStringLiteral("Edit %1").arg(++n)});
        state.ResumeTiming();
        const SyncOutcome outcome = await(b->service->sync());
        // The edited block belongs to p1, so it should neither release a held record nor add one:
        // the number has to stay exactly 10,000.
        if (outcome.failure || outcome.deferred != kRecords)
            state.SkipWithError("the cycle changed what is kept aside");
    }
}

// A task with `subtasks` subtasks, or `tasks` top-level tasks, in project p1, made by device a
// and pulled by device b; then a deletion that b pulls, timed alone.
enum class Deleted { TaskAndSubtasks, OnlyTheTask, Project };

// With `under` set, the tasks become children of a task 'parent' that takes number 1; otherwise
// they are top-level and number 1 stays free. The others start at 2: for a count of 1,000 they run
// from 2 to 1,001, and the project's next number is 1,002.
void addTasks(Device &d, int count, bool under) {
    // The counter past every number, as the screens leave it when they add the tasks.
    d.exec(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, next_task_number, created_at, updated_at) "
                          "VALUES ('p1', 'TOV', 'Tovrin', 4280391411, 'active', %1, 1700000000, 1700000000)")
               .arg(count + 2));
    if (under)
        d.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, "
                              "updated_at) VALUES ('parent', 'p1', 1, 'abc', 'Parent', 'todo', 'medium', '/', 1700000000, 1700000000)"));
    await(d.database->write([count, under](db::Connection &c) {
        auto st = c.cached(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, "
                                          "path, depth, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', ?, 'todo', 'medium', ?, ?, ?, "
                                          "1700000000, 1700000000)"));
        for (int i = 0; i < count; ++i) {
            st->reset();
            // Parent, path and depth have to agree: a subtask has 'parent', "/parent/" and 1, a
            // top-level task has null, "/" and 0.
            st->bindAll({QStringLiteral("t-%1").arg(i), qint64(i + 2), QStringLiteral("Task %1").arg(i),
                         under ? db::SqlValue(QStringLiteral("parent")) : db::SqlValue(),
                         under ? QStringLiteral("/parent/") : QStringLiteral("/"), qint64(under ? 1 : 0)});
            st->run();
        }
    }));
}

// Brings both devices to the same state, puts a deletion on the server in one of two ways, and
// times only the cycle in which b pulls it. The account and devices are new in each pass, since a
// deletion can be pulled only once.
void pulledDeletion(benchmark::State &state, Deleted deleted, int count) {
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<Account>();
        auto a = account->device(QStringLiteral("a.sqlite"));
        auto b = account->device(QStringLiteral("b.sqlite"));
        addTasks(*a, count, deleted != Deleted::Project);
        // The order matters: a has to push before b can pull, and b does not sync at all if a's
        // cycle failed.
        const bool filled = !await(a->service->sync()).failure && !await(b->service->sync()).failure;
        if (deleted == Deleted::OnlyTheTask) {
            // As a device that never had the subtasks deleted their parent.
            account->server.sync().inject(account->userId,
                                          QJsonObject{{QStringLiteral("kind"), QStringLiteral("task")},
                                                      {QStringLiteral("clientId"), QStringLiteral("parent")},
                                                      {QStringLiteral("rev"), 2},
                                                      {QStringLiteral("updatedAt"), QStringLiteral("2030-01-01T00:00:00.000Z")},
                                                      {QStringLiteral("deletedAt"), QStringLiteral("2030-01-01T00:00:00.000Z")},
                                                      {QStringLiteral("projectId"), QStringLiteral("p1")},
                                                      {QStringLiteral("data"), QJsonObject{}}});
        } else {
            // Here the deletion is made in a's database and reaches the server through a's own
            // cycle, along with whatever else that cycle pushes.
            a->exec(deleted == Deleted::Project ? QStringLiteral("DELETE FROM projects WHERE id = 'p1'")
                                                : QStringLiteral("DELETE FROM tasks WHERE id = 'parent'"));
            if (await(a->service->sync()).failure)
                state.SkipWithError("the deleting device's cycle failed");
        }
        if (!filled)
            state.SkipWithError("the devices could not be filled");
        state.ResumeTiming();

        const SyncOutcome pulled = await(b->service->sync());

        state.PauseTiming();
        const qint64 parents = await(b->database->read([](db::Connection &c) {
            // Zero means that the parent is gone and no task has ended up under another project.
            // An unreadable count becomes -1, which fails the check too.
            return db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 'parent' OR project_id <> 'p1'")))
                .value_or(-1);
        }));
        if (pulled.failure || parents != 0)
            state.SkipWithError("the deletion was not applied");
        b.reset();
        a.reset();
        account.reset();
        state.ResumeTiming();
    }
}

// The deleting device had every subtask: 1,001 deletions pulled. Target: within 1.5x of the
// pull before deletions kept unsynced work.
void BM_PulledDeletionOfATaskWith1000Subtasks(benchmark::State &state) { pulledDeletion(state, Deleted::TaskAndSubtasks, 1000); }
// Only the task's own deletion arrives: its 1,000 subtasks stay, moved up.
void BM_PulledDeletionOfOnlyTheTaskOf1000Subtasks(benchmark::State &state) { pulledDeletion(state, Deleted::OnlyTheTask, 1000); }
// A project of 5,000 tasks deleted by the other device.
void BM_PulledDeletionOfAProjectOf5000Tasks(benchmark::State &state) { pulledDeletion(state, Deleted::Project, 5000); }

// Real time is used because a cycle spends part of its time waiting, which the CPU time of this
// thread leaves out. The count is fixed at 3 since each pass also builds an account and 10,000
// records off the clock.
BENCHMARK(BM_PushThenPull10000Records)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Set up once and cheap to repeat, so this one runs for at least two seconds instead of a fixed
// number of times.
BENCHMARK(BM_OneEditPushRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_QuietCycleWith10000Held)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneEditCycleWith10000Held)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// The deletion benchmarks rebuild both devices in each pass, hence a small fixed count.
BENCHMARK(BM_PulledDeletionOfATaskWith1000Subtasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PulledDeletionOfOnlyTheTaskOf1000Subtasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PulledDeletionOfAProjectOf5000Tasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
