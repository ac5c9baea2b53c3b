/*
 * Starts the whole application with a fresh database and walks the focus feature as a user would:
 * the empty tab, the timer card once projects exist, and the session page opened for one project.
 * Projects are created through the service in the app's own container, so the screens and the
 * notifier read here must react to the same state.
 */
#include "app/app_fixture.h"

#include "core/theme/app_fonts.h"
#include "features/focus/presentation/focus_notifier.h"
#include "features/projects/project_providers.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

// The focus tab and the focus-session page inside the real application root, on its own state
// container and database.
TEST(FocusInTheApp, TheTabAndThePageReadTheAppsNotifier) {
    registerAppFonts();
    AppFixture f;
    ASSERT_TRUE(f.load({1000, 760}));
    // Navigation waits until the start screen is up, so the route change is made in a running
    // interface.
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));

    f.router()->go("/focus");
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("focus-screen") && f.shows("focus-empty"); }))
        << "a fresh database has no active project";
    FocusNotifier &notifier = f.scope->container().read(focusNotifierProvider);
    EXPECT_FALSE(notifier.hasActiveProjects());

    ProjectService &projects = f.scope->container().read(projectServiceProvider);
    await(projects.create(QColor(0xFF2563EB), QString(), QStringLiteral("First")));
    const Project second = await(projects.create(QColor(0xFF10B981), QString(), QStringLiteral("Second")));
    ASSERT_TRUE(f.ui.waitFor([&] { return notifier.hasActiveProjects() && f.shows("focus-timer-card"); }));
    // The second project must not be selected yet; otherwise the selection check after opening its
    // page would prove nothing.
    EXPECT_NE(notifier.selectedProjectId(), second.id());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.find("focus-header") && f.find("focus-header")->height() > 60; }))
        << "the title and subtitle are laid out";
    // Gives the layout time to come to rest before the picture is taken. The pictures are only
    // saved here, not compared with anything.
    f.ui.settle(150);
    f.ui.saveScreenshot(QStringLiteral("focus-in-app-1000"));

    // The page opened for a project selects it.
    ASSERT_TRUE(f.router()->pushNamed(QStringLiteral("focus-session"), QVariantMap(),
                                      QVariantMap{{QStringLiteral("projectId"), second.id()}}));
    ASSERT_TRUE(f.ui.waitFor([&] { return notifier.selectedProjectId() == second.id(); }));
    f.ui.settle(400);
    f.ui.saveScreenshot(QStringLiteral("focus-session-page-1000"));
}
