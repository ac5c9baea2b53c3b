/*
 * Loads the People page and the project's team section as real QML and works them by taps, typing
 * and keys, then checks the items on screen and what the server recorded. newContainer() chooses
 * whose service the screen uses and has to run before a load, since it discards the screen shown
 * before. Accounts get their roles by accepting a real invitation through join(). Because the
 * screens answer asynchronously, steps wait for a condition before the next one acts. The last
 * test takes pictures of the screens at several widths in both themes.
 */
#include "core/providers/qml_container.h"
#include "core/utils/toasts.h"
#include "features/teams/presentation/project_members_notifier.h"
#include "features/teams/team_providers.h"
#include "support/qml_harness.h"
#include "support/temp_app_data.h"
#include "team_screen_fixture.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString kPeopleProject = QStringLiteral("p1");

// The section sits below the read-only banner with 20 pixels free on either side, so a window 720
// wide gives both of them 680.
const QByteArray kTeamSection = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Teams
Rectangle {
    color: Theme.surface
    Column {
        x: 20; y: 20; width: parent.width - 40; spacing: 12
        ReadOnlyProjectBanner { width: parent.width; projectId: "p1" }
        ProjectTeamSection { objectName: "section"; width: parent.width; projectId: "p1"; projectName: "Website" }
    }
})";

// The People page, its sheets and the team section against the stand-in, as the owner sees them.
class PeopleScreensTest : public TeamScreenFixture {
protected:
    // Only the owner has a role at first; the other two accounts are outsiders until a test calls
    // join().
    void SetUp() override {
        owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive Owner"));
        member = account(QStringLiteral("member@example.com"), QStringLiteral("Mo Member"));
        viewer = account(QStringLiteral("viewer@example.com"));
        syncProject(owner, kPeopleProject, QStringLiteral("Website"));
    }
    // Goes the whole way of an invitation: the owner sends it and the account accepts it through
    // its own service. A failing ASSERT_TRUE returns only from this helper, so the calling test is
    // marked as failed but runs on.
    void join(const TeamAccount &a, ProjectRole role) {
        const QString token = invite(owner, kPeopleProject, a.email, role);
        ASSERT_TRUE(await(a.service->acceptInvite(token, false, QStringLiteral("Work"))).ok());
    }

    void newContainer(const TeamAccount &as) {
        // The screen goes before the container it was loaded with, so that no item is left reading
        // from providers that are gone.
        ui.reset();
        // The status is shared by every container the test makes, so a sign-in outlasts a change
        // of account here. Only the service decides as whom the screen acts.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(status)),
            ProviderOverride::of(teamServiceProvider, as.service),
            teamRolesSnapshotWiring(),
        });
    }
    bool loadPage(QSize size = {720, 800}, bool dark = false) {
        if (!loadScreen(QUrl(QStringLiteral("qrc:/Tovrin/Teams/qml/ProjectMembersScreen.qml")),
                        {{"projectId", kPeopleProject}, {"projectName", QStringLiteral("Website")}}, size, dark))
            return false;
        // The QML being up does not mean the team has arrived, so success also requires the
        // notifier to have finished loading.
        return ui->waitFor([&] { return !people()->isLoading(); });
    }
    // Does not wait for the roles; callers wait for the item they need.
    bool loadSection(QSize size = {720, 500}, bool dark = false) { return loadInlineScreen(kTeamSection, {}, size, dark); }
    // Looked up anew on every call, so it belongs to the current container. Do not keep the
    // pointer across newContainer().
    ProjectMembersNotifier *people() { return container->get(projectMembersProvider, kPeopleProject).get(); }
    // Tab from where the keyboard is until it stands on `name`.
    bool tabTo(const QString &name) {
        // The limit turns an item that Tab cannot reach into a false result instead of an endless
        // loop.
        for (int i = 0; i < 40; ++i) {
            QQuickItem *target = ui->find(name);
            QQuickItem *now = ui->window()->activeFocusItem();
            // A control may hand the focus to an item inside it, such as the text input of a
            // field, so a focused descendant counts too. The check comes before the key press, so
            // nothing is pressed when the keyboard already stands there.
            if (target && now && (now == target || target->isAncestorOf(now)) && target->isVisible())
                return true;
            ui->pressKey(Qt::Key_Tab);
        }
        return false;
    }

    TempAppData appData;
    TeamAccount owner, member, viewer;
    std::shared_ptr<TeamSyncStatus> status = std::make_shared<TeamSyncStatus>();
};

} // namespace

TEST_F(PeopleScreensTest, TheOwnerInvitesAndChangesARoleThroughTheSheets) {
    join(viewer, ProjectRole::viewer);
    status->signIn();
    newContainer(owner);
    ASSERT_TRUE(loadPage());
    EXPECT_TRUE(shown(QStringLiteral("invite-member")));
    // The owner counts as a member: with the viewer that makes two.
    EXPECT_EQ(QQmlProperty::read(ui->find(QStringLiteral("members-header")), "title").toString(), QStringLiteral("Members (2)"));

    // The owner's own row does not open; the viewer's does.
    tap(QStringLiteral("member-") + owner.userId);
    // There is no event to wait for when nothing should happen, so this leaves time for a wrongly
    // opened sheet to show up before its absence is checked.
    ui->settle(300);
    EXPECT_EQ(ui->find(QStringLiteral("member-role-sheet")), nullptr);
    tap(QStringLiteral("member-") + viewer.userId);
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("member-role-sheet")));
    EXPECT_TRUE(shown(QStringLiteral("transfer-ownership"))) << "the owner may hand the project on";
    // Saving the role it opened with sends nothing.
    const QString changeRoute = QStringLiteral("PATCH /api/v1/tovrin/projects/:projectId/members/:userId");
    tap(QStringLiteral("save-member-role"));
    // A closed sheet is destroyed and not just hidden, which is why the tests wait for find() to
    // return null.
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(QStringLiteral("member-role-sheet")) == nullptr; }));
    EXPECT_EQ(server.callCount(changeRoute), 0);

    tap(QStringLiteral("member-") + viewer.userId);
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("member-role-sheet")));
    ui->settle(300);
    tap(QStringLiteral("member-role"));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("member-role-option-1")); }));
    tap(QStringLiteral("member-role-option-1")); // the middle of three: contributor
    // Save is tapped only after the option list has gone, so the tap cannot land on the open list.
    ASSERT_TRUE(ui->waitFor([&] { return !shown(QStringLiteral("member-role-option-1")); }));
    tap(QStringLiteral("save-member-role"));
    // The role is read from the server and not from the page, so this proves that the change was
    // sent and stored.
    ASSERT_TRUE(ui->waitFor([&] { return server.teams().roleOf(viewer.userId, kPeopleProject) == QStringLiteral("contributor"); }));
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(QStringLiteral("member-role-sheet")) == nullptr; }));
    EXPECT_EQ(toast(), QStringLiteral("viewer@example.com is now a contributor"));

    // Inviting: a bad address is refused in the field, a good one is sent.
    tap(QStringLiteral("invite-member"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("invite-member-sheet")));
    ui->settle(300);
    typeInto(QStringLiteral("invite-email"), QStringLiteral("a@@b.c"));
    tap(QStringLiteral("send-invite"));
    EXPECT_TRUE(ui->waitFor([&] {
        return QQmlProperty::read(ui->find(QStringLiteral("invite-email")), "errorText").toString() ==
               QStringLiteral("That does not look like an email");
    })) << QQmlProperty::read(ui->find(QStringLiteral("invite-email")), "errorText").toString().toStdString();
    // The blanks around the address are removed on the way: the message below names it without
    // them.
    typeInto(QStringLiteral("invite-email"), QStringLiteral(" new@example.com "));
    tap(QStringLiteral("send-invite"));
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(QStringLiteral("invite-member-sheet")) == nullptr; }));
    EXPECT_EQ(toast(), QStringLiteral("Invitation sent to new@example.com"));
    ASSERT_TRUE(ui->waitFor([&] { return people()->invites()->count() == 1; }));
    EXPECT_TRUE(shown(QStringLiteral("invites-section")));
}

// With the keyboard alone the owner opens a sheet, reaches the role choice by Tab, changes the
// role with the arrow keys on the closed list or through the list Space opens, and sends it:
// the account gets the role chosen, for a member and for an invitation.
TEST_F(PeopleScreensTest, TheKeyboardChoosesTheRoleOfAMemberAndOfAnInvitation) {
    struct Case {
        const char *name;
        bool invite;
        // Pressed with the keyboard on the closed role choice. The options run maintainer,
        // contributor, viewer. A member starts as viewer, so one Up gives contributor and two give
        // maintainer. An invitation starts as contributor, so one Down gives viewer and one Up
        // gives maintainer.
        QList<Qt::Key> keys;
        ProjectRole chosen;
    };
    const Case cases[] = {
        {"member, an arrow on the closed list", false, {Qt::Key_Up}, ProjectRole::contributor},
        {"member, the list opened by Space", false, {Qt::Key_Space, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return}, ProjectRole::maintainer},
        {"invitation, an arrow on the closed list", true, {Qt::Key_Down}, ProjectRole::viewer},
        {"invitation, the list opened by Space", true, {Qt::Key_Space, Qt::Key_Up, Qt::Key_Space}, ProjectRole::maintainer},
    };
    join(viewer, ProjectRole::viewer);
    status->signIn();
    // Turned on before any page is built, so that the controls can be queried as a screen reader
    // would see them.
    QAccessible::setActive(true);
    // Invitations from earlier rounds stay on the server. The number therefore serves both as the
    // next address, keys0 and then keys1, and as the length expected of the list.
    int invited = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The keys in the table count from viewer, and the member round before has changed the
        // role, so it is put back first. This happens before the new container, so the page loads
        // the restored role.
        if (!c.invite && server.teams().roleOf(viewer.userId, kPeopleProject) != QStringLiteral("viewer"))
            ASSERT_TRUE(await(owner.service->changeRole(kPeopleProject, ProjectRole::viewer, viewer.userId)).ok());
        newContainer(owner);
        ASSERT_TRUE(loadPage());
        const QString opener = c.invite ? QStringLiteral("invite-member") : QStringLiteral("member-") + viewer.userId;
        const QString sheet = c.invite ? QStringLiteral("invite-member-sheet") : QStringLiteral("member-role-sheet");
        const QString choice = c.invite ? QStringLiteral("invite-role") : QStringLiteral("member-role");
        ASSERT_TRUE(ui->waitFor([&] { return shown(opener); }));
        ASSERT_TRUE(tabTo(opener));
        ui->pressKey(Qt::Key_Space);
        ASSERT_TRUE(ui->waitForOpenSheet(sheet));
        // Nothing taps the address field, so the sheet itself has to put the keyboard there when
        // it opens.
        if (c.invite)
            ui->typeText(QStringLiteral("keys%1@example.com").arg(invited));
        ASSERT_TRUE(tabTo(choice)) << "Tab never reaches the role";
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(ui->find(choice));
        ASSERT_TRUE(spoken);
        EXPECT_EQ(spoken->role(), QAccessible::ComboBox);
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Role"));
        const QString firstOption = choice + QStringLiteral("-option-0");
        for (const Qt::Key key : c.keys) {
            // Space opens a closed list but picks an option in an open one, so this has to be
            // decided before the key is pressed. In the last case the first Space opens the list
            // and the second picks.
            const bool opens = key == Qt::Key_Space && !shown(firstOption);
            ui->pressKey(key);
            if (opens) {
                ASSERT_TRUE(ui->waitFor([&] { return shown(firstOption); }));
                ASSERT_TRUE(ui->waitForScreen());
                ui->saveScreenshot(choice + QStringLiteral("-open"));
            }
        }
        // Holds at once for the cases that never open the list. For the others Tab must wait until
        // the list has closed.
        ASSERT_TRUE(ui->waitFor([&] { return !shown(firstOption); }));
        // Checked before sending, so a failure here points at the choice and one further down at
        // the request.
        EXPECT_EQ(QQmlProperty::read(ui->find(choice + QStringLiteral("-description")), "text").toString(),
                  ProjectRoleText::description(c.chosen));
        ASSERT_TRUE(tabTo(c.invite ? QStringLiteral("send-invite") : QStringLiteral("save-member-role")));
        ui->pressKey(Qt::Key_Space);
        if (c.invite) {
            ++invited;
            ASSERT_TRUE(ui->waitFor([&] { return people()->invites()->count() == invited; }));
            const QList<PendingInvite> invites = people()->state().team.invites;
            ASSERT_EQ(invites.size(), invited);
            // Found by address, because the order of the list is not relied upon. The counter was
            // raised above, so the address just typed carries invited - 1.
            const auto sent = std::find_if(invites.cbegin(), invites.cend(), [&](const PendingInvite &i) {
                return i.email == QStringLiteral("keys%1@example.com").arg(invited - 1);
            });
            ASSERT_NE(sent, invites.cend());
            EXPECT_EQ(sent->role, c.chosen);
        } else {
            ASSERT_TRUE(ui->waitFor([&] { return server.teams().roleOf(viewer.userId, kPeopleProject) == ProjectRoleText::name(c.chosen); }))
                << server.teams().roleOf(viewer.userId, kPeopleProject).value_or(QString()).toStdString();
        }
        // Both branches end with the sheet gone, so the next round does not replace the container
        // while it is still closing.
        ASSERT_TRUE(ui->waitFor([&] { return ui->find(sheet) == nullptr; }));
    }
}

TEST_F(PeopleScreensTest, RowsAndButtonsNameWhatTheyAreAbout) {
    join(viewer, ProjectRole::viewer);
    invite(owner, kPeopleProject, QStringLiteral("pending@example.com"), ProjectRole::viewer);
    status->signIn();
    newContainer(owner);
    ASSERT_TRUE(loadPage());
    // Members and invitations fill separate models, so both must be complete before their rows are
    // looked up.
    ASSERT_TRUE(ui->waitFor([&] { return people()->invites()->count() == 1 && people()->members()->count() == 2; }));
    ui->settle(100);
    // A screen reader hears each member's role with the name, and whose invitation a button withdraws.
    const QString member = QQmlProperty::read(ui->find(QStringLiteral("member-") + viewer.userId), "accessibleName").toString();
    // Only the ending is compared, which leaves the wording of the name in front of the role free.
    EXPECT_TRUE(member.endsWith(QStringLiteral(", Viewer"))) << member.toStdString();
    // The id is given out by the server, so the item's name has to be built from the loaded state.
    const QString revoke = QStringLiteral("revoke-invite-") + people()->state().team.invites.first().id;
    EXPECT_EQ(QQmlProperty::read(ui->find(revoke), "accessibleName").toString(),
              QStringLiteral("Withdraw the invitation to pending@example.com"));
}

// Holds an invitation at the server and checks, while it is under way, that the buttons and rows
// for other people do not respond either.
TEST_F(PeopleScreensTest, WhileSendingEveryControlIsLocked) {
    join(viewer, ProjectRole::viewer);
    invite(owner, kPeopleProject, QStringLiteral("pending@example.com"), ProjectRole::viewer);
    status->signIn();
    newContainer(owner);
    ASSERT_TRUE(loadPage());
    const QString inviteRoute = QStringLiteral("POST /api/v1/tovrin/projects/:projectId/invites");
    server.hold(inviteRoute);
    bool answered = false;
    // The lambda captures nothing and takes what it needs as parameters. The closure is a
    // temporary that dies with this statement, while the coroutine is still suspended; parameters
    // live in the coroutine's frame, captures would not.
    [](ProjectMembersNotifier *p, bool &answered) -> QCoro::Task<> {
        auto inviting = p->invite(QStringLiteral("x@example.com"), QStringLiteral("Website"), ProjectRole::viewer);
        co_await inviting;
        answered = true;
    }(people(), answered);
    waitForHeld(inviteRoute);
    ui->settle(50);
    const QString revoke = QStringLiteral("revoke-invite-") + people()->state().team.invites.first().id;
    EXPECT_FALSE(QQmlProperty::read(ui->find(revoke), "interactive").toBool());
    EXPECT_FALSE(QQmlProperty::read(ui->find(QStringLiteral("member-") + viewer.userId), "interactive").toBool());

    server.release(inviteRoute);
    // The coroutine writes to a local through a reference, so it has to finish before the test
    // returns.
    ASSERT_TRUE(ui->waitFor([&] { return answered; }));
}

// Nobody joins the project here, so the section has only the owner to show and offers to invite
// somebody.
TEST_F(PeopleScreensTest, TheTeamSectionFollowsTheRole) {
    status->signIn();
    newContainer(owner);
    ASSERT_TRUE(loadSection());
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("project-people")); }))
        << "an unshared project of a signed-in user may be shared";
    EXPECT_EQ(QQmlProperty::read(ui->find(QStringLiteral("project-people")), "subtitle").toString(),
              QStringLiteral("Invite somebody to Website"));
    EXPECT_TRUE(shown(QStringLiteral("project-releases")));
    EXPECT_TRUE(shown(QStringLiteral("project-activity")));
    EXPECT_FALSE(shown(QStringLiteral("project-read-only")));

    // The screen is not loaded again, so the section has to follow the change of status by itself.
    status->signOut();
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("project-team-signed-out")); }));
    EXPECT_FALSE(shown(QStringLiteral("project-people")));
}

// Three widths in two themes make six rounds, each with six pictures: the page as three accounts,
// the two sheets and the team section. The project has one account in every role and a pending
// invitation, so that the page has something to show in its lists.
TEST_F(PeopleScreensTest, Screenshots) {
    join(member, ProjectRole::maintainer);
    join(viewer, ProjectRole::viewer);
    invite(owner, kPeopleProject, QStringLiteral("pending@example.com"), ProjectRole::contributor);
    status->signIn();
    // 719 and 720 are neighbours, so a layout that changes at 720 is pictured on both sides of the
    // step.
    for (const int width : {719, 720, 1200})
        for (const bool dark : {false, true}) {
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            const QSize size(width, 800);
            // The pairs hold pointers, so the accounts themselves are not copied.
            for (const auto &[who, name] : {std::pair{&owner, "owner"}, std::pair{&member, "maintainer"}, std::pair{&viewer, "viewer"}}) {
                newContainer(*who);
                ASSERT_TRUE(loadPage(size, dark));
                snap(QStringLiteral("people-") + QLatin1String(name), suffix);
            }
            newContainer(owner);
            ASSERT_TRUE(loadPage(size, dark));
            tap(QStringLiteral("invite-member"));
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("invite-member-sheet")));
            {
                // The address field spans the sheet, not the width of its hint.
                auto *sheet = ui->find(QStringLiteral("invite-member-sheet"));
                auto *field = ui->find(QStringLiteral("invite-email"));
                ASSERT_TRUE(sheet && field);
                // The share is measured against the sheet, so it holds at any window width: in a
                // sheet 500 wide the field has to be wider than 300.
                EXPECT_GT(field->width(), sheet->width() * 0.6) << suffix.toStdString();
            }
            snap(QStringLiteral("people-invite-sheet"), suffix);
            // A new container discards the page together with its open invitation sheet, so the
            // member sheet is pictured on a fresh page.
            newContainer(owner);
            ASSERT_TRUE(loadPage(size, dark));
            tap(QStringLiteral("member-") + member.userId);
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("member-role-sheet")));
            snap(QStringLiteral("people-member-sheet"), suffix);
            newContainer(owner);
            ASSERT_TRUE(loadSection(QSize(width, 500), dark));
            ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("project-people")); }));
            snap(QStringLiteral("team-section"), suffix);
        }
}
