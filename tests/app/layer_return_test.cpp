// Where the keyboard is after a layer closes, in the whole program (its router, its pages, its
// focus follower): the cases the screens alone do not show.
#include "app/app_fixture.h"

#include "core/theme/app_fonts.h"
#include "features/projects/project_providers.h"
#include "support/database_quiet.h"

#include <gtest/gtest.h>

#include <QColor>

#include <functional>

using namespace tovrin;
using namespace tovrin::test;

namespace {

QString whereFocused(QmlHarness &ui) {
    for (QQuickItem *at = ui.window()->activeFocusItem(); at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            return at->objectName();
    }
    return QStringLiteral("nothing");
}

} // namespace

// "New version" opened from the keyboard on a project's versions page gives the keyboard back to
// its button however it closes (Escape, Cancel, a version added with Enter), never to nothing.
TEST(LayerReturn, TheNewVersionDialogGivesTheKeyboardBackToItsButton) {
    registerAppFonts();
    AppFixture f;
    ProjectService &projects = f.scope->container().read(projectServiceProvider);
    const QString projectId = await(projects.create(QColor(0xFF2563EB), QString(), QStringLiteral("Website"))).id();
    QmlHarness &ui = f.ui;
    ASSERT_TRUE(f.load({1280, 800}));
    ASSERT_TRUE(ui.waitFor([&] { return f.shows("dashboard-screen"); }));
    ASSERT_TRUE(f.router()->pushNamed(QStringLiteral("project-versions"), QVariantMap{{QStringLiteral("id"), projectId}}));
    ASSERT_TRUE(ui.waitFor([&] { return f.shows("versions-screen") && f.shows("new-version"); }));
    ASSERT_TRUE(waitForQuietDatabase(*f.scope->container().get(appDatabaseProvider)) && ui.waitForScreen());
    const struct {
        const char *what;
        std::function<void()> close;
    } cases[] = {
        {"Escape", [&] { ui.pressKey(Qt::Key_Escape); }},
        {"Cancel",
         [&] {
             for (int i = 0; i < 6 && !ui.find("new-version-cancel")->hasActiveFocus(); ++i)
                 ui.pressKey(Qt::Key_Tab);
             ui.pressKey(Qt::Key_Space);
         }},
        {"added with Enter",
         [&] {
             ui.typeText(QStringLiteral("1.0"));
             ui.pressKey(Qt::Key_Return);
             ui.pressKey(Qt::Key_Return);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QQuickItem *opener = f.find("new-version");
        opener->forceActiveFocus(Qt::TabFocusReason);
        ui.pressKey(Qt::Key_Space);
        ASSERT_TRUE(ui.waitFor([&] { return whereFocused(ui) == QLatin1String("new-version-name-input"); }));
        ASSERT_TRUE(ui.waitForScreen());
        c.close();
        ASSERT_TRUE(ui.waitFor([&] { return !ui.findObject("version-create-dialog"); }));
        ASSERT_TRUE(waitForQuietDatabase(*f.scope->container().get(appDatabaseProvider)) && ui.waitForScreen());
        EXPECT_TRUE(opener->hasActiveFocus()) << "the keyboard is on " << whereFocused(ui).toStdString();
    }
}
