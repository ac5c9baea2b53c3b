/*
 * Checks how an account's map of project roles is loaded, cached and compared with the server, and
 * when a project missing from it is forgotten on this device. The loader shows the cached copy
 * first; a load then compares the server's answer with that copy, calls forgetProject for what
 * went missing and writes the new copy. The sync status object both starts loads and tells whether
 * a cycle has completed, which forgetting has to wait for. So a test writes the copy before it
 * calls loader(), sets the answer before it changes the status, and waits for the loader to be
 * idle before it reads results.
 */
#include "core/database/local_database.h"
#include "features/teams/domain/project_roles_loader.h"
#include "support/temp_app_data.h"
#include "team_fixture.h"
#include "support/patience.h"

#include <QSignalSpy>

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString A = QStringLiteral("a");
const QString B = QStringLiteral("b");

class ProjectRolesLoaderTest : public TeamFixture {
protected:
    void SetUp() override {
        database = std::make_shared<LocalDatabase>();
        // The cache reads its copy from a box of this database. Before init() that box is not open
        // and a read gives no copy, as the last test shows.
        await(database->init());
        cache = std::make_shared<MembershipCache>(database);
        me = account(QStringLiteral("me@example.com"));
    }

    std::unique_ptr<ProjectRolesLoader> loader(bool withCache = true) {
        ProjectRolesLoader::Dependencies deps;
        deps.service = me.service;
        deps.cache = withCache ? cache : nullptr;
        // The loader gets a plain pointer, so the fixture's status object has to outlive every
        // loader made here.
        deps.status = status.get();
        deps.forgetProject = [this](QString projectId) -> QCoro::Task<void> {
            forgotten.append(projectId);
            // What an open page of the project reads when its row goes.
            if (current && current->snapshot()->left().contains(projectId))
                leftWhenForgotten.append(projectId);
            // Thrown after the recording above, so forgotten holds the ids that were asked for,
            // whether or not forgetting them worked.
            if (failForget)
                throw std::runtime_error("disk full");
            co_return;
        };
        auto made = std::make_unique<ProjectRolesLoader>(std::move(deps));
        // forgetProject looks at the loader's snapshot through this pointer, which does not own
        // it. It is set only once the loader is built, hence the null check in the callback.
        current = made.get();
        return made;
    }

    void answer(const QByteArray &body) { server.failWithBody(kMemberships, body); }
    // For loads that a status change starts, where there is no task to await. The condition is
    // tested before any waiting, so this returns at once when nothing is loading: the status call
    // before it must already have set the load going.
    void waitIdle(ProjectRolesLoader &l) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !l.loading(); }, kHangLimitMs));
    }

    // Members are destroyed in reverse order, so declared here it outlives the fixture's hold on
    // the database and the cache.
    TempAppData appData;
    std::shared_ptr<LocalDatabase> database;
    std::shared_ptr<MembershipCache> cache;
    std::shared_ptr<TeamSyncStatus> status = std::make_shared<TeamSyncStatus>();
    TeamAccount me;
    QStringList forgotten;
    QStringList leftWhenForgotten;
    ProjectRolesLoader *current = nullptr;
    bool failForget = false;
};

// B is absent, so against a copy that holds A and B this answer means that B was lost.
const QByteArray kOwnerOfA = R"({"memberships": [{"projectId": "a", "role": "owner"}]})";

} // namespace

TEST_F(ProjectRolesLoaderTest, ALostProjectIsForgottenAndTheCopyFollows) {
    await(cache->write({{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
    auto l = loader();
    EXPECT_EQ(l->snapshot()->roles(), (ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}))
        << "the copy holds until the first load";
    answer(kOwnerOfA);
    status->signIn();
    await(l->reload());
    EXPECT_TRUE(forgotten.isEmpty()) << "nothing leaves before a cycle of this session pushed its changes";
    EXPECT_EQ(l->snapshot()->roles(), (ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}))
        << "while it waits, the lost project takes no more changes";
    status->startSyncing();
    await(l->reload());
    EXPECT_TRUE(forgotten.isEmpty()) << "nor while a cycle runs";
    // The copy must still name B. Later loads find lost projects by comparing with it, so writing
    // the answer now would make B's absence go unnoticed and B would never be forgotten.
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
    // No reload() follows: the end of the cycle starts the load itself, and this is the first load
    // that is allowed to let B go.
    status->completeCycle(true);
    waitIdle(*l);
    EXPECT_EQ(forgotten, QStringList{B});
    EXPECT_EQ(leftWhenForgotten, QStringList{B}) << "named as lost before it goes";
    EXPECT_EQ(l->snapshot()->left(), QSet<QString>{B});
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}}));
    EXPECT_EQ(l->snapshot()->roles(), (ProjectRoles{{A, ProjectRole::owner}}));
}

TEST_F(ProjectRolesLoaderTest, AProjectOfTheMapIsBroughtOncePerRun) {
    // The callback writes here by reference, so this is declared before the loader and outlives
    // it.
    QList<QSet<QString>> asked;
    ProjectRolesLoader::Dependencies deps;
    deps.service = me.service;
    deps.cache = cache;
    deps.status = status.get();
    deps.bringProjects = [&asked](QSet<QString> ids) -> QCoro::Task<void> {
        asked.append(ids);
        co_return;
    };
    auto l = std::make_unique<ProjectRolesLoader>(std::move(deps));
    answer(kOwnerOfA);
    status->signIn();
    await(l->reload());
    EXPECT_TRUE(asked.isEmpty()) << "the first cycle brings everything anyway";
    status->synced();
    waitIdle(*l);
    EXPECT_EQ(asked, (QList<QSet<QString>>{{A}}));
    // The map grows from A to A and B. The first synced() asks for B alone, since A was asked for
    // before. The second finds nothing new and makes no call at all, not even one with an empty
    // set.
    answer(R"({"memberships": [{"projectId": "a", "role": "owner"}, {"projectId": "b", "role": "viewer"}]})");
    status->synced();
    waitIdle(*l);
    status->synced();
    waitIdle(*l);
    EXPECT_EQ(asked, (QList<QSet<QString>>{{A}, {B}})) << "each project once";
}

TEST_F(ProjectRolesLoaderTest, NothingIsForgottenWithoutACopyOrAWellFormedAnswer) {
    // A malformed reply counts as no answer at all. In the unreadable element case the entry for A
    // is fine, yet A is not taken alone, because B would then look lost. After a failure the copy
    // stays on show, and without a copy there is no map to show.
    const struct {
        const char *name;
        bool hasCopy;
        std::optional<QByteArray> body; // nothing: the server fails
        std::optional<ProjectRoles> shown;
    } cases[] = {
        {"first load: no copy to compare with", false, QByteArray(R"({"memberships": [{"projectId": "a", "role": "viewer"}]})"),
         ProjectRoles{{A, ProjectRole::viewer}}},
        {"a reply without its list", true, QByteArray("{}"), ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}},
        {"a list for a reply", true, QByteArray("[]"), ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}},
        {"a numeric project id", true, QByteArray(R"({"memberships": [{"projectId": 1, "role": "owner"}]})"),
         ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}},
        {"an unreadable element", true, QByteArray(R"({"memberships": [{"projectId": "a", "role": "owner"}, {"id": "b"}]})"),
         ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}},
        {"the server fails", true, std::nullopt, ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}},
        {"the server fails, no copy", false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        await(cache->clear());
        forgotten.clear();
        // Signing out makes the signIn() below a real change in each round. The loader of the
        // round before is already destroyed and does not react to it.
        status->signOut();
        if (c.hasCopy)
            await(cache->write({{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
        if (c.body)
            answer(*c.body);
        else
            server.failWithStatus(kMemberships, 503);
        auto l = loader();
        status->signIn();
        await(l->reload());
        EXPECT_TRUE(forgotten.isEmpty());
        EXPECT_EQ(l->snapshot()->roles(), c.shown);
        if (c.hasCopy && !c.body) {
            EXPECT_EQ(cache->read(), c.shown) << "the copy is untouched";
        }
    }
}

TEST_F(ProjectRolesLoaderTest, AFailedForgetKeepsTheCopyForTheNextLoad) {
    await(cache->write({{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
    auto l = loader();
    answer(kOwnerOfA);
    failForget = true;
    status->signIn();
    await(l->reload());
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
    EXPECT_TRUE(l->snapshot()->left().isEmpty()) << "it is still here";
    failForget = false;
    forgotten.clear();
    // The status change starts a load and reload() asks for one as well. B must still be forgotten
    // exactly once.
    status->synced();
    await(l->reload());
    EXPECT_EQ(forgotten, QStringList{B});
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}}));
}

TEST_F(ProjectRolesLoaderTest, OverlappingLoadsRunOneAfterAnother) {
    await(cache->write({{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
    auto l = loader();
    answer(R"({"memberships": [{"projectId": "a", "role": "owner"}, {"projectId": "b", "role": "viewer"}]})");
    status->signIn();
    // A completed cycle is needed here, or the loads below would not be allowed to forget
    // anything. The answer names both projects, so nothing has gone so far and forgotten starts
    // out empty.
    status->synced();
    waitIdle(*l);
    ASSERT_TRUE(forgotten.isEmpty());
    const int before = server.callCount(kMemberships);
    server.clearFailure(kMemberships);
    // The older load waits on the server, which answers it from its own data (a member of
    // nothing); the newer answer holds A again.
    server.hold(kMemberships);
    status->synced();
    waitForHeld(kMemberships);
    status->synced(); // newer loads are asked for while the first waits
    status->synced();
    // The held request is already counted, so before + 1 is the older load and nothing else.
    EXPECT_EQ(server.callCount(kMemberships), before + 1) << "the newer load waits for the older";
    server.release(kMemberships);
    answer(kOwnerOfA);
    waitIdle(*l);
    // Three calls of synced() make two loads: the first one, held on the server, and a single one
    // for the two that came while it waited.
    EXPECT_EQ(server.callCount(kMemberships), before + 2) << "requests made meanwhile fold into one more load";
    // The older answer names no project, so A and B both go. Their order is not part of the check,
    // hence the sort. If the older answer were skipped in favour of the newer one, A would be
    // missing from this list.
    QStringList sorted = forgotten;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{A, B})) << "the older answer is applied whole, before the newer one";
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}})) << "the newer answer is the last word";
    EXPECT_EQ(l->snapshot()->roles(), (ProjectRoles{{A, ProjectRole::owner}}));
}

// Every completed sync loads the roles once: also one that ends within the second of the last
// (its stored time does not move), and only once for one that moves it.
TEST_F(ProjectRolesLoaderTest, EveryCompletedSyncLoadsTheRolesOnce) {
    answer(kOwnerOfA);
    auto l = loader();
    status->signIn();
    waitIdle(*l);
    // Signing in may start more than one load, so the count afterwards is the baseline and only
    // differences from it are checked.
    const int first = server.callCount(kMemberships);
    ASSERT_GE(first, 1);
    // With false the last sync time stays put, and a loader that watched that time alone would
    // miss this cycle. With true the time moves as well, and one that reacted to both the end and
    // the time would load twice.
    status->completeCycle(false);
    waitIdle(*l);
    EXPECT_EQ(server.callCount(kMemberships), first + 1) << "the same last sync time";
    status->completeCycle(true);
    waitIdle(*l);
    EXPECT_EQ(server.callCount(kMemberships), first + 2) << "a new last sync time";
}

TEST_F(ProjectRolesLoaderTest, SignOutEmptiesTheMapAndTheCopy) {
    answer(kOwnerOfA);
    auto l = loader();
    status->signIn();
    await(l->reload());
    ASSERT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}}));
    status->signOut();
    await(l->reload());
    // The map on show is empty but known, while the copy is gone altogether: nullopt is no copy,
    // not a copy with no projects.
    EXPECT_EQ(l->snapshot()->roles(), ProjectRoles());
    EXPECT_EQ(cache->read(), std::nullopt);
    EXPECT_TRUE(forgotten.isEmpty()) << "signing out forgets no project";
}

TEST_F(ProjectRolesLoaderTest, StartingLocalOnlyIsNotASignOut) {
    await(cache->write({{A, ProjectRole::viewer}}));
    auto l = loader();
    // The status has seen neither a sign-in nor a sign-out. Treating this starting state like a
    // sign-out would wipe the copy at every start.
    await(l->reload());
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::viewer}}));
    EXPECT_EQ(l->snapshot()->roles(), (ProjectRoles{{A, ProjectRole::viewer}}));
    EXPECT_EQ(server.callCount(kMemberships), 0);
}

TEST_F(ProjectRolesLoaderTest, TheCopyReadsOnlyTextEntries) {
    auto box = database->prefsBox();
    await(box->put(MembershipCache::kKey, QStringLiteral("not a map")));
    EXPECT_EQ(cache->read(), std::nullopt);
    // Admin is no role this code knows, but its entry is kept and read as viewer, so B does not
    // drop out of the map.
    await(box->put(MembershipCache::kKey, QJsonObject{{A, QStringLiteral("owner")}, {B, QStringLiteral("Admin")}}));
    EXPECT_EQ(cache->read(), (ProjectRoles{{A, ProjectRole::owner}, {B, ProjectRole::viewer}}));
    const auto closed = std::make_shared<MembershipCache>(std::make_shared<LocalDatabase>());
    EXPECT_EQ(closed->read(), std::nullopt) << "a box not opened yet reads as no copy";
    // Nothing is compared after these two calls: the test passes when neither of them throws on a
    // box that is not open.
    await(closed->write({{A, ProjectRole::owner}}));
    await(closed->clear());
}
