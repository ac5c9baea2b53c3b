/*
 * Exercises the team service against the test server: what it sends, how it reads good and
 * malformed replies, and which sentence a failure turns into. A test creates accounts, acts
 * through each account's own service, waits for the result with await() and compares it, the
 * server's record of roles or the last request received. Some tests plant a body or a status on an
 * endpoint, while others let the server's own rules answer, and those build up state step by step,
 * so the order of their calls matters.
 */
#include "core/utils/app_logger.h"
#include "team_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

class TeamServiceTest : public TeamFixture {};

} // namespace

// A token is an opaque text to the service: whatever characters it holds, the server has to read
// back the same ones, both from the path and from the JSON body.
TEST_F(TeamServiceTest, ATokenTravelsAsOneSegmentAndWholeInTheBody) {
    const TeamAccount me = account(QStringLiteral("me@example.com"));
    // Each token holds a character with a meaning in a URL: "/" splits a path, "?" and "#" end it,
    // and "+" can be read as a space. "a%2Fb" already looks escaped, so its percent sign has to be
    // escaped too, or it would arrive as "a/b".
    const QString tokens[] = {QStringLiteral("a/b"), QStringLiteral("a+b"), QStringLiteral("a?b=c"), QStringLiteral("a%2Fb"),
                              QStringLiteral("a b#c")};
    for (const QString &token : tokens) {
        SCOPED_TRACE(token.toStdString());
        const TeamOutcome<InvitePreview> preview = await(me.service->previewInvite(token));
        // Asserted before the optional is dereferenced below. A request that never reached the
        // preview endpoint ends the test here.
        ASSERT_TRUE(server.lastRequest(kPreview).has_value());
        EXPECT_EQ(server.lastRequest(kPreview)->params.value(QStringLiteral("token")), token);
        EXPECT_TRUE(server.lastRequest(kPreview)->header("authorization").isEmpty()) << "the preview needs no account";
        EXPECT_EQ(preview.error, QStringLiteral("That invitation does not exist."));
        await(me.service->inviteRecipient(token));
        EXPECT_EQ(server.lastRequest(kRecipient)->params.value(QStringLiteral("token")), token);
        await(me.service->acceptInvite(token, false, QStringLiteral("Work")));
        // No URL escaping belongs in the body, so "a/b" has to be found there as "a/b" and not as
        // "a%2Fb".
        EXPECT_EQ(QJsonDocument::fromJson(server.lastRequest(kAcceptToken)->body).object().value(QStringLiteral("token")), token);
    }
}

// Two results must stay apart: nullopt means the reply could not be used, while empty ProjectRoles
// means the account is in no project.
TEST_F(TeamServiceTest, MembershipRepliesAndWhatTheyMean) {
    const TeamAccount me = account(QStringLiteral("me@example.com"));
    const struct {
        const char *name;
        QByteArray body;
        std::optional<ProjectRoles> roles;
    } cases[] = {
        {"no memberships list is no answer", "{}", std::nullopt},
        {"a list instead of an object", "[]", std::nullopt},
        {"memberships not a list", R"({"memberships": {"a": "owner"}})", std::nullopt},
        {"a numeric project id fails the reply", R"({"memberships": [{"projectId": 7, "role": "owner"}]})", std::nullopt},
        {"a numeric role fails the reply", R"({"memberships": [{"projectId": "a", "role": 3}]})", std::nullopt},
        {"an empty list is a real answer", R"({"memberships": []})", ProjectRoles()},
        // One unreadable element is no answer: read as "not a member" it would forget projects.
        {"an element that is not an object", R"({"memberships": [{"projectId": "a", "role": "owner"}, 5]})", std::nullopt},
        {"a renamed project id key", R"({"memberships": [{"projectId": "a", "role": "owner"}, {"project_id": "b"}]})",
         std::nullopt},
        {"a null project id", R"({"memberships": [{"projectId": null, "role": "owner"}]})", std::nullopt},
        {"an empty project id", R"({"memberships": [{"projectId": "", "role": "owner"}]})", std::nullopt},
        {"lenient roles",
         R"({"memberships": [{"projectId": "a", "role": "Owner"}, {"projectId": "b", "role": "admin"}, {"projectId": "c"},
             {"projectId": "d", "role": "owner"}, {"projectId": "d", "role": "contributor"}]})",
         ProjectRoles{{QStringLiteral("a"), ProjectRole::viewer},
                      {QStringLiteral("b"), ProjectRole::viewer},
                      {QStringLiteral("c"), ProjectRole::viewer},
                      {QStringLiteral("d"), ProjectRole::contributor}}},
    };
    // In the lenient case a capitalised "Owner", the unknown "admin" and a missing role each
    // become viewer, so a role that is not understood gives no extra rights. Project d is listed
    // twice, as owner and then as contributor, and the later entry wins. A role of the wrong type,
    // such as 3, is not lenient and fails the whole reply.
    for (const auto &c : cases) {
        server.failWithBody(kMemberships, c.body);
        EXPECT_EQ(await(me.service->memberships()), c.roles) << c.name;
    }
    // The two calls treat a failed request differently: memberships() gives nullopt, but
    // waitingInvites() gives an empty list, which looks the same to its caller as having no
    // invitations.
    server.failWithStatus(kMemberships, 500);
    EXPECT_EQ(await(me.service->memberships()), std::nullopt);
    server.failWithStatus(kWaiting, 500);
    EXPECT_TRUE(await(me.service->waitingInvites()).isEmpty());
}

// Each case expects either a preview or an error sentence, not both, and leaves the other as
// nullopt.
TEST_F(TeamServiceTest, PreviewReplies) {
    const TeamAccount me = account(QStringLiteral("me@example.com"));
    const struct {
        const char *name;
        QByteArray body;
        std::optional<InvitePreview> preview;
        std::optional<QString> error;
    } cases[] = {
        {"unknown state reads nothing else", R"({"state": "paused", "projectName": "Web", "role": "owner"})",
         InvitePreview{InviteState::unknown, {}, {}, ProjectRole::viewer}, std::nullopt},
        {"pending without a role is a viewer", R"({"state": "pending", "projectName": "Web", "invitedByName": "Ann"})",
         InvitePreview{InviteState::pending, QStringLiteral("Web"), QStringLiteral("Ann"), ProjectRole::viewer}, std::nullopt},
        {"a number for a text fails", R"({"state": "pending", "projectName": 5})", std::nullopt,
         QStringLiteral("Could not open that invitation.")},
        {"a list fails", "[]", std::nullopt, QStringLiteral("Could not open that invitation.")},
    };
    // The state decides how much of the reply counts. With "paused", which is not a known state,
    // the project name "Web" and the role "owner" are left out, and the preview has empty texts
    // and the viewer role. With "pending" the other fields are read, so the number 5 as a project
    // name fails the reply.
    for (const auto &c : cases) {
        server.failWithBody(kPreview, c.body);
        const TeamOutcome<InvitePreview> outcome = await(me.service->previewInvite(QStringLiteral("t")));
        // Value and error are both compared, so an outcome that carried a preview and a sentence
        // together would fail its case.
        EXPECT_EQ(outcome.value, c.preview) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
    }
}

// Failure statuses such as 500 and 503 turn into the sentence of the operation that was tried, so
// accepting and reading the recipient fail with different words.
TEST_F(TeamServiceTest, FailuresBecomeTheOperationsSentences) {
    const TeamAccount me = account(QStringLiteral("me@example.com"));
    server.failWithStatus(kAcceptId, 500);
    EXPECT_EQ(await(me.service->acceptWaitingInvite(QStringLiteral("i1"))).error, TeamService::kAcceptFailed);
    server.failWithStatus(kRecipient, 503);
    EXPECT_EQ(await(me.service->inviteRecipient(QStringLiteral("t"))).error, TeamService::kRecipientFailed);
    // Status 429 has a sentence of its own, which tells the user to wait instead of reporting a
    // general failure.
    server.failWithStatus(kAcceptToken, 429);
    EXPECT_EQ(await(me.service->acceptInvite(QStringLiteral("t"), false, QStringLiteral("Work"))).error,
              QStringLiteral("Too many attempts. Wait a moment."));
    // The server's own refusals come through in its words.
    const TeamResult notMine = await(me.service->changeRole(QStringLiteral("p1"), ProjectRole::viewer, QStringLiteral("u2")));
    EXPECT_EQ(notMine.error, QStringLiteral("That project is not shared with you."));
    // No project is synced in this test, so p1 is on no account and the refusal comes from the
    // server's own rules, with no planted reply.
    const TeamResult bad = await(me.service->invite(QStringLiteral("someone@example.com"), QStringLiteral("p1"), QString(),
                                                    ProjectRole::viewer));
    EXPECT_EQ(bad.error, QStringLiteral("That project is not on your account."));
}

// The service does not check roles before sending: the viewer's calls go out, and the refusals are
// the server's sentences.
TEST_F(TeamServiceTest, TheServerDecidesWhoManagesPeople) {
    const TeamAccount owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive"));
    const TeamAccount viewer = account(QStringLiteral("viewer@example.com"));
    const TeamAccount other = account(QStringLiteral("other@example.com"));
    syncProject(owner, QStringLiteral("p1"), QStringLiteral("Website"));
    const QString token = invite(owner, QStringLiteral("p1"), viewer.email, ProjectRole::viewer);
    ASSERT_TRUE(await(viewer.service->acceptInvite(token, false, QStringLiteral("Work"))).ok());

    EXPECT_EQ(await(viewer.service->memberships()), (ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}}));
    EXPECT_EQ(await(owner.service->memberships()), (ProjectRoles{{QStringLiteral("p1"), ProjectRole::owner}}));

    // Inviting, changing a role and removing someone share this sentence, as a maintainer may do
    // them too. Handing the project on is kept for the owner and is refused in other words.
    const QString refusal = QStringLiteral("Only a maintainer or the owner can manage people here.");
    EXPECT_EQ(await(viewer.service->invite(other.email, QStringLiteral("p1"), QString(), ProjectRole::viewer)).error, refusal);
    EXPECT_EQ(await(viewer.service->changeRole(QStringLiteral("p1"), ProjectRole::maintainer, viewer.userId)).error, refusal);
    EXPECT_EQ(await(viewer.service->removeMember(QStringLiteral("p1"), owner.userId)).error, refusal);
    EXPECT_EQ(await(viewer.service->transferOwnership(QStringLiteral("p1"), viewer.userId)).error,
              QStringLiteral("Only the owner can hand the project on."));
    // Without a role in the project even loading the team is refused. The viewer may load it
    // below, with canManage false.
    EXPECT_EQ(await(other.service->loadTeam(QStringLiteral("p1"))).error, QStringLiteral("That project is not shared with you."));

    const TeamOutcome<ProjectTeam> team = await(viewer.service->loadTeam(QStringLiteral("p1")));
    ASSERT_TRUE(team.value);
    EXPECT_EQ(team.value->myRole, ProjectRole::viewer);
    EXPECT_FALSE(team.value->canManage);
    // The owner and the viewer. The refused calls above must have changed nothing, so the owner is
    // still in the team.
    EXPECT_EQ(team.value->members.size(), 2);

    ASSERT_TRUE(await(owner.service->changeRole(QStringLiteral("p1"), ProjectRole::contributor, viewer.userId)).ok());
    EXPECT_EQ(server.teams().roleOf(viewer.userId, QStringLiteral("p1")), QStringLiteral("contributor"));
    // Handing on swaps the roles in one call: the viewer account goes from contributor to owner,
    // and the old owner stays as maintainer.
    ASSERT_TRUE(await(owner.service->transferOwnership(QStringLiteral("p1"), viewer.userId)).ok());
    EXPECT_EQ(server.teams().roleOf(viewer.userId, QStringLiteral("p1")), QStringLiteral("owner"));
    EXPECT_EQ(server.teams().roleOf(owner.userId, QStringLiteral("p1")), QStringLiteral("maintainer"));
    // The same removal was refused earlier. It succeeds now because the account called `viewer`
    // owns the project, so this has to come after the handover.
    ASSERT_TRUE(await(viewer.service->removeMember(QStringLiteral("p1"), owner.userId)).ok());
    // Compared with an empty list and not with nullopt: the request itself has to succeed and
    // report that no project is left.
    EXPECT_EQ(await(owner.service->memberships()), ProjectRoles());
}

TEST_F(TeamServiceTest, InvitationsByLinkAndByList) {
    const TeamAccount owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive"));
    const TeamAccount guest = account(QStringLiteral("guest@example.com"));
    syncProject(owner, QStringLiteral("p1"), QStringLiteral("Website"));
    syncProject(owner, QStringLiteral("p2"), QStringLiteral("Shop"));
    // The address is given with spaces and capitals. It has to match the guest's plain lower-case
    // one, both for the link looked up next and for the guest's waiting list.
    const QString token = invite(owner, QStringLiteral("p1"), QStringLiteral("  Guest@Example.com "), ProjectRole::contributor);
    ASSERT_FALSE(token.isEmpty()) << "the address is sent trimmed";
    EXPECT_EQ(server.teams().lastLink(guest.email), QStringLiteral("tovrin://invite/") + token);

    const TeamAccount stranger = account(QStringLiteral("stranger@example.com"));
    // Read by an account the invitation was not sent to: holding the token is enough to see the
    // project, the inviter and the role.
    const TeamOutcome<InvitePreview> preview = await(stranger.service->previewInvite(token));
    EXPECT_EQ(preview.value, (InvitePreview{InviteState::pending, QStringLiteral("Website"), QStringLiteral("Olive"),
                                            ProjectRole::contributor}));
    // The relationship is seen from the account that asks. The invited address is the guest's
    // primary one, while for the stranger it is used, being on another account.
    EXPECT_EQ(await(guest.service->inviteRecipient(token)).value,
              (InviteRecipient{guest.email, InviteEmailRelationship::primary}));
    EXPECT_EQ(await(stranger.service->inviteRecipient(token)).value,
              (InviteRecipient{guest.email, InviteEmailRelationship::used}));

    invite(owner, QStringLiteral("p2"), guest.email, ProjectRole::viewer);
    const QList<WaitingInvite> waiting = await(guest.service->waitingInvites());
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_TRUE(await(stranger.service->waitingInvites()).isEmpty());
    // No expiry has been set by the test at this point, so the figure rests on the lifetime the
    // server gives a new invitation.
    EXPECT_EQ(TeamUsecases::expiryLabel(waiting.first().expiresAt), QStringLiteral("Expires in 6 days"));

    const TeamOutcome<AcceptedInvite> byLink = await(guest.service->acceptInvite(token, false, QStringLiteral("Work")));
    EXPECT_EQ(byLink.value, AcceptedInvite{QStringLiteral("Website")});
    // An invitation that was taken can still be previewed, with its state changed. A second
    // acceptance is refused even for the person who took it.
    EXPECT_EQ(await(stranger.service->previewInvite(token)).value->state, InviteState::accepted);
    EXPECT_EQ(await(guest.service->acceptInvite(token, false, QStringLiteral("Work"))).error,
              QStringLiteral("This invitation is already used."));
    // Picks the Shop invitation by name, so the test does not depend on the order of the list. The
    // list was read before the Website one was accepted and still holds both, and only Shop is
    // left to accept.
    const QString listed = waiting.at(0).projectName == QLatin1String("Shop") ? waiting.at(0).id : waiting.at(1).id;
    EXPECT_EQ(await(guest.service->acceptWaitingInvite(listed)).value, AcceptedInvite{QStringLiteral("Shop")});
    EXPECT_EQ(await(guest.service->memberships()),
              (ProjectRoles{{QStringLiteral("p1"), ProjectRole::contributor}, {QStringLiteral("p2"), ProjectRole::viewer}}));

    const QString late = invite(owner, QStringLiteral("p1"), stranger.email, ProjectRole::viewer);
    // One second in the past is enough. An expired invitation is no error for the preview: the
    // value is still there and carries the state.
    server.teams().setInviteExpiry(late, QDateTime::currentDateTimeUtc().addSecs(-1));
    EXPECT_EQ(await(stranger.service->previewInvite(late)).value->state, InviteState::expired);
}

TEST_F(TeamServiceTest, NoTokenInAnyLogLine) {
    QStringList lines;
    // The listener writes into the local list by reference, so it has to be taken off again before
    // the test returns.
    AppLogger::setListener([&](AppLogger::Level, const QString &line) { lines.append(line); });
    const TeamAccount me = account(QStringLiteral("me@example.com"));
    const QString token = QStringLiteral("SeCrEtToKeN123");
    // The calls that carry the token each get a malformed body or a failure status, so the paths
    // that report trouble run while the token is at hand.
    server.failWithBody(kPreview, "{\"state\": 5}");
    await(me.service->previewInvite(token));
    server.failWithStatus(kRecipient, 500);
    await(me.service->inviteRecipient(token));
    server.failWithStatus(kAcceptToken, 404, "{\"message\": \"gone\"}");
    await(me.service->acceptInvite(token, true, QStringLiteral("Work")));
    server.failWithBody(kMemberships, "[]");
    await(me.service->memberships());
    AppLogger::setListener({});
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
}
