/*
 * Follows commits from the test bridge through a sync into commit links, closed tasks and the
 * stored connection row. A typical test adds tasks and commits, links the repository, runs the
 * sync and then compares its result, whose first two numbers are links and closed tasks, with the
 * database. The row carries the state between runs: the last commit read is the cursor, and before
 * there is one a time bounds the read. The clock is a plain variable that tests move by hand, so a
 * stored time tells which step wrote it. Several tests change the link in the middle of a run, by
 * holding the bridge's reply or by acting before a chosen database wait.
 */
#include "repos_fixture.h"

#include "core/network/api_failure.h"
#include "core/utils/app_logger.h"
#include "features/repos/domain/repo_usecases.h"
#include "features/repos/presentation/commit_detail_state.h"
#include "features/repos/presentation/repos_notifier.h"
#include "features/tasks/data/sql_task_repository.h"
#include "support/patience.h"

namespace tovrin::test {
namespace {

class RepoSync : public ReposFixture {};

// Lets the user act just before the n-th wait on the database since it was armed.
struct UserBeforeWait {
    // The counter and the action work together: a positive position fires once, zero switches the
    // hook off, and a negative one only counts, since no count can equal it.
    QCoro::Task<void> wait() {
        // The order of the two checks matters: at zero the second is not evaluated, so waits made
        // while the hook is off leave the counter alone.
        if (at == 0 || ++waits != at)
            co_return;
        // Cleared before the action runs, so the action cannot start itself again. Tests also read
        // the zero as proof that the user acted.
        at = 0;
        auto acting = act();
        co_await acting;
    }
    // Position of the wait to act before, counted from 1. With 3, two waits pass untouched and the
    // action runs before the third.
    int at = 0;
    // Has to be set back to zero when the hook is armed, because the position is compared with
    // this running count.
    int waits = 0;
    // Must be set before a positive position is reached, since calling an empty std::function
    // throws.
    std::function<QCoro::Task<void>()> act;
};

// The store and the task lookups a sync waits on, each wait an opening for the user.
class StoreWithOpenings : public SqlRepoConnectionRepository {
public:
    // The hook is shared and not owned alone: the task repository below gets the same one, so
    // waits on both count in a single sequence.
    StoreWithOpenings(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<UserBeforeWait> user)
        : SqlRepoConnectionRepository(std::move(db)), m_user(std::move(user)) {}
    // The wait comes before the base call in each override, so a change the user makes is already
    // in the database when the run reads or writes.
    QCoro::Task<std::optional<RepoConnection>> findById(QString id) override {
        co_await m_user->wait();
        co_return co_await SqlRepoConnectionRepository::findById(std::move(id));
    }
    // The last moment for a change: everything has been read from GitHub, and only the check
    // inside this write can still notice that the row is different.
    QCoro::Task<bool> finishSync(RepoSyncEnd end) override {
        co_await m_user->wait();
        co_return co_await SqlRepoConnectionRepository::finishSync(std::move(end));
    }
    QCoro::Task<QSet<QString>> recordedCommitTasks(QStringList shas) override {
        co_await m_user->wait();
        co_return co_await SqlRepoConnectionRepository::recordedCommitTasks(std::move(shas));
    }
    QCoro::Task<void> saveLinks(QList<CommitLink> links) override {
        co_await m_user->wait();
        co_await SqlRepoConnectionRepository::saveLinks(std::move(links));
    }

private:
    std::shared_ptr<UserBeforeWait> m_user;
};

// The same openings for tasks. A run moves between tasks and connections, so both sides need the
// hook for each wait to be reachable.
class TasksWithOpenings : public SqlTaskRepository {
public:
    TasksWithOpenings(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<UserBeforeWait> user)
        : SqlTaskRepository(std::move(db)), m_user(std::move(user)) {}
    QCoro::Task<std::optional<Task>> findByKey(QString projectKey, qint64 number, std::optional<QString> suffix) override {
        co_await m_user->wait();
        co_return co_await SqlTaskRepository::findByKey(std::move(projectKey), number, std::move(suffix));
    }
    QCoro::Task<std::optional<Task>> findById(QString id) override {
        co_await m_user->wait();
        co_return co_await SqlTaskRepository::findById(std::move(id));
    }
    QCoro::Task<QList<Task>> fetchDescendants(Task task) override {
        co_await m_user->wait();
        co_return co_await SqlTaskRepository::fetchDescendants(std::move(task));
    }
    QCoro::Task<bool> patch(TaskPatch patch) override {
        co_await m_user->wait();
        co_return co_await SqlTaskRepository::patch(std::move(patch));
    }
    QCoro::Task<void> patchAll(QList<TaskPatch> patches) override {
        co_await m_user->wait();
        co_await SqlTaskRepository::patchAll(std::move(patches));
    }

private:
    std::shared_ptr<UserBeforeWait> m_user;
};

// Covers the plain path with one project's keys beside another's. Task 12 exists in both projects,
// so a lookup by number alone would close the wrong one.
TEST_F(RepoSync, LinksARepositoryAndAppliesTheKeysOfItsProject) {
    client.device->addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    const Task t12 = addTask(12, QStringLiteral("Export"));
    const Task open = addTask(40, QStringLiteral("Open subtask"), t12.id());
    const Task t13 = addTask(13, QStringLiteral("Docs"));
    const Task t14 = addTask(14, QStringLiteral("Icons"));
    const Task other = addTask(12, QStringLiteral("Other project"), std::nullopt, QStringLiteral("p2"));
    commit(QStringLiteral("fixes TOV-12"));
    commit(QStringLiteral("refs TOV-13"));
    commit(QStringLiteral("fixes OTH-12 and TOV-77"));
    const QString newest = commit(QStringLiteral("TOV-14 new icons\n\nBody"));

    // The id queued here is the one the new connection gets, which makes it predictable.
    ids << QStringLiteral("11111111-1111-4111-8111-111111111111");
    const RepoConnection c = link();
    EXPECT_EQ(c.id, QStringLiteral("11111111-1111-4111-8111-111111111111"));
    EXPECT_EQ(c.defaultBranch, QStringLiteral("main"));
    EXPECT_EQ(c.projectId, QStringLiteral("p1"));
    EXPECT_EQ(stored(c), c);

    // Three links: TOV-12, TOV-13 and TOV-14. Two closed tasks: TOV-12 through "fixes" and TOV-14
    // through its bare key, while "refs" only links. OTH-12 belongs to another project and TOV-77
    // has no task, so neither counts. The subtask closes with TOV-12 but is not counted.
    EXPECT_EQ(sync(c), (RepoSyncResult{3, 2, std::nullopt}));
    EXPECT_TRUE(isDone(t12));
    EXPECT_TRUE(isDone(open)) << "open subtasks close with their task";
    EXPECT_FALSE(isDone(t13));
    EXPECT_TRUE(isDone(t14));
    EXPECT_FALSE(isDone(other)) << "another project's key does nothing";
    // A task closed by a commit names nobody as the one who completed it.
    EXPECT_EQ(task(t12.id())->fields().completedByName, std::nullopt);

    const QList<CommitLink> links = firstValue(store->watchLinks());
    ASSERT_EQ(links.size(), 3);
    // Looked up by task, so the test does not depend on the order in which the store lists the
    // links.
    QHash<QString, CommitLink> byTask;
    for (const CommitLink &l : links)
        byTask.insert(l.taskId, l);
    EXPECT_EQ(byTask.value(t13.id()).action, CommitAction::link);
    EXPECT_EQ(byTask.value(t14.id()).action, CommitAction::close);
    EXPECT_EQ(byTask.value(t14.id()).subject(), QStringLiteral("TOV-14 new icons"));
    // The link id is derived from connection, commit and task, so reading the same commit again
    // through the same connection builds the same id.
    EXPECT_EQ(byTask.value(t14.id()).id, CommitLink::idFor(c.id, newest, t14.id()));
    EXPECT_EQ(byTask.value(t14.id()).branch, QStringLiteral("main"));
    EXPECT_EQ(byTask.value(t14.id()).authorName, QStringLiteral("Ada"));
    EXPECT_TRUE(byTask.value(t14.id()).url->endsWith(newest));

    const RepoConnection after = stored(c);
    EXPECT_EQ(after.lastSyncedSha, newest);
    EXPECT_EQ(after.lastSyncedAt, now);
    // Four commits do not fill a page of 100, so one request is enough. With no cursor yet it is
    // bounded by time: 7,776,000 seconds is 90 days of 86,400.
    ASSERT_EQ(commitQueries.size(), 1);
    EXPECT_EQ(commitQueries[0].toString(QUrl::FullyDecoded),
              QStringLiteral("sha=main&per_page=100&page=1&since=") + GitHubClient::sinceText(now.addSecs(-7'776'000)));
}

TEST_F(RepoSync, ReadsAtMostFivePagesAndStopsAtTheCursor) {
    // A page holds 100 commits and a short page ends the read. 99 commits need one request. 100
    // fill the first page, so a second must be asked to see the end. 250 take three, and 600 stop
    // at the limit of five, after 500 commits.
    struct Case {
        int commits;
        int pagesAsked;
    } cases[] = {{99, 1}, {100, 2}, {250, 3}, {600, 5}};
    for (const Case &k : cases) {
        const QString name = QStringLiteral("r%1").arg(k.commits);
        bridge().addRepository(QStringLiteral("octo"), name);
        bridge().addCommits(QStringLiteral("octo"), name, QStringLiteral("main"), k.commits, QStringLiteral("work"));
        const RepoConnectOutcome linked = await(service->connect(QStringLiteral("octo"), name, QStringLiteral("p1")));
        // Cleared for each repository, so that only the requests of the sync that follows are
        // counted.
        commitQueries.clear();
        EXPECT_EQ(sync(*linked.connection), (RepoSyncResult{0, 0, std::nullopt}));
        EXPECT_EQ(commitQueries.size(), k.pagesAsked) << k.commits;
        // Even when the page limit cuts the read short, a full 40-character commit id is stored as
        // the cursor.
        EXPECT_EQ(stored(*linked.connection).lastSyncedSha->size(), 40);
    }

    // The cursor of the 600-commit repository is its newest commit: a second run asks once,
    // without a time bound, and takes only what is newer.
    const RepoConnection c = *await(store->findByFullName(QStringLiteral("r600"), QStringLiteral("octo")));
    const Task t = addTask(5, QStringLiteral("Later"));
    const QString sha = bridge().addCommit(QStringLiteral("octo"), QStringLiteral("r600"), QStringLiteral("main"),
                                           {{}, QStringLiteral("closes TOV-5"), {}, {}, {}});
    // The earlier first read made five requests, so the list is emptied to show that the cursor
    // now saves four of them.
    commitQueries.clear();
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 1, std::nullopt}));
    ASSERT_EQ(commitQueries.size(), 1);
    EXPECT_FALSE(commitQueries[0].hasQueryItem(QStringLiteral("since")));
    EXPECT_EQ(stored(c).lastSyncedSha, sha);
    EXPECT_TRUE(isDone(t));

    // Nothing new: the cursor is at the top of page 1.
    commitQueries.clear();
    EXPECT_EQ(sync(c), (RepoSyncResult{0, 0, std::nullopt}));
    EXPECT_EQ(commitQueries.size(), 1);
    EXPECT_EQ(stored(c).lastSyncedSha, sha);
}

// Shows the difference between links built and links stored, and between tasks named and tasks
// closed by the run.
TEST_F(RepoSync, LinksAreStoredOnceAndDoneTasksAreNotCounted) {
    const Task t12 = addTask(12, QStringLiteral("Export"));
    const Task done = addTask(20, QStringLiteral("Already done"));
    await(tasks->setStatus(done.id(), TaskStatus::done));
    // One commit names TOV-12 twice, once with the task's suffix, and TOV-20, which is done
    // already. That builds three links for two distinct tasks, and only TOV-12 is newly closed.
    commit(QStringLiteral("fixes TOV-12 and TOV-12-") + t12.keySuffix() + QStringLiteral(", closes TOV-20"));
    const RepoConnection c = link();

    // Both spellings of TOV-12 build the same link; only one is stored.
    EXPECT_EQ(sync(c), (RepoSyncResult{3, 1, std::nullopt}));
    EXPECT_EQ(linkCount(), 2);
    // Remembered to show that the second read adds nothing to what waits for the account.
    const qint64 pending = client.device->pending();

    // Read again from scratch: the same links are built and none is stored twice.
    await(store->upsert(stored(c).copyWith(now, {.clearCursor = true})));
    // Without a cursor the commit is read again, so three links are counted again, but both tasks
    // are done by now and none is closed.
    EXPECT_EQ(sync(c), (RepoSyncResult{3, 0, std::nullopt}));
    EXPECT_EQ(linkCount(), 2);
    // The sync registry has to agree with the table: one entry for each stored link, none for the
    // repeated ones.
    EXPECT_EQ(client.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = 'commitLink'")), 2);
    // A row that is already waiting and changes again is still one waiting row, so the count
    // stands still.
    EXPECT_EQ(client.device->pending(), pending + 0) << "only the connection's row changed again";
}

TEST_F(RepoSync, AnOverflowingTaskNumberIsNoMatchAndTheSyncGoesOn) {
    const Task t12 = addTask(12, QStringLiteral("Export"));
    // Twenty digits do not fit a 64-bit number, whose largest value has nineteen. The key must
    // count as no match and must not wrap round to some other task.
    commit(QStringLiteral("fixes TOV-99999999999999999999"));
    const QString newest = commit(QStringLiteral("fixes TOV-12"));
    const RepoConnection c = link();
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 1, std::nullopt}));
    EXPECT_TRUE(isDone(t12));
    // The cursor passes the commit with the unusable number too, so the next sync does not meet it
    // again.
    EXPECT_EQ(stored(c).lastSyncedSha, newest);
}

TEST_F(RepoSync, RefusalsSetNeedsReconnectOnlyWhenAccessIsGoneAndKeepTheCursor) {
    // Each case pairs a refusal with the failure reported and the status stored. A 403 with "0" is
    // a rate limit and passes by itself, so the link stays connected. A 403 with "17" or with no
    // value means that access is gone, as does a 404. A 500 says nothing about access.
    struct Case {
        StandInBridge::Refusal refusal;
        GitHubFailure failure;
        RepoConnectionStatus status;
        // The stand-in's 429 says "retry-after: 60".
        bool saysWhenToRetry;
    } cases[] = {
        {{403, QStringLiteral("0")}, GitHubFailure::rateLimited, RepoConnectionStatus::connected, false},
        {{403, std::nullopt}, GitHubFailure::unauthorized, RepoConnectionStatus::needsReconnect, false},
        {{403, QStringLiteral("17")}, GitHubFailure::unauthorized, RepoConnectionStatus::needsReconnect, false},
        {{404, std::nullopt}, GitHubFailure::notFound, RepoConnectionStatus::needsReconnect, false},
        {{429, std::nullopt}, GitHubFailure::rateLimited, RepoConnectionStatus::connected, true},
        {{500, std::nullopt}, GitHubFailure::server, RepoConnectionStatus::connected, false},
    };
    const Task t = addTask(3, QStringLiteral("Task"));
    // This commit is read by a successful sync first, so there is a cursor that the refusals below
    // could damage.
    const QString first = commit(QStringLiteral("one"));
    const RepoConnection c = link();
    sync(c);
    // Stays unread through all refusals. That TOV-3 remains open shows that nothing was applied,
    // and the last sync must still find the commit.
    commit(QStringLiteral("fixes TOV-3"));
    for (const Case &k : cases) {
        bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), k.refusal);
        // Taken from the real clock before the call, because the retry time is checked against
        // real time and not against the test's own clock.
        const QDateTime asked = QDateTime::currentDateTime();
        const RepoSyncResult result = sync(c);
        EXPECT_EQ(result.linksSaved + result.tasksClosed, 0) << k.refusal.status;
        EXPECT_EQ(result.failure, k.failure) << k.refusal.status;
        // False for the 404 too: here the whole repository is refused, which is a different case
        // from a missing branch.
        EXPECT_FALSE(result.branchGone) << k.refusal.status;
        EXPECT_EQ(result.retryAt.has_value(), k.saysWhenToRetry) << k.refusal.status;
        if (result.retryAt) {
            // The reply asks for 60 seconds. Accepting 59 leaves room for the part of a second
            // lost when times are counted in whole seconds.
            EXPECT_GE(asked.secsTo(*result.retryAt), 59) << k.refusal.status;
        }
        const RepoConnection after = stored(c);
        EXPECT_EQ(after.status, k.status) << k.refusal.status;
        EXPECT_EQ(after.lastSyncedSha, first);
        EXPECT_FALSE(isDone(t));
        bridge().stopRefusing(QStringLiteral("octo"), QStringLiteral("app"));
        // Puts the status back, otherwise a needsReconnect left by one case could be taken for the
        // result of the next.
        await(store->upsert(after.copyWith(now, {.status = RepoConnectionStatus::connected})));
    }
    EXPECT_EQ(RepoUsecases::syncFailureMessage(GitHubFailure::unauthorized),
              QStringLiteral("GitHub App access was removed. Reinstall it or update its repository access."));

    // Access back: the next sync reads what it missed and reconnects.
    await(store->upsert(stored(c).copyWith(now, {.status = RepoConnectionStatus::needsReconnect})));
    // The cursor never left the first commit, so this run finds exactly one newer commit and
    // closes its task. Success alone is enough to turn the status back to connected.
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 1, std::nullopt}));
    EXPECT_EQ(stored(c).status, RepoConnectionStatus::connected);
}

TEST_F(RepoSync, ABranchChangeRestartsTheReadFromThatMoment) {
    commit(QStringLiteral("one"));
    const RepoConnection c = link();
    sync(c);
    ASSERT_TRUE(stored(c).lastSyncedSha);

    // The clock moves before each change, so the stored time shows whether the change was written
    // and when.
    now = now.addSecs(60);
    await(service->setTrackedBranch(c.id, QStringLiteral("  main  ")));
    EXPECT_EQ(stored(c).trackedBranch, QStringLiteral("main"));
    // A cursor names a commit of the old branch and says nothing about the new one, so it is
    // dropped, and the moment of the change becomes the time to read from.
    EXPECT_EQ(stored(c).lastSyncedSha, std::nullopt);
    EXPECT_EQ(stored(c).lastSyncedAt, now);

    // The whole row is compared after a later clock time, so even a write that only touched its
    // timestamps would show.
    const RepoConnection before = stored(c);
    now = now.addSecs(60);
    await(service->setTrackedBranch(c.id, QStringLiteral("main")));
    EXPECT_EQ(stored(c), before) << "the tracked branch again changes nothing";

    // A branch name of nothing but spaces means no tracked branch, and that counts as a change
    // with its own restart time.
    await(service->setTrackedBranch(c.id, QStringLiteral(" ")));
    EXPECT_EQ(stored(c).trackedBranch, std::nullopt);
    EXPECT_EQ(stored(c).lastSyncedAt, now);
    await(service->setTrackedBranch(c.id, std::nullopt));
    EXPECT_EQ(stored(c).updatedAt, now);
}

// A sync waits for GitHub (up to five pages); whatever the user did with the repository in the
// meantime is what the row says afterwards, and what the run read is applied only when the
// repository still reads the same branch for the same project.
TEST_F(RepoSync, WhatTheUserDidWhileASyncWaitedStays) {
    // The project that the repository is moved to in one of the cases below.
    client.device->addProject(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Other"));
    // The first case is the control: it proves that the held commit would have been applied. The
    // last adds a 403 to the branch change, because a refusal of the old read must not mark the
    // changed link for reconnection.
    enum class Change { nothing, unlink, branch, project, branchThenRefused };
    struct Case {
        const char *name;
        Change change;
    } cases[] = {{"nothing", Change::nothing},
                 {"unlink", Change::unlink},
                 {"branch", Change::branch},
                 {"project", Change::project},
                 {"branch-refused", Change::branchThenRefused}};
    qint64 number = 0;
    for (const Case &k : cases) {
        const QString name = QString::fromLatin1(k.name);
        bridge().addRepository(QStringLiteral("octo"), name);
        bridge().addBranch(QStringLiteral("octo"), name, QStringLiteral("dev"));
        // Each case has its own task number and repository, so a task closed in one cannot hide a
        // mistake in another.
        const Task t = addTask(++number, name);
        const QString sha = bridge().addCommit(QStringLiteral("octo"), name, QStringLiteral("main"),
                                               {{}, QStringLiteral("fixes TOV-%1").arg(number), {}, {}, {}});
        const RepoConnection c = *await(service->connect(QStringLiteral("octo"), name, QStringLiteral("p1"))).connection;
        // Links of earlier cases stay in the table, so each case compares with the count at its
        // own start.
        const qint64 linksBefore = linkCount();

        // The hold has to be in place before the sync starts, or the reply could arrive before the
        // user has acted.
        server().hold(StandInBridge::kCommitsRoute);
        auto running = service->sync(c.id);
        // One held request means that the run has read its row and is now waiting for GitHub,
        // which is the moment the change has to fall into.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kCommitsRoute) == 1; }, kHangLimitMs));
        // Three times are kept apart: the start, the change 30 seconds later and the release 60
        // seconds after the start. A stored time of the change proves that the run did not
        // overwrite it.
        const QDateTime changedAt = now.addSecs(30);
        now = changedAt;
        switch (k.change) {
        case Change::nothing:
            break;
        case Change::unlink:
            await(service->disconnect(c.id));
            break;
        case Change::branch:
            await(service->setTrackedBranch(c.id, QStringLiteral("dev")));
            break;
        case Change::project:
            await(service->connect(QStringLiteral("octo"), name, QStringLiteral("p2")));
            break;
        case Change::branchThenRefused:
            await(service->setTrackedBranch(c.id, QStringLiteral("dev")));
            bridge().refuse(QStringLiteral("octo"), name, {403, std::nullopt});
            break;
        }
        now = changedAt.addSecs(30);
        server().release(StandInBridge::kCommitsRoute);
        // The run has to finish without an exception in every case, even when its repository was
        // unlinked in the meantime.
        await(std::move(running));
        bridge().stopRefusing(QStringLiteral("octo"), name);

        const std::optional<RepoConnection> after = await(store->findById(c.id));
        if (k.change == Change::unlink) {
            EXPECT_FALSE(after) << "an unlinked repository does not come back";
        } else {
            ASSERT_TRUE(after) << k.name;
            EXPECT_EQ(after->status, RepoConnectionStatus::connected) << k.name;
        }
        if (k.change == Change::nothing) {
            EXPECT_EQ(after->lastSyncedSha, sha);
            EXPECT_TRUE(isDone(t));
            EXPECT_EQ(linkCount(), linksBefore + 1);
            continue;
        }
        EXPECT_FALSE(isDone(t)) << k.name << ": what was read belongs to nothing any more";
        EXPECT_EQ(linkCount(), linksBefore) << k.name;
        if (k.change == Change::branch || k.change == Change::branchThenRefused) {
            EXPECT_EQ(after->trackedBranch, QStringLiteral("dev")) << k.name;
            EXPECT_EQ(after->lastSyncedSha, std::nullopt) << k.name << ": no cursor of the old branch";
            EXPECT_EQ(after->lastSyncedAt, changedAt) << k.name;
        }
        // Moving the link to another project drops the cursor as well, so the new project's keys
        // are looked for in commits the old one had read.
        if (k.change == Change::project) {
            EXPECT_EQ(after->projectId, QStringLiteral("p2"));
            EXPECT_EQ(after->lastSyncedSha, std::nullopt);
        }
    }
}

// The same, at every wait of the run on the database, from the first read of the row to its
// end: evidence, closed tasks and the row's end are one write that checks the row first.
TEST_F(RepoSync, AnUnlinkOrBranchChangeAtAnyWaitOfTheRunStands) {
    // The target of the project change that is tried at each wait below.
    client.device->addProject(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Other"));
    // One hook for both repositories, so that the positions run through the whole sync without a
    // gap.
    auto user = std::make_shared<UserBeforeWait>();
    auto openings = std::make_shared<StoreWithOpenings>(database, user);
    auto taskOpenings = std::make_shared<TaskService>(std::make_shared<TasksWithOpenings>(database, user),
                                                      container->get(taskKeyReserverProvider),
                                                      container->get(taskPhaseSourceProvider));
    // A second service over the same database, whose waits go through the hook. The user's changes
    // use the fixture's service instead, so they do not add to the count of the run.
    RepoService run(openings, github, taskOpenings, container->get(projectServiceProvider), roles, &TaskService::newId,
                    [this] { return now; });
    qint64 number = 0;
    // A repository whose one commit closes a task with a subtask and mentions another.
    struct Setup {
        RepoConnection connection;
        Task closed, sub, mentioned;
        QString sha;
    };
    // Each call takes three new task numbers. The first uses 1 for the closed task, 2 for its
    // subtask and 3 for the mentioned one, and its commit says "fixes TOV-1, refs TOV-3".
    const auto setUp = [&](const QString &name) {
        bridge().addRepository(QStringLiteral("octo"), name);
        bridge().addBranch(QStringLiteral("octo"), name, QStringLiteral("dev"));
        Setup s;
        s.closed = addTask(++number, name);
        s.sub = addTask(++number, name + QStringLiteral(" part"), s.closed.id());
        s.mentioned = addTask(++number, name + QStringLiteral(" mention"));
        s.sha = bridge().addCommit(QStringLiteral("octo"), name, QStringLiteral("main"),
                                   {{}, QStringLiteral("fixes TOV-%1, refs TOV-%2").arg(s.closed.number()).arg(s.mentioned.number()),
                                    {}, {}, {}});
        // Linked last, when repository, tasks and commit are in place, so the following sync has
        // something to apply.
        s.connection = *await(service->connect(QStringLiteral("octo"), name, QStringLiteral("p1"))).connection;
        return s;
    };

    // Undisturbed, the run waits this many times and applies everything.
    const Setup plain = setUp(QStringLiteral("plain"));
    const qint64 linksBefore = linkCount();
    user->waits = 0;
    // A negative position counts without acting, which measures the undisturbed run.
    user->at = -1;
    const RepoSyncResult done = await(run.sync(plain.connection.id));
    const int waits = user->waits;
    user->at = 0;
    // Two links, one to the closed task and one to the mentioned one. One closed task, because the
    // subtask that closes along with it is not counted.
    EXPECT_EQ(done, (RepoSyncResult{2, 1}));
    EXPECT_TRUE(isDone(plain.closed));
    EXPECT_TRUE(isDone(plain.sub));
    EXPECT_EQ(linkCount(), linksBefore + 2);
    EXPECT_EQ(stored(plain.connection).lastSyncedSha, plain.sha);
    // Guards the loops below: if the run stopped passing through the hook, they would try hardly
    // any position and still succeed.
    ASSERT_GE(waits, 4);

    enum class Change { unlink, branch, project };
    // Every kind of change is tried at every wait, so with 10 waits this makes 30 rounds, each
    // with its own repository. In a name such as "r1-4", 1 is the branch change and 4 the wait.
    for (const Change change : {Change::unlink, Change::branch, Change::project}) {
        for (int at = 1; at <= waits; ++at) {
            const QString name = QStringLiteral("r%1-%2").arg(int(change)).arg(at);
            const Setup s = setUp(name);
            const qint64 before = linkCount();
            const QDateTime changedAt = now.addSecs(30);
            user->waits = 0;
            user->at = at;
            // The id is copied and the rest is captured by reference. The closure stays in the
            // hook until the next round replaces it, and the run is awaited within this round, so
            // the captures outlive the coroutine that uses them.
            user->act = [&, id = s.connection.id]() -> QCoro::Task<void> {
                // The change is stamped with this time, and the clock moves on before the run
                // continues. A later write by the run would therefore carry a different time.
                now = changedAt;
                switch (change) {
                case Change::unlink:
                    co_await service->disconnect(id);
                    break;
                case Change::branch:
                    co_await service->setTrackedBranch(id, QStringLiteral("dev"));
                    break;
                case Change::project:
                    co_await service->connect(QStringLiteral("octo"), name, QStringLiteral("p2"));
                    break;
                }
                now = changedAt.addSecs(30);
            };
            const std::string where = name.toStdString();
            await(run.sync(s.connection.id));
            // Zero shows that the chosen wait was reached. Without this check a round in which
            // nobody acted would be judged as if the change had been made.
            ASSERT_EQ(user->at, 0) << where << ": the user acted";

            // Neither the named task nor its subtask may close: a partly applied run would show as
            // one closed and the other open.
            EXPECT_FALSE(isDone(s.closed)) << where;
            EXPECT_FALSE(isDone(s.sub)) << where;
            EXPECT_EQ(linkCount(), before) << where << ": no evidence for a link the user changed";
            const std::optional<RepoConnection> after = await(store->findById(s.connection.id));
            if (change == Change::unlink) {
                EXPECT_FALSE(after) << where;
                // An unlinked repository has no row left, so the checks on the row's contents do
                // not apply.
                continue;
            }
            ASSERT_TRUE(after) << where;
            EXPECT_EQ(after->status, RepoConnectionStatus::connected) << where;
            if (change == Change::branch) {
                EXPECT_EQ(after->trackedBranch, QStringLiteral("dev")) << where;
                EXPECT_EQ(after->lastSyncedSha, std::nullopt) << where;
                // The run ends after the clock has moved on, so the time of the change can only
                // come from the user's write.
                EXPECT_EQ(after->lastSyncedAt, changedAt) << where;
            } else {
                EXPECT_EQ(after->projectId, QStringLiteral("p2")) << where;
            }
        }
    }
}

// Unlinking and linking again makes a new connection; the commits it reads again were recorded
// through the old one and are evidence already.
TEST_F(RepoSync, ARelinkedRepositoryReplaysNothing) {
    const Task t = addTask(12, QStringLiteral("Export"));
    const Task u = addTask(13, QStringLiteral("Import"));
    commit(QStringLiteral("fixes TOV-12 and refs TOV-13"));
    const RepoConnection first = link();
    EXPECT_EQ(sync(first).tasksClosed, 1);
    EXPECT_EQ(linkCount(), 2);
    // The user reopens the task. If the commit were applied a second time, the task would close
    // again, and that is what the test watches for.
    await(tasks->setStatus(t.id(), TaskStatus::todo));

    await(service->disconnect(first.id));
    const RepoConnection second = link();
    // A new connection id gives new link ids for the same commits, since the id is part of them.
    // Equal ids therefore cannot stop a repeat here, and the commits have to be recognized by what
    // is already recorded.
    ASSERT_NE(second.id, first.id);
    const RepoSyncResult again = sync(second);
    EXPECT_EQ(again.tasksClosed, 0);
    EXPECT_FALSE(isDone(t)) << "the task the user reopened stays open";
    EXPECT_EQ(linkCount(), 2) << "each commit is listed once";

    // New work through the new link still closes.
    commit(QStringLiteral("fixes TOV-13"));
    // TOV-13 was only mentioned before. An earlier link to a task does not keep a new commit from
    // closing it.
    EXPECT_EQ(sync(second).tasksClosed, 1);
    EXPECT_TRUE(isDone(u));
    EXPECT_EQ(linkCount(), 3);
}

TEST_F(RepoSync, ARenamedDefaultBranchIsFollowedAndAGoneBranchNeedsNoReauthorizing) {
    const Task t = addTask(1, QStringLiteral("After the rename"));
    const QString first = commit(QStringLiteral("one"));
    const RepoConnection c = link();
    sync(c);

    bridge().renameBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("main"), QStringLiteral("trunk"));
    // Committed only under the new name, so the link, which still says "main", can find it only by
    // learning the new default branch.
    const QString newest = commit(QStringLiteral("fixes TOV-1"), QStringLiteral("trunk"));
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 1, std::nullopt}));
    EXPECT_EQ(stored(c).defaultBranch, QStringLiteral("trunk"));
    // Following the rename changes the default branch and does not turn it into a tracked one, so
    // a later rename can be followed as well.
    EXPECT_EQ(stored(c).trackedBranch, std::nullopt);
    EXPECT_EQ(stored(c).lastSyncedSha, newest) << "the cursor of before the rename was found on the new name";
    EXPECT_TRUE(isDone(t));

    // A tracked branch deleted on GitHub: the repository is there, so no reauthorizing helps.
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    await(service->setTrackedBranch(c.id, QStringLiteral("dev")));
    bridge().removeBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    // The same notFound as for a missing repository, but with branchGone set. That flag is what
    // keeps the link connected, and the user's chosen branch is left as it was.
    const RepoSyncResult gone = sync(c);
    EXPECT_EQ(gone.failure, GitHubFailure::notFound);
    EXPECT_TRUE(gone.branchGone);
    EXPECT_EQ(stored(c).status, RepoConnectionStatus::connected);
    EXPECT_EQ(stored(c).trackedBranch, QStringLiteral("dev"));

    // The repository itself deleted: that one does need GitHub access again.
    bridge().removeRepository(QStringLiteral("octo"), QStringLiteral("app"));
    // Now the repository is missing too, so branchGone stays false and the status changes.
    const RepoSyncResult deleted = sync(c);
    EXPECT_EQ(deleted.failure, GitHubFailure::notFound);
    EXPECT_FALSE(deleted.branchGone);
    EXPECT_EQ(stored(c).status, RepoConnectionStatus::needsReconnect);
    Q_UNUSED(first);
}

TEST_F(RepoSync, AnotherLetterCaseOnTheServerUpdatesTheOneRow) {
    const RepoConnection c = link();
    // Changed directly in the table to differ from the server in letter case alone. Linking again
    // must find this row and not add a second one.
    client.device->exec(QStringLiteral("UPDATE repo_connections SET owner = 'Octo', name = 'APP'"));
    const RepoConnection again = link();
    EXPECT_EQ(again.id, c.id);
    EXPECT_EQ(again.fullName(), QStringLiteral("octo/app")) << "the server's spelling";
    const QList<RepoConnection> all = await(store->fetchConnections());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].fullName(), QStringLiteral("octo/app"));
}

TEST_F(RepoSync, SyncAllGoesOnPastARepositoryWhoseReplyIsMalformed) {
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("lib"));
    const Task b = addTask(2, QStringLiteral("B"));
    bridge().addCommit(QStringLiteral("octo"), QStringLiteral("lib"), QStringLiteral("main"),
                       {{}, QStringLiteral("fixes TOV-2"), {}, {}, {}});
    // Linked one second before the second repository, so the results below can be expected in that
    // order: "app" first, then "lib".
    link();
    now = now.addSecs(1);
    await(service->connect(QStringLiteral("octo"), QStringLiteral("lib"), QStringLiteral("p1")));
    // Status 200 with a numeric commit id, so the reply arrives but cannot be read. Syncing one
    // repository throws on such a field, while the run over all of them reports a server failure
    // and goes on.
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {200, std::nullopt, QByteArray(R"([{"sha": 5}])")});
    QStringList heard;
    const QList<RepoSyncResult> results =
        await(service->syncAll([&](const QString &id, const RepoSyncResult &) { heard << id; }));
    EXPECT_EQ(results, (QList<RepoSyncResult>{{0, 0, GitHubFailure::server}, {1, 1, std::nullopt}}));
    // The callback hears of the failed repository as well as of the good one.
    EXPECT_EQ(heard.size(), 2);
    EXPECT_TRUE(isDone(b));
}

// Commits dated before a sync but pushed after it are still read while no cursor exists.
TEST_F(RepoSync, TheLowerBoundStaysFixedUntilACommitIsRead) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    const Task t = addTask(8, QStringLiteral("Late commit"));
    const RepoConnection c = link();
    // The whole timeline is in the past, counted in seconds from the branch change: commit written
    // at 600, empty sync at 1800, commit pushed and read at 3000.
    const QDateTime switched = now.addSecs(-3600);
    now = switched;
    await(service->setTrackedBranch(c.id, QStringLiteral("dev")));

    now = switched.addSecs(1800);
    EXPECT_EQ(sync(c), (RepoSyncResult{0, 0, std::nullopt}));
    // The empty sync must not move the bound. At 1800 it would lie after the commit written at
    // 600, which would then never be read.
    EXPECT_EQ(stored(c).lastSyncedAt, switched);

    // Authored between the branch change and that sync, pushed only now.
    bridge().addCommit(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"),
                       {{}, QStringLiteral("fixes TOV-8"), {}, switched.addSecs(600), {}});
    now = switched.addSecs(3000);
    commitQueries.clear();
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 1, std::nullopt}));
    EXPECT_EQ(commitQueries[0].queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
              GitHubClient::sinceText(switched));
    EXPECT_EQ(commitQueries[0].queryItemValue(QStringLiteral("sha")), QStringLiteral("dev"));
    EXPECT_TRUE(isDone(t));
    // Now a commit has been read and the cursor takes over, so the time may advance to that of the
    // sync.
    EXPECT_EQ(stored(c).lastSyncedAt, now);
}

// The account refuses every record a viewer writes into the project, commit links and the link
// itself included: nothing the viewer's device does to the link is queued for it. The user's
// changes are refused with the view-only sentence; a sync reads and writes nothing.
TEST_F(RepoSync, AViewersDeviceStoresNoEvidenceAndClosesNothing) {
    const Task t = addTask(12, QStringLiteral("Shared"));
    commit(QStringLiteral("fixes TOV-12"));
    const RepoConnection c = link();
    // The revision of the link's registry row. If it stays the same, no change to the link was
    // queued for the account.
    const QString revision = QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'repoConnection'");
    const qint64 rev = client.device->count(revision);
    // Set only after linking, because connecting is itself refused to a viewer.
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}});
    // Not a failure: the result is empty and carries no error, since a viewer's device has nothing
    // to do here.
    EXPECT_EQ(sync(c), (RepoSyncResult{0, 0, std::nullopt}));
    EXPECT_EQ(linkCount(), 0);
    EXPECT_FALSE(isDone(t));
    EXPECT_EQ(stored(c), c) << "the run's end is not written";

    // The user's own actions do throw, unlike the sync, so that the person who asked gets an
    // answer.
    EXPECT_THROW(await(service->setTrackedBranch(c.id, QStringLiteral("dev"))), ProjectStateError);
    EXPECT_THROW(await(service->disconnect(c.id)), ProjectStateError);
    EXPECT_THROW(await(service->connect(QStringLiteral("octo"), QStringLiteral("app"), std::nullopt)), ProjectStateError);
    EXPECT_EQ(stored(c), c);
    EXPECT_EQ(client.device->count(revision), rev) << "nothing more for the account";

    // A repository the viewer cannot read any more is not marked for reconnection either.
    bridge().removeRepository(QStringLiteral("octo"), QStringLiteral("app"));
    // For someone who may write, the missing repository would set needsReconnect. Here the result
    // stays empty and the row untouched.
    EXPECT_EQ(sync(c), RepoSyncResult{});
    EXPECT_EQ(stored(c), c);
    EXPECT_EQ(client.device->count(revision), rev);
}

// While the memberships cannot be read this device may be a viewer's: on a project the account
// holds it reads no commits, writes no evidence, closes nothing and queues nothing for the
// account, and says why; the user's changes to the link are refused with the same sentence. A
// project that never left this device is the user's own, and once the roles are read the
// project's own rule applies.
TEST_F(RepoSync, WhileTheRolesAreUnknownAProjectOfTheAccountIsLeftAsAViewerWouldLeaveIt) {
    const Task t = addTask(12, QStringLiteral("Shared"));
    commit(QStringLiteral("fixes TOV-12"));
    const RepoConnection c = link();
    // Brings the project to the account before the roles are lost. This is what sets it apart from
    // the local project further down.
    ASSERT_FALSE(await(client.service->sync()).failure) << "the project reaches the account";
    // Counts registry rows whose revision is ahead of the last one synced, which are those still
    // waiting for the account.
    const QString waiting = QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE rev > synced_rev");
    ASSERT_EQ(client.device->count(waiting), 0);
    // Signed in and without roles is the state that counts as unknown, and the assertion below
    // makes sure that the test has really reached it.
    roles->setSignedIn(true);
    roles->setRoles(std::nullopt);
    ASSERT_TRUE(roles->unknown());

    const int asked = server().callCount(StandInBridge::kCommitsRoute);
    // The refusal carries its sentence in the result, where a known viewer gets an empty one. The
    // run over all repositories gives the same for its single entry.
    EXPECT_EQ(sync(c), RepoSyncResult::refused(TeamUsecases::kRolesUnread));
    EXPECT_EQ(await(service->syncAll()), QList<RepoSyncResult>{RepoSyncResult::refused(TeamUsecases::kRolesUnread)});
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked) << "no commits read";
    EXPECT_EQ(linkCount(), 0);
    EXPECT_FALSE(isDone(t));
    EXPECT_EQ(stored(c), c);

    // The three ways to change a link. Connecting returns a value, so it is wrapped in a coroutine
    // that drops it and fits the common type.
    const struct {
        const char *change;
        std::function<QCoro::Task<void>()> run;
    } changes[] = {
        {"branch", [&] { return service->setTrackedBranch(c.id, QStringLiteral("dev")); }},
        {"unlink", [&] { return service->disconnect(c.id); }},
        {"relink", [&]() -> QCoro::Task<void> { co_await service->connect(QStringLiteral("octo"), QStringLiteral("app"), std::nullopt); }},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        // Caught by hand because the sentence is checked as well as the type. A change that goes
        // through has to be reported explicitly.
        try {
            await(change.run());
            ADD_FAILURE() << "not refused";
        } catch (const ProjectStateError &e) {
            EXPECT_EQ(e.message(), TeamUsecases::kRolesUnread);
        }
    }
    EXPECT_EQ(stored(c), c);
    EXPECT_EQ(client.device->count(waiting), 0) << "nothing for the account to refuse";

    // A project made here and never synced is the user's own, whatever the roles say.
    client.device->addProject(QStringLiteral("p2"), QStringLiteral("LOC"), QStringLiteral("Local"));
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("local"));
    const Task mine = addTask(3, QStringLiteral("Mine"), std::nullopt, QStringLiteral("p2"));
    bridge().addCommit(QStringLiteral("octo"), QStringLiteral("local"), QStringLiteral("main"),
                       StandInBridge::Commit{{}, QStringLiteral("fixes LOC-3"), QStringLiteral("Ada"), {}, {}});
    // The roles are still unknown at this point, yet linking and syncing work because the project
    // has never been at the account.
    const RepoConnectOutcome local = await(service->connect(QStringLiteral("octo"), QStringLiteral("local"), QStringLiteral("p2")));
    ASSERT_TRUE(local.connection);
    EXPECT_EQ(await(service->sync(local.connection->id)), (RepoSyncResult{1, 1, std::nullopt}));
    EXPECT_TRUE(isDone(mine));

    // As soon as the roles are read the waiting commit is applied, so the refused runs lost
    // nothing.
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::contributor}});
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 1, std::nullopt}));
    EXPECT_TRUE(isDone(t));
}

// A viewer's device asks GitHub for no commits of the project's repository (the owner's devices
// bring the evidence; reading them here would only spend the installation's rate limit), on a
// sync of it or of everything; every device that may write the evidence still reads them.
TEST_F(RepoSync, OnlyADeviceThatMayWriteTheEvidenceReadsTheCommits) {
    addTask(12, QStringLiteral("Shared"));
    commit(QStringLiteral("fixes TOV-12"));
    const RepoConnection c = link();
    // The last case has no role for the project in a list that was read. That differs from roles
    // that could not be read, and it means the user's own project.
    const struct {
        const char *who;
        std::optional<ProjectRole> role;
        bool reads;
    } cases[] = {
        {"viewer", ProjectRole::viewer, false},
        {"contributor", ProjectRole::contributor, true},
        {"owner", ProjectRole::owner, true},
        {"the user's own project", std::nullopt, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.who);
        roles->setRoles(k.role ? ProjectRoles{{QStringLiteral("p1"), *k.role}} : ProjectRoles());
        // Counted before and after each step, so the single sync and the run over all are judged
        // separately. Only whether requests were made matters, not how many.
        const int before = server().callCount(StandInBridge::kCommitsRoute);
        sync(c);
        const int afterOne = server().callCount(StandInBridge::kCommitsRoute);
        await(service->syncAll());
        const int afterAll = server().callCount(StandInBridge::kCommitsRoute);
        EXPECT_EQ(afterOne > before, k.reads);
        EXPECT_EQ(afterAll > afterOne, k.reads);
    }
}

TEST_F(RepoSync, ConnectionsWithoutALiveProjectAreSkipped) {
    addTask(1, QStringLiteral("Task"));
    commit(QStringLiteral("fixes TOV-1"));
    const RepoConnection unlinked = link(std::nullopt);
    EXPECT_EQ(unlinked.projectId, std::nullopt);
    // A link without a project is skipped without an error, and the run over all leaves it out of
    // its results.
    EXPECT_EQ(sync(unlinked), RepoSyncResult{});
    EXPECT_EQ(await(service->syncAll()).size(), 0);

    // Linking again keeps what the connection already knew and takes the project.
    await(store->upsert(unlinked.copyWith(now, {.trackedBranch = QStringLiteral("main"), .status = RepoConnectionStatus::needsReconnect})));
    // The same row is reused, with its id and its tracked branch, and a successful link sets the
    // status back to connected.
    const RepoConnection relinked = link(QStringLiteral("p1"));
    EXPECT_EQ(relinked.id, unlinked.id);
    EXPECT_EQ(relinked.trackedBranch, QStringLiteral("main"));
    EXPECT_EQ(relinked.status, RepoConnectionStatus::connected);
    EXPECT_EQ(link(std::nullopt).projectId, QStringLiteral("p1")) << "no project given keeps the one it has";

    // Removes the project underneath the link, whose row still names it. The sync then has no
    // project to look for tasks in, and must leave the row as it is.
    client.device->exec(QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    const RepoConnection before = stored(relinked);
    EXPECT_EQ(sync(relinked), RepoSyncResult{});
    EXPECT_EQ(stored(relinked), before);
    EXPECT_EQ(await(service->sync(QStringLiteral("missing"))), RepoSyncResult{});
}

TEST_F(RepoSync, ARefusedLinkStoresNothingAndSaysWhy) {
    const RepoConnectOutcome unknown = await(service->connect(QStringLiteral("octo"), QStringLiteral("nope"), QStringLiteral("p1")));
    // The reason comes back in the outcome instead of as an exception, and there is no connection
    // to use.
    EXPECT_FALSE(unknown.connection);
    EXPECT_EQ(unknown.failure, GitHubFailure::notFound);

    // Names that would leave the repository path never reach the server.
    const int asked = server().callCount(StandInBridge::kRepositoryRoute);
    const RepoConnectOutcome bad = await(service->connect(QStringLiteral(".."), QStringLiteral("x"), QStringLiteral("p1")));
    EXPECT_EQ(bad.failure, GitHubFailure::notFound);
    // An equal count shows that the name ".." was refused before a request was made, though the
    // failure is the same notFound as for an unknown repository.
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoryRoute), asked);
    EXPECT_TRUE(await(store->fetchConnections()).isEmpty());
}

TEST_F(RepoSync, SyncAllRunsEveryLinkedConnectionInTurn) {
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("lib"));
    const Task a = addTask(1, QStringLiteral("A"));
    const Task b = addTask(2, QStringLiteral("B"));
    commit(QStringLiteral("fixes TOV-1"));
    bridge().addCommit(QStringLiteral("octo"), QStringLiteral("lib"), QStringLiteral("main"),
                       {{}, QStringLiteral("fixes TOV-2"), {}, {}, {}});
    link();
    // One second apart, so that the refused repository comes first and the good one has to run
    // after it.
    now = now.addSecs(1);
    await(service->connect(QStringLiteral("octo"), QStringLiteral("lib"), QStringLiteral("p1")));
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {404, std::nullopt});
    const QList<RepoSyncResult> results = await(service->syncAll());
    // One result for each repository in turn: the first failure neither ends the run nor affects
    // the second.
    EXPECT_EQ(results, (QList<RepoSyncResult>{{0, 0, GitHubFailure::notFound}, {1, 1, std::nullopt}}));
    EXPECT_FALSE(isDone(a));
    EXPECT_TRUE(isDone(b));
}

// The container can go while the silent first sync still waits for GitHub (the end of a run):
// the sync then ends at its next step and writes nothing through the service that is gone.
TEST_F(RepoSync, AServiceDroppedWhileItsSyncWaitsWritesNothingMore) {
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("lib"));
    const Task a = addTask(1, QStringLiteral("A"));
    commit(QStringLiteral("fixes TOV-1"));
    const RepoConnection app = link();
    now = now.addSecs(1);
    await(service->connect(QStringLiteral("octo"), QStringLiteral("lib"), QStringLiteral("p1")));

    // The first of the two repositories stops at its commits request, with the second still to
    // come.
    server().hold(StandInBridge::kCommitsRoute);
    bool finished = false;
    // The lambda has no captures: its closure is gone at the end of the statement while the
    // coroutine is still running. The task is moved into a parameter, and the flag refers to a
    // local that outlives the wait below.
    auto running = [](QCoro::Task<QList<RepoSyncResult>> syncing, bool &done) -> QCoro::Task<> {
        co_await std::move(syncing);
        done = true;
    }(service->syncAll(), finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kCommitsRoute) == 1; }, kHangLimitMs));
    // Drops the fixture's service while the request is still held, so the run wakes up after its
    // owner is gone.
    service.reset();
    server().release(StandInBridge::kCommitsRoute);
    // The run must still come to an end. Waiting for the flag tells an orderly finish from a
    // coroutine left hanging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kHangLimitMs));

    EXPECT_EQ(linkCount(), 0);
    EXPECT_FALSE(isDone(a));
    EXPECT_EQ(stored(app).lastSyncedSha, std::nullopt) << "the cursor is not moved";
    EXPECT_EQ(commitQueries.size(), 1) << "the next repository is not read";
}

TEST_F(RepoSync, BranchesAndCommitDetail) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("release/1.0"));
    const QString sha = commit(QStringLiteral("Add export\n\nLong body"));
    const RepoConnection c = link();
    EXPECT_EQ(await(service->branchesFor(c.id)), (QStringList{"main", "release/1.0"}));
    // An unknown connection and a refusal by GitHub both give an empty list and no exception, so a
    // caller cannot tell them apart.
    EXPECT_TRUE(await(service->branchesFor(QStringLiteral("missing"))).isEmpty());
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {403, std::nullopt});
    EXPECT_TRUE(await(service->branchesFor(c.id)).isEmpty());
    bridge().stopRefusing(QStringLiteral("octo"), QStringLiteral("app"));

    const CommitDetail detail = await(service->commitDetail(c.id, sha));
    EXPECT_EQ(detail.sha, sha);
    EXPECT_EQ(detail.shortSha(), sha.left(7));
    EXPECT_EQ(detail.authorName, QStringLiteral("Ada"));
    ASSERT_EQ(detail.files.size(), 1);
    EXPECT_TRUE(detail.files[0].patch->contains(QStringLiteral("+Add export")));
    EXPECT_EQ(detail.additions, 1);

    // Gives the kind of a failed lookup and nothing for a successful one. Unlike the branch list,
    // the commit detail does throw.
    auto kindOf = [&](const QString &connection, const QString &commitId) {
        try {
            await(service->commitDetail(connection, commitId));
        } catch (const GitHubException &e) {
            return std::optional<GitHubFailure>(e.kind());
        }
        return std::optional<GitHubFailure>();
    };
    EXPECT_EQ(kindOf(QStringLiteral("missing"), sha), GitHubFailure::notFound);
    const int asked = server().callCount(StandInBridge::kCommitRoute);
    // Forty characters is the right length, but "z" is no hexadecimal digit. This and the path
    // below are refused as notFound without a request, as the unchanged count shows.
    EXPECT_EQ(kindOf(c.id, QString(40, QLatin1Char('z'))), GitHubFailure::notFound);
    EXPECT_EQ(kindOf(c.id, QStringLiteral("../../../invites")), GitHubFailure::notFound);
    EXPECT_EQ(server().callCount(StandInBridge::kCommitRoute), asked);
}

TEST_F(RepoSync, BadBridgeRepliesSaveNothing) {
    const Task t = addTask(12, QStringLiteral("Export"));
    commit(QStringLiteral("fixes TOV-12"));
    const RepoConnection c = link();
    const QString route = StandInBridge::kCommitsRoute;

    // An object in place of the list is reported in the result, while the wrong-typed message
    // below throws out of the sync.
    server().failWithBody(route, R"({"commits": []})");
    EXPECT_EQ(sync(c), (RepoSyncResult{0, 0, GitHubFailure::server}));

    server().failWithBody(route, R"([{"sha": "abcdef1234", "commit": {"message": 12}}])");
    EXPECT_THROW(sync(c), ApiFormatError);

    // A commit id that is none is left out; an unreadable date reads as now.
    server().failWithBody(route, (R"([{"sha": ")" + QString(40, QLatin1Char('z')) +
                                  R"(", "commit": {"message": "fixes TOV-12"}}, "not an object",
                                  {"sha": "abcdef1234", "commit": {"message": "refs TOV-12", "author": {"date": "yesterday"}}}])")
                                     .toUtf8());
    // The entry with the unusable id says "fixes", the usable one only "refs". One link and no
    // closed task therefore prove that the first was left out.
    EXPECT_EQ(sync(c), (RepoSyncResult{1, 0, std::nullopt}));
    // The shortened id of ten characters is accepted and becomes the cursor.
    EXPECT_EQ(stored(c).lastSyncedSha, QStringLiteral("abcdef1234"));
    const QList<CommitLink> links = firstValue(store->watchLinks());
    ASSERT_EQ(links.size(), 1);
    EXPECT_LE(std::abs(links[0].authoredAt.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_FALSE(isDone(t));
    server().clearFailure(route);
}

TEST_F(RepoSync, HugeMessagesAndKeysInEveryCase) {
    const Task t = addTask(12, QStringLiteral("Export"));
    const Task u = addTask(13, QStringLiteral("Import"));
    // Two megabytes lie between the keys, and both are in unusual letter case. The second link can
    // only come from searching the whole message and not just the part that is stored.
    const QString huge = QStringLiteral("Refs tov-13\n") + QString(2 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral(" Tov-12");
    commit(huge);
    const RepoConnection c = link();
    // Two links, but one closed task: "Refs" only mentions TOV-13, and the bare key closes TOV-12.
    EXPECT_EQ(sync(c), (RepoSyncResult{2, 1, std::nullopt}));
    EXPECT_TRUE(isDone(t));
    EXPECT_FALSE(isDone(u));
    const QList<CommitLink> links = firstValue(store->watchLinks());
    ASSERT_EQ(links.size(), 2);
    // Every other device refuses a text past its sync bound: a link keeps the start of the
    // message only, once per link however many keys the message names.
    for (const CommitLink &l : links) {
        // The cut message fills the bound exactly, its last character being the ellipsis checked
        // below.
        EXPECT_EQ(l.message.size(), CommitLink::kMessageBound);
        EXPECT_TRUE(l.message.startsWith(QStringLiteral("Refs tov-13\nxxx")));
        EXPECT_TRUE(l.message.endsWith(QChar(0x2026)));
        EXPECT_EQ(l.subject(), QStringLiteral("Refs tov-13"));
    }
    // Measured in the table itself: at most 16,002 characters for both links together, out of a
    // message of over two million.
    EXPECT_LT(client.device->count(QStringLiteral("SELECT SUM(LENGTH(message)) FROM commit_links")), 2 * 8001);
}

TEST(CommitMessageBound, KeepsShortMessagesAndCutsLongOnesBetweenCharacters) {
    // Exactly at the bound nothing is cut and no ellipsis is added.
    const QString fits(CommitLink::kMessageBound, QLatin1Char('a'));
    EXPECT_EQ(CommitLink::boundedMessage(fits), fits);
    // One character too many costs two, because the ellipsis needs a place as well: the result is
    // again exactly as long as the bound.
    const QString over = fits + QLatin1Char('b');
    EXPECT_EQ(CommitLink::boundedMessage(over), fits.left(CommitLink::kMessageBound - 1) + QChar(0x2026));
    // A character outside the basic plane is two code units: it is kept whole or left out.
    QString pair = QString(CommitLink::kMessageBound - 2, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") +
                   QStringLiteral("tail");
    // The pair starts just where a plain cut would keep its first half and lose the second. The
    // character before the ellipsis must not be such a half, and the result may be one shorter
    // than the bound, hence "at most".
    const QString cut = CommitLink::boundedMessage(pair);
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
    EXPECT_LE(cut.size(), CommitLink::kMessageBound);
}

TEST_F(RepoSync, ClosedTasksAndLinksReachASecondDevice) {
    const Task t = addTask(12, QStringLiteral("Export"));
    const Task sub = addTask(30, QStringLiteral("Subtask"), t.id());
    commit(QStringLiteral("fixes TOV-12"));
    // Pushes project and tasks first, so that what waits later comes from linking and from the
    // commit.
    EXPECT_FALSE(await(client.service->sync({})).failure);
    const RepoConnection c = link();
    EXPECT_EQ(sync(c).tasksClosed, 1);
    EXPECT_GT(client.device->pending(), 0) << "the closed tasks and the link wait to be pushed";
    EXPECT_FALSE(await(client.service->sync({})).failure);
    EXPECT_EQ(client.device->pending(), 0);

    // Another device of the same account starts without these tasks, so what it shows after its
    // sync can only have come through the account.
    auto second = account.device(QStringLiteral("b"));
    EXPECT_FALSE(await(second.service->sync({})).failure);
    EXPECT_EQ(second.device->text(QStringLiteral("SELECT status FROM tasks WHERE id = ?"), {t.id()}), QStringLiteral("done"));
    // The subtask was closed along with its parent and not by a key, and that change has to travel
    // too.
    EXPECT_EQ(second.device->text(QStringLiteral("SELECT status FROM tasks WHERE id = ?"), {sub.id()}), QStringLiteral("done"));
    EXPECT_EQ(second.device->count(QStringLiteral("SELECT COUNT(*) FROM commit_links")), 1);
    EXPECT_EQ(second.device->count(QStringLiteral("SELECT COUNT(*) FROM repo_connections")), 1);
}

// Every path that logs a failure, with the token where a careless line would pick it up: in the
// server's refusal message, in a malformed reply, in the commit text.
TEST_F(RepoSync, NoLogLineCarriesTheToken) {
    QStringList lines;
    // The listener keeps a reference to the local list, so it has to be removed before the test
    // ends.
    AppLogger::setListener([&lines](AppLogger::Level, const QString &line) { lines << line; });
    addTask(12, QStringLiteral("Export"));
    commit(QStringLiteral("fixes TOV-12 ") + account.token);
    const RepoConnection c = link();
    const QByteArray token = account.token.toUtf8();
    // The bridge's message as JSON text: the token, a line feed and a terminal escape sequence.
    const QByteArray planted = "bad token " + token + R"(\nTovrin: forged line \u001b[31mred)";
    const QString sha = commit(QStringLiteral("refs TOV-12"));
    // Loads the commit page through its own state object, as this path logs by itself. The wait is
    // needed because loading goes on after start returns.
    const auto openCommitPage = [&] {
        CommitDetailState page;
        page.setConnectionId(c.id);
        page.setSha(sha);
        page.start([this](QString id, QString s) { return service->commitDetail(id, s); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, kHangLimitMs));
        EXPECT_TRUE(page.failed());
    };
    // Each case plants a reply and then takes one path. The flag asks for at least one new line
    // where the path is known to log, since a silent path would pass the search for the token
    // without proving anything.
    struct Case {
        const char *path;
        bool logs;
        std::function<void()> arrange;
        std::function<void()> run;
    } cases[] = {
        {"unusable commit id", true,
         [&] { server().failWithBody(StandInBridge::kCommitsRoute, (R"([{"sha": ")" + QString(40, QLatin1Char('z')) + R"("}])").toUtf8()); },
         [&] { sync(c); }},
        {"refused with the token in the message", false,
         [&] { server().failWithBody(StandInBridge::kCommitsRoute, R"({"message": ")" + planted + R"("})", 403); },
         [&] { sync(c); }},
        {"commit page refused", true,
         [&] { server().failWithBody(StandInBridge::kCommitRoute, R"({"message": ")" + planted + R"("})", 403); },
         openCommitPage},
        {"commit page not found", true,
         [&] { server().failWithBody(StandInBridge::kCommitRoute, R"({"message": ")" + planted + R"("})", 404); },
         openCommitPage},
        {"commit page server failure", true,
         [&] { server().failWithBody(StandInBridge::kCommitRoute, R"({"message": ")" + planted + R"("})", 500); },
         openCommitPage},
        {"commit page malformed", true,
         [&] { server().failWithBody(StandInBridge::kCommitRoute, R"({"sha": ")" + planted + R"(", "files": 7})"); },
         openCommitPage},
        {"installation refused", false,
         [&] { server().failWithBody(StandInBridge::kInstallStartRoute, R"({"message": ")" + planted + R"("})", 500); },
         [&] {
             ReposNotifier n(service, container->get(projectServiceProvider), tasks);
             await(n.startInstallation());
         }},
        {"wrong-typed field, one repository of all", true,
         [&] { server().failWithBody(StandInBridge::kCommitsRoute, R"([{"sha": 5, "commit": {"message": ")" + token + R"("}}])"); },
         [&] { await(service->syncAll()); }},
        {"wrong-typed field, through the notifier", true,
         [&] { server().failWithBody(StandInBridge::kCommitsRoute, R"([{"sha": ")" + token + R"(", "commit": {"message": 7}}])"); },
         [&] {
             ReposNotifier n(service, container->get(projectServiceProvider), tasks);
             await(n.sync(c.id));
         }},
        {"unreadable branches", false, [&] { server().failWithBody(StandInBridge::kBranchesRoute, R"({"token": ")" + token + R"("})"); },
         [&] { await(service->branchesFor(c.id)); }},
    };
    for (const Case &k : cases) {
        // Only lines added by the current case count as proof that its path logs.
        const qsizetype before = lines.size();
        k.arrange();
        k.run();
        // Every route is cleared after each case, so that a planted reply cannot answer a request
        // of the next one.
        for (const QString &route : {StandInBridge::kCommitsRoute, StandInBridge::kBranchesRoute,
                                     StandInBridge::kCommitRoute, StandInBridge::kInstallStartRoute})
            server().clearFailure(route);
        if (k.logs) {
            EXPECT_GT(lines.size(), before) << k.path << ": the path logs";
        }
    }
    // Taken off before the lines are examined, so the list no longer changes and nothing refers to
    // it afterwards.
    AppLogger::setListener({});
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(account.token)) << line.toStdString();
        // Looks for the planted words apart from the token: a line that masked the token but
        // repeated the bridge's message would still fail.
        EXPECT_FALSE(line.contains(QStringLiteral("bad token"))) << "the bridge's text: " << line.toStdString();
        // The planted line feed and escape character both fall into this category. The first could
        // make one entry look like two, and the second could change how a terminal shows it.
        EXPECT_FALSE(std::any_of(line.cbegin(), line.cend(), [](QChar ch) { return ch.category() == QChar::Other_Control; }))
            << "a raw control character: " << line.toStdString();
    }
}

} // namespace
} // namespace tovrin::test
