#include "app/app_fixture.h"

#include "core/theme/app_fonts.h"
#include "features/planner/presentation/planner_notifier.h"
#include "features/projects/project_providers.h"
#include "features/scopes/scope_providers.h"
#include "support/accessible_tree.h"
#include "features/tasks/task_providers.h"
#include "support/keyboard_walk.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The application with one project of two tasks (or none), ready to be walked by the keyboard.
struct KeyboardApp {
    explicit KeyboardApp(bool withProject, bool onboarded = true) : f(onboarded) {
        registerAppFonts();
        if (withProject) {
            ProjectService &projects = f.scope->container().read(projectServiceProvider);
            projectId = await(projects.create(QColor(0xFF2563EB), QString(), QStringLiteral("Website"))).id();
            TaskService &tasks = f.scope->container().read(taskServiceProvider);
            taskId = await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Write the copy")))->id();
            await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Pick the fonts")));
        }
    }

    bool openPage(const char *name, const char *screen) {
        return f.router()->pushNamed(QString::fromLatin1(name), QVariantMap{{QStringLiteral("id"), projectId}}) &&
               f.ui.waitFor([&] { return f.shows(QString::fromLatin1(screen)); });
    }
    // Opens a sheet of a tab by its button.
    bool openTabSheet(int tab, const char *screen, const char *button, const char *sheet) {
        f.router()->goBranch(tab);
        return f.ui.waitFor([&] { return showsIn(screen, button); }) && f.ui.click(QString::fromLatin1(button)) &&
               f.ui.waitFor([&] { return f.ui.find(QString::fromLatin1(sheet)) != nullptr; });
    }
    // Opens a page of the project and then a sheet or dialog by one of its buttons.
    bool openPageSheet(const char *name, const char *screen, const char *button, const char *sheet) {
        return openPage(name, screen) && f.ui.waitFor([&] { return showsIn(screen, button); }) &&
               f.ui.click(QString::fromLatin1(button)) &&
               f.ui.waitFor([&] { return f.ui.findObject(QString::fromLatin1(sheet)) != nullptr; });
    }
    bool openSheet(const char *screen, const char *signal, const char *sheet) {
        QQuickItem *page = f.find(QString::fromLatin1(screen));
        return page && QMetaObject::invokeMethod(page, signal, Q_ARG(QString, taskId)) &&
               f.ui.waitFor([&] { return f.ui.find(QString::fromLatin1(sheet)) != nullptr; });
    }

    // Whether the page shows the named item (pages kept behind the shown one have their own).
    bool showsIn(const char *page, const char *objectName) {
        QQuickItem *item = AppFixture::findIn(f.find(QString::fromLatin1(page)), QString::fromLatin1(objectName));
        return item && item->isVisible();
    }

    AppFixture f;
    QString projectId;
    QString taskId;
};

struct ScreenCase {
    const char *name;
    bool withProject;
    std::function<bool(KeyboardApp &)> open;
    // Targets the walk must reach on this screen (each or something inside it), beside every
    // other one it shows.
    QStringList mustReach;
    // The first start, before onboarding is complete.
    bool firstRun = false;
};

const ScreenCase screens[] = {
    {"home", true, [](KeyboardApp &a) { return a.f.ui.waitFor([&] { return a.f.shows("dashboard-screen"); }); },
     {"dashboard-focus-card"}},
    {"projects", true,
     [](KeyboardApp &a) {
         a.f.router()->goBranch(1);
         return a.f.ui.waitFor([&] { return a.f.shows("projects-screen"); });
     },
     {"projects-screen"}},
    {"projects-empty", false,
     [](KeyboardApp &a) {
         a.f.router()->goBranch(1);
         return a.f.ui.waitFor([&] { return a.showsIn("projects-screen", "projects-empty"); });
     },
     {"projects-empty"}},
    {"planner-empty-day", true,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/planner"));
         return a.f.ui.waitFor([&] { return a.showsIn("planner-screen", "planner-empty"); });
     },
     {"planner-empty"}},
    {"block-editor", true,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/planner"));
         PlannerNotifier &planner = a.f.scope->container().read(plannerNotifierProvider);
         return a.f.ui.waitFor([&] { return a.f.shows("planner-add-block") && !planner.projects().isEmpty(); }) &&
                a.f.ui.click("planner-add-block") &&
                a.f.ui.waitFor([&] { return a.f.ui.find("block-editor-project") != nullptr; });
     },
     {"block-editor-project", "block-editor-day-1"}},
    {"focus", true,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/focus"));
         return a.f.ui.waitFor([&] { return a.f.shows("focus-timer-card"); });
     },
     {"focus-project-choice"}},
    {"repos", true,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/repos"));
         return a.f.ui.waitFor([&] { return a.f.shows("repos-screen"); });
     },
     {"repos-screen"}},
    {"task-page", true, [](KeyboardApp &a) { return a.openPage("project-detail", "project-detail-screen"); },
     {"task-quick-add-field"}},
    {"task-sheet", true,
     [](KeyboardApp &a) {
         return a.openPage("project-detail", "project-detail-screen") &&
                a.openSheet("project-detail-screen", "openTaskDetails", "task-detail-sheet");
     },
     {"task-detail-sheet"}},
    {"roadmap-empty", true,
     [](KeyboardApp &a) {
         if (!a.openPage("project-detail", "project-detail-screen"))
             return false;
         a.f.find(QStringLiteral("project-detail-screen"))->setProperty("selectedTab", 1);
         return a.f.ui.waitFor([&] { return a.showsIn("project-detail-screen", "scopes-empty"); });
     },
     {"scopes-empty"}},
    {"roadmap", true,
     [](KeyboardApp &a) {
         ScopeService &scopes = a.f.scope->container().read(scopeServiceProvider);
         await(scopes.createScope(QStringLiteral("Launch"), a.projectId));
         if (!a.openPage("project-detail", "project-detail-screen"))
             return false;
         a.f.find(QStringLiteral("project-detail-screen"))->setProperty("selectedTab", 1);
         return a.f.ui.waitFor([&] { return a.showsIn("project-detail-screen", "scopes-list"); });
     },
     {"scopes-list"}},
    {"project-editor", true,
     [](KeyboardApp &a) { return a.openTabSheet(1, "projects-screen", "projects-new-button", "project-editor-sheet"); },
     {"project-editor-sheet"}},
    {"project-search", true,
     [](KeyboardApp &a) { return a.openTabSheet(1, "projects-screen", "projects-search-button", "search-sheet"); },
     {"search-sheet"}},
    {"project-tags", true,
     [](KeyboardApp &a) {
         return a.openTabSheet(1, "projects-screen", "project-tag-manager-button", "project-tag-manager-sheet");
     },
     {"project-tag-manager-sheet"}},
    {"versions", true, [](KeyboardApp &a) { return a.openPage("project-versions", "project-versions-screen"); },
     {"project-versions-screen"}},
    {"account", true,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("account")) &&
                a.f.ui.waitFor([&] { return a.f.shows("account-screen"); });
     },
     {"account-screen"}},
    {"scope-editor", true,
     [](KeyboardApp &a) {
         if (!a.openPage("project-detail", "project-detail-screen"))
             return false;
         a.f.find(QStringLiteral("project-detail-screen"))->setProperty("selectedTab", 1);
         if (!a.f.ui.waitFor([&] { return a.showsIn("project-detail-screen", "scopes-empty"); }))
             return false;
         a.f.ui.click(AppFixture::findIn(a.f.find(QStringLiteral("scopes-empty")), QStringLiteral("empty-state-action")));
         return a.f.ui.waitFor([&] { return a.f.ui.find(QStringLiteral("scope-editor-sheet")) != nullptr; });
     },
     {"scope-editor-sheet"}},
    {"export-sheet", true,
     [](KeyboardApp &a) {
         return a.openPageSheet("project-settings", "project-settings-screen", "project-settings-export", "project-export-sheet");
     },
     {"project-export-sheet"}},
    {"new-version", true,
     [](KeyboardApp &a) {
         return a.openPageSheet("project-versions", "project-versions-screen", "new-version", "version-create-dialog");
     },
     {"new-version-name", "new-version-cancel"}},
    {"share-app", true,
     [](KeyboardApp &a) {
         return a.f.ui.waitFor([&] { return a.showsIn("dashboard-screen", "dashboard-share"); }) &&
                a.f.ui.click(QStringLiteral("dashboard-share")) &&
                a.f.ui.waitFor([&] { return a.f.ui.find(QStringLiteral("share-app-sheet")) != nullptr; });
     },
     {"share-app-sheet"}},
    {"activity", true, [](KeyboardApp &a) { return a.openPage("project-activity", "activity-screen"); },
     {"activity-screen"}},
    {"task-picker", true,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/focus"));
         return a.f.ui.waitFor([&] { return a.f.shows("focus-task-row"); }) && a.f.ui.click(QStringLiteral("focus-task-row")) &&
                a.f.ui.waitFor([&] { return a.f.ui.find(QStringLiteral("task-picker-sheet")) != nullptr; });
     },
     {"task-picker-sheet"}},
    {"sign-in", true,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("account")) &&
                a.f.ui.waitFor([&] { return a.f.shows("local-only-sign-in"); }) && a.f.ui.click(QStringLiteral("local-only-sign-in")) &&
                a.f.ui.waitFor([&] { return a.f.shows("auth-screen"); });
     },
     {"auth-screen"}},
    {"project-releases", true, [](KeyboardApp &a) { return a.openPage("project-releases", "project-releases-screen"); },
     {"project-releases-screen"}},
    {"project-members", true, [](KeyboardApp &a) { return a.openPage("project-members", "project-members-screen"); },
     {"project-members-screen"}},
    {"onboarding", false, [](KeyboardApp &a) { return a.f.shows("onboarding-screen"); }, {"onboarding-screen"}, true},
    {"project-settings", true, [](KeyboardApp &a) { return a.openPage("project-settings", "project-settings-screen"); },
     {"project-settings-screen"}},
    {"settings", true,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("settings")) &&
                a.f.ui.waitFor([&] { return a.f.shows("settings-screen"); });
     },
     {"settings-screen"}},
    {"weekly-review", true,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("weekly-review")) &&
                a.f.ui.waitFor([&] { return a.f.shows("weekly-review-screen"); });
     },
     {"weekly-review-screen"}},
};

void PrintTo(const ScreenCase &screen, std::ostream *out) { *out << screen.name; }

class KeyboardWalk : public testing::TestWithParam<ScreenCase> {};

// Tab from the top of each screen reaches every press target, field and drop-down it shows, in
// reading order, brings each into sight, and Enter and Space activate each press target; a
// screen reader finds a name on everything it can press.
TEST_P(KeyboardWalk, TabReachesEveryTargetInReadingOrderAndTheKeysPressIt) {
    const ScreenCase &screen = GetParam();
    for (const QSize size : {QSize(1280, 800), QSize(719, 800)}) {
        SCOPED_TRACE(size.width());
        KeyboardApp app(screen.withProject, !screen.firstRun);
        ASSERT_TRUE(app.f.load(size));
        ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows(screen.firstRun ? "onboarding-screen" : "dashboard-screen"); }));
        ASSERT_TRUE(screen.open(app)) << screen.name;
        app.f.ui.settle(500);

        const QList<FocusStop> stops = walkByTab(app.f.ui);
        QStringList visited;
        QStringList outOfSight;
        for (const FocusStop &stop : stops) {
            visited.append(stop.where);
            if (!stop.shown)
                outOfSight.append(stop.where);
        }
        SCOPED_TRACE(visited.join(QStringLiteral(", ")).toStdString());
        if (qEnvironmentVariableIsSet("TOVRIN_PRINT_WALK"))
        {
            qInfo().noquote() << screen.name << size.width() << visited.join(QStringLiteral(", "));
            app.f.ui.saveScreenshot(QStringLiteral("walk-%1-%2").arg(QString::fromLatin1(screen.name)).arg(size.width()));
        }
        ASSERT_FALSE(stops.isEmpty());
        for (const QString &name : screen.mustReach) {
            QQuickItem *must = app.f.ui.find(name);
            EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const FocusStop &stop) {
                return must && stop.item && (must == stop.item || must->isAncestorOf(stop.item));
            })) << name.toStdString();
        }
        EXPECT_EQ(unreached(walkedRoot(app.f.ui.window(), stops), stops), QStringList());
        EXPECT_EQ(loosePointerSurfaces(app.f.ui.window()->contentItem()), QStringList()) << "taps that no key can do";
        EXPECT_EQ(readingOrderFaults(stops), QStringList());
        EXPECT_EQ(outOfSight, QStringList()) << "Tab scrolls to what it focuses";
        EXPECT_EQ(unnamedPressables(app.f.ui.window()), QStringList()) << "every control has a name";
        EXPECT_EQ(unansweredKeys(app.f.ui, stops), QStringList());
        if (testing::Test::HasFailure())
            app.f.ui.saveScreenshot(QStringLiteral("keyboard-walk-%1-%2").arg(QString::fromLatin1(screen.name)).arg(size.width()));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, KeyboardWalk, testing::ValuesIn(screens),
                         [](const testing::TestParamInfo<ScreenCase> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace

namespace {

// The focus ring on the controls this walk brought to the keyboard, light and dark, saved for
// a look: the empty state's call to action, the block editor's drop-down and weekday toggle,
// the task composer's field and Home's card below the fold.
TEST(KeyboardFocusRing, ScreenshotsLightAndDark) {
    struct Shot {
        const char *name;
        QSize size;
        int screen; // index into `screens`
        const char *focused;
    };
    const Shot shots[] = {
        {"projects-empty-action", {1280, 800}, 2, "empty-state-action"},
        {"block-editor-project", {719, 800}, 4, "block-editor-project"},
        {"block-editor-weekday", {719, 800}, 4, "block-editor-day-3"},
        {"task-quick-add", {1280, 800}, 7, "task-quick-add-field"},
        {"home-focus-card", {719, 800}, 0, "dashboard-focus-card"},
    };
    for (const bool dark : {false, true}) {
        for (const Shot &shot : shots) {
            SCOPED_TRACE(shot.name);
            const ScreenCase &screen = screens[shot.screen];
            KeyboardApp app(screen.withProject);
            ASSERT_TRUE(app.f.load(shot.size, dark));
            ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
            ASSERT_TRUE(screen.open(app));
            app.f.ui.settle(400);
            const QList<FocusStop> stops = walkByTab(app.f.ui);
            // Tab round again to the one to show.
            QQuickItem *target = nullptr;
            for (const FocusStop &stop : stops) {
                if (stop.where == QString::fromLatin1(shot.focused))
                    target = stop.item;
            }
            ASSERT_TRUE(target) << shot.focused;
            for (int i = 0; i < stops.size() && app.f.ui.window()->activeFocusItem() != target; ++i)
                app.f.ui.pressKey(Qt::Key_Tab);
            ASSERT_EQ(app.f.ui.window()->activeFocusItem(), target);
            app.f.ui.settle(400);
            app.f.ui.saveScreenshot(QStringLiteral("focus-ring-%1-%2-%3")
                                        .arg(QString::fromLatin1(shot.name), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                        .arg(shot.size.width()));
        }
    }
}

} // namespace

namespace {

// A task row that Tab lands on shows the focus ring on its edge, and loses it when Tab moves on.
TEST(KeyboardFocusRing, ATaskRowShowsWhereTheKeyboardIs) {
    KeyboardApp app(true);
    ASSERT_TRUE(app.f.load({1280, 800}));
    ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    ASSERT_TRUE(app.openPage("project-detail", "project-detail-screen"));
    const QString name = QStringLiteral("task-row-surface-") + app.taskId;
    ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows(name); }));
    QQuickItem *row = app.f.find(name);
    const QColor primary = app.f.ui.singleton("Tovrin.Core", "Theme")->property("primary").value<QColor>();
    const auto edge = [&] {
        app.f.ui.settle(300); // the ring's colour change
        const QPointF at = row->mapToScene(QPointF(1, row->height() / 2));
        return app.f.ui.grab().pixelColor(at.toPoint());
    };
    for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i)
        app.f.ui.pressKey(Qt::Key_Tab);
    ASSERT_TRUE(row->hasActiveFocus());
    EXPECT_EQ(edge(), primary);
    app.f.ui.pressKey(Qt::Key_Tab);
    EXPECT_NE(edge(), primary);
}

} // namespace
