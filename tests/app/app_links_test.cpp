/*
 * Drives the loaded application root from outside and checks where it ends up: by links,
 * command-line arguments, notification taps and changes of the application's state. Most tests
 * build a fixture, load it and wait for the first-frame work before acting; those about early
 * input send it before the load to show that it is kept. Links are routed later, so their tests
 * wait for a location or page, while taps are checked straight after the call.
 */
#include "app/app_fixture.h"
#include "app/startup_probe.h"
#include "features/repos/repos_providers.h"
#include "core/utils/app_logger.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

struct LinkCase {
    const char *link;
    const char *location; // where the link leads; "/" means it was ignored
};

} // namespace

TEST(AppLinks, LinksRouteAfterTheNextFrameAndMalformedOnesAreIgnored) {
    // For an invitation the first non-empty segment is the token and the rest is dropped:
    // "//abc/def" gives "/invite/abc". The github links must match as a whole, so
    // "/connected/again" is ignored. An encoded slash stays encoded, which keeps
    // "r1%2F..%2Fwithdraw" one segment instead of a path that climbs.
    const QList<LinkCase> cases = {
        {"tovrin://invite/abc", "/invite/abc"},
        {"tovrin://invite//abc/def", "/invite/abc"},
        {"tovrin://release/r1", "/release/r1"},
        {"tovrin://release/0f8fad5b-d9cb-469f-a165-70867728950e", "/release/0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"tovrin://github/connected", "/repos"},
        {"tovrin://github/failed", "/repos"},
        // Damaged values still open their page, as one encoded segment; the page says it
        // cannot open them.
        {"tovrin://release/..", "/release/.."},
        {"tovrin://release/r1%2F..%2Fwithdraw", "/release/r1%2F..%2Fwithdraw"},
        {"tovrin://release/r%3Fx", "/release/r%3Fx"},
        {"tovrin://invite/a%20b", "/invite/a%20b"},
        {"tovrin://invite/a.b~c", "/invite/a.b~c"},
        // Ignored: no token, other hosts, paths and schemes.
        {"tovrin://invite/", "/"},
        {"tovrin://invite", "/"},
        {"tovrin://github/connected/again", "/"},
        {"tovrin://github/", "/"},
        {"https://invite/abc", "/"},
        {"tovrin://elsewhere/abc", "/"},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.link);
        // Each case gets a new root, so the location starts at "/" and a page opened by one link
        // cannot pass for the result of the next.
        AppFixture f;
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.waitForFirstFrameWork());
        f.state()->handleAppLink(QUrl(QString::fromUtf8(c.link)));
        EXPECT_EQ(f.router()->location(), "/") << "navigation waits for the next frame";
        if (QString::fromLatin1(c.location) != "/") {
            ASSERT_TRUE(f.ui.waitFor([&] { return f.router()->location() == c.location; }))
                << f.router()->location().toStdString();
        } else {
            // An ignored link gives no event to wait for, so the test lets some time pass and then
            // checks that nothing moved and no page was added.
            f.ui.settle(50);
            EXPECT_EQ(f.router()->location(), "/");
            EXPECT_EQ(f.router()->pages().size(), 1);
        }
    }
}

TEST(AppLinks, ADamagedLinkOpensItsPageInTheStateThatSaysSo) {
    AppFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.waitForFirstFrameWork());
    // The characters are harmless; it is the length of 600 that the page turns down. The token
    // still reaches the page whole, so the refusal is the page's and not the router's.
    const QString longToken(600, u'a');
    f.state()->handleAppLink(QUrl(QStringLiteral("tovrin://invite/") + longToken));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("invite-state"); }));
    EXPECT_EQ(QQmlProperty::read(f.find("invite-screen"), "token").toString(), longToken);
    EXPECT_EQ(QQmlProperty::read(f.find("invite-state"), "title").toString(), "Could not open this invitation");

    f.state()->handleAppLink(QUrl(QStringLiteral("tovrin://release/r1%2F..%2Fwithdraw")));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("release-missing"); }));
    // The page receives the decoded value, slashes included, although the route carried it as one
    // encoded segment. It shows its missing state for such an id.
    EXPECT_EQ(QQmlProperty::read(f.find("release-approval-screen"), "approvalId").toString(), "r1/../withdraw");
    EXPECT_EQ(QQmlProperty::read(f.find("release-missing"), "title").toString(), "Cannot open this release");
}

// Links as another program hands them over, damaged on the way (a broken escape, a space, a
// quote): each still opens the invitation page, which says it cannot open it.
TEST(AppLinks, ADamagedLinkFromTheCommandLineStillOpensItsPage) {
    // A percent sign without two hex digits after it is taken literally and encoded: "abc%ZZ"
    // becomes "abc%25ZZ" and the trailing one in "r1%" becomes "%25". The space and the quote
    // become "%20" and "%22".
    const QList<LinkCase> cases = {
        {"tovrin://invite/abc%ZZ", "/invite/abc%25ZZ"},
        {"tovrin://invite/abc def", "/invite/abc%20def"},
        {"tovrin://invite/ab\"c", "/invite/ab%22c"},
        {"tovrin://release/r1%", "/release/r1%25"},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.link);
        AppFixture f;
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.waitForFirstFrameWork());
        f.links->receiveArguments({QString::fromUtf8(c.link)});
        ASSERT_TRUE(f.ui.waitFor([&] { return f.router()->location() == c.location; }))
            << f.router()->location().toStdString();
    }
}

TEST(AppLinks, TheStartUpProbeNamesTheRouteNeverItsValues) {
    // A known route is printed as its pattern, so an invitation token stays out of the output; a
    // path that matches no route is printed as "?" and not echoed.
    const struct {
        const char *location;
        const char *printed;
    } cases[] = {
        {"/invite/secret-token-123", "/invite/:token"},
        {"/release/r1", "/release/:id"},
        {"/", "/"},
        {"/no/such/page", "?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartupProbe::routeOf(QString::fromUtf8(c.location)), QString::fromUtf8(c.printed)) << c.location;
}

TEST(AppLinks, StartArgumentsAndForwardedLinksReachTheRoot) {
    AppFixture f;
    // The command line of this start arrives before the root listens.
    f.links->receiveArguments({"--verbose", "not a link", "tovrin://invite/abc"});
    // Loading makes the root take up the arguments received earlier. The first two are not links
    // and are passed over; only the invitation is routed.
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("invite-screen"); }));
    EXPECT_EQ(QQmlProperty::read(f.find("invite-screen"), "token").toString(), "abc");

    // A later start forwards its command line.
    f.links->receiveArguments({"tovrin://github/connected"});
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("repos-screen"); }));
    EXPECT_EQ(f.router()->pages().size(), 1) << "going to the tab replaces the invitation page";
    // Besides opening the tab, the link records the outcome of the authorization. The sequence is
    // 1 because this is the first return in this scope.
    const auto &returned = f.scope->container().read(githubAuthorizationReturnProvider).state();
    EXPECT_EQ(returned.sequence, 1u);
    EXPECT_EQ(returned.result, GitHubAuthorizationResult::connected);

    // A release link from a later start opens that request over the tab.
    f.links->receiveArguments({"tovrin://release/r1"});
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("release-approval-screen"); }));
    EXPECT_EQ(f.router()->location(), "/release/r1");
    EXPECT_EQ(QQmlProperty::read(f.find("release-approval-screen"), "approvalId").toString(), "r1");
    // Popping leads back to the tab, which shows that the release page was put on top of it and
    // did not replace it.
    f.router()->pop();
    ASSERT_TRUE(f.ui.waitFor([&] { return f.router()->location() == "/repos"; }));

    f.state()->leaveScreen();
    f.links->receiveArguments({"tovrin://release/r2"});
    f.ui.settle(50);
    EXPECT_EQ(f.router()->location(), "/repos") << "a root that left the screen routes nothing";
}

TEST(AppLinks, NotificationTaps) {
    AppFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.waitForFirstFrameWork());
    // Starting from the settings page makes an ignored tap distinguishable from one that falls
    // back to the home page.
    f.router()->pushNamed("settings", QMap<QString, QString>{});

    // A task tap needs a non-empty project id, a block id counts only together with its type, and
    // an unknown type does nothing.
    f.state()->handleNotificationTap(NotificationPayload{{"type", "task"}, {"projectId", ""}, {"taskId", "t1"}});
    f.state()->handleNotificationTap(NotificationPayload{{"blockId", "b1"}});
    f.state()->handleNotificationTap(NotificationPayload{{"type", "other"}});
    EXPECT_EQ(f.router()->location(), "/settings") << "nothing usable in these taps";

    f.state()->handleNotificationTap(NotificationPayload{{"type", "block"}, {"blockId", "b1"}});
    EXPECT_EQ(f.router()->location(), "/planner");
    // One page is left, so the tap replaced the settings page instead of stacking the planner on
    // it.
    EXPECT_EQ(f.router()->pages().size(), 1);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("planner-screen"); }));

    // A tap reaches the root through the reminder service once its handler is set.
    f.scope->container().read(reminderServiceProvider).receiveTap("type=task&taskId=t1&projectId=p%201");
    // The payload value "p%201" is decoded to "p 1", encoded again for the route and decoded once
    // more for the page.
    EXPECT_EQ(f.router()->location(), "/project/p%201");
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("project-detail-screen"); }));
    EXPECT_EQ(QQmlProperty::read(f.find("project-detail-screen"), "projectId").toString(), "p 1");
}

TEST(FirstFrameWork, StepsRunInOrderAndAFailingReminderStartDoesNotStopTheRest) {
    for (const bool failInit : {false, true}) {
        SCOPED_TRACE(failInit ? "reminder service fails" : "all well");
        AppFixture f(true, SyncActivity::LocalOnly, failInit);
        QStringList warnings;
        AppLogger::setListener([&](AppLogger::Level level, const QString &m) {
            if (level == AppLogger::Level::Warning)
                warnings.append(m);
        });
        // A tap that launched the application waits for the handler.
        f.scope->container().read(reminderServiceProvider).receiveTap("type=block&blockId=b1");
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.waitForFirstFrameWork());
        // The listener writes to a local list that is destroyed before the fixture, so it is
        // removed before the fixture's teardown.
        AppLogger::setListener({});
        // The list is the same in both runs: a failing start is still logged as attempted, and the
        // tap handler is set regardless.
        EXPECT_EQ(*f.log, (QStringList{"reminder init", "tap handler", "reminder sync", "sync status"}));
        EXPECT_EQ(f.router()->location(), "/planner") << "the waiting tap is delivered with the handler";
        if (failInit) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_EQ(warnings[0], "First-frame work: reminder service failed: no notification service");
        } else {
            EXPECT_TRUE(warnings.isEmpty());
        }
    }
}

TEST(FirstFrameWork, ReturningToTheForegroundAsksForASync) {
    for (const SyncActivity activity : {SyncActivity::LocalOnly, SyncActivity::Idle}) {
        AppFixture f(true, activity);
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.waitForFirstFrameWork());
        // Counted from here because the first-frame work may already have run a cycle.
        const int cyclesBefore = f.sync->cycles;
        f.state()->didChangeAppLifecycleState(Qt::ApplicationInactive);
        f.state()->didChangeAppLifecycleState(Qt::ApplicationHidden);
        EXPECT_EQ(f.sync->cycles, cyclesBefore);
        f.state()->didChangeAppLifecycleState(Qt::ApplicationActive);
        // Becoming active starts one cycle when sync is idle and none when the data is local only.
        EXPECT_EQ(f.sync->cycles - cyclesBefore, activity == SyncActivity::LocalOnly ? 0 : 1);
        // Lets a started cycle finish before the fixture is torn down.
        ASSERT_TRUE(f.ui.waitFor([&] { return !f.sync->syncing(); }));
    }
}
