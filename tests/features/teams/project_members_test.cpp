/*
 * Drives the people controller of one project against a fake server and checks both what the
 * controller shows and what reaches the server. SetUp makes two accounts but puts only the owner
 * on project p1; a test that needs the second account there calls join() before the load that is
 * to list it. The usual path is to build the controller with people(), load it, make a change,
 * then compare the row models and the reply with the roles the server holds. The counter
 * rolesInvalidated is raised by the controller's callback, so a test can tell a change of the
 * viewer's own role from a change of someone else's.
 */
#include "features/teams/presentation/project_members_notifier.h"
#include "team_fixture.h"
#include "support/patience.h"

#include <stdexcept>

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString kMembersProject = QStringLiteral("p1");

// The People page's controller of two accounts on the stand-in.
class ProjectMembersTest : public TeamFixture {
protected:
    void SetUp() override {
        owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive"));
        member = account(QStringLiteral("member@example.com"), QStringLiteral("Mo"));
        syncProject(owner, kMembersProject, QStringLiteral("Website"));
    }

    // ownName is what the lookup of the project's name will answer. The callbacks hold this
    // fixture's pointer, so a controller must not outlive it; one kept in a local of the test body
    // goes first.
    std::unique_ptr<ProjectMembersNotifier> people(const TeamAccount &a, std::optional<QString> ownName = QStringLiteral("Website")) {
        ProjectMembersNotifier::Dependencies deps;
        deps.service = a.service;
        deps.invalidateRoles = [this] { ++rolesInvalidated; };
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's own
        // frame. This body never suspends before co_return, so ownName is read while that object
        // still exists.
        deps.projectName = [ownName](QString) -> QCoro::Task<std::optional<QString>> { co_return ownName; };
        return std::make_unique<ProjectMembersNotifier>(kMembersProject, std::move(deps));
    }

    // The member joins as the role through the invitation's link.
    void join(const TeamAccount &a, ProjectRole role) {
        // The invitation has to be made out to the account that accepts it, hence a.email. A
        // failed ASSERT returns from this helper only, so the calling test is marked as failed but
        // runs on.
        const QString token = invite(owner, kMembersProject, a.email, role);
        ASSERT_TRUE(await(a.service->acceptInvite(token, false, QStringLiteral("Work"))).ok());
    }

    // Takes one role's value from each row in the model's order, so a single comparison covers
    // content and order. Values are compared as text, which is why a flag is expected as "true" or
    // "false".
    QStringList rows(const KeyedListModel &model, int role) {
        QStringList out;
        for (const auto &row : model.rows())
            out.append(row.values.at(role).toString());
        return out;
    }

    TeamAccount owner, member;
    int rolesInvalidated = 0;
};

} // namespace

TEST_F(ProjectMembersTest, AnUnsharedProjectIsJustYouAndYoursToShare) {
    auto page = people(owner);
    // Nothing has called load() yet: a new controller already reports loading, so it can't be
    // mistaken for one that has loaded and found nobody.
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(page->ownRoleUnknown()) << "the invite action shows while the first load runs";
    await(page->load());
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(page->isEmpty());
    EXPECT_TRUE(page->canManage());
    EXPECT_EQ(page->message(), QString());
}

TEST_F(ProjectMembersTest, TheOwnerInvitesChangesRemovesWithdrawsAndHandsOver) {
    auto page = people(owner, QStringLiteral("Website"));
    await(page->load());
    // The page may carry the display placeholder; the server gets the project's own name.
    EXPECT_EQ(await(page->invite(QStringLiteral("  member@example.com "), QStringLiteral("this project"), ProjectRole::viewer)),
              std::nullopt);
    // The body proves two corrections: the name comes from the projectName callback instead of the
    // argument "this project", and the blanks around the address are gone.
    const QJsonObject sent = QJsonDocument::fromJson(server.lastRequest(QStringLiteral("POST /api/v1/tovrin/projects/:projectId/invites"))->body).object();
    EXPECT_EQ(sent.value(QStringLiteral("projectName")).toString(), QStringLiteral("Website"));
    EXPECT_EQ(sent.value(QStringLiteral("email")).toString(), QStringLiteral("member@example.com"));
    ASSERT_EQ(page->invites()->count(), 1) << "the team is read again after a change";
    EXPECT_EQ(rows(*page->invites(), 1), QStringList{QStringLiteral("member@example.com")});
    // Only the start is compared, because the rest of the text depends on the clock.
    EXPECT_TRUE(rows(*page->invites(), 2).first().startsWith(QStringLiteral("Viewer · Expires in ")));

    // Withdrawn, invited again, joined.
    await(page->revoke(page->state().team.invites.first().id));
    EXPECT_EQ(page->invites()->count(), 0);
    join(member, ProjectRole::viewer);
    // The member joined through another account's service, not through this page, so the page is
    // told to read the team again.
    await(page->load());
    ASSERT_EQ(page->members()->count(), 2);
    EXPECT_EQ(rows(*page->members(), 1), (QStringList{QStringLiteral("Olive (you)"), QStringLiteral("Mo")}));
    EXPECT_EQ(rows(*page->members(), 6), (QStringList{QStringLiteral("false"), QStringLiteral("true")}))
        << "the owner's row never opens; a viewer's does";

    EXPECT_EQ(await(page->changeRole(ProjectRole::contributor, member.userId)), std::nullopt);
    EXPECT_EQ(server.teams().roleOf(member.userId, kMembersProject), QStringLiteral("contributor"));
    // Someone else's role changed, not the viewer's own, so the map of own roles needs no reload.
    EXPECT_EQ(rolesInvalidated, 0);

    EXPECT_EQ(await(page->transferOwnership(member.userId)), std::nullopt);
    EXPECT_EQ(rolesInvalidated, 1) << "the own role changed: the roles map reloads";
    EXPECT_EQ(server.teams().roleOf(owner.userId, kMembersProject), QStringLiteral("maintainer"));
    EXPECT_FALSE(page->viewerIsOwner());
    // The order has turned round: Mo leads as the new owner and Olive follows as maintainer, where
    // Olive came first before.
    EXPECT_EQ(rows(*page->members(), 3), (QStringList{QStringLiteral("owner"), QStringLiteral("maintainer")}));

    // Now a maintainer: the new owner cannot be removed, and the server says why.
    const std::optional<QString> refused = await(page->removeMember(member.userId));
    EXPECT_EQ(refused, QStringLiteral("The owner cannot be removed. Hand the project on first."));
}

TEST_F(ProjectMembersTest, OneChangeAtATimeAndFailuresAsSentences) {
    join(member, ProjectRole::viewer);
    auto page = people(owner);
    await(page->load());
    const QString changeRoute = QStringLiteral("PATCH /api/v1/tovrin/projects/:projectId/members/:userId");
    // Holding the route keeps the first change in flight, so the calls below meet a controller
    // that is still sending.
    server.hold(changeRoute);
    bool done = false;
    std::optional<QString> first;
    // The lambda object is a temporary that is gone after this statement, so captures would dangle
    // once the coroutine suspends. Everything is passed as a parameter instead. done and first go
    // in by reference and must stay alive until the coroutine ends, which the wait on done sees
    // to.
    [](ProjectMembersNotifier *p, QString id, bool &done, std::optional<QString> &out) -> QCoro::Task<> {
        auto changing = p->changeRole(ProjectRole::maintainer, id);
        out = co_await changing;
        done = true;
    }(page.get(), member.userId, done, first);
    waitForHeld(changeRoute);
    EXPECT_TRUE(page->isSending());
    // An ignored change returns nullopt, the same as a successful one, so the result alone proves
    // nothing. The call counts of 0 below show that no request went out.
    EXPECT_EQ(await(page->removeMember(member.userId)), std::nullopt) << "ignored while sending";
    await(page->revoke(QStringLiteral("inv-1")));
    EXPECT_EQ(server.callCount(QStringLiteral("DELETE /api/v1/tovrin/projects/:projectId/members/:userId")), 0);
    EXPECT_EQ(server.callCount(QStringLiteral("DELETE /api/v1/tovrin/projects/:projectId/invites/:inviteId")), 0);
    server.release(changeRoute);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kHangLimitMs));
    EXPECT_EQ(first, std::nullopt);
    EXPECT_FALSE(page->isSending());

    // A message in the reply is shown word for word, tags included. Without one, 403 and 404 each
    // have a fixed sentence, and the bare 500 gives the sentence of the operation that failed.
    const struct {
        const char *name;
        int status;
        QByteArray body;
        QString sentence;
    } failures[] = {
        {"403 with a message", 403, R"({"message": "<b>No</b> way"})", QStringLiteral("<b>No</b> way")},
        {"403 without", 403, "", QStringLiteral("You do not have permission to do that.")},
        {"404 with a message", 404, R"({"message": "Gone."})", QStringLiteral("Gone.")},
        {"404 without", 404, "", QStringLiteral("That is no longer there.")},
        {"500", 500, "", TeamService::kRoleFailed},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        server.failWithStatus(changeRoute, f.status, f.body);
        EXPECT_EQ(await(page->changeRole(ProjectRole::viewer, member.userId)), f.sentence);
        // This also matters to the loop itself: with the flag still set, the next round's change
        // would be ignored and return nullopt instead of its sentence.
        EXPECT_FALSE(page->isSending());
    }
    server.clearFailure(changeRoute);

    // A hand-over to someone removed meanwhile: the server's sentence, nothing half-applied.
    ASSERT_EQ(await(page->removeMember(member.userId)), std::nullopt);
    EXPECT_EQ(await(page->transferOwnership(member.userId)), QStringLiteral("They are not on this project."));
    // A refused hand-over leaves the own role as it was, so it must not report a role change
    // either.
    EXPECT_EQ(rolesInvalidated, 0);
    EXPECT_EQ(server.teams().roleOf(owner.userId, kMembersProject), QStringLiteral("owner"));

    // A failed load keeps the team read before, with the sentence.
    server.failWithStatus(QStringLiteral("GET /api/v1/tovrin/projects/:projectId/members"), 500);
    await(page->load());
    EXPECT_EQ(page->message(), TeamService::kTeamFailed);
    // The one row left is the owner, since the member was removed above. An emptied list would
    // give 0 here.
    EXPECT_EQ(page->members()->count(), 1);
}

TEST_F(ProjectMembersTest, AMemberListWithoutUserIdsKeepsTheRowsItCanTellApart) {
    auto page = people(owner);
    server.failWithBody(QStringLiteral("GET /api/v1/tovrin/projects/:projectId/members"), R"({
        "members": [{"email": "a@x.io", "role": "owner", "userId": "u1", "isYou": true},
                    {"email": "nobody@x.io", "role": "viewer"},
                    {"email": "b@x.io", "role": "Admin", "userId": "u2", "displayName": "  "}],
        "invites": [{"id": "i1", "email": "c@x.io", "role": "viewer"}],
        "myRole": "owner", "canManage": true})");
    await(page->load());
    EXPECT_EQ(rows(*page->members(), 1), (QStringList{QStringLiteral("a@x.io (you)"), QStringLiteral("b@x.io")}));
    EXPECT_EQ(rows(*page->members(), 4), (QStringList{QStringLiteral("Owner"), QStringLiteral("Viewer")}))
        << "a role the server does not know reads as viewer";
    ASSERT_EQ(page->state().team.invites.size(), 1);
    // The clock is read after the load, so an expiry set to the moment of reading can't be later
    // than it.
    EXPECT_LE(page->state().team.invites.first().expiresAt, QDateTime::currentDateTime()) << "no expiry reads as now";
    EXPECT_TRUE(page->viewerIsOwner());
}

TEST_F(ProjectMembersTest, AChangeThatThrowsNeverLeavesThePageLocked) {
    ProjectMembersNotifier::Dependencies deps;
    deps.service = owner.service;
    // The co_return behind the throw is never reached, but it makes this lambda a coroutine: the
    // exception is stored in the task and comes out where the task is awaited, not at the call.
    deps.projectName = [](QString) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("the database is closed");
        co_return std::nullopt;
    };
    ProjectMembersNotifier page(kMembersProject, std::move(deps));
    await(page.load());
    // Unlike a failed request, which becomes a sentence, this exception passes through invite to
    // its caller. The name is looked up before the request is made, so the count of invitations
    // sent stays 0.
    EXPECT_THROW(await(page.invite(member.email, QStringLiteral("Website"), ProjectRole::viewer)), std::runtime_error);
    EXPECT_FALSE(page.isSending()) << "the next change can be sent";
    EXPECT_EQ(server.callCount(QStringLiteral("POST /api/v1/tovrin/projects/:projectId/invites")), 0);
}
