/*
 * Checks the way from a location text to a screen and back, and the page stack that rests on it.
 * RouteTable::match turns a location into a screen, a tab branch and arguments; locationFor builds
 * a text that match reads back to the same values. Router keeps the pages: go leaves a single
 * page, pushNamed puts one on top and pop takes it off. The tabs live inside one shell page, where
 * each remembers its own location.
 */
#include "core/models/app_bootstrap.h"
#include "core/router/route_table.h"
#include "core/router/router.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

using namespace tovrin;

namespace {

struct MatchCase {
    const char *location;
    const char *screen; // empty: no route
    // The tab's index, 0 to 4, for screens inside the shell; -1 for the other screens and where
    // nothing matches.
    int branch;
    QVariantMap arguments;
};

} // namespace

TEST(RouteTable, LocationsResolveToTheirScreensAndArguments) {
    // Path parameters show the order of work. "a%2Fb" is split while still encoded, so it stays
    // one segment and becomes "a/b"; decoded first, it would look like /project/a/b, which has no
    // route. "x%2541" becomes "x%41"; a second decoding would make it "xA". In a query a plus
    // reads as a space, so "A+B" gives "A B". /focus and /focus-session share a screen and differ
    // by the form argument. A missing name becomes "this project" for activity and members, while
    // releases leaves name out altogether.
    const QList<MatchCase> cases = {
        {"/", "DashboardScreen", 0, {}},
        {"/projects", "ProjectsScreen", 1, {}},
        {"/planner", "PlannerScreen", 2, {}},
        {"/focus", "FocusScreen", 3, {{"form", "tab"}}},
        {"/repos", "ReposScreen", 4, {}},
        {"/onboarding", "OnboardingScreen", -1, {}},
        {"/settings", "SettingsScreen", -1, {}},
        {"/project/p1", "ProjectDetailScreen", -1, {{"id", "p1"}}},
        {"/project-settings/p1", "ProjectSettingsScreen", -1, {{"id", "p1"}}},
        {"/focus-session", "FocusScreen", -1, {{"form", "page"}}},
        {"/focus-session?projectId=p9", "FocusScreen", -1, {{"form", "page"}, {"projectId", "p9"}}},
        {"/weekly-review", "WeeklyReviewScreen", -1, {}},
        {"/account", "AccountScreen", -1, {}},
        {"/invite/abc", "InviteScreen", -1, {{"token", "abc"}}},
        {"/release/r1", "ReleaseApprovalScreen", -1, {{"id", "r1"}}},
        {"/approval-chain/p1", "ApprovalChainScreen", -1, {{"id", "p1"}}},
        {"/project-releases/p1?name=Apollo", "ProjectReleasesScreen", -1, {{"id", "p1"}}},
        {"/project-versions/p1", "ProjectVersionsScreen", -1, {{"id", "p1"}}},
        {"/project-activity/p1", "ActivityScreen", -1, {{"id", "p1"}, {"name", "this project"}}},
        {"/project-activity/p1?name=Apollo%20Two", "ActivityScreen", -1, {{"id", "p1"}, {"name", "Apollo Two"}}},
        {"/project-members/p1", "ProjectMembersScreen", -1, {{"id", "p1"}, {"name", "this project"}}},
        {"/project-members/p1?name=A+B&other=x", "ProjectMembersScreen", -1, {{"id", "p1"}, {"name", "A B"}}},
        // Trailing slashes do not matter; unknown query parameters are ignored.
        {"/projects/", "ProjectsScreen", 1, {}},
        {"/settings?tab=2", "SettingsScreen", -1, {}},
        // Path parameters are split first and decoded once.
        {"/project/a%2Fb", "ProjectDetailScreen", -1, {{"id", "a/b"}}},
        {"/project/x%2541", "ProjectDetailScreen", -1, {{"id", "x%41"}}},
        {"/invite/%C3%A9t%C3%A9", "InviteScreen", -1, {{"token", QString::fromUtf8("été")}}},
        // Nothing matches these.
        {"/project", "", -1, {}},
        {"/project/", "", -1, {}},
        {"/project/a/b", "", -1, {}},
        {"/nowhere", "", -1, {}},
        {"projects", "", -1, {}},
        {"", "", -1, {}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.location);
        const RouteMatch m = RouteTable::match(QString::fromUtf8(c.location));
        EXPECT_EQ(m.screen(), QString::fromUtf8(c.screen));
        // An empty screen in the table stands for no route, so found() is checked against its
        // first character.
        EXPECT_EQ(m.found(), *c.screen != '\0');
        EXPECT_EQ(m.branch(), c.branch);
        if (m.found()) {
            EXPECT_EQ(m.arguments, c.arguments);
        }
    }
}

TEST(RouteTable, NamedLocationsEncodeEachParameterAndMatchBackToTheSameValues) {
    // Holds characters that mean something in a location: unescaped, the slash would split the
    // segment, and ? or # would end the path.
    const QString awkward = QStringLiteral("a/b?c#d %e+f");
    const QString location = RouteTable::locationFor("project-members", {{"id", awkward}}, {{"name", "R&D = 100%"}});
    // The percent sign itself becomes %25, so that decoding once restores it, and & becomes %26,
    // or it would end the name value and start another parameter.
    EXPECT_EQ(location, "/project-members/a%2Fb%3Fc%23d%20%25e%2Bf?name=R%26D%20%3D%20100%25");
    const RouteMatch m = RouteTable::match(location);
    EXPECT_EQ(m.name(), "project-members");
    EXPECT_EQ(m.arguments.value("id"), awkward);
    EXPECT_EQ(m.arguments.value("name"), "R&D = 100%");

    EXPECT_EQ(RouteTable::locationFor("settings", {}), "/settings");
    EXPECT_EQ(RouteTable::locationFor("focus-session", {}, {{"projectId", "p1"}}), "/focus-session?projectId=p1");
    // Failure is an empty location, not an exception. An empty id is refused like a missing one:
    // it would give "/project/", which matches nothing.
    EXPECT_TRUE(RouteTable::locationFor("no-such-route", {}).isEmpty());
    EXPECT_TRUE(RouteTable::locationFor("project-detail", {}).isEmpty()) << "a missing path parameter";
    EXPECT_TRUE(RouteTable::locationFor("project-detail", {{"id", ""}}).isEmpty());
}

TEST(Router, InitialLocationFollowsTheOnboardingFlagReadOnce) {
    for (const bool onboarded : {false, true}) {
        auto bootstrap = std::make_shared<AppBootstrap>(AppBootstrap{onboarded});
        ProviderContainer container({ProviderOverride::of(appBootstrapProvider, bootstrap)});
        Router &router = container.read(routerProvider);
        // The container shares this object, so the router could see the flip. The location must
        // still follow the value at the time it was built: with onboarded true the flag is now
        // false, and the router stays at "/".
        bootstrap->onboardingComplete = !onboarded;
        EXPECT_EQ(router.location(), onboarded ? "/" : "/onboarding");
        ASSERT_EQ(router.pages().size(), 1);
        EXPECT_EQ(router.pages().first().kind, onboarded ? RouterPage::Kind::Shell : RouterPage::Kind::Page);
        EXPECT_EQ(&container.read(routerProvider), &router) << "built once";
    }
    ProviderContainer bare;
    // The router's builder needs the bootstrap entry, and that entry's failure comes out through
    // the read of the router.
    EXPECT_THROW(bare.read(routerProvider), ProviderNotOverridden);
}

TEST(Router, GoingToATabFromAPushedPageShowsTheShellOnThatTab) {
    Router router("/");
    // Watches the model while pages come and go, and ends the run at the first breach of Qt's
    // model rules.
    QAbstractItemModelTester tester(router.pageModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The key tells a page that was kept from a new one of the same kind, which kind and location
    // alone cannot.
    const quint64 shellKey = router.pages().first().key;
    // The map type is spelled out because pushNamed also takes a QVariantMap, and a bare brace
    // list could fit either.
    ASSERT_TRUE(router.pushNamed("project-detail", QMap<QString, QString>{{"id", "p1"}}));
    ASSERT_TRUE(router.pushNamed("settings", QMap<QString, QString>{}));
    EXPECT_EQ(router.location(), "/settings");
    EXPECT_TRUE(router.canPop());

    // Going to a tab drops both pushed pages at once and reuses the shell underneath them.
    router.go("/planner");
    ASSERT_EQ(router.pages().size(), 1);
    EXPECT_EQ(router.pages().first().kind, RouterPage::Kind::Shell);
    EXPECT_EQ(router.pages().first().key, shellKey) << "the same shell, so every tab keeps its page";
    EXPECT_EQ(router.currentBranch(), 2);
    EXPECT_EQ(router.location(), "/planner");
    EXPECT_FALSE(router.canPop());

    router.go("/focus-session");
    ASSERT_EQ(router.pages().size(), 1);
    // Without a projectId in the query the key is absent from the arguments, not present with an
    // empty value.
    EXPECT_EQ(router.pages().first().match.arguments, (QVariantMap{{"form", "page"}})) << "no project chosen";
    router.go("/focus");
    EXPECT_EQ(router.currentBranch(), 3);
}

TEST(Router, TabsKeepTheirLocationAcrossSwitchesAndReselectingResetsThem) {
    Router router("/");
    router.go("/projects?filter=open");
    // Switching by index keeps what the tab being left had open, its query included.
    router.goBranch(0);
    EXPECT_EQ(router.location(), "/");
    router.goBranch(1);
    EXPECT_EQ(router.location(), "/projects?filter=open") << "left where the user left it";
    // With true the tab returns to its root, so "?filter=open" is gone.
    router.goBranch(1, true);
    EXPECT_EQ(router.location(), "/projects");
    EXPECT_EQ(router.branchMatch(1).location, "/projects");
}

TEST(Router, PushPopAndUnknownLocations) {
    Router router("/");
    QAbstractItemModelTester tester(router.pageModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A refused push returns false and leaves the stack alone, whether the name is unknown or, as
    // with invite, its path parameter is missing.
    EXPECT_FALSE(router.pushNamed("no-such-route", QMap<QString, QString>{}));
    EXPECT_FALSE(router.pushNamed("invite", QMap<QString, QString>{}));
    EXPECT_EQ(router.pages().size(), 1);

    ASSERT_TRUE(router.pushNamed("project-activity", QVariantMap{{"id", "p 1"}}, QVariantMap{}));
    EXPECT_EQ(router.location(), "/project-activity/p%201");
    // The view picks its component by these names.
    const auto kindAt = [&](int row) {
        return router.pageModel()->data(router.pageModel()->index(row), RouterPageModel::KindRole).toString();
    };
    EXPECT_EQ(kindAt(0), "shell");
    EXPECT_EQ(kindAt(1), "page");
    EXPECT_EQ(router.pages().last().match.arguments.value("name"), "this project");
    router.pop();
    // One page was pushed and pop is called twice; the second call finds only the shell and does
    // nothing.
    router.pop();
    EXPECT_EQ(router.pages().size(), 1) << "the last page stays";

    // An unknown location still replaces the stack: the not-found page takes the shell's place and
    // keeps the text that was asked for.
    router.go("/no/such/place");
    ASSERT_EQ(router.pages().size(), 1);
    EXPECT_EQ(router.pages().first().kind, RouterPage::Kind::NotFound);
    EXPECT_EQ(kindAt(0), "notFound");
    EXPECT_EQ(router.location(), "/no/such/place");
}
