// What the start builds: Home and the frame around it, and nothing that waits behind it until
// it is first opened.
#include "app/app_fixture.h"
#include "core/router/route_table.h"
#include "features/account/account_ui_providers.h"
#include "features/account/presentation/auth_flow.h"
#include "features/account/presentation/auth_notifier.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tovrin;
using namespace tovrin::test;

TEST(StartupContent, TheSignInPageIsBuiltWhenFirstOpenedAndStartsAtTheOpeningsStep) {
    AppFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
    EXPECT_EQ(f.find("auth-screen"), nullptr) << "nobody opened the sign-in page";
    // Nor the other tabs or pushed pages.
    for (const char *name : {"projects-screen", "planner-screen", "settings-screen", "account-screen"})
        EXPECT_EQ(f.find(QString::fromLatin1(name)), nullptr) << name;

    AuthFlow &flow = *f.scope->container().get(authFlowProvider);
    AuthNotifier &form = *f.scope->container().get(authFormProvider);
    // The page is made by this opening: it still starts the flow at the step asked for.
    flow.open(AuthStep::SignUpEmail);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("auth-screen") && form.step() == AuthStep::SignUpEmail; }));
    flow.close(false);
    ASSERT_TRUE(f.ui.waitFor([&] { return !f.shows("auth-screen"); }));
    EXPECT_NE(f.find("auth-screen"), nullptr) << "kept, hidden, once built";
    flow.open(AuthStep::SignIn);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("auth-screen") && form.step() == AuthStep::SignIn; }));
}

// A screen is loaded by its file's address: every screen a route names has a file there.
TEST(StartupContent, EveryRoutedScreenHasItsFile) {
    QmlHarness ui;
    QObject *page = ui.loadInline("import QtQuick\nimport Tovrin.App\nRoutePage { }");
    ASSERT_NE(page, nullptr);
    const auto sourceOf = [&](const QString &screen) {
        QVariant source;
        QMetaObject::invokeMethod(page, "sourceOf", Q_RETURN_ARG(QVariant, source), Q_ARG(QVariant, screen));
        return source.toString();
    };
    for (const RouteDefinition &route : RouteTable::routes()) {
        const QString source = sourceOf(route.screen);
        ASSERT_TRUE(source.startsWith(QLatin1String("qrc:/"))) << route.screen.toStdString();
        EXPECT_TRUE(QFile::exists(source.mid(3))) << source.toStdString();
    }
    EXPECT_EQ(sourceOf(QStringLiteral("NoSuchScreen")), QString());
}
