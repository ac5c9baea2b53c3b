/*
 * Drives the state object behind the Repositories tab without QML and checks what a user would
 * see: toasts, titles, lines and row values. A test opens a screen over the fixture's one
 * notifier, waits for settled(), acts, and waits for the effect, because replies and stream
 * deliveries come later than the call. The list shown gathers the toasts in order and is cleared
 * before an action whose toasts are counted. Where nothing may happen, spin() first lets queued
 * work run, so that an empty result means something.
 */
#include "features/projects/project_write_block.h"
#include "repos_screen_fixture.h"

#include "features/repos/domain/repo_usecases.h"
#include "support/database_quiet.h"
#include "support/patience.h"

#include <QSignalSpy>

namespace tovrin::test {
namespace {

const QUrl kConnected(QStringLiteral("tovrin://github/connected"));
const QUrl kCancelled(QStringLiteral("tovrin://github/cancelled"));
const QUrl kFailed(QStringLiteral("tovrin://github/failed"));
const QString kAccessUpdated = QStringLiteral("GitHub access updated.");

class ReposScreenStateTest : public ReposScreenFixture {
protected:
    // Lets queued work run: every write's stream deliveries and the calls they queued.
    void spin() {
        // The order matters: the last deliveries may queue further calls, and the pass over the
        // event loop after them runs those. A failed ASSERT ends spin() only, not the test.
        ASSERT_TRUE(waitForQuietDatabase(*database));
        QCoreApplication::processEvents();
    }
    RepoConnection storeConnection(const QString &id, const QString &owner, const QString &name,
                                   std::optional<QString> projectId) {
        const QDateTime at = now;
        RepoConnection c{id,      owner,     name, QStringLiteral("main"), std::nullopt, RepoConnectionStatus::connected,
                         projectId, std::nullopt, std::nullopt, std::nullopt, at, at};
        // Writes straight to the store, past the service and the bridge, so a test can have a
        // linked repository that GitHub does not grant.
        await(store->upsert(c));
        return c;
    }
};

TEST(GitHubReturns, OnlyTheThreeReturnLinksArePublishedEachWithTheNextNumber) {
    GitHubAuthorizationReturnNotifier returns;
    // These differ from a return link by another word, a further segment, an empty or absent path,
    // another scheme, another host, an encoded slash or a capital letter. None of them may move
    // the sequence.
    for (const char *link : {"tovrin://github/done", "tovrin://github/connected/again", "tovrin://github/",
                             "tovrin://github", "https://github/connected", "tovrin://invite/connected",
                             "tovrin://github/connected%2F", "tovrin://github/Connected"}) {
        EXPECT_FALSE(returns.receive(QUrl(QString::fromLatin1(link)))) << link;
    }
    EXPECT_EQ(returns.state().sequence, 0u);
    EXPECT_TRUE(returns.receive(kConnected));
    // The same link counts a second time. The number, not the result, tells two equal returns
    // apart.
    EXPECT_TRUE(returns.receive(kConnected));
    EXPECT_EQ(returns.state().sequence, 2u);
    // A query after the path does not matter: this is still the failed return, and it takes number
    // 3.
    EXPECT_TRUE(returns.receive(QUrl(QStringLiteral("tovrin://github/failed?state=x"))));
    EXPECT_EQ(returns.state().sequence, 3u);
    EXPECT_EQ(returns.state().result, GitHubAuthorizationResult::failed);
}

TEST_F(ReposScreenStateTest, SignedOutNothingIsAskedOfTheBridge) {
    // SetUp has already signed in, so this must come before screen(), whose start would otherwise
    // make the notifier and read the list.
    syncStatus->signOut();
    auto state = screen();
    spin();
    EXPECT_FALSE(state->signedIn());
    EXPECT_FALSE(notifier) << "the state holder is not made while signed out";
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoriesRoute), 0);

    syncStatus->signIn();
    EXPECT_TRUE(state->signedIn());
    // settled() is true only when the notifier exists, so it also shows that signing in made the
    // open screen ask for it.
    ASSERT_TRUE(settled());
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoriesRoute), 1);
    EXPECT_EQ(state->authorizedTitle(), QStringLiteral("Authorized repositories (1)"));
}

TEST_F(ReposScreenStateTest, EachReturnIsHandledOnceAndALaterScreenHandlesTheLatest) {
    auto first = screen();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(shown.isEmpty());

    // Marks that a flow is waiting for GitHub. Without it a return is still handled but shows no
    // toast, as a later test checks.
    returns->expectReturn();
    EXPECT_TRUE(returns->receive(kConnected));
    // A connected return reads the list again before its toast, hence the wait. The cancelled and
    // failed returns further down show theirs at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == QStringList{kAccessUpdated}; }, kHangLimitMs)) << shown.join('|').toStdString();
    returns->expectReturn();
    EXPECT_TRUE(returns->receive(kConnected));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, kHangLimitMs));
    EXPECT_EQ(first->lastHandledReturn(), 2u);

    // A screen opened later handles the latest return once, after its first frame.
    auto later = screen();
    // Handling is put off, so a screen just opened has handled nothing yet. It takes only the
    // latest return, number 2, and not both, which gives three toasts and not four.
    EXPECT_EQ(later->lastHandledReturn(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->lastHandledReturn() == 2u && shown.size() == 3; }, kHangLimitMs));
    spin();
    EXPECT_EQ(shown.size(), 3);
    // Closed here so that only the first screen answers the two returns that follow.
    later.reset();

    returns->expectReturn();
    EXPECT_TRUE(returns->receive(kCancelled));
    EXPECT_EQ(shown.last(), QStringLiteral("GitHub authorization was cancelled."));
    returns->expectReturn();
    EXPECT_TRUE(returns->receive(kFailed));
    EXPECT_EQ(shown.last(), QStringLiteral("GitHub approved access, but Tovrin could not finish linking it. Use "
                                           "Recover existing installation below."));
    EXPECT_EQ(notifier->state().accessError, ReposNotifier::kRecoveryNeeded);
    // Two connected returns, one cancelled and one failed make four.
    EXPECT_EQ(first->lastHandledReturn(), 4u);
}

TEST_F(ReposScreenStateTest, TheRepositoriesFollowSignOutAndTheNextAccount) {
    auto state = screen();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->authorizedCount(), 1);
    // The id belongs to no connection; it only has to be gone after signing out.
    notifier->selectConnection(QStringLiteral("someone's"));

    syncStatus->signOut();
    EXPECT_EQ(notifier->state().authorizedRepositories.size(), 0) << "nothing of the last account stays";
    EXPECT_EQ(notifier->state().selectedConnectionId, std::nullopt);

    // The next account must get a different list, or an old list left in place would look like a
    // fresh one: two repositories now, one before.
    bridge().addRepository(QStringLiteral("grace"), QStringLiteral("compiler"));
    const int asked = server().callCount(StandInBridge::kRepositoriesRoute);
    syncStatus->signIn(QStringLiteral("grace@example.com"));
    // The request count shows that the list was asked for again, and the flag that the reply has
    // been taken in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return server().callCount(StandInBridge::kRepositoriesRoute) == asked + 1 && !notifier->state().isLoadingAccess; }, kHangLimitMs));
    EXPECT_EQ(state->authorizedCount(), 2) << "the new account's list";
}

TEST_F(ReposScreenStateTest, AFailedUnlinkOrBranchChangeIsTold) {
    commit(QStringLiteral("one"));
    const RepoConnection c = link();
    auto state = screen();
    ASSERT_TRUE(settled());
    // The opening sync writes to the connection's row. It has to be over before the triggers
    // exist, and before shown is cleared, to keep it out of what is tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->syncing(); }, kHangLimitMs));
    shown.clear();
    // SQLite aborts every delete on this table from here on, so the unlink fails in the database
    // itself and the row stays.
    client.device->exec(QStringLiteral(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON repo_connections BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    await(state->runUnlink(c.id));
    EXPECT_EQ(shown, QStringList{ReposNotifier::kUnlinkFailed});
    // The delete trigger is still in place, but a change of branch is an update and needs its own.
    // The toasts add up: the unlink's first, then the branch's.
    client.device->exec(QStringLiteral(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON repo_connections BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    await(state->runSetTrackedBranch(c.id, QStringLiteral("dev")));
    EXPECT_EQ(shown, (QStringList{ReposNotifier::kUnlinkFailed, ReposNotifier::kBranchChangeFailed}));
    client.device->exec(QStringLiteral("DROP TRIGGER refuse_delete"));
    client.device->exec(QStringLiteral("DROP TRIGGER refuse_update"));
}

// A tracked branch deleted on GitHub: the card says so and offers the branch sheet; asking to
// reauthorize GitHub would only repeat.
TEST_F(ReposScreenStateTest, AGoneBranchOffersAnotherBranchInsteadOfReauthorizing) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    commit(QStringLiteral("one"));
    const RepoConnection c = link();
    // The branch is set through the service before the screen opens, so the opening sync already
    // reads dev while it still exists.
    await(service->setTrackedBranch(c.id, QStringLiteral("dev")));
    auto state = screen();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->syncing() && state->repositories()->count() == 1; }, kHangLimitMs));
    bridge().removeBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    shown.clear();
    // The connection still tracks dev, so this sync asks for a branch the bridge no longer has.
    await(notifier->sync(c.id));
    const QString sentence = ReposNotifier::branchGoneSentence(QStringLiteral("dev"));
    EXPECT_EQ(sentence, QStringLiteral("The branch dev is gone from GitHub. Choose another branch."));
    EXPECT_EQ(shown, QStringList{sentence});
    // The repository itself can still be reached, so the stored status stays connected. Marking it
    // for reconnecting would send the user to GitHub for nothing.
    EXPECT_EQ(stored(c).status, RepoConnectionStatus::connected);
    // Reads the row afresh at each use, because the model changes during the test. Values are
    // found by position: 4 is the state, 5 its line, 6 the offer to reauthorize, 9 the offer of
    // the branch sheet.
    auto row = [&] { return state->repositories()->rows()[0].values; };
    EXPECT_EQ(row()[4], QStringLiteral("attention"));
    EXPECT_EQ(row()[5], sentence);
    EXPECT_EQ(row()[6], false) << "no reauthorizing";
    EXPECT_EQ(row()[9], true) << "the branch sheet";

    // No branch means the repository's default, main, which still exists, so the sync works again
    // and the row recovers.
    await(state->runSetTrackedBranch(c.id, std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row()[4] == QStringLiteral("healthy"); }, kHangLimitMs));
    EXPECT_EQ(row()[9], false);
}

// Unlinked and linked again: the evidence recorded through the first link is still the
// repository's evidence on the tab, once, and reopened work stays open.
TEST_F(ReposScreenStateTest, EvidenceStaysOnTheTabAfterUnlinkingAndLinkingAgain) {
    const Task t = addTask(1, QStringLiteral("Ship"));
    commit(QStringLiteral("fixes TOV-1"));
    auto state = screen();
    ASSERT_TRUE(settled());
    // The link's own sync reads the commit, closes the task and records the evidence.
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->evidence()->count() == 1; }, kHangLimitMs));
    // Reopened by hand before unlinking. The second link reads the same "fixes TOV-1" again and
    // must not close the task once more.
    await(tasks->setStatus(t.id(), TaskStatus::todo));
    await(state->runUnlink(notifier->state().connections.first().id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().connections.isEmpty(); }, kHangLimitMs));
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().connections.size() == 1 &&
                                             notifier->state().status == ReposStatus::ready; }, kHangLimitMs));
    QCoreApplication::processEvents();
    // One row, not two, although the commit was read through two links of the same repository.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->evidence()->count() == 1; }, kHangLimitMs));
    EXPECT_EQ(state->evidenceTitle(), QStringLiteral("Commit evidence · Tovrin · 1 task-closing commit"));
    EXPECT_FALSE(isDone(t));
}

// The sync at the tab's first opening is silent about its outcome, not about running: the
// header's ring shows it.
TEST_F(ReposScreenStateTest, TheFirstOpeningsSyncShowsOnTheTab) {
    commit(QStringLiteral("one"));
    link();
    // Held before the screen opens, because opening starts the sync; a quick reply could end it
    // before the test looks.
    server().hold(StandInBridge::kCommitsRoute);
    auto state = screen();
    QSignalSpy changes(state.get(), &ReposScreenState::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kCommitsRoute) == 1; }, kHangLimitMs));
    EXPECT_TRUE(state->syncing());
    EXPECT_EQ(notifier->state().status, ReposStatus::ready) << "no status of a sync the user started";
    server().release(StandInBridge::kCommitsRoute);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->syncing(); }, kHangLimitMs));
    // syncing() is read only when the tab is told of a change, so the ring depends on this signal
    // as much as on the value.
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

// Any page can open a tovrin:// link: a return that no installation flow waits for is no
// verdict on anything and says nothing; a "connected" one only reads the list again. A flow that
// ended without waiting (the browser did not open, or the wait gave up) waits for none.
TEST_F(ReposScreenStateTest, AReturnNoFlowWaitsForShowsNothing) {
    auto state = screen();
    ASSERT_TRUE(settled());
    // The ways to have no waiting flow: none was started, the browser failed to open, or the wait
    // was ended by its fallback.
    enum class Before { nothing, browserNotOpened, waitGaveUp };
    struct Case {
        const char *name;
        Before before;
        QUrl link;
    } cases[] = {{"failed", Before::nothing, kFailed},
                 {"cancelled", Before::nothing, kCancelled},
                 {"connected", Before::nothing, kConnected},
                 {"cancelled after the browser did not open", Before::browserNotOpened, kCancelled},
                 {"connected after the browser did not open", Before::browserNotOpened, kConnected},
                 {"failed after the browser did not open", Before::browserNotOpened, kFailed},
                 {"cancelled after the wait gave up", Before::waitGaveUp, kCancelled},
                 {"connected after the wait gave up", Before::waitGaveUp, kConnected},
                 {"failed after the wait gave up", Before::waitGaveUp, kFailed}};
    for (const Case &k : cases) {
        // When the launcher reports that nothing opened, the flow ends at once and leaves no wait
        // behind.
        launcher->opens = k.before != Before::browserNotOpened;
        if (k.before != Before::nothing)
            await(state->runInstallation(false, QString()));
        if (k.before == Before::waitGaveUp) {
            // Coming back to the window starts the fallback, which reads the list and shows its
            // toast. Only after that is the wait given up.
            state->applicationStateChanged(Qt::ApplicationActive);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state->waitingForReturn() && shown.last() == kAccessUpdated; }, kHangLimitMs))
                << k.name;
        }
        ASSERT_FALSE(state->waitingForReturn()) << k.name;
        // A read left from the step before must end first, or it would be mixed into the count
        // taken below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().isLoadingAccess; }, kHangLimitMs)) << k.name;
        shown.clear();
        const int reads = server().callCount(StandInBridge::kRepositoriesRoute);
        const quint64 handled = state->lastHandledReturn();
        EXPECT_TRUE(returns->receive(k.link));
        // A return nobody waits for is still used up and moves the number by one, so it cannot be
        // taken for the answer to a later flow.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->lastHandledReturn() == handled + 1; }, kHangLimitMs)) << k.name;
        // A connected return reads the list once more, in case access did change. The other two
        // ask for nothing.
        if (k.link == kConnected) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return server().callCount(StandInBridge::kRepositoriesRoute) == reads + 1 &&
                       !notifier->state().isLoadingAccess;
            }, kHangLimitMs)) << k.name << ": the list is read again";
        }
        spin();
        EXPECT_TRUE(shown.isEmpty()) << k.name << ": " << shown.join('|').toStdString();
        EXPECT_EQ(notifier->state().accessError, std::nullopt) << k.name;
        EXPECT_EQ(state->staleListLine(), QString()) << k.name;
    }

    // The installation flow opens GitHub: now the next return is its answer.
    launcher->opens = true;
    // The wait begins inside this call, so the failed link that follows is now taken as the flow's
    // answer.
    await(state->runInstallation(false, QString()));
    shown.clear();
    EXPECT_TRUE(returns->receive(kFailed));
    // The nine cases above used the numbers 1 to 9, so this return is the tenth.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->lastHandledReturn() == 10u; }, kHangLimitMs));
    EXPECT_EQ(notifier->state().accessError, ReposNotifier::kRecoveryNeeded);
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(ReposScreenStateTest, AClosedScreenShowsNoToasts) {
    auto state = screen();
    ASSERT_TRUE(settled());
    // The refresh after the return is on its way when the tab goes.
    server().hold(StandInBridge::kRepositoriesRoute);
    returns->receive(kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(StandInBridge::kRepositoriesRoute) == 1; }, kHangLimitMs));
    // The screen goes while its request is held. The fixture keeps the notifier alive, so the
    // refresh still ends and can be waited for.
    state.reset();
    server().release(StandInBridge::kRepositoriesRoute);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().isLoadingAccess; }, kHangLimitMs));
    spin();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();

    // Nor does a link flow whose tab closed while the projects were read.
    state = screen();
    // The new screen handles return number 1 for itself, since it starts from 0. That has to be
    // over before shown is cleared and the link flow starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->lastHandledReturn() == 1u && !notifier->state().isLoadingAccess; }, kHangLimitMs));
    shown.clear();
    // Starts the flow without waiting for it, unlike runStartLink(), so the tab can be closed in
    // the middle.
    state->startLink(QStringLiteral("octo/app"));
    ASSERT_TRUE(state->flowRunning());
    state.reset();
    spin();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

TEST_F(ReposScreenStateTest, InstallationWaitsForTheReturnWithAFallbackAfterComingBack) {
    auto state = screen();
    ASSERT_TRUE(settled());
    // This ends when the browser has been asked to open, not when the user is back. The wait for
    // the return outlives the flow, and so flowRunning() is already false.
    await(state->runInstallation(false, QString()));
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(launcher->opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(shown.last(), QStringLiteral("Choose repository access in GitHub. Tovrin will reopen."));
    EXPECT_TRUE(state->waitingForReturn());
    EXPECT_FALSE(state->flowRunning());

    // Back in the foreground without a return link: the list is read again 700 ms later.
    const int calls = server().callCount(StandInBridge::kRepositoriesRoute);
    state->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.last() == kAccessUpdated; }, kHangLimitMs));
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoriesRoute), calls + 1);
    EXPECT_FALSE(state->waitingForReturn());

    // A return link within the 700 ms cancels the fallback.
    await(state->runInstallation(false, QString()));
    state->applicationStateChanged(Qt::ApplicationActive);
    // Comes right after the activation, inside the fallback's delay, and ends the wait at once.
    returns->receive(kCancelled);
    EXPECT_FALSE(state->waitingForReturn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.last() == QStringLiteral("GitHub authorization was cancelled."); }, kHangLimitMs))
        << shown.join('|').toStdString();
    // Past the time the fallback would have read the list: a lower bound, which load only lengthens.
    QTest::qWait(ReposScreenState::kResumeFallbackMs + 300);
    // The one extra read is that of the first fallback. A second would mean that the cancelled
    // fallback had run all the same.
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoriesRoute), calls + 1);
    EXPECT_EQ(shown.last(), QStringLiteral("GitHub authorization was cancelled."));

    // A browser that cannot be opened ends the wait at once.
    launcher->opens = false;
    // The call still ends normally when the browser does not open; the toast and the missing wait
    // tell the user.
    await(state->runInstallation(true, QString()));
    EXPECT_FALSE(state->waitingForReturn());
    EXPECT_EQ(shown.last(), QStringLiteral("Could not open GitHub. Try again."));
}

TEST_F(ReposScreenStateTest, ARepositoryBeingReconnectedIsLinkedAgainWhenGitHubReturns) {
    auto state = screen();
    ASSERT_TRUE(settled());
    RepoConnection gone = storeConnection(QStringLiteral("c-gone"), QStringLiteral("ada"), QStringLiteral("site"),
                                          QStringLiteral("p1"));
    // Stored once as connected and then again under the same id with the new status, so the row is
    // replaced and the missing section counts one.
    gone.status = RepoConnectionStatus::needsReconnect;
    await(store->upsert(gone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->missing()->count() == 1; }, kHangLimitMs));
    EXPECT_EQ(state->missingTitle(), QStringLiteral("Needs GitHub access (1)"));

    // Not granted after the return: said so.
    await(state->runInstallation(false, gone.id));
    returns->receive(kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.last() == QStringLiteral("GitHub still does not grant access to ada/site."); }, kHangLimitMs))
        << shown.join('|').toStdString();

    // Granted now: linked again to its project, under the server's spelling.
    bridge().addRepository(QStringLiteral("Ada"), QStringLiteral("Site"));
    await(state->runInstallation(false, gone.id));
    returns->receive(kConnected);
    // receive() returns before the list is read and the repository linked, so the wait asks for
    // the whole outcome: one connection, connected, and no sync still running.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<RepoConnection> &all = notifier->state().connections;
        return all.size() == 1 && all[0].status == RepoConnectionStatus::connected && !state->syncing() &&
               notifier->state().status == ReposStatus::ready;
    }, kHangLimitMs));
    // One connection, the same one, connected again, to its project, under the server's spelling.
    const QList<RepoConnection> all = await(store->fetchConnections());
    ASSERT_EQ(all.size(), 1);
    // The existing row is brought up to date and not replaced. Keeping the id keeps the commit
    // links recorded under it with their repository.
    EXPECT_EQ(all[0].id, gone.id);
    EXPECT_EQ(all[0].status, RepoConnectionStatus::connected);
    EXPECT_EQ(all[0].projectId, QStringLiteral("p1"));
    EXPECT_EQ(all[0].fullName(), QStringLiteral("Ada/Site"));
    EXPECT_EQ(state->missing()->count(), 0);
}

// The user unlinks the repository while its link after GitHub's return waits for the bridge
// (for the fresh list, or for the repository itself): the later unlink stands.
TEST_F(ReposScreenStateTest, AnUnlinkPressedWhileARelinkWaitsForTheBridgeStands) {
    auto state = screen();
    ASSERT_TRUE(settled());
    bridge().addRepository(QStringLiteral("ada"), QStringLiteral("site"));
    // The link can be waiting at two points, for the list and then for the repository. Each round
    // holds one of them and starts from a stored connection, as the unlink of the round before
    // removed it.
    for (const QString &route : {StandInBridge::kRepositoriesRoute, StandInBridge::kRepositoryRoute}) {
        RepoConnection gone = storeConnection(QStringLiteral("c-gone"), QStringLiteral("ada"), QStringLiteral("site"),
                                              QStringLiteral("p1"));
        gone.status = RepoConnectionStatus::needsReconnect;
        await(store->upsert(gone));
        // The silent sync that the first stored connection starts settles too: it ends first.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !state->connectionInfo(gone.id).isEmpty() && !notifier->state().silentSyncing;
        }, kHangLimitMs));
        await(state->runInstallation(false, gone.id));
        shown.clear();
        // Watches for the end of the link. Nothing else would show it, because a link that gives
        // way leaves neither a connection nor an error.
        QSignalSpy linkEnded(notifier.get(), &ReposNotifier::settled);

        server().hold(route);
        returns->receive(kConnected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().heldCount(route) == 1; }, kHangLimitMs)) << route.toStdString();
        // Ends while the link is still held, so the unlink is complete before the link may go on.
        await(state->runUnlink(gone.id));
        // The unlink settles too; only the link's end, which the held route keeps back, counts.
        linkEnded.clear();
        server().release(route);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !shown.isEmpty() && linkEnded.size() >= 1 && notifier->state().status == ReposStatus::ready;
        }, kHangLimitMs))
            << route.toStdString() << ": " << shown.join('|').toStdString();
        EXPECT_TRUE(await(store->fetchConnections()).isEmpty())
            << route.toStdString() << ": the repository does not come back under a new id";
        // Giving way to the unlink is not a failure: no error is set, and the only toast is the
        // one for the refreshed list.
        EXPECT_EQ(notifier->state().error, std::nullopt) << route.toStdString();
        EXPECT_EQ(shown, QStringList{kAccessUpdated}) << shown.join('|').toStdString();
    }
}

TEST_F(ReposScreenStateTest, LinkingAskForAProjectAndOneFlowRunsAtATime) {
    auto state = screen();
    ASSERT_TRUE(settled());
    // The sheet is asked for by a signal. Its argument 1 is the project linked so far, empty if
    // there is none, and argument 2 the projects on offer.
    QSignalSpy sheets(state.get(), &ReposScreenState::linkSheetWanted);
    // The await ends with the sheet open, but the flow runs on until runFinishLink() is called
    // with the answer.
    await(state->runStartLink(QStringLiteral("octo/app")));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0][1].toString(), QString()) << "not linked yet";
    const QVariantList projects = sheets[0][2].toList();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].toMap().value("id").toString(), QStringLiteral("p1"));
    EXPECT_EQ(state->linkingName(), QStringLiteral("octo/app"));

    // While the sheet is open no other flow starts.
    await(state->runInstallation(false, QString()));
    EXPECT_TRUE(launcher->opened.isEmpty());
    await(state->runStartLink(QStringLiteral("octo/app")));
    EXPECT_EQ(sheets.size(), 1);

    // Finishing with a project links the repository and frees the screen for the next flow.
    await(state->runFinishLink(QStringLiteral("octo/app"), QStringLiteral("p1")));
    EXPECT_FALSE(state->flowRunning());
    ASSERT_EQ(await(store->fetchConnections()).size(), 1);
    // The row exists before its first sync is over, so the wait asks for the healthy state as well
    // as for the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->repositories()->count() == 1 &&
                                             state->repositories()->rows()[0].values[4] == QStringLiteral("healthy"); }, kHangLimitMs));
    EXPECT_EQ(state->repositories()->rows()[0].values[5].toString(), QStringLiteral("Linked to Tovrin · main"));
    EXPECT_EQ(state->evidenceTitle(), QStringLiteral("Commit evidence · Tovrin · 0 task-closing commits"));

    // Dismissing the sheet ends the flow without a link.
    await(state->runStartLink(QStringLiteral("octo/app")));
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[1][1].toString(), QStringLiteral("p1")) << "its current project";
    // An empty project id is how a dismissed sheet answers. It must still reach runFinishLink(),
    // or the flow would block the others.
    await(state->runFinishLink(QStringLiteral("octo/app"), QString()));
    EXPECT_FALSE(state->flowRunning());
}

TEST_F(ReposScreenStateTest, AViewOnlyProjectIsNeitherOfferedNorLinked) {
    auto state = screen();
    ASSERT_TRUE(settled());
    QSignalSpy sheets(state.get(), &ReposScreenState::linkSheetWanted);
    client.device->addProject(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Watched"));
    // Only p2 gets a role here. p1 has no entry and is still offered, so a project without a role
    // does not count as view-only.
    roles->setRoles(ProjectRoles{{QStringLiteral("p2"), ProjectRole::viewer}});
    await(state->runStartLink(QStringLiteral("octo/app")));
    ASSERT_EQ(sheets.size(), 1);
    const QVariantList offered = sheets[0][2].toList();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].toMap().value("id").toString(), QStringLiteral("p1"));
    // Chosen anyway (the role changed while the sheet was open): refused, nothing linked.
    await(state->runFinishLink(QStringLiteral("octo/app"), QStringLiteral("p2")));
    // The role is checked again when the sheet answers, because the list of offers may be out of
    // date by then.
    EXPECT_EQ(shown.last(), ProjectWriteBlock::kToast);
    EXPECT_TRUE(await(store->fetchConnections()).isEmpty());
}

// While the memberships cannot be read, this device may be a viewer's: "Sync linked
// repositories" (and the silent sync the tab starts) leaves a project of the account alone and,
// asked by the user, says why. No evidence is shown, no closing is counted, the task stays open.
TEST_F(ReposScreenStateTest, SyncingWhileTheRolesAreUnknownWritesNothingAndSaysWhy) {
    const Task t = addTask(1, QStringLiteral("Task"));
    commit(QStringLiteral("fixes TOV-1"));
    link();
    // The block concerns projects of the account, so p1 has to be synced there before the roles
    // become unknown.
    ASSERT_FALSE(await(client.service->sync()).failure) << "the project reaches the account";
    roles->setSignedIn(true);
    // No roles while signed in means that they could not be read, which is different from an empty
    // set of roles.
    roles->setRoles(std::nullopt);
    auto state = screen();
    ASSERT_TRUE(settled());
    // The silent run that opening the tab starts has to be over before the absence of its toast
    // can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().silentSyncing; }, kHangLimitMs));
    EXPECT_FALSE(shown.contains(TeamUsecases::kRolesUnread)) << "the silent run says nothing";

    // This starts the run without waiting for it. It meets the same obstacle as the silent one,
    // but the user asked for it and is told.
    state->syncAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.contains(TeamUsecases::kRolesUnread); }, kHangLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().status == ReposStatus::ready; }, kHangLimitMs));
    EXPECT_EQ(state->evidence()->count(), 0);
    EXPECT_EQ(state->evidenceTitle(), QStringLiteral("Commit evidence · Tovrin · 0 task-closing commits"));
    EXPECT_FALSE(isDone(t));
    // Counted in the table itself, since an empty list on the tab could also mean that links were
    // written and only hidden.
    EXPECT_EQ(linkCount(), 0);
}

TEST_F(ReposScreenStateTest, LinkingWithoutProjectsOrToAProjectDeletedMeanwhile) {
    auto state = screen();
    ASSERT_TRUE(settled());
    QSignalSpy sheets(state.get(), &ReposScreenState::linkSheetWanted);
    // A second project gives the sheet something to offer that can disappear while it is open.
    client.device->addProject(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Other"));
    await(state->runStartLink(QStringLiteral("octo/app")));
    ASSERT_EQ(sheets.size(), 1);
    // Removed behind the open sheet. The answer below names a project that was valid when it was
    // offered, so finishing has to look it up again.
    client.device->exec(QStringLiteral("DELETE FROM projects WHERE id = 'p2'"));
    await(state->runFinishLink(QStringLiteral("octo/app"), QStringLiteral("p2")));
    EXPECT_EQ(shown.last(), QStringLiteral("That project no longer exists. Choose another one."));
    EXPECT_FALSE(state->flowRunning());
    EXPECT_TRUE(await(store->fetchConnections()).isEmpty());

    // p1 goes as well, so the next flow finds no project and ends with a toast in place of a
    // sheet.
    client.device->exec(QStringLiteral("DELETE FROM projects"));
    await(state->runStartLink(QStringLiteral("octo/app")));
    EXPECT_EQ(sheets.size(), 1) << "no sheet without projects";
    EXPECT_EQ(shown.last(), QStringLiteral("Create a project before linking a repository."));
    EXPECT_FALSE(state->flowRunning());
}

TEST_F(ReposScreenStateTest, SearchCountsAndTheNoMatchLine) {
    // Eight repositories here, webby/site below and octo/app from the fixture make ten.
    for (const char *name : {"web-a", "web-b", "api", "docs", "cli", "infra", "mobile", "design"})
        bridge().addRepository(QStringLiteral("ada"), QString::fromLatin1(name));
    bridge().addRepository(QStringLiteral("webby"), QStringLiteral("site"));
    auto state = screen();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->authorizedTitle(), QStringLiteral("Authorized repositories (10)"));
    EXPECT_EQ(state->accessLine(), QStringLiteral("10 authorized · 0 linked"));
    // The text is trimmed and compared without regard to case, against owner and name: web-a and
    // web-b match by name, webby/site by its owner, three in all.
    state->setSearchText(QStringLiteral("  WEB "));
    EXPECT_EQ(state->authorizedTitle(), QStringLiteral("Authorized repositories (3 of 10)"));
    EXPECT_EQ(state->repositories()->count(), 3);
    EXPECT_EQ(state->noMatchText(), QString());
    state->setSearchText(QStringLiteral("zzz "));
    // The quoted text is the trimmed one, without the space typed after zzz.
    EXPECT_EQ(state->noMatchText(), QStringLiteral("No authorized repositories match \"zzz\"."));
    state->setSearchText(QString());
    EXPECT_EQ(state->repositories()->count(), 10);
}

TEST_F(ReposScreenStateTest, TheMissingSectionWaitsForALoadedListAndAStaleListSaysSo) {
    // The bridge holds no ada/site, so the repository is linked but not authorised, which puts it
    // in the missing section.
    storeConnection(QStringLiteral("c-gone"), QStringLiteral("ada"), QStringLiteral("site"), std::nullopt);
    auto state = screen();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->missing()->count() == 1; }, kHangLimitMs));
    state->refreshAccess();
    // refreshAccess() returns with the load under way. Until the list is back nobody can say what
    // is missing from it, so the section is empty for that time.
    EXPECT_TRUE(state->loadingAccess());
    EXPECT_EQ(state->missing()->count(), 0) << "absent while the list loads";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->missing()->count() == 1; }, kHangLimitMs));

    // A refresh that fails keeps the cards and says the list is old.
    server().failWithStatus(StandInBridge::kRepositoriesRoute, 500);
    await(state->runRefreshAccess());
    server().clearFailure(StandInBridge::kRepositoriesRoute);
    EXPECT_EQ(shown.last(), ReposNotifier::kAccessRefreshFailed);
    // The count stays at 1 because a failed read does not replace the list; the line below tells
    // the user that it is old.
    EXPECT_EQ(state->repositories()->count(), 1);
    EXPECT_EQ(state->staleListLine(), QStringLiteral("Could not refresh GitHub access. Showing the last available list."));
}

TEST_F(ReposScreenStateTest, EvidenceRowsTitleAndFailedSyncToast) {
    const Task docs = addTask(1, QStringLiteral("Write docs"));
    addTask(2, QStringLiteral("Icons"));
    auto state = screen();
    ASSERT_TRUE(settled());
    // The empty list has two texts: this one while nothing is linked, and another once a link
    // exists but no commit has matched.
    EXPECT_EQ(state->evidenceEmptyText(), QStringLiteral("Link an authorized repository to a project. Its matching commits "
                                                         "will appear here as task evidence."));
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    EXPECT_EQ(state->evidenceEmptyText(),
              QStringLiteral("No matching commits yet. Commits that reference a task key will appear here after sync."));
    // Added after the link, whose own sync therefore found no commits. The sync below brings in
    // both.
    commit(QStringLiteral("fixes TOV-1"));
    // The subject is the first line alone and keeps its angle brackets as typed. The key stands in
    // the body, so the whole message is searched, not just the subject.
    commit(QStringLiteral("Icons <b>bold</b>\n\nrefs TOV-2"));
    const QString id = await(store->fetchConnections())[0].id;
    await(notifier->sync(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->evidence()->count() == 2; }, kHangLimitMs));
    // Both commits carry the same time; find each by its subject.
    QHash<QString, QString> detailBySubject;
    for (const KeyedListModel::Row &row : state->evidence()->rows())
        detailBySubject.insert(row.values[3].toString(), row.values[4].toString());
    ASSERT_TRUE(detailBySubject.contains(QStringLiteral("Icons <b>bold</b>")));
    EXPECT_TRUE(detailBySubject.value(QStringLiteral("Icons <b>bold</b>")).endsWith(QStringLiteral(" · main · mentioned TOV-2 · Icons")))
        << detailBySubject.value(QStringLiteral("Icons <b>bold</b>")).toStdString();
    const QString closing = detailBySubject.value(QStringLiteral("fixes TOV-1"));
    EXPECT_TRUE(closing.contains(QStringLiteral("closed TOV-1 · Write docs"))) << closing.toStdString();
    EXPECT_FALSE(closing.contains(QStringLiteral("octo/app"))) << "one repository: no name";
    // "refs" only mentions a task, so of the two rows just the "fixes" commit is counted in the
    // title.
    EXPECT_EQ(state->evidenceTitle(), QStringLiteral("Commit evidence · Tovrin · 1 task-closing commit"));
    EXPECT_TRUE(isDone(docs));

    // A sync the user starts that fails is told; the silent one is not.
    bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), {429, std::nullopt});
    shown.clear();
    await(notifier->sync(id));
    ASSERT_EQ(shown, QStringList{RepoUsecases::syncFailureMessage(GitHubFailure::rateLimited)});
    EXPECT_EQ(notifier->state().status, ReposStatus::ready);
    // The bridge still refuses, so this run fails too. It is silent, and the number of toasts
    // stays at one.
    await(notifier->syncAll(true));
    EXPECT_EQ(shown.size(), 1);
}

} // namespace
} // namespace tovrin::test

namespace tovrin::test {
namespace {

// After the first rows, a delivery reaches the evidence list as the few row operations it needs:
// a renamed task changes its row alone, a new commit adds its row alone, and a row whose task or
// link did not change keeps its values.
TEST_F(ReposScreenStateTest, EvidenceRowsChangeOnlyWhereTheirTaskOrLinkChanged) {
    addTask(1, QStringLiteral("Write docs"));
    // Kept for its id, since this is the task the test renames; the other task's row has to stay
    // as it is.
    const Task icons = addTask(2, QStringLiteral("Icons"));
    auto state = screen();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    commit(QStringLiteral("fixes TOV-1"));
    commit(QStringLiteral("refs TOV-2"));
    const QString id = await(store->fetchConnections())[0].id;
    await(notifier->sync(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->evidence()->count() == 2; }, kHangLimitMs));

    // The model is the same object throughout, so the spies below stay connected to the list the
    // tab shows.
    KeyedListModel *rows = state->evidence();
    // Finds a row by its subject, since positions may shift. The odd text for an absent row makes
    // a failed comparison say what went wrong.
    const auto detailOf = [&](const QString &subject) {
        for (const KeyedListModel::Row &row : rows->rows())
            if (row.values[3].toString() == subject)
                return row.values[4].toString();
        return QStringLiteral("<no row>");
    };
    // The spies start only after the first two rows are in, so filling the list is not counted.
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    const QString closing = detailOf(QStringLiteral("fixes TOV-1"));

    await(tasks->rename(icons.id(), QStringLiteral("Icons, redrawn")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailOf(QStringLiteral("refs TOV-2")).endsWith(QStringLiteral(" · Icons, redrawn")); }, kHangLimitMs))
        << detailOf(QStringLiteral("refs TOV-2")).toStdString();
    // Lets late deliveries arrive before counting. Without it a second, needless change to the
    // rows could come after the check and go unseen.
    spin();
    EXPECT_EQ(changed.size(), 1) << "the renamed task's row alone";
    EXPECT_EQ(detailOf(QStringLiteral("fixes TOV-1")), closing);

    // Cleared so that the second half counts afresh: the new commit may add a row but must not
    // touch the values of the existing ones.
    changed.clear();
    commit(QStringLiteral("refs TOV-1 once more"));
    await(notifier->sync(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() == 3; }, kHangLimitMs));
    spin();
    ASSERT_EQ(inserted.size(), 1);
    // The signal carries the parent, the first row and the last row; equal first and last mean a
    // single row.
    EXPECT_EQ(inserted[0][1].toInt(), inserted[0][2].toInt()) << "one row inserted";
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(detailOf(QStringLiteral("fixes TOV-1")), closing);
    EXPECT_TRUE(detailOf(QStringLiteral("refs TOV-1 once more")).contains(QStringLiteral("mentioned TOV-1 · Write docs")))
        << detailOf(QStringLiteral("refs TOV-1 once more")).toStdString();
    // These three spies were never cleared, so the zeros cover both the rename and the sync.
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_EQ(reset.size(), 0);
}

} // namespace
} // namespace tovrin::test
