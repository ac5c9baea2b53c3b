/*
 * Drives the invitation page and the waiting invitations section as loaded QML, and checks both
 * what is on screen and what reached the test server. A test sends invitations as the owner, puts
 * the shared sync status into a signed-in, signed-out or unread state, loads a screen over the
 * current container and then waits for a page state or an item to change. Waiting comes before the
 * plain checks, because notifiers and items follow a reply or a sign-in only after some time. The
 * parameterised suite at the end reuses the same steps to save pictures at several widths and in
 * the looks' themes.
 */
#include "core/providers/qml_container.h"
#include "features/teams/presentation/invite_notifier.h"
#include "features/teams/presentation/waiting_invites_notifier.h"
#include "features/teams/team_providers.h"
#include "support/qml_harness.h"
#include "support/screen_looks.h"
#include "team_screen_fixture.h"

#include <QQmlProperty>
#include <QQuickItem>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The section takes its width from the parent but decides its own height, and the text under it
// moves with that height. A collapsed section therefore shows in the pictures and checks as no gap
// of its own.
const QByteArray kSection = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Teams
Rectangle {
    color: Theme.surface
    Column {
        y: 20; width: parent.width; spacing: 12
        WaitingInvitesSection { objectName: "section"; width: parent.width; leftPadding: 20; rightPadding: 20 }
        Text { objectName: "below"; x: 20; text: "Filters come here"; textFormat: Text.PlainText; color: Theme.onSurface }
    }
})";

// The invitation page and the waiting invitations section against the stand-in.
class TeamScreensTest : public TeamScreenFixture {
protected:
    // The projects are synced first because the server refuses an invitation to a project that is
    // not on the inviter's account. The container comes last, as it hands out the guest's service.
    void SetUp() override {
        owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive Owner"));
        guest = account(QStringLiteral("guest@example.com"));
        syncProject(owner, QStringLiteral("p1"), QStringLiteral("Website relaunch"));
        syncProject(owner, QStringLiteral("p2"), QStringLiteral("A project with a rather long name that will not fit on one line"));
        newContainer();
    }

    // The screen goes before the container is replaced, since its engine was set up over the old
    // one. The status and the guest's service live on, so the session carries over while the
    // providers start afresh.
    void newContainer() {
        ui.reset();
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(status)),
            ProviderOverride::of(teamServiceProvider, guest.service),
        });
    }
    bool loadPage(const QString &token, QSize size = {720, 800}, bool dark = false) {
        return loadScreen(QUrl(QStringLiteral("qrc:/Tovrin/Teams/qml/InviteScreen.qml")), {{"token", token}}, size, dark);
    }
    bool loadSection(QSize size = {720, 700}, bool dark = false) { return loadInlineScreen(kSection, {}, size, dark); }
    QString page() { return container->get(inviteNotifierProvider, token)->page(); }
    bool waitForPage(const QString &expected) {
        return ui->waitFor([&] { return page() == expected; });
    }
    TeamAccount owner, guest;
    // Has to be the token the screen was loaded with: page() looks up the notifier by this field,
    // not by what the screen shows.
    QString token;
    // One object for the whole test, given to each container, so a call such as signIn() or
    // synced() also reaches a screen that is already loaded.
    std::shared_ptr<TeamSyncStatus> status = std::make_shared<TeamSyncStatus>();
};

} // namespace

// Nothing is called on the status before loading: a fresh one counts as signed out. The sign-in
// then happens under the loaded page, which has to change without a reload.
TEST_F(TeamScreensTest, SignedOutPreviewThenSignInAndAccept) {
    token = invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    ASSERT_TRUE(loadPage(token));
    ASSERT_TRUE(waitForPage(QStringLiteral("pending")));
    // Waited for before the two checks after it. On a page that is still being laid out, the
    // missing accept button would prove nothing.
    EXPECT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-sign-in")); }));
    EXPECT_FALSE(shown(QStringLiteral("invite-accept")));
    EXPECT_TRUE(shown(QStringLiteral("invite-summary")));

    status->signIn();
    // The invitation went to the guest's own address, so the item for a known address appears. An
    // address that is on no account brings up invite-add-email instead.
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-email-known")); })) << "the recipient is read on sign-in";
    EXPECT_FALSE(shown(QStringLiteral("invite-sign-in")));
    ASSERT_TRUE(shown(QStringLiteral("invite-accept")));
    ui->click(ui->find(QStringLiteral("invite-accept")));
    ASSERT_TRUE(waitForPage(QStringLiteral("accepted")));
    EXPECT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-open-projects")); }));
    // The role is asked of the server, so the test also fails if the page says "accepted" without
    // a membership, or with another role than the invited one.
    EXPECT_EQ(server.teams().roleOf(guest.userId, QStringLiteral("p1")), QStringLiteral("viewer"));
}

// "Accept invitation" pressed from the keyboard goes once the invitation is taken: the keyboard
// moves on to a control that is shown, so the next key does something the user sees.
TEST_F(TeamScreensTest, AcceptingFromTheKeyboardLeavesTheKeyboardOnAShownControl) {
    token = invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    status->signIn();
    // loadPage() would load the page alone. Here a KeyboardFocusFollower has to live beside it, so
    // an inline root holds both and passes its token on.
    ASSERT_TRUE(loadInlineScreen(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Teams
Item {
    property string token
    KeyboardFocusFollower {}
    InviteScreen { anchors.fill: parent; token: parent.token }
})",
                                 {{"token", token}}, {720, 800}, false));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-accept")); }));
    QQuickItem *accept = ui->find(QStringLiteral("invite-accept"));
    // Qt Quick Controls tell keyboard focus from mouse focus by the reason, so the button is given
    // focus the way the Tab key would do it.
    accept->forceActiveFocus(Qt::TabFocusReason);
    ui->pressKey(Qt::Key_Space);
    ASSERT_TRUE(waitForPage(QStringLiteral("accepted")));
    // waitForPage() asks the notifier only, which does not say whether the items have followed.
    // The button has to be hidden and without focus at the same moment.
    ASSERT_TRUE(ui->waitFor([&] { return !accept->isVisible() && !accept->hasActiveFocus(); }))
        << "the keyboard does not stay on the button that went";
    QQuickItem *focused = ui->window()->activeFocusItem();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->isVisible());
    // The window's content item is visible too, so focus that merely fell back to it would pass
    // the check above although no control has the keyboard.
    EXPECT_NE(focused, ui->window()->contentItem());
}

TEST_F(TeamScreensTest, NoSignInIsOfferedBeforeTheAccountIsRead) {
    token = invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    // The invitation is still previewed while the account is unread, so the page reaches "pending"
    // and the spinner is there for the account.
    status->accountNotRead();
    ASSERT_TRUE(loadPage(token));
    ASSERT_TRUE(waitForPage(QStringLiteral("pending")));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("load-state-spinner")); }));
    EXPECT_FALSE(shown(QStringLiteral("invite-sign-in")));
    EXPECT_FALSE(shown(QStringLiteral("invite-accept")));

    // A failed read is not the same as signed out: the page offers a retry, and still no sign-in.
    status->accountNotRead(SyncAccountRead::Failed);
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("load-state-retry")); }));
    EXPECT_FALSE(shown(QStringLiteral("invite-sign-in")));

    // Once the session answers, the page is a signed-in one without any action.
    status->signIn();
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-accept")); }));
    EXPECT_FALSE(shown(QStringLiteral("invite-account-load")));
    EXPECT_FALSE(shown(QStringLiteral("invite-sign-in")));
}

TEST_F(TeamScreensTest, TheAddressSwitchAndLabelReachTheAcceptance) {
    const TeamAccount other = account(QStringLiteral("other@example.com"));
    // This address is on no account, which is the case where the page offers to add it to the
    // guest's own.
    token = invite(owner, QStringLiteral("p1"), QStringLiteral("new@example.com"), ProjectRole::contributor);
    status->signIn();
    ASSERT_TRUE(loadPage(token));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-add-email")); }));
    EXPECT_FALSE(shown(QStringLiteral("invite-email-label")));
    // Clicked where it is laid out: a switch shown before its column places it can stand over
    // the accept button.
    ASSERT_TRUE(ui->waitForScreen());
    ui->click(ui->find(QStringLiteral("invite-add-email")));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("invite-email-label")); }));
    QQuickItem *input = ui->find(QStringLiteral("invite-email-label-input"));
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    // Selecting everything makes the typed label replace what the field already holds instead of
    // joining it.
    QTest::keySequence(ui->window(), QKeySequence::SelectAll);
    ui->typeText(QStringLiteral(" Side "));
    ui->click(ui->find(QStringLiteral("invite-accept")));
    ASSERT_TRUE(waitForPage(QStringLiteral("accepted")));
    // The page could reach "accepted" with the switch or the label lost on the way, so the body
    // itself is read. The typed " Side " has to arrive trimmed, as "Side".
    const QJsonObject body = QJsonDocument::fromJson(server.lastRequest(kAcceptToken)->body).object();
    EXPECT_TRUE(body.value(QStringLiteral("addSecondaryEmail")).toBool());
    EXPECT_EQ(body.value(QStringLiteral("emailLabel")).toString(), QStringLiteral("Side"));
    Q_UNUSED(other);
}

TEST_F(TeamScreensTest, WaitingSectionTakesNoSpaceUntilInvitedAndJoinsWithOneTap) {
    status->signIn();
    ASSERT_TRUE(loadSection());
    // Gives a section that wrongly takes space the time to do so before its height is read.
    ui->settle(100);
    EXPECT_EQ(ui->find(QStringLiteral("section"))->height(), 0);
    invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);
    invite(owner, QStringLiteral("p2"), guest.email, ProjectRole::contributor);
    status->synced(); // a completed sync reloads the list
    const auto waiting = container->get(waitingInvitesProvider);
    ASSERT_TRUE(ui->waitFor([&] { return waiting->invites()->count() == 2; }));
    EXPECT_TRUE(ui->waitFor([&] { return ui->find(QStringLiteral("section"))->height() > 100; }))
        << ui->find(QStringLiteral("section"))->height();
    // Item names are built from the invitation's id: for an id "x" the row is "waiting-invite-x"
    // and its button "accept-waiting-x".
    const QString id = waiting->state().invites.first().id;
    ASSERT_TRUE(shown(QStringLiteral("waiting-invite-") + id));
    // With the reply held, the button stays in its busy state long enough to read the label.
    // Otherwise the row could be gone first.
    server.hold(kAcceptId);
    ui->click(ui->find(QStringLiteral("accept-waiting-") + id));
    waitForHeld(kAcceptId);
    EXPECT_EQ(QQmlProperty::read(ui->find(QStringLiteral("accept-waiting-") + id), "label").toString(), QStringLiteral("Joining…"));
    server.release(kAcceptId);
    ASSERT_TRUE(ui->waitFor([&] { return waiting->invites()->count() == 1; }));
    EXPECT_EQ(waiting->header(), QStringLiteral("You have been invited"));
}

namespace {

// Every state of the invitation page and the section, one test per window width and theme.
class TeamScreenshots : public TeamScreensTest, public testing::WithParamInterface<ScreenLook> {};

TEST_P(TeamScreenshots, EveryInvitationState) {
    const QString pending = invite(owner, QStringLiteral("p2"), guest.email, ProjectRole::contributor);
    const QString available = invite(owner, QStringLiteral("p1"), QStringLiteral("fresh@example.com"), ProjectRole::maintainer);
    const QString used = invite(owner, QStringLiteral("p1"), QStringLiteral("u@example.com"), ProjectRole::viewer);
    // Spent by its own recipient before a page is loaded, so the guest later meets an invitation
    // that someone else has used.
    await(account(QStringLiteral("u@example.com")).service->acceptInvite(used, false, QStringLiteral("Work")));
    const QString expired = invite(owner, QStringLiteral("p1"), QStringLiteral("e@example.com"), ProjectRole::viewer);
    server.teams().setInviteExpiry(expired, QDateTime::currentDateTimeUtc().addDays(-1));
    // The token is dropped because this invitation only serves the list: with the one in `pending`
    // it makes two for the guest, the count the section waits for at the end.
    invite(owner, QStringLiteral("p1"), guest.email, ProjectRole::viewer);

    const int width = GetParam().width;
    const bool dark = GetParam().dark;
    const QString suffix = GetParam().suffix();
    const QSize size(width, 800);
    // Takes one picture from a clean start: session, new container, page, expected state,
    // snapshot. A failed ASSERT leaves only this lambda, so the states after it are still tried.
    const auto show = [&](const QString &name, const QString &t, const QString &expected, bool signedIn) {
        signedIn ? status->signIn() : status->signOut();
        newContainer();
        token = t;
        ASSERT_TRUE(loadPage(t, size, dark));
        ASSERT_TRUE(waitForPage(expected)) << name.toStdString();
        // A pending page for a signed-in guest is complete only once the recipient is read as
        // well. Without this wait the picture could show it half filled.
        if (signedIn && expected == QLatin1String("pending")) {
            ASSERT_TRUE(ui->waitFor([&] { return container->get(inviteNotifierProvider, t)->hasRecipient(); }));
        }
        snap(name, suffix, 300);
    };
    // The held preview keeps the page loading until the picture is taken. It must be released
    // before show() is used, which waits for a state that needs the reply.
    server.hold(kPreview);
    status->signOut();
    newContainer();
    token = pending;
    ASSERT_TRUE(loadPage(pending, size, dark));
    snap(QStringLiteral("invite-loading"), suffix, 300);
    server.release(kPreview);
    show(QStringLiteral("invite-signed-out"), pending, QStringLiteral("pending"), false);
    show(QStringLiteral("invite-signed-in"), pending, QStringLiteral("pending"), true);
    show(QStringLiteral("invite-add-address"), available, QStringLiteral("pending"), true);
    // Works on the page the call above left open, so it has to stay directly after it: the next
    // show() replaces the container.
    container->get(inviteNotifierProvider, available)->setAddInvitedEmail(true);
    snap(QStringLiteral("invite-add-address-on"), suffix, 300);
    show(QStringLiteral("invite-used"), used, QStringLiteral("used"), true);
    show(QStringLiteral("invite-expired"), expired, QStringLiteral("expired"), true);
    show(QStringLiteral("invite-not-found"), QStringLiteral("missing"), QStringLiteral("unavailable"), true);

    status->signIn();
    newContainer();
    ASSERT_TRUE(loadSection(QSize(width, 700), dark));
    ASSERT_TRUE(ui->waitFor([&] { return container->get(waitingInvitesProvider)->invites()->count() == 2; }));
    snap(QStringLiteral("waiting-invites"), suffix, 300);
}

// Widths 719 and 720 are one pixel apart, so a layout that changes at 720 is pictured on both
// sides of the change.
INSTANTIATE_TEST_SUITE_P(Looks, TeamScreenshots, testing::ValuesIn(looksAt({719, 720, 1200})), lookName);

} // namespace
