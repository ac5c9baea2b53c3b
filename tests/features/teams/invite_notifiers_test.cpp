/*
 * Tests two notifiers, one behind the page of a single invitation link and one behind the list of
 * waiting invitations, against the fixture's server. Both are built with the guest's service, a
 * sign-in status the tests flip by hand, and callbacks that only count, so a test can see what an
 * acceptance set off. The tests compare the notifier's state with the number of requests that
 * reached the server. Overlaps are forced rather than timed: a route is held before the call, the
 * test acts while the request is stuck, and then the route is released.
 */
#include "features/teams/presentation/invite_notifier.h"
#include "features/teams/presentation/waiting_invites_notifier.h"
#include "team_fixture.h"
#include "support/patience.h"

#include <QJsonDocument>

using namespace tovrin;
using namespace tovrin::test;

namespace {

class InviteNotifierTest : public TeamFixture {
protected:
    // The owner has three projects so that the guest can have several invitations waiting at once,
    // one per project; p1 alone is enough for the single-link tests.
    void SetUp() override {
        owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive"));
        guest = account(QStringLiteral("guest@example.com"));
        syncProject(owner, QStringLiteral("p1"), QStringLiteral("Website"));
        syncProject(owner, QStringLiteral("p2"), QStringLiteral("Shop"));
        syncProject(owner, QStringLiteral("p3"), QStringLiteral("Docs"));
    }

    // The dependencies get a raw pointer to the status and lambdas that capture the fixture, so
    // the notifier must not outlive the test. The tests keep it in a local, which goes before the
    // fixture does.
    std::unique_ptr<InviteNotifier> page(const QString &token) {
        InviteNotifier::Dependencies deps{guest.service, status.get(),
                                          [this]() -> QCoro::Task<bool> {
                                              // The body never suspends, so the count has already
                                              // risen when the caller gets the task back.
                                              ++resyncs;
                                              co_return true;
                                          },
                                          [this] { ++rolesInvalidated; }};
        return std::make_unique<InviteNotifier>(token, std::move(deps));
    }
    std::unique_ptr<WaitingInvitesNotifier> list() {
        // The fields are filled by position and their order differs from the single-link notifier:
        // here the roles callback comes before the resync.
        WaitingInvitesNotifier::Dependencies deps{guest.service, status.get(), [this] { ++rolesInvalidated; },
                                                  [this]() -> QCoro::Task<bool> {
                                                      ++resyncs;
                                                      co_return true;
                                                  }};
        return std::make_unique<WaitingInvitesNotifier>(std::move(deps));
    }
    // Call this only after an acceptance has reached the server, because the last request is
    // dereferenced without a check.
    QJsonObject lastAcceptBody() {
        return QJsonDocument::fromJson(server.lastRequest(kAcceptToken)->body).object();
    }

    TeamAccount owner, guest;
    // Starts signed out, so a test that needs an account calls signIn() itself.
    std::shared_ptr<TeamSyncStatus> status = std::make_shared<TeamSyncStatus>();
    // GoogleTest builds a new fixture object for each test, so both counters start at zero and
    // hold totals for that test alone.
    int resyncs = 0;
    int rolesInvalidated = 0;
};

} // namespace

// The preview can be read without an account, while the recipient is asked for only once somebody
// is signed in.
TEST_F(InviteNotifierTest, SignedOutSeesThePreviewAndReadsTheRecipientOnSignIn) {
    const QString token = invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::contributor);
    auto p = page(token);
    EXPECT_EQ(p->page(), QStringLiteral("loading"));
    await(p->load());
    EXPECT_EQ(p->page(), QStringLiteral("pending"));
    EXPECT_EQ(p->roleSentence(), QStringLiteral("Olive invited you as a contributor."));
    EXPECT_FALSE(p->signedIn());
    EXPECT_EQ(server.callCount(kRecipient), 0);
    status->signIn();
    await(p->loadRecipient());
    EXPECT_EQ(p->state().recipient, (InviteRecipient{guest.email, InviteEmailRelationship::primary}));
    await(p->loadRecipient());
    // The count runs over the whole test, so it covers both explicit reads and any read the
    // sign-in might set off by itself.
    EXPECT_EQ(server.callCount(kRecipient), 1) << "a known recipient is not read again";
}

TEST_F(InviteNotifierTest, TheRecipientBelongsToTheAccountItWasReadFor) {
    const QString token = invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::contributor);
    status->signIn();
    auto p = page(token);
    await(p->load());
    // When signed in, load() brings the recipient along with the preview, so no separate
    // loadRecipient() is needed here.
    ASSERT_TRUE(p->state().recipient.has_value());
    p->setAddInvitedEmail(true);

    // Signing out drops it with the choice made for it.
    status->signOut();
    // Nothing is awaited between the sign-out and these checks, so the notifier has to drop both
    // values while the status change is being announced.
    EXPECT_FALSE(p->state().recipient.has_value());
    EXPECT_FALSE(p->state().addInvitedEmail);
    status->signIn();
    await(p->loadRecipient());
    ASSERT_TRUE(p->state().recipient.has_value());

    // Another account taking over drops it too; a reading still on its way for the old account
    // is not stored.
    status->switchAccount(QStringLiteral("other@example.com"));
    EXPECT_FALSE(p->state().recipient.has_value());
    // The hold must be in place before the read starts, and waitForHeld() must return before the
    // account switches. Otherwise the read could begin under the new account, and the late answer
    // this test is about would never exist.
    server.hold(kRecipient);
    auto reading = p->loadRecipient();
    waitForHeld(kRecipient);
    status->switchAccount(QStringLiteral("third@example.com"));
    server.release(kRecipient);
    // The read runs to its end before the check, so the old account's answer has had its chance to
    // be stored.
    await(std::move(reading));
    EXPECT_FALSE(p->state().recipient.has_value());
}

// The switch counts only when the address is available; for a used or primary address false is
// sent even with the switch on. The label is trimmed, and one that ends up empty becomes "Work": "
// Side  " is sent as "Side", and three blanks as "Work".
TEST_F(InviteNotifierTest, AcceptSendsTheAddressChoiceAndTheLabel) {
    const TeamAccount stranger = account(QStringLiteral("stranger@example.com"));
    const struct {
        const char *name;
        InviteEmailRelationship relationship;
        bool switchOn;
        QString typed;
        // What the request has to carry, as opposed to the switch and the text above, which are
        // what the user put in.
        bool sentAdd;
        QString sentLabel;
    } cases[] = {
        {"available, switch off", InviteEmailRelationship::available, false, QStringLiteral("Home"), false, QStringLiteral("Home")},
        {"available, switch on, blanks", InviteEmailRelationship::available, true, QStringLiteral("  Side  "), true, QStringLiteral("Side")},
        {"available, switch on, empty", InviteEmailRelationship::available, true, QStringLiteral("   "), true, QStringLiteral("Work")},
        {"used ignores the switch", InviteEmailRelationship::used, true, QStringLiteral("X"), false, QStringLiteral("X")},
        {"primary ignores the switch", InviteEmailRelationship::primary, true, QString(), false, QStringLiteral("Work")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The relationship comes from this prepared answer and not from the server's accounts,
        // which lets the loop go through the three values with one address. It has to be set
        // before load(), which reads the recipient.
        server.failWithBody(kRecipient, QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("x@example.com")},
                                                                 {QStringLiteral("relationship"),
                                                                  c.relationship == InviteEmailRelationship::available ? "available"
                                                                  : c.relationship == InviteEmailRelationship::used   ? "used"
                                                                                                                      : "primary"}})
                                            .toJson());
        // Each round needs its own invitation, because the acceptance in the round before used up
        // the earlier token.
        const QString token = invite(owner, QStringLiteral("p1"), QStringLiteral("x@example.com"), ProjectRole::viewer);
        status->signIn();
        auto p = page(token);
        await(p->load());
        ASSERT_TRUE(p->state().recipient);
        p->setAddInvitedEmail(c.switchOn);
        p->setEmailLabel(c.typed);
        await(p->accept());
        EXPECT_EQ(lastAcceptBody().value(QStringLiteral("addSecondaryEmail")).toBool(), c.sentAdd);
        EXPECT_EQ(lastAcceptBody().value(QStringLiteral("emailLabel")).toString(), c.sentLabel);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also fails if a further field is ever sent.
        EXPECT_EQ(lastAcceptBody().keys(), (QStringList{"addSecondaryEmail", "emailLabel", "token"}));
        EXPECT_EQ(p->page(), QStringLiteral("accepted"));
    }
    Q_UNUSED(stranger);
}

// Covers a second start right after the first and a third once the request is known to be at the
// server; both have to be dropped, not queued.
TEST_F(InviteNotifierTest, ADoubleAcceptSendsOneRequest) {
    const QString token = invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    status->signIn();
    auto p = page(token);
    await(p->load());
    server.hold(kAcceptToken);
    p->startAccept();
    p->startAccept();
    waitForHeld(kAcceptToken);
    EXPECT_TRUE(p->isAccepting());
    EXPECT_FALSE(p->canAccept());
    p->startAccept();
    server.release(kAcceptToken);
    // startAccept() is not awaited, so the resync count is used as the sign that the acceptance
    // went through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return resyncs == 1; }, kHangLimitMs));
    EXPECT_EQ(server.callCount(kAcceptToken), 1);
    // The roles load again at once: the resync may end within the second of the last sync.
    EXPECT_EQ(rolesInvalidated, 1);
    EXPECT_EQ(p->acceptedProjectName(), QStringLiteral("Website"));
    // Opened again in the same run: still the accepted block, not "Already used".
    await(p->load());
    EXPECT_EQ(p->page(), QStringLiteral("accepted"));
}

// Prepares one link for each way an invitation can end, then opens them together with tokens that
// never belonged to an invitation.
TEST_F(InviteNotifierTest, PagesForEveryKindOfLink) {
    const QString used = invite(owner, QStringLiteral("p1"), QStringLiteral("a@example.com"), ProjectRole::viewer);
    await(account(QStringLiteral("a@example.com")).service->acceptInvite(used, false, QStringLiteral("Work")));
    const QString revoked = invite(owner, QStringLiteral("p1"), QStringLiteral("b@example.com"), ProjectRole::viewer);
    const auto team = await(owner.service->loadTeam(QStringLiteral("p1")));
    ASSERT_TRUE(team.value);
    // The order matters: a's invitation is already accepted and c's is not sent yet, so the first
    // pending entry can only be b's.
    ASSERT_TRUE(await(owner.service->revoke(team.value->invites.first().id, QStringLiteral("p1"))).ok());
    const QString expired = invite(owner, QStringLiteral("p1"), QStringLiteral("c@example.com"), ProjectRole::viewer);
    server.teams().setInviteExpiry(expired, QDateTime::currentDateTimeUtc().addDays(-1));
    const struct {
        QString token;
        const char *page;
        // Preview requests the page may send. A 0 means the token is turned down before anything
        // is sent: the empty one, the one of 4000 characters, and those holding a line break or a
        // control character. "nope" is well formed, so only the server can tell that it is
        // unknown.
        int calls;
    } cases[] = {
        {used, "used", 1},
        {revoked, "revoked", 1},
        {expired, "expired", 1},
        {QStringLiteral("nope"), "unavailable", 1},
        {QString(), "unavailable", 0},
        {QString(4000, QLatin1Char('x')), "unavailable", 0},
        {QStringLiteral("ab\ncd"), "unavailable", 0},
        {QStringLiteral("ab\u0007"), "unavailable", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // The server's count keeps growing through the loop, so each round compares against its
        // own starting value.
        const int before = server.callCount(kPreview);
        auto p = page(c.token);
        await(p->load());
        EXPECT_EQ(p->page(), QString::fromLatin1(c.page));
        EXPECT_EQ(server.callCount(kPreview) - before, c.calls);
        EXPECT_FALSE(p->canAccept());
    }
    // The same token is opened twice and only the answer differs: a well-formed preview with a
    // state the client does not know gives "invalid", while a failed request gives "unavailable"
    // with a message.
    server.failWithBody(kPreview, R"({"state": "paused"})");
    auto odd = page(QStringLiteral("odd"));
    await(odd->load());
    EXPECT_EQ(odd->page(), QStringLiteral("invalid"));
    server.failWithStatus(kPreview, 500);
    auto failing = page(QStringLiteral("odd"));
    await(failing->load());
    EXPECT_EQ(failing->page(), QStringLiteral("unavailable"));
    EXPECT_EQ(failing->message(), TeamService::kPreviewFailed);
}

// Follows one list from signed out through loading, a failed and a successful acceptance, and back
// to signed out.
TEST_F(InviteNotifierTest, WaitingListHeadersAcceptanceAndSignOut) {
    invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    auto l = list();
    await(l->load());
    EXPECT_TRUE(l->state().invites.isEmpty()) << "signed out: nothing to ask";
    EXPECT_EQ(server.callCount(kWaiting), 0);
    status->signIn();
    await(l->load());
    ASSERT_EQ(l->state().invites.size(), 1);
    EXPECT_EQ(l->header(), QStringLiteral("You have been invited"));
    invite(owner, QStringLiteral("p2"), guest.email, ProjectRole::viewer);
    invite(owner, QStringLiteral("p3"), guest.email, ProjectRole::contributor);
    await(l->load());
    EXPECT_EQ(l->header(), QStringLiteral("You have been invited to 3 projects"));
    EXPECT_EQ(l->invites()->count(), 3);

    // A failed acceptance has to leave a message and free the buttons, so that the same invitation
    // can be tried again.
    server.failWithStatus(kAcceptId, 500);
    await(l->accept(l->state().invites.first().id));
    EXPECT_EQ(l->message(), TeamService::kAcceptFailed);
    EXPECT_FALSE(l->accepting());
    server.clearFailure(kAcceptId);
    const QString first = l->state().invites.first().id;
    await(l->accept(first));
    EXPECT_EQ(l->state().invites.size(), 2);
    EXPECT_EQ(l->message(), QString());
    // Both totals cover the failed attempt as well, so a 1 here also shows that the failure set
    // off neither callback.
    EXPECT_EQ(rolesInvalidated, 1);
    EXPECT_EQ(resyncs, 1);

    status->signOut();
    EXPECT_TRUE(l->state().invites.isEmpty()) << "signing out empties the list at once";
    // The model behind the view is a separate object from the state, so it is checked for itself.
    EXPECT_EQ(l->invites()->count(), 0);
}

// Two requests overlap here: the acceptance is held first, the list load is held second, and they
// are released in the same order, so the list's answer arrives last.
TEST_F(InviteNotifierTest, AListLoadRacingAnAcceptanceKeepsTheButtonsUsable) {
    invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    invite(owner, QStringLiteral("p2"), guest.email, ProjectRole::viewer);
    status->signIn();
    auto l = list();
    await(l->load());
    ASSERT_EQ(l->state().invites.size(), 2);
    const QString accepted = l->state().invites.first().id;

    // A load starts while the acceptance runs and ends after it.
    server.hold(kAcceptId);
    l->startAccept(accepted);
    waitForHeld(kAcceptId);
    EXPECT_TRUE(l->accepting());
    server.hold(kWaiting);
    l->startLoad();
    waitForHeld(kWaiting);
    // This is the other invitation, so the call is refused because an acceptance is running and
    // not because its id is already in use.
    l->startAccept(l->state().invites.last().id);
    server.release(kAcceptId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resyncs == 1; }, kHangLimitMs));
    EXPECT_EQ(server.callCount(kAcceptId), 1) << "one acceptance at a time";
    // An invitation sent before the held list answers makes that answer show where it lands.
    invite(owner, QStringLiteral("p3"), guest.email, ProjectRole::viewer);
    server.release(kWaiting);
    // Accepting one of the two invitations leaves one. The answer then holds that one and the new
    // one for p3, so a size of 2 marks its arrival.
    ASSERT_TRUE(QTest::qWaitFor([&] { return l->state().invites.size() >= 2; }, kHangLimitMs)) << "the list's answer landed";
    // The load began while an acceptance was running. Its answer must not bring that busy mark
    // back, or the buttons would stay locked with nothing left to finish.
    EXPECT_FALSE(l->accepting()) << "the join buttons are usable again";
    ASSERT_EQ(l->state().invites.size(), 2);
    for (const WaitingInvite &waiting : l->state().invites)
        EXPECT_NE(waiting.id, accepted);
}
