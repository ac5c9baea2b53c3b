#include "repos_fixture.h"

#include "features/repos/presentation/repos_notifier.h"
#include "support/database_quiet.h"
#include "support/patience.h"

#include <QSignalSpy>

namespace tovrin::test {
namespace {

// The last two fields take the same time, given in seconds. It decides which connection counts as
// the newest below.
RepoConnection connection(const QString &id, const QString &owner, const QString &name,
                          std::optional<QString> projectId, qint64 created) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(created);
    return RepoConnection{id, owner, name, QStringLiteral("main"), std::nullopt, RepoConnectionStatus::connected,
                          std::move(projectId), std::nullopt, std::nullopt, std::nullopt, at, at};
}

// The id comes from connection, commit and task together, because one commit can bear on several
// tasks: s1 below closes both t1 and t2.
CommitLink link(const QString &connectionId, const QString &sha, const QString &taskId, CommitAction action, qint64 authored) {
    CommitLink l;
    l.id = CommitLink::idFor(connectionId, sha, taskId);
    l.repoConnectionId = connectionId;
    l.sha = sha;
    l.taskId = taskId;
    l.action = action;
    l.authoredAt = QDateTime::fromSecsSinceEpoch(authored);
    return l;
}

TEST(ReposStateDerived, SelectionFallsBackToAnAuthorisedRepositoryThenTheNewest) {
    ReposState s;
    EXPECT_FALSE(s.selected());
    // The times are 10, 30 and 20, so b wins although it stands second in the list.
    s.connections = {connection("a", "octo", "app", "p1", 10), connection("b", "octo", "lib", "p1", 30),
                     connection("c", "ada", "site", std::nullopt, 20)};
    EXPECT_EQ(s.selected()->id, QStringLiteral("b")) << "the newest";
    // nobody/else matches no connection and is passed over. ADA/Site matches ada/site, so c is
    // chosen although b is newer.
    s.authorizedRepositories = {{"nobody", "else", false, "nobody", false}, {"ADA", "Site", false, "ADA", false}};
    EXPECT_EQ(s.selected()->id, QStringLiteral("c")) << "the first authorised one that is linked, any case";
    s.selectedConnectionId = QStringLiteral("a");
    EXPECT_EQ(s.selected()->id, QStringLiteral("a"));
    // An id that no connection has counts as no selection: the fallback to c applies again instead
    // of an empty result.
    s.selectedConnectionId = QStringLiteral("gone");
    EXPECT_EQ(s.selected()->id, QStringLiteral("c"));

    // Without a project only its own evidence; with one, every repository of that project.
    EXPECT_EQ(s.visibleConnections().size(), 1);
    // a and b share p1, so both show. b comes first because it is newer, 30 against 10; being
    // selected does not move a to the front.
    s.selectedConnectionId = QStringLiteral("a");
    const QList<RepoConnection> visible = s.visibleConnections();
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible[0].id, QStringLiteral("b"));

    // For p1 the order by time is s2 (9), s3 (7), then s1 twice (5). s4 at 8 belongs to c and
    // stays out. Only s3 and s1 close tasks, which makes two closing commits; s2 merely links.
    s.links = {link("a", "s1", "t1", CommitAction::close, 5), link("a", "s1", "t2", CommitAction::close, 5),
               link("b", "s2", "t1", CommitAction::link, 9), link("b", "s3", "t3", CommitAction::close, 7),
               link("c", "s4", "t4", CommitAction::close, 8)};
    const QList<CommitLink> links = s.visibleLinks();
    ASSERT_EQ(links.size(), 4);
    EXPECT_EQ(links[0].sha, QStringLiteral("s2")) << "newest authored first";
    EXPECT_EQ(s.visibleClosingCommitCount(), 2) << "one commit closing two tasks counts once";
    EXPECT_EQ(s.repoNames().value("c"), QStringLiteral("ada/site"));

    // Links recorded through a link since removed (the repository unlinked, then linked again)
    // show under their task's project, and only there.
    s.links.append(link("removed", "s5", "t5", CommitAction::close, 6));
    // s5 at 6 falls between s3 at 7 and s1 at 5, because its task t5 is in p1. The task of s6 is
    // in p2, so it stays out. The closing commits are now s3, s5 and s1.
    s.links.append(link("removed", "s6", "t6", CommitAction::close, 4));
    s.taskProjects = {{"t5", "p1"}, {"t6", "p2"}};
    QStringList shas;
    for (const CommitLink &l : s.visibleLinks())
        shas << l.sha;
    EXPECT_EQ(shas, (QStringList{"s2", "s3", "s5", "s1", "s1"}));
    EXPECT_EQ(s.visibleClosingCommitCount(), 3);
    s.selectedConnectionId = QStringLiteral("c");
    EXPECT_EQ(s.visibleLinks().size(), 1) << "a repository without a project shows only its own";
}

// The notifier is made by each test and not in SetUp, because what is stored by then matters: with
// a repository already linked, it starts a silent sync as soon as its list arrives.
class ReposNotifierTest : public ReposFixture {
protected:
    std::unique_ptr<ReposNotifier> make() {
        return std::make_unique<ReposNotifier>(service, container->get(projectServiceProvider), tasks);
    }
    // A notifier made after "octo/app" was linked, once its silent first sync is done.
    std::unique_ptr<ReposNotifier> linkedNotifier() {
        // The repository needs a commit before the first sync, or there would be no sha to store
        // and the wait for lastSyncedSha below would run out.
        commit(QStringLiteral("initial"));
        const QString id = link().id;
        auto n = make();
        settle(*n);
        // The request count only shows that the sync has asked; the stored sha in the next wait
        // shows that it has written its result. Tests that count requests need both.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server().callCount(StandInBridge::kCommitsRoute) == 1; }, kHangLimitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return await(store->findById(id))->lastSyncedSha.has_value(); }, kHangLimitMs));
        n->selectConnection(id);
        return n;
    }
    // A failed ASSERT here leaves settle() but not the test that called it. The two conditions
    // cover separate loads: the first lists, and the authorised repositories.
    static void settle(ReposNotifier &n) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return n.state().status != ReposStatus::loading && !n.state().isLoadingAccess; }, kHangLimitMs));
    }
};

TEST_F(ReposNotifierTest, OneSilentSyncOnTheFirstNonEmptyListOnly) {
    auto notifier = make();
    settle(*notifier);
    EXPECT_EQ(notifier->state().authorizedRepositories.size(), 1);
    EXPECT_EQ(notifier->state().projectNames.value("p1"), QStringLiteral("Tovrin"));
    // Zero requests proves something only once pending database work has run; checked earlier, it
    // could just mean that nothing had started yet.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), 0) << "an empty first list starts nothing";

    const Task t = addTask(1, QStringLiteral("Task"));
    commit(QStringLiteral("fixes TOV-1"));
    // This links through the service, past the notifier, which learns of it from its connection
    // list. That first non-empty list starts the sync, and the commit is already there for it to
    // find.
    link();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isDone(t); }, kHangLimitMs));
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), 1);
    EXPECT_EQ(notifier->state().status, ReposStatus::ready) << "a silent run never shows syncing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().links.size() == 1; }, kHangLimitMs));
    EXPECT_EQ(notifier->state().taskTitles.value(t.id()), QStringLiteral("Task"));

    // Writes the same connection back with a later time, so the list is delivered again, changed
    // but not longer. The count below must stay at 1.
    await(store->upsert(stored(notifier->state().connections.first()).copyWith(now.addSecs(5), {})));
    // The changed list has reached the notifier, which starts nothing for it.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), 1);
}

TEST_F(ReposNotifierTest, LinkingTellsWhyItFailedAndSyncsWhatItLinked) {
    const Task t = addTask(12, QStringLiteral("Export"));
    commit(QStringLiteral("fixes TOV-12"));
    auto notifier = make();
    settle(*notifier);

    // "octo" has no repository part and cannot be read as a name at all. "octo/missing" can be
    // read, but the bridge holds no such repository, so the refusal gets another sentence.
    EXPECT_FALSE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo"))));
    EXPECT_EQ(notifier->state().error, ReposNotifier::kUnreadableRepository);
    EXPECT_FALSE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/missing"))));
    EXPECT_EQ(notifier->state().error, ReposNotifier::kRepositoryRefused);
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);

    EXPECT_TRUE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("https://github.com/octo/app.git"))));
    EXPECT_EQ(notifier->state().error, std::nullopt);
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);
    EXPECT_TRUE(notifier->state().selectedConnectionId);
    // No wait is needed: connect() ends only after the sync of what it linked, and that sync
    // closed the task.
    EXPECT_TRUE(isDone(t));
}

TEST_F(ReposNotifierTest, ASyncAskedForDuringALinkIsIgnored) {
    auto notifier = linkedNotifier();
    const QString id = *notifier->state().selectedConnectionId;
    // Counts are compared with this start value, since the first sync has already used a request.
    const int asked = server().callCount(StandInBridge::kCommitsRoute);

    // With this route held the link stops before its own sync, so the state stays at connecting
    // while the two syncs are tried.
    server().hold(StandInBridge::kRepositoryRoute);
    auto linking = notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/app"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kRepositoryRoute) == 1; }, kHangLimitMs));
    EXPECT_EQ(notifier->state().status, ReposStatus::connecting);
    // Both calls end while the link is still held. Had they been queued behind it, these awaits
    // could not finish.
    await(notifier->sync(id));
    await(notifier->syncAll());
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked);
    server().release(StandInBridge::kRepositoryRoute);
    EXPECT_TRUE(await(std::move(linking)));
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked + 1) << "the link's own sync";
}

// The first opening's silent sync runs by itself; what the user presses meanwhile follows it
// instead of reading the same repository at the same time, or being dropped.
TEST_F(ReposNotifierTest, TheSilentSyncAndTheUsersButtonsTakeTurns) {
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("lib"));
    auto notifier = linkedNotifier();
    const QString id = *notifier->state().selectedConnectionId;
    commit(QStringLiteral("more"));
    // Both start counts are taken after the first sync and the link, so the sums below count only
    // what this test starts.
    const int asked = server().callCount(StandInBridge::kCommitsRoute);
    const int repositoryAsked = server().callCount(StandInBridge::kRepositoryRoute);

    server().hold(StandInBridge::kCommitsRoute);
    // It is not awaited, because it cannot end while the route is held. The held request shows
    // that it is really under way before the user's actions come.
    auto silent = notifier->syncAll(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kCommitsRoute) == 1; }, kHangLimitMs));
    EXPECT_TRUE(notifier->state().silentSyncing) << "the tab shows it";
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);

    // The sync is asked for before the link; both must wait for the silent run, and neither may be
    // lost.
    auto users = notifier->sync(id);
    auto linking = notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/lib"));
    // A sync started after them, past the notifier, takes the same steps to GitHub as the user's
    // sync (the link takes fewer): once its request has arrived, theirs would have too.
    auto marker = service->sync(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kCommitsRoute) >= 2; }, kHangLimitMs));
    // In case theirs is only behind the marker's on the wire; either way the counts below decide.
    (void)QTest::qWaitFor([&] {
        // This turns true early only if one of the user's actions did not wait: a third held
        // commits request, or a repository request. When both wait, the full 200 ms pass.
        return server().heldCount(StandInBridge::kCommitsRoute) > 2 ||
               server().callCount(StandInBridge::kRepositoryRoute) > repositoryAsked;
    }, 200);
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked + 2) << "the user's sync waits its turn";
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoryRoute), repositoryAsked) << "so does the link";
    EXPECT_EQ(notifier->state().status, ReposStatus::syncing);

    server().release(StandInBridge::kCommitsRoute);
    await(std::move(silent));
    await(std::move(marker));
    await(std::move(users));
    EXPECT_TRUE(await(std::move(linking))) << "the link was queued, not dropped";
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked + 4) << "silent, marker, the user's, the link's";
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoryRoute), repositoryAsked + 1);
    EXPECT_FALSE(notifier->state().silentSyncing);
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);
    // The list follows from the database stream and may come after connect() has ended, hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().connections.size() == 2; }, kHangLimitMs));
}

// "It will retry on its own" and "Commits will sync later": once the wait GitHub named (or a
// step of our own) is over, the window coming back retries, a few times at most.
TEST_F(ReposNotifierTest, AFailedSyncIsRetriedWhenTheWindowReturnsAfterItsWait) {
    // The notifier reads this variable through its lambda, so the test can jump over long waits by
    // changing it. It is declared before the notifier and so outlives it.
    QDateTime clock = QDateTime::currentDateTime();
    commit(QStringLiteral("initial"));
    const QString id = link().id;
    ReposNotifier n(service, container->get(projectServiceProvider), tasks, nullptr, [&] { return clock; });
    settle(n);
    // The count alone would be reached while the reply is still being worked on; the flag shows
    // that the silent run is over.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return server().callCount(StandInBridge::kCommitsRoute) == 1 && !n.state().silentSyncing; }, kHangLimitMs));

    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {429, std::nullopt});
    await(n.sync(id));
    EXPECT_EQ(n.state().error, QStringLiteral("GitHub is rate limiting. It will retry on its own."));
    ASSERT_TRUE(n.retryAt());
    EXPECT_GE(clock.secsTo(*n.retryAt()), 59) << "the reply's retry-after";
    const int asked = server().callCount(StandInBridge::kCommitsRoute);
    // The clock has not moved, so the time in retryAt() still lies ahead and the activation must
    // start nothing.
    n.applicationActivated();
    QCoreApplication::processEvents();
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked) << "not before the wait is over";

    // The bridge goes on refusing, so each retry fails and leaves the next one due. A step of 1000
    // seconds passes the wait in between, and each activation adds exactly one request.
    for (int i = 1; i <= ReposNotifier::kMaxRetries; ++i) {
        clock = clock.addSecs(1000);
        n.applicationActivated();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return server().callCount(StandInBridge::kCommitsRoute) == asked + i && !n.state().silentSyncing; }, kHangLimitMs))
            << i;
    }
    clock = clock.addSecs(1000);
    n.applicationActivated();
    // A fourth retry would have started at once; it is counted only after it would have ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !n.state().silentSyncing; }, kHangLimitMs));
    EXPECT_EQ(server().callCount(StandInBridge::kCommitsRoute), asked + ReposNotifier::kMaxRetries) << "bounded";
    // With the retries used up no further time is kept, so later activations have nothing to act
    // on.
    EXPECT_FALSE(n.retryAt());

    // A failure that names no wait waits a step of its own; access refused is no reason to retry.
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {500, std::nullopt});
    // A sync the user asks for works again after the retries have run out, and its failure sets a
    // new retry time.
    await(n.sync(id));
    ASSERT_TRUE(n.retryAt());
    // The exact value can be compared because the clock stands still between the sync and this
    // line.
    EXPECT_EQ(clock.secsTo(*n.retryAt()), ReposNotifier::kRetryStepSeconds);
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {403, std::nullopt});
    await(n.sync(id));
    EXPECT_FALSE(n.retryAt());
    bridge().stopRefusing(QStringLiteral("octo"), QStringLiteral("app"));
}

TEST_F(ReposNotifierTest, EveryFailedSyncEndsReadyWithItsSentence) {
    auto notifier = linkedNotifier();
    const QString id = *notifier->state().selectedConnectionId;
    // Counts failed signals over the whole test, so a failure told twice or not at all shows up in
    // the totals.
    QSignalSpy toasts(notifier.get(), &ReposNotifier::failed);

    // A 403 with "0" as its second value is told as rate limiting, while the retry test's 403
    // without one counts as access refused and sets no retry.
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {403, QStringLiteral("0")});
    await(notifier->sync(id));
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);
    EXPECT_EQ(notifier->state().error, QStringLiteral("GitHub is rate limiting. It will retry on its own."));
    bridge().stopRefusing(QStringLiteral("octo"), QStringLiteral("app"));

    // Not a bridge failure: a reply of the wrong type.
    server().failWithBody(StandInBridge::kCommitsRoute, R"([{"sha": 5}])");
    await(notifier->sync(id));
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);
    EXPECT_EQ(notifier->state().error, ReposNotifier::kSyncFailed);
    // Run over every repository, the malformed reply is that repository's failure and the
    // others go on.
    await(notifier->syncAll());
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);
    EXPECT_EQ(notifier->state().error, QStringLiteral("GitHub is having trouble. It will retry."));
    // One each for the refused sync, the malformed reply and the run over every repository. The
    // sync that succeeds afterwards adds none and clears the error.
    EXPECT_EQ(toasts.size(), 3);

    server().clearFailure(StandInBridge::kCommitsRoute);
    await(notifier->sync(id));
    EXPECT_EQ(notifier->state().error, std::nullopt);
    EXPECT_EQ(toasts.size(), 3);
}

TEST_F(ReposNotifierTest, InstallationAndAccessTexts) {
    auto notifier = make();
    settle(*notifier);
    EXPECT_EQ(await(notifier->startInstallation())->scheme(), QStringLiteral("https"));
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);

    server().failWithBody(StandInBridge::kInstallRecoverRoute, R"({"message": "authentication is not configured"})", 503);
    EXPECT_FALSE(await(notifier->recoverInstallation()));
    EXPECT_EQ(notifier->state().error,
              QStringLiteral("GitHub App setup is incomplete on the Tovrin server. Add its GitHub secrets and redeploy."));

    server().failWithStatus(StandInBridge::kRepositoriesRoute, 500);
    // The refresh reports a failure twice: it throws to its caller and sets accessError. A caller
    // that awaits it has to expect the exception.
    EXPECT_ANY_THROW(await(notifier->refreshAuthorizedRepositories()));
    EXPECT_EQ(notifier->state().accessError, ReposNotifier::kAccessRefreshFailed);
    EXPECT_FALSE(notifier->state().isLoadingAccess);
    EXPECT_EQ(notifier->state().authorizedRepositories.size(), 1) << "the last good list stays";
    // Replaces the refresh error with the recovery sentence without asking the server anything.
    notifier->markInstallationRecoveryNeeded();
    EXPECT_EQ(notifier->state().accessError, ReposNotifier::kRecoveryNeeded);

    // The server no longer accepts the device after this change, and the failure becomes a request
    // to sign in.
    account.token = QStringLiteral("signed-out");
    EXPECT_FALSE(await(notifier->startInstallation()));
    EXPECT_EQ(notifier->state().error, ReposNotifier::kSignInFirst);
}

TEST_F(ReposNotifierTest, OfflineLinkingHasItsOwnSentence) {
    // The client points at a local port with nothing behind it, so its requests fail on the
    // connection itself and not with a reply.
    auto offlineApi = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:1"), []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("token");
    });
    // Only the GitHub side is offline. Store, tasks and projects are the fixture's, so the local
    // lists still load and settle() can end.
    auto offline = std::make_shared<RepoService>(
        store, std::make_shared<GitHubApiRepository>(std::make_shared<GitHubClient>(offlineApi)), tasks,
        container->get(projectServiceProvider), roles);
    ReposNotifier notifier(offline, container->get(projectServiceProvider), tasks);
    settle(notifier);
    EXPECT_FALSE(await(notifier.connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    EXPECT_EQ(notifier.state().error, ReposNotifier::kOffline);
    EXPECT_EQ(notifier.state().status, ReposStatus::ready);
}

TEST_F(ReposNotifierTest, BranchChangeAndUnlink) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    auto notifier = linkedNotifier();
    const QString id = *notifier->state().selectedConnectionId;
    EXPECT_EQ(await(notifier->branchesFor(id)), (QStringList{"dev", "main"}));
    await(notifier->setTrackedBranch(id, QStringLiteral("dev")));
    EXPECT_EQ(stored(notifier->state().connections.first()).trackedBranch, QStringLiteral("dev"));
    // The change of branch includes a sync: when the await is over, the latest commits request
    // already names dev.
    EXPECT_EQ(server().lastRequest(StandInBridge::kCommitsRoute)->query.queryItemValue("sha"), QStringLiteral("dev"));
    await(notifier->disconnect(id));
    // disconnect() clears the selection before it ends, while the shorter list arrives through the
    // stream and has to be waited for.
    EXPECT_EQ(notifier->state().selectedConnectionId, std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().connections.isEmpty(); }, kHangLimitMs));
    EXPECT_FALSE(notifier->state().selected());
}

} // namespace
} // namespace tovrin::test
