/*
 * Runs the onboarding pages inside the whole app and checks each outcome in several places: the
 * items on screen, the notifier's state, the log of permission requests and the stored completion
 * flag. The AppFixture tests share one opening: build the fixture with false, load a window size,
 * wait for onboarding-screen, then click, swipe or call the notifier. Slides, colours and route
 * changes lag behind a press, so they are waited for before they are compared. The restart test
 * boots Main.qml through the startup gate instead, twice over one profile.
 */
#include "app/app_fixture.h"
#include "app/app_startup_gate.h"
#include "app/boot_fixture.h"
#include "core/utils/app_logger.h"
#include "features/onboarding/domain/onboarding_usecases.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "support/accessible_tree.h"
#include "support/gestures.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Puts a new PreferencesService over the fixture's box at each call, so the answer comes from the
// box and not from a service object the app has been using.
bool flagStored(AppFixture &f) { return PreferencesService(f.preferences->prefsBox()).onboardingComplete(); }

// Hands out a plain pointer that owns nothing: the container in the fixture's scope has to keep
// the notifier alive, so the pointer must not be used once the fixture is gone.
OnboardingNotifier *notifierOf(AppFixture &f) { return f.scope->container().get(onboardingNotifierProvider).get(); }

} // namespace

TEST(OnboardingUsecases, ActionLabelPerPage) {
    // The label changes between pages 2 and 3. Page 4 lies one past the last real page, index 3,
    // and still gets the last page's label.
    const std::vector<std::pair<int, QString>> cases{
        {0, "Next"}, {1, "Next"}, {2, "Next"}, {3, "Allow reminders"}, {4, "Allow reminders"}};
    for (const auto &[page, label] : cases)
        EXPECT_EQ(OnboardingUsecases::actionLabel(page), label) << page;
}

TEST(Onboarding, MainButtonWalksThePagesThenAsksForRemindersAndLandsOnHome) {
    AppFixture f(false);
    ASSERT_TRUE(f.load({720, 860}));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
    EXPECT_EQ(f.router()->location(), "/onboarding");

    const QStringList titles{"Finish what you start", "Plans, checked against evidence", "Aim at a release",
                             "Reminders, if you want them"};
    for (int page = 0; page < 4; ++page) {
        ASSERT_TRUE(f.ui.waitFor([&] { return notifierOf(f)->page() == page; })) << page;
        EXPECT_EQ(f.text(QStringLiteral("onboarding-title-%1").arg(page)), titles[page]);
        EXPECT_EQ(QQmlProperty::read(f.find("onboarding-action"), "label").toString(),
                  page < 3 ? "Next" : "Allow reminders");
        // The shown page is the one the state names, and its dot is the lit one.
        QQuickItem *pages = f.find("onboarding-pages");
        // A page at rest has contentX equal to its index times the page width: with pages 700
        // wide, page 2 rests at 1400. The one pixel of slack absorbs fractional positions, and
        // waiting here keeps the next click from landing mid-slide.
        ASSERT_TRUE(f.ui.waitFor([&] { return qAbs(pages->property("contentX").toReal() - page * pages->width()) < 1; }));
        if (page < 3) {
            EXPECT_FALSE(f.log->contains("reminder permission"));
            f.ui.click(f.find("onboarding-action"));
        }
    }
    // The button's own fill serves as the reference for the lit colour, which keeps the check free
    // of a fixed theme value. Dot 0 is compared too, since a row with every dot lit would pass on
    // dot 3 alone.
    const QColor primary = QQmlProperty::read(f.find("onboarding-action"), "fillColor").value<QColor>();
    EXPECT_TRUE(f.ui.waitFor([&] {
        return QQmlProperty::read(f.find("onboarding-dot-3"), "color").value<QColor>() == primary &&
               QQmlProperty::read(f.find("onboarding-dot-0"), "color").value<QColor>() != primary;
    })) << "the last dot is the lit one";

    f.ui.click(f.find("onboarding-action"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
    EXPECT_EQ(f.log->count("reminder permission"), 1) << "the last page asks for reminders once";
    EXPECT_EQ(f.router()->location(), "/");
    EXPECT_TRUE(flagStored(f));
    EXPECT_EQ(f.find("onboarding-screen"), nullptr);
}

TEST(Onboarding, RefusedOrFailingPermissionStillFinishes) {
    for (const bool fail : {false, true}) {
        AppFixture f(false);
        f.reminderSync->failPermission = fail;
        ASSERT_TRUE(f.load({400, 860}));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
        // Swiping straight to the last page, then the main button.
        notifierOf(f)->goTo(3);
        ASSERT_TRUE(f.ui.waitFor([&] {
            return QQmlProperty::read(f.find("onboarding-action"), "label").toString() == "Allow reminders";
        }));
        f.ui.click(f.find("onboarding-action"));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); })) << "fail=" << fail;
        EXPECT_EQ(f.log->count("reminder permission"), 1);
        EXPECT_TRUE(flagStored(f));
    }
}

TEST(Onboarding, SwipingMovesTheState) {
    AppFixture f(false);
    ASSERT_TRUE(f.load({720, 860}));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
    QQuickItem *pages = f.find("onboarding-pages");
    ASSERT_NE(pages, nullptr);
    f.ui.settle(100);
    const QPointF from = pages->mapToScene(QPointF(pages->width() * 0.8, pages->height() / 2));
    const QPointF to = pages->mapToScene(QPointF(pages->width() * 0.1, pages->height() / 2));
    ASSERT_TRUE(dragUntil(f.ui.window(), from.toPoint(), to.toPoint(), [&] { return pages->property("dragging").toBool(); }, 10))
        << "the pages never took the swipe";
    // The helper stops once the view reports dragging, with the button still held; letting go ends
    // the gesture and lets the view come to rest on a page.
    QTest::mouseRelease(f.ui.window(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    ASSERT_TRUE(f.ui.waitFor([&] { return notifierOf(f)->page() == 1; }));
    EXPECT_EQ(QQmlProperty::read(f.find("onboarding-action"), "label").toString(), "Next");
}

TEST(Onboarding, SkipOnTheFirstPageFinishesWithoutAskingAndASecondPressDoesNothing) {
    AppFixture f(false);
    ASSERT_TRUE(f.load({1200, 860}));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
    OnboardingNotifier *notifier = notifierOf(f);

    // While finishing, both controls are inert and the notifier ignores further presses.
    auto first = notifier->skip();
    // skip() has already set busy when it returns, before its result is awaited. The checks up to
    // the await of first depend on that pending run, so they have to stay ahead of it.
    EXPECT_TRUE(notifier->busy());
    EXPECT_FALSE(await(notifier->skip())) << "busy";
    EXPECT_FALSE(await(notifier->advance())) << "busy";
    EXPECT_EQ(QQmlProperty::read(f.find("onboarding-action"), "loading").toBool(), true);
    EXPECT_EQ(QQmlProperty::read(f.find("onboarding-skip"), "interactive").toBool(), false);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(flagStored(f));
    EXPECT_FALSE(f.log->contains("reminder permission"));
    // Still page 0: the refused advance() did not move the page either.
    EXPECT_EQ(notifier->page(), 0);
}

TEST(Onboarding, SkipButtonStoresTheFlagAndLandsOnHome) {
    AppFixture f(false);
    ASSERT_TRUE(f.load({1200, 860}));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
    ASSERT_TRUE(f.ui.click("onboarding-skip"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
    EXPECT_TRUE(flagStored(f));
    EXPECT_FALSE(f.log->contains("reminder permission"));
}

TEST(Onboarding, AFlagThatCannotBeStoredSaysSoAndAllowsARetry) {
    AppFixture f(false);
    ASSERT_TRUE(f.load({720, 860}));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
    // A folder where the preferences file should be: every write fails.
    const QString path = f.preferences->store().boxPath(LocalDatabase::kPrefsBoxName);
    // The file goes first because mkpath cannot create a folder where a file of that name exists.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    QStringList console;
    AppLogger::setConsolePrinter([&](const QString &line) { console << line; });
    ASSERT_TRUE(f.ui.click("onboarding-skip"));
    const auto warned = [&] {
        return !console.filter(QRegularExpression("^Tovrin: Could not store that onboarding is complete")).isEmpty();
    };
    EXPECT_TRUE(f.ui.waitFor(warned)) << console.join('\n').toStdString();
    AppLogger::setConsolePrinter({});
    const auto errorShown = [&] {
        // The item may not exist yet, hence the null test before isVisible(). Requiring busy to be
        // over as well means the message counts only once the controls can be used again.
        QQuickItem *error = f.find("onboarding-error");
        return !notifierOf(f)->busy() && error && error->isVisible();
    };
    EXPECT_TRUE(f.ui.waitFor(errorShown)) << "never busy forever, and the failure is shown";
    EXPECT_TRUE(f.shows("onboarding-screen")) << "no flag, no Home";
    QQuickItem *error = f.find("onboarding-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("text").toString(), "Your progress could not be saved. Try again.");
    EXPECT_EQ(QQmlProperty::read(f.find("onboarding-action"), "loading").toBool(), false);
    EXPECT_FALSE(flagStored(f));

    // Once the store works again, the same button finishes.
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(f.ui.click("onboarding-skip"));
    ASSERT_TRUE(f.ui.waitFor([&] { return flagStored(f); }));
    EXPECT_TRUE(f.ui.waitFor([&] { return !f.shows("onboarding-screen"); }));
}

// The dots of the pages not shown stand out from the page in both themes (the outline colour
// they used nearly vanished on the dark surface).
TEST(Onboarding, UnlitPageDotsAreVisibleInBothThemes) {
    // Relative luminance of an sRGB colour: each channel is made linear, then weighted by how
    // strongly the eye responds to it. For #c2c7d0 the result is about 0.57, so on a pure white
    // page the ratio below would be 1.05 / 0.62, about 1.7.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (const bool dark : {false, true}) {
        AppFixture f(false);
        ASSERT_TRUE(f.load({720, 860}, dark));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
        // The dot's colour follows the theme's fade with an animation of its own.
        const QString unlit = dark ? "#5a5a66" : "#c2c7d0";
        EXPECT_TRUE(f.ui.waitFor([&] {
            return QQmlProperty::read(f.find("onboarding-dot-1"), "color").value<QColor>().name() == unlit;
        })) << (dark ? "dark" : "light");
        const QColor dot = QQmlProperty::read(f.find("onboarding-dot-1"), "color").value<QColor>();
        const QColor page = QQmlProperty::read(f.find("onboarding-screen"), "color").value<QColor>();
        const double a = luminance(dot) + 0.05;
        const double b = luminance(page) + 0.05;
        // Dividing the larger by the smaller gives the same ratio whether the dot is lighter than
        // the page or darker, so one limit serves both themes.
        EXPECT_GE(std::max(a, b) / std::min(a, b), 1.5) << (dark ? "dark" : "light");
    }
}

TEST(Onboarding, PagesInEverySizeAndTheme) {
    for (const bool dark : {false, true}) {
        for (const int width : {400, 719, 720, 1200}) {
            AppFixture f(false);
            ASSERT_TRUE(f.load({width, 860}, dark));
            ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
            for (int page = 0; page < 4; ++page) {
                if (page > 0)
                    f.ui.click(f.find("onboarding-action"));
                QQuickItem *pages = f.find("onboarding-pages");
                // Both parts are needed: the state can name the new page while the old one is
                // still sliding out, and a screenshot taken then would show two halves.
                ASSERT_TRUE(f.ui.waitFor([&] {
                    return notifierOf(f)->page() == page &&
                           qAbs(pages->property("contentX").toReal() - page * pages->width()) < 1;
                }));
                f.ui.settle(150);
                f.ui.saveScreenshot(
                    QStringLiteral("onboarding-%1-%2-page%3").arg(dark ? "dark" : "light").arg(width).arg(page));
            }
        }
    }
}

namespace {

// Real starts of the program in one profile, against the stand-in server.
struct Restart : BootFixture {
    // Starts the program and waits for its first page to be one of the two.
    QString start() {
        // Gate and harness live only as long as this call, so a second start shares nothing with
        // the first but the fixture. The gate is declared first and so outlives the QML that holds
        // a pointer to it.
        AppStartupGate gate([this] { return initializeTovrin(deps()); });
        QmlHarness ui;
        if (!ui.load(QUrl("qrc:/Tovrin/App/Main.qml"), {{"gate", QVariant::fromValue(&gate)}}, {1280, 800}))
            return "no window";
        gate.startAfterNextFrame(ui.window());
        const auto visible = [&](const char *name) {
            QQuickItem *item = ui.find(name);
            return item && item->isVisible();
        };
        // Outcomes are returned as text because ASSERT macros need a function returning void; the
        // caller's comparison then names the stage that was reached.
        if (!ui.waitFor([&] { return visible("onboarding-screen") || visible("dashboard-screen"); }))
            return "nothing";
        if (visible("dashboard-screen"))
            return "home";
        ui.click(ui.find("onboarding-skip"));
        return ui.waitFor([&] { return visible("dashboard-screen"); }) ? "onboarding, then home" : "stuck";
    }
};

} // namespace

TEST(Onboarding, ARestartOfTheSameProfileStartsOnHome) {
    AppLogger::setConsolePrinter([](const QString &) {});
    Restart profile;
    // The order matters: the first start skips onboarding and stores the flag, and the second
    // finds it in the same profile.
    EXPECT_EQ(profile.start(), "onboarding, then home");
    EXPECT_EQ(profile.start(), "home");
    AppLogger::setConsolePrinter({});
}

TEST(Onboarding, EveryPressableNodeHasAName) {
    AppFixture f(false);
    ASSERT_TRUE(f.load({720, 860}));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
    f.ui.settle(200);
    EXPECT_EQ(unnamedPressables(f.ui.window()), QStringList());
}
