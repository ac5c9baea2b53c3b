/*
 * Drives the program's frame in a real window: which page comes first, the tabs and their
 * shortcuts, the rail or docked bar that the width decides, the page for unknown locations and the
 * window's palette. Each case builds its own fixture, loads it at a chosen size and waits for a
 * named item before using the page, because pages are built while the event loop runs. It then
 * presses, clicks or sets something and reads the result from the router's location or from
 * properties of the items found by name. Several cases also save screenshots.
 */
#include "app/app_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace tovrin;
using namespace tovrin::test;

// The kit's button (filled or text), not a plain unthemed one of the toolkit.
static bool isKitButton(QQuickItem *item) {
    // A null item gives an empty name and so false. Only the start is compared, since QML types
    // carry a generated suffix after their name.
    const QString type = item ? QString::fromLatin1(item->metaObject()->className()) : QString();
    return type.startsWith(QLatin1String("VaskButton")) || type.startsWith(QLatin1String("VaskTextButton"));
}

// Records the named objects that are deleted later (a loader letting go of its item).
struct ShellThrownAwayRecorder : QObject {
    QStringList names;
    ShellThrownAwayRecorder() { qApp->installEventFilter(this); }
    ~ShellThrownAwayRecorder() override { qApp->removeEventFilter(this); }
    // deleteLater() reaches its object as a DeferredDelete event, and a filter on the application
    // sees it for each object of the main thread. The name is taken here because the object is
    // gone right after; a plain delete goes unrecorded.
    bool eventFilter(QObject *target, QEvent *event) override {
        if (event->type() == QEvent::DeferredDelete && !target->objectName().isEmpty())
            names.append(target->objectName());
        // Returning true would swallow the event and keep the object alive.
        return false;
    }
};

// At start the shell, its navigation and Home are each made once: Home is not made again when the
// refresher arrives after the router.
TEST(Shell, StartMakesTheShellAndHomeOnce) {
    // 1280 starts with the rail and 600 with the docked bar, so both layouts of the shell are
    // covered.
    for (const int width : {1280, 600}) {
        SCOPED_TRACE(width);
        // Made before the fixture so that it is already listening while the program starts.
        ShellThrownAwayRecorder thrownAway;
        AppFixture f;
        ASSERT_TRUE(f.load({width, 760}));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-list"); }));
        // Deferred deletes are delivered by the event loop; a page replaced during the start needs
        // this time to be recorded.
        f.ui.settle(100);
        for (const char *name : {"app-shell", "vask-desktop-navigation", "dashboard-screen", "dashboard-list"})
            EXPECT_FALSE(thrownAway.names.contains(QLatin1String(name))) << name;
        EXPECT_NE(f.find("sync-refresh-indicator"), nullptr) << "Home is the refreshable one";
    }
}

TEST(Shell, FirstPageFollowsTheOnboardingFlag) {
    {
        AppFixture f(false);
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("onboarding-screen"); }));
        // The shell is not built at all during onboarding, not merely hidden.
        EXPECT_EQ(f.find("app-shell"), nullptr);
        f.ui.settle(200);
        f.ui.saveScreenshot("shell-onboarding-light");
        ASSERT_NE(f.find("onboarding-skip"), nullptr);
        EXPECT_TRUE(isKitButton(f.find("onboarding-skip")));
        f.ui.click(f.find("onboarding-skip"));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); })) << "skipping goes to Home";
    }
    {
        AppFixture f(true);
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
        EXPECT_EQ(f.router()->location(), "/");
    }
}

TEST(Shell, ShortcutsSwitchTabsReselectResetsAndCommaOpensSettings) {
    AppFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
    // Key 1 comes last because the program starts on Home: pressed first, Ctrl+1 would change
    // nothing and pass even if it did not work.
    const QList<std::pair<Qt::Key, QString>> tabs = {{Qt::Key_2, "/projects"}, {Qt::Key_3, "/planner"},
                                                     {Qt::Key_4, "/focus"},    {Qt::Key_5, "/repos"},
                                                     {Qt::Key_1, "/"}};
    for (const auto &[key, location] : tabs) {
        f.ui.pressKey(key, Qt::ControlModifier);
        EXPECT_EQ(f.router()->location(), location);
    }
    for (const char *screen : {"dashboard-screen", "projects-screen", "planner-screen", "focus-screen", "repos-screen"})
        EXPECT_NE(f.find(screen), nullptr) << screen << " stays built after its tab was left";

    f.ui.pressKey(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.router()->location(), "/") << "Ctrl+Shift+2 does nothing";
    f.ui.pressKey(Qt::Key_2, Qt::MetaModifier);
    EXPECT_EQ(f.router()->location(), "/projects") << "Command+2 selects Projects";

    // The Projects tab is somewhere else than its first page; another tab keeps that, re-pressing resets it.
    f.router()->go("/projects?filter=open");
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("projects-screen"); }));
    // A QPointer turns null when its item is deleted. The same pointer first proves that the page
    // was kept across a tab change, then that pressing the selected tab's key replaced it.
    QPointer<QQuickItem> before = f.find("projects-screen");
    f.ui.pressKey(Qt::Key_3, Qt::ControlModifier);
    f.ui.pressKey(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.router()->location(), "/projects?filter=open");
    EXPECT_EQ(f.find("projects-screen"), before.data()) << "the page where the user left it";
    f.ui.pressKey(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.router()->location(), "/projects");
    ASSERT_TRUE(f.ui.waitFor([&] { return before.isNull() && f.shows("projects-screen"); })) << "a fresh first page";

    f.ui.pressKey(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("settings-screen"); }));
    EXPECT_EQ(f.router()->location(), "/settings");
    f.ui.pressKey(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(f.router()->location(), "/settings") << "tab shortcuts rest while a page covers the shell";
    QQuickItem *settings = f.find("settings-screen");
    ASSERT_NE(settings, nullptr);
    // Searched inside the settings page, because pages kept built below may have a back button of
    // the same name.
    f.ui.click(AppFixture::findIn(settings, "vask-back-button"));
    // The router returns to Projects, the tab that lay under the settings page; the Ctrl+3 above
    // left no trace.
    ASSERT_TRUE(f.ui.waitFor([&] { return f.router()->location() == "/projects"; }));
}

TEST(Shell, WidthDecidesBottomBarNarrowRailOrWideRail) {
    struct WidthCase {
        int width;
        bool rail;
        qreal railWidth;
        const char *name;
    };
    for (const bool dark : {false, true}) {
        // 719 and 720 sit on either side of the switch from bar to rail; 400 and 1200 check the
        // narrow bar and the wide rail. With two themes this makes eight programs.
        for (const WidthCase &c : {WidthCase{400, false, 0, "bottom-bar"}, WidthCase{719, false, 0, "bottom-bar"}, WidthCase{720, true, 88, "narrow-rail"},
                                   WidthCase{1200, true, 232, "wide-rail"}}) {
            SCOPED_TRACE(c.width);
            AppFixture f;
            ASSERT_TRUE(f.load({c.width, 760}, dark));
            ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
            QQuickItem *rail = f.find("vask-desktop-navigation");
            QQuickItem *bar = f.find("docked-bottom-navigation");
            QObject *scope = f.find("floating-nav-chrome-scope");
            ASSERT_NE(scope, nullptr);
            EXPECT_EQ(rail != nullptr, c.rail);
            EXPECT_EQ(bar != nullptr, !c.rail);
            EXPECT_EQ(scope->property("hasSideNavigation").toBool(), c.rail);
            // What a page below the scope learns from it.
            QObject *chrome = f.ui.singleton("Tovrin.Core", "FloatingNavChrome");
            ASSERT_NE(chrome, nullptr);
            QVariant side;
            // The function is called by name with its argument and its result both as QVariant,
            // the type in which untyped QML functions exchange values with C++.
            QMetaObject::invokeMethod(chrome, "hasSideNavigationOf", Q_RETURN_ARG(QVariant, side),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(f.find("dashboard-screen"))));
            EXPECT_EQ(side.toBool(), c.rail);
            // With a rail, side still holds true from the call above, so false has to be a new
            // answer.
            QMetaObject::invokeMethod(chrome, "hasSideNavigationOf", Q_RETURN_ARG(QVariant, side),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(f.ui.root())));
            EXPECT_FALSE(side.toBool()) << "no scope above the root";
            if (c.rail) {
                EXPECT_EQ(rail->width(), c.railWidth);
                EXPECT_EQ(scope->property("bottomNavHeight").toReal(), 0);
                EXPECT_NE(f.find("vask-desktop-brand-icon"), nullptr);
                for (int i = 0; i < 5; ++i)
                    EXPECT_NE(f.find(QString("vask-rail-item-%1").arg(i)), nullptr);
                // Account and Settings push their pages.
                ASSERT_NE(f.find("vask-desktop-account"), nullptr);
    f.ui.click(f.find("vask-desktop-account"));
                ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("account-screen"); }));
                // Back to the shell, so that the screenshot below shows Home and not the account
                // page.
                f.router()->pop();
            } else {
                // The bar's height is known only after it was laid out, hence the wait; the rail's
                // 0 above is read at once.
                EXPECT_TRUE(f.ui.waitFor([&] { return scope->property("bottomNavHeight").toReal() == 64; }))
                    << "the measured bar height is published";
                EXPECT_NE(f.find("docked-nav-indicator"), nullptr);
                ASSERT_NE(f.find("docked-nav-item-2"), nullptr);
    // Entries count from 0: 0 is Home, 1 Projects, 2 Planner.
    f.ui.click(f.find("docked-nav-item-2"));
                EXPECT_EQ(f.router()->location(), "/planner");
                f.router()->goBranch(0);
            }
            f.ui.settle(400);
            f.ui.saveScreenshot(QString("shell-%1-%2-%3").arg(c.width).arg(c.name).arg(dark ? "dark" : "light"));
        }
    }
}

TEST(Shell, RailTooltipsCarryTheShortcutHint) {
    AppFixture f;
    ASSERT_TRUE(f.load({1280, 760}));
    ASSERT_TRUE(f.ui.waitForItem("vask-rail-item-1"));
    EXPECT_EQ(f.find("vask-rail-item-1")->property("tooltip").toString(), QString::fromUtf8("Projects (Ctrl/⌘2)"));
    EXPECT_EQ(f.find("vask-desktop-account")->property("tooltip").toString(), "Account");
    EXPECT_EQ(f.find("vask-desktop-settings")->property("tooltip").toString(), QString::fromUtf8("Settings (Ctrl/⌘,)"));
    ASSERT_NE(f.find("vask-rail-item-4"), nullptr);
    // Entry 4 is the fifth, Repos, and the router counts its branches the same way.
    f.ui.click(f.find("vask-rail-item-4"));
    EXPECT_EQ(f.router()->currentBranch(), 4);
    EXPECT_TRUE(f.find("vask-rail-item-4")->property("selected").toBool());
    // The rail's entries press through the kit's press target: radius 16, no haptics.
    QQuickItem *press = f.find("vask-rail-item-4-press");
    ASSERT_NE(press, nullptr);
    EXPECT_DOUBLE_EQ(press->property("pressedScale").toReal(), 0.97);
    EXPECT_FALSE(press->property("haptics").toBool());
    EXPECT_DOUBLE_EQ(press->property("radius").toReal(), 16);
    EXPECT_TRUE(press->property("interactive").toBool()) << "the selected entry still takes hover and presses";
}

// The rail's tooltips are made on the first hover, not with the rail; the hovered entry's shows
// its label and shortcut.
TEST(Shell, RailMakesATooltipOnlyForTheHoveredEntry) {
    AppFixture f;
    ASSERT_TRUE(f.load({1280, 760}));
    ASSERT_TRUE(f.ui.waitForItem("vask-rail-item-1"));
    // The tooltips made so far, over the rail's seven entries.
    const auto tips = [&] {
        // Looks the tooltips up anew on each call, hidden ones included, because findChildren goes
        // by ownership and not by visibility. Five tabs plus Account and Settings make the seven
        // entries.
        QList<QObject *> made;
        for (int i = 0; i < 5; ++i)
            made += f.find(QStringLiteral("vask-rail-item-%1").arg(i))->findChildren<QObject *>(QStringLiteral("vask-rail-tooltip"));
        for (const char *name : {"vask-desktop-account", "vask-desktop-settings"})
            made += f.find(QLatin1String(name))->findChildren<QObject *>(QStringLiteral("vask-rail-tooltip"));
        return made;
    };
    // Parks the pointer over the page, far right of the rail's 232 pixels, so no entry is hovered
    // by chance at the start.
    QTest::mouseMove(f.ui.window(), QPoint(1200, 700));
    f.ui.settle(30);
    EXPECT_TRUE(tips().isEmpty()) << "no tooltip before a hover";
    QQuickItem *projects = f.find("vask-rail-item-1-press");
    ASSERT_NE(projects, nullptr);
    QTest::mouseMove(f.ui.window(), projects->mapToScene(QPointF(projects->width() / 2, projects->height() / 2)).toPoint());
    ASSERT_TRUE(f.ui.waitFor([&] {
        // One list serves the three checks. A size of 1 also proves that the other six entries
        // made none.
        const QList<QObject *> made = tips();
        return made.size() == 1 && made.first()->property("visible").toBool()
               && made.first()->property("text").toString() == QString::fromUtf8("Projects (Ctrl/⌘2)");
    }));
    // Leaving hides it; it is kept for the next hover.
    QTest::mouseMove(f.ui.window(), QPoint(1200, 700));
    ASSERT_TRUE(f.ui.waitFor([&] { return !tips().first()->property("visible").toBool(); }));
    EXPECT_EQ(tips().size(), 1);
}

TEST(Shell, DockedBarSelectionHalfWayBetweenTabs) {
    AppFixture f;
    ASSERT_TRUE(f.load({600, 760}));
    ASSERT_TRUE(f.ui.waitForItem("docked-bottom-navigation"));
    QObject *bar = f.find("docked-bottom-navigation");
    bar->setProperty("settled", false);
    // 1.5 lies half a step from tab 1 and from tab 2, so each gets a selection of 1 - 0.5 = 0.5,
    // and neither counts as selected.
    bar->setProperty("indicator", 1.5);
    for (int i : {1, 2}) {
        QQuickItem *cell = f.find(QString("docked-nav-item-%1").arg(i));
        EXPECT_EQ(cell->property("selection").toReal(), 0.5);
        EXPECT_FALSE(cell->property("selected").toBool());
        // 21 + selection, not rounded; the outline glyph while not selected.
        QQuickItem *icon = AppFixture::findIn(cell, "docked-nav-icon");
        ASSERT_NE(icon, nullptr);
        EXPECT_DOUBLE_EQ(icon->property("size").toReal(), 21.5);
        EXPECT_TRUE(icon->property("outlined").toBool());
    }
    // Each entry is the kit's press target: it shrinks while pressed and speaks as a button.
    QQuickItem *home = f.find("docked-nav-item-0");
    EXPECT_DOUBLE_EQ(home->property("pressedScale").toReal(), 0.97);
    EXPECT_TRUE(home->property("haptics").toBool());
}

TEST(Shell, PageNotFoundOffersTheWayHome) {
    AppFixture f;
    ASSERT_TRUE(f.load());
    // No route matches this. The query and the markup are in it to check that the sentence repeats
    // the location letter for letter.
    f.router()->go("/nowhere?x=<b>bold</b>");
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("page-not-found"); }));
    EXPECT_EQ(f.text("page-not-found-location"), "Nothing in Tovrin lives at /nowhere?x=<b>bold</b>");
    ASSERT_NE(f.find("page-not-found-home"), nullptr);
    EXPECT_TRUE(isKitButton(f.find("page-not-found-home")));
    f.ui.settle(200);
    f.ui.saveScreenshot("shell-page-not-found-light");
    f.ui.click(f.find("page-not-found-home"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
}

namespace {

// WCAG's contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b) {
    // Undoes the sRGB curve of each channel, then weighs the channels by how bright the eye sees
    // them; the weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    // The lighter one is always on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21 either way.
    return std::max(x, y) / std::min(x, y);
}

} // namespace

// What the toolkit draws itself (the built-in file chooser) reads the window's palette: it takes
// the theme's colours, light and dark, so the chooser's list and its chosen row read like the
// rest of the program.
TEST(Shell, TheWindowsPaletteFollowsTheTheme) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppFixture f;
        ASSERT_TRUE(f.load({1280, 800}, dark));
        QObject *theme = f.ui.singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Theme"));
        // The window's palette is an object of its own with a property for each colour role, so it
        // is read as a QObject first and the roles are then read from it by name.
        QObject *palette = QQmlProperty::read(f.ui.window(), QStringLiteral("palette")).value<QObject *>();
        ASSERT_TRUE(palette);
        const auto colour = [](QObject *o, const char *name) { return QQmlProperty::read(o, QString::fromLatin1(name)).value<QColor>(); };
        const struct {
            const char *role;
            const char *themeColour;
        } pairs[] = {{"window", "surface"},     {"base", "surface"},           {"text", "onSurface"},
                     {"windowText", "onSurface"}, {"highlight", "primaryContainer"}, {"highlightedText", "onPrimaryContainer"}};
        for (const auto &pair : pairs)
            EXPECT_EQ(colour(palette, pair.role), colour(theme, pair.themeColour)) << pair.role;
        // 4.5 is the least contrast WCAG asks of normal text at level AA. The checks above only
        // tell that the colours are the theme's; these tell that they can be read together.
        EXPECT_GE(contrast(colour(palette, "highlight"), colour(palette, "highlightedText")), 4.5) << "the chosen row reads";
        EXPECT_GE(contrast(colour(palette, "base"), colour(palette, "text")), 4.5);
    }
}
