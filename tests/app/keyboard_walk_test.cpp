#include "app/app_fixture.h"
#include "app/stand_in_account.h"

#include "core/theme/app_fonts.h"
#include "features/planner/presentation/planner_notifier.h"
#include "features/projects/project_providers.h"
#include "features/scopes/scope_providers.h"
#include "support/accessible_tree.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/domain/task_attachment_service.h"
#include "features/tasks/task_providers.h"
#include "support/database_quiet.h"
#include "support/gestures.h"
#include "support/keyboard_walk.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <tuple>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The application with one project of `taskCount` tasks (no project for none), ready to be
// walked by the keyboard.
struct KeyboardApp {
    // `extra` adds to the fixture's fakes (an account's wiring).
    explicit KeyboardApp(int taskCount, bool onboarded = true, std::vector<ProviderOverride> extra = {})
        : f(onboarded, SyncActivity::LocalOnly, false, std::move(extra)) {
        registerAppFonts();
        if (taskCount > 0) {
            ProjectService &projects = f.scope->container().read(projectServiceProvider);
            projectId = await(projects.create(QColor(0xFF2563EB), QString(), QStringLiteral("Website"))).id();
            TaskService &tasks = f.scope->container().read(taskServiceProvider);
            taskId = await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Write the copy")))->id();
            for (int i = 1; i < taskCount; ++i)
                await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Task %1").arg(i + 1)));
        }
    }

    // The screen opened has come up: what it reads has been read and delivered, and it has been
    // laid out with it (parts of a sheet come with their reads, without a loading state).
    bool settled() {
        return waitForQuietDatabase(*f.scope->container().get(appDatabaseProvider)) && f.ui.waitForScreen();
    }

    bool openPage(const char *name, const char *screen) {
        return f.router()->pushNamed(QString::fromLatin1(name), QVariantMap{{QStringLiteral("id"), projectId}}) &&
               f.ui.waitFor([&] { return f.shows(QString::fromLatin1(screen)); });
    }
    // Opens a page whose list is read from the account, once that read has ended: while it
    // reads, its refresh and retry buttons take no key.
    bool openReadPage(const char *name, const char *screen, const char *notifier) {
        return openPage(name, screen) && f.ui.waitFor([&] {
            QObject *reader = QQmlProperty::read(f.find(QString::fromLatin1(screen)), QString::fromLatin1(notifier)).value<QObject *>();
            return reader && !reader->property("isLoading").toBool();
        });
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

    void addVersion() {
        ScopeService &scopes = f.scope->container().read(scopeServiceProvider);
        versionId = await(scopes.createVersion(std::nullopt, QStringLiteral("1.0"), projectId)).id();
    }

    // Whether the page shows the named item (pages kept behind the shown one have their own).
    bool showsIn(const char *page, const char *objectName) {
        QQuickItem *item = AppFixture::findIn(f.find(QString::fromLatin1(page)), QString::fromLatin1(objectName));
        return item && item->isVisible();
    }

    AppFixture f;
    QString projectId;
    QString taskId;
    QString versionId;
    // Set by a layer's preparation: the opener's name, where the first shown one is not it.
    QString opener;
};

struct ScreenCase {
    const char *name;
    int taskCount;
    std::function<bool(KeyboardApp &)> open;
    // Targets the walk must reach on this screen (each or something inside it), beside every
    // other one it shows.
    QStringList mustReach;
    // The first start, before onboarding is complete.
    bool firstRun = false;
    // Names of one stop per task row, when the walk must visit every task of a list longer
    // than the window (rows past the view are made only as the list scrolls).
    const char *eachTaskRow = nullptr;
};

const ScreenCase screens[] = {
    {"home", 2, [](KeyboardApp &a) { return a.f.ui.waitFor([&] { return a.f.shows("dashboard-screen"); }); },
     {"dashboard-focus-card"}},
    {"projects", 2,
     [](KeyboardApp &a) {
         a.f.router()->goBranch(1);
         return a.f.ui.waitFor([&] { return a.f.shows("projects-screen"); });
     },
     {"projects-screen"}},
    {"projects-empty", 0,
     [](KeyboardApp &a) {
         a.f.router()->goBranch(1);
         return a.f.ui.waitFor([&] { return a.showsIn("projects-screen", "projects-empty"); });
     },
     {"projects-empty"}},
    {"planner-empty-day", 2,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/planner"));
         return a.f.ui.waitFor([&] { return a.showsIn("planner-screen", "planner-empty"); });
     },
     {"planner-empty"}},
    {"block-editor", 2,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/planner"));
         PlannerNotifier &planner = a.f.scope->container().read(plannerNotifierProvider);
         return a.f.ui.waitFor([&] { return a.f.shows("planner-add-block") && !planner.projects().isEmpty(); }) &&
                a.f.ui.click("planner-add-block") &&
                a.f.ui.waitFor([&] { return a.f.ui.find("block-editor-project") != nullptr; });
     },
     {"block-editor-project", "block-editor-day-1"}},
    {"block-editor-times", 2,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/planner"));
         PlannerNotifier &planner = a.f.scope->container().read(plannerNotifierProvider);
         return a.f.ui.waitFor([&] { return a.f.shows("planner-add-block") && !planner.projects().isEmpty(); }) &&
                a.f.ui.click("planner-add-block") && a.f.ui.waitFor([&] { return a.f.ui.find("block-editor-start") != nullptr; }) &&
                a.f.ui.waitForScreen() &&
                a.f.ui.click("block-editor-start") && a.f.ui.waitFor([&] { return a.f.ui.find("time-picker-hours") != nullptr; });
     },
     {"time-picker-hours", "time-picker-minutes"}},
    {"focus", 2,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/focus"));
         return a.f.ui.waitFor([&] { return a.f.shows("focus-timer-card"); });
     },
     {"focus-project-choice"}},
    {"repos", 2,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/repos"));
         return a.f.ui.waitFor([&] { return a.f.shows("repos-screen"); });
     },
     {"repos-screen"}},
    {"task-page", 2, [](KeyboardApp &a) { return a.openPage("project-detail", "project-detail-screen"); },
     {"task-quick-add-field"}},
    {"long-task-list", 40, [](KeyboardApp &a) { return a.openPage("project-detail", "project-detail-screen"); },
     {"task-quick-add-field"}, false, "task-row-surface-"},
    {"task-sheet", 2,
     [](KeyboardApp &a) {
         return a.openPage("project-detail", "project-detail-screen") &&
                a.openSheet("project-detail-screen", "openTaskDetails", "task-detail-sheet");
     },
     {"task-detail-sheet"}},
    // The reminder's time, after a day was picked ("Pick a time…" is a chip, so it is clicked).
    {"reminder-times", 2,
     [](KeyboardApp &a) {
         if (!a.openPage("project-detail", "project-detail-screen") ||
             !a.openSheet("project-detail-screen", "openTaskDetails", "task-detail-sheet"))
             return false;
         QmlHarness &ui = a.f.ui;
         if (!ui.waitFor([&] { return ui.find("task-reminder-pick") && ui.find("task-reminder-pick")->isVisible(); }))
             return false;
         if (!ui.waitForScreen())
             return false;
         ui.click(ui.find("task-reminder-pick"));
         if (!ui.waitFor([&] { return ui.find("date-picker-day-1") && ui.find("date-picker-day-1")->isVisible(); }))
             return false;
         if (!ui.waitForScreen())
             return false;
         // The last day of the month that can be chosen.
         QQuickItem *day = nullptr;
         for (int d = 31; d >= 1 && !day; --d) {
             QQuickItem *cell = ui.find(QStringLiteral("date-picker-day-%1").arg(d));
             if (cell && cell->property("interactive").toBool())
                 day = cell;
         }
         if (!day)
             return false;
         QMetaObject::invokeMethod(day, "activateTap");
         return ui.waitFor([&] { return ui.find("time-picker-hours") && ui.find("time-picker-hours")->isVisible(); });
     },
     {"time-picker-hours", "time-picker-minutes", "task-reminder-pick-confirm"}},
    {"roadmap-empty", 2,
     [](KeyboardApp &a) {
         if (!a.openPage("project-detail", "project-detail-screen"))
             return false;
         a.f.find(QStringLiteral("project-detail-screen"))->setProperty("selectedTab", 1);
         return a.f.ui.waitFor([&] { return a.showsIn("project-detail-screen", "scopes-empty"); });
     },
     {"scopes-empty"}},
    {"roadmap", 2,
     [](KeyboardApp &a) {
         ScopeService &scopes = a.f.scope->container().read(scopeServiceProvider);
         const QString scopeId = await(scopes.createScope(QStringLiteral("Launch"), a.projectId)).id();
         const QString phaseId = await(scopes.createPhase(std::nullopt, QStringLiteral("Design"), scopeId, std::nullopt)).id();
         if (!a.openPage("project-detail", "project-detail-screen"))
             return false;
         a.f.find(QStringLiteral("project-detail-screen"))->setProperty("selectedTab", 1);
         if (!a.f.ui.waitFor([&] { return a.showsIn("project-detail-screen", "scopes-list"); }))
             return false;
         // With its phases shown.
         const QString toggle = QStringLiteral("scope-toggle-") + scopeId;
         if (!a.f.ui.waitFor([&] { return a.f.shows(toggle); }))
             return false;
         if (!a.f.shows(QStringLiteral("phase-row-") + phaseId))
             a.f.ui.click(a.f.find(toggle));
         return a.f.ui.waitFor([&] { return a.f.shows(QStringLiteral("phase-row-") + phaseId); });
     },
     {"scopes-list"}},
    {"project-editor", 2,
     [](KeyboardApp &a) { return a.openTabSheet(1, "projects-screen", "projects-new-button", "project-editor-sheet"); },
     {"project-editor-sheet"}},
    {"project-search", 2,
     [](KeyboardApp &a) { return a.openTabSheet(1, "projects-screen", "projects-search-button", "search-sheet"); },
     {"search-sheet"}},
    {"project-tags", 2,
     [](KeyboardApp &a) {
         return a.openTabSheet(1, "projects-screen", "project-tag-manager-button", "project-tag-manager-sheet");
     },
     {"project-tag-manager-sheet"}},
    {"versions", 2, [](KeyboardApp &a) { return a.openPage("project-versions", "project-versions-screen"); },
     {"project-versions-screen"}},
    {"account", 2,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("account")) &&
                a.f.ui.waitFor([&] { return a.f.shows("account-screen"); });
     },
     {"account-screen"}},
    {"scope-editor", 2,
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
    {"export-sheet", 2,
     [](KeyboardApp &a) {
         return a.openPageSheet("project-settings", "project-settings-screen", "project-settings-export", "project-export-sheet");
     },
     {"project-export-sheet"}},
    {"new-version", 2,
     [](KeyboardApp &a) {
         return a.openPageSheet("project-versions", "project-versions-screen", "new-version", "version-create-dialog");
     },
     {"new-version-name", "new-version-cancel"}},
    {"share-app", 2,
     [](KeyboardApp &a) {
         return a.f.ui.waitFor([&] { return a.showsIn("dashboard-screen", "dashboard-share"); }) &&
                a.f.ui.click(QStringLiteral("dashboard-share")) &&
                a.f.ui.waitFor([&] { return a.f.ui.find(QStringLiteral("share-app-sheet")) != nullptr; });
     },
     {"share-app-sheet"}},
    {"activity", 2, [](KeyboardApp &a) { return a.openPage("project-activity", "activity-screen"); },
     {"activity-screen"}},
    {"task-picker", 2,
     [](KeyboardApp &a) {
         a.f.router()->go(QStringLiteral("/focus"));
         return a.f.ui.waitFor([&] { return a.f.shows("focus-task-row"); }) && a.f.ui.click(QStringLiteral("focus-task-row")) &&
                a.f.ui.waitFor([&] { return a.f.ui.find(QStringLiteral("task-picker-sheet")) != nullptr; });
     },
     {"task-picker-sheet"}},
    {"sign-in", 2,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("account")) &&
                a.f.ui.waitFor([&] { return a.f.shows("local-only-sign-in"); }) && a.f.ui.click(QStringLiteral("local-only-sign-in")) &&
                a.f.ui.waitFor([&] { return a.f.shows("auth-screen"); });
     },
     {"auth-screen"}},
    {"project-releases", 2, [](KeyboardApp &a) { return a.openReadPage("project-releases", "project-releases-screen", "releases"); },
     {"project-releases-screen"}},
    {"project-members", 2, [](KeyboardApp &a) { return a.openReadPage("project-members", "project-members-screen", "people"); },
     {"project-members-screen"}},
    {"onboarding", 0, [](KeyboardApp &a) { return a.f.shows("onboarding-screen"); }, {"onboarding-screen"}, true},
    {"versions-listed", 2,
     [](KeyboardApp &a) {
         a.addVersion();
         return a.openPage("project-versions", "project-versions-screen") &&
                a.f.ui.waitFor([&] { return a.f.shows("version-edit-" + a.versionId); });
     },
     {"version-edit-"}},
    {"release-notes", 2,
     [](KeyboardApp &a) {
         a.addVersion();
         if (!a.openPage("project-versions", "project-versions-screen"))
             return false;
         QMetaObject::invokeMethod(a.f.find(QStringLiteral("project-versions-screen")), "openReleaseNotes",
                                   Q_ARG(QVariant, a.versionId));
         return a.f.ui.waitFor([&] { return a.f.shows("release-notes-screen"); });
     },
     {"release-notes-screen"}},
    {"approval-chain", 2, [](KeyboardApp &a) { return a.openReadPage("approval-chain", "approval-chain-screen", "chain"); },
     {"approval-chain-screen"}},
    {"project-settings", 2, [](KeyboardApp &a) { return a.openPage("project-settings", "project-settings-screen"); },
     {"project-settings-screen"}},
    {"settings", 2,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("settings")) &&
                a.f.ui.waitFor([&] { return a.f.shows("settings-screen"); });
     },
     {"settings-screen"}},
    {"weekly-review", 2,
     [](KeyboardApp &a) {
         return a.f.router()->pushNamed(QStringLiteral("weekly-review")) &&
                a.f.ui.waitFor([&] { return a.f.shows("weekly-review-screen"); });
     },
     {"weekly-review-screen"}},
};

void PrintTo(const ScreenCase &screen, std::ostream *out) { *out << screen.name; }

const ScreenCase &screenNamed(const char *name) {
    return *std::find_if(std::begin(screens), std::end(screens), [&](const ScreenCase &s) { return std::strcmp(s.name, name) == 0; });
}

class KeyboardWalk : public testing::TestWithParam<ScreenCase> {};

// Tab from the top of each screen reaches every press target, field and drop-down it shows, in
// reading order, brings each into sight, and Enter and Space activate each press target; a
// screen reader finds a name on everything it can press.
TEST_P(KeyboardWalk, TabReachesEveryTargetInReadingOrderAndTheKeysPressIt) {
    const ScreenCase &screen = GetParam();
    for (const QSize size : {QSize(1280, 800), QSize(719, 800)}) {
        SCOPED_TRACE(size.width());
        KeyboardApp app(screen.taskCount, !screen.firstRun);
        ASSERT_TRUE(app.f.load(size));
        ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows(screen.firstRun ? "onboarding-screen" : "dashboard-screen"); }));
        ASSERT_TRUE(screen.open(app)) << screen.name;
        ASSERT_TRUE(app.settled());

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
            // A name ending in "-" stands for the one item whose name starts so.
            QQuickItem *must = name.endsWith(QLatin1Char('-')) ? app.f.find(name + app.versionId) : app.f.ui.find(name);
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
        if (screen.eachTaskRow) {
            const auto rowsOf = [&](const QList<FocusStop> &walk) {
                return std::count_if(walk.begin(), walk.end(), [&](const FocusStop &stop) {
                    return stop.where.startsWith(QString::fromLatin1(screen.eachTaskRow));
                });
            };
            EXPECT_EQ(rowsOf(stops), screen.taskCount);
            // And back up the list with Shift+Tab, in the opposite order.
            const QList<FocusStop> back = walkByTab(app.f.ui, 300, Qt::ShiftModifier);
            EXPECT_EQ(rowsOf(back), screen.taskCount);
            QList<FocusStop> reversed(back.rbegin(), back.rend());
            EXPECT_EQ(readingOrderFaults(reversed), QStringList()) << "Shift+Tab";
        }
        if (testing::Test::HasFailure())
            app.f.ui.saveScreenshot(QStringLiteral("keyboard-walk-%1-%2").arg(QString::fromLatin1(screen.name)).arg(size.width()));
    }
}

// Every stop of each screen shows that it has the keyboard: a shot of it focused differs plainly
// from one with the focus elsewhere, light and dark.
TEST_P(KeyboardWalk, EveryStopShowsItHasTheKeyboard) {
    const ScreenCase &screen = GetParam();
    if (screen.eachTaskRow)
        GTEST_SKIP() << "the rows of the task page's case";
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        KeyboardApp app(screen.taskCount, !screen.firstRun);
        ASSERT_TRUE(app.f.load({1280, 800}, dark));
        ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows(screen.firstRun ? "onboarding-screen" : "dashboard-screen"); }));
        ASSERT_TRUE(screen.open(app)) << screen.name;
        ASSERT_TRUE(app.settled());
        const QList<FocusStop> stops = walkByTab(app.f.ui);
        ASSERT_FALSE(stops.isEmpty());
        EXPECT_EQ(unseenFocus(app.f.ui, stops), QStringList());
        if (testing::Test::HasFailure())
            app.f.ui.saveScreenshot(QStringLiteral("unseen-focus-%1-%2").arg(QString::fromLatin1(screen.name), dark ? "dark" : "light"));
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
// the task composer's field and Home's card below the fold. One test per shot and theme.
struct RingShot {
    const char *name;
    QSize size;
    const char *screen;
    const char *focused;
    bool dark;
};

std::vector<RingShot> ringShots() {
    const RingShot shots[] = {
        {"projects-empty-action", {1280, 800}, "projects-empty", "empty-state-action", false},
        {"block-editor-project", {719, 800}, "block-editor", "block-editor-project", false},
        {"block-editor-weekday", {719, 800}, "block-editor", "block-editor-day-3", false},
        {"task-quick-add", {1280, 800}, "task-page", "task-quick-add-field", false},
        {"home-focus-card", {719, 800}, "home", "dashboard-focus-card", false},
        {"time-wheel", {719, 800}, "block-editor-times", "time-picker-minutes", false},
        {"task-title", {1280, 800}, "task-page", "task-title-", false},
        {"chosen-swatch", {1280, 800}, "project-editor", "project-editor-color-0", false},
        {"tag-name", {1280, 800}, "project-settings", "tag-manager-name-", false},
    };
    std::vector<RingShot> out;
    for (const bool dark : {false, true})
        for (RingShot shot : shots) {
            shot.dark = dark;
            out.push_back(shot);
        }
    return out;
}

void PrintTo(const RingShot &shot, std::ostream *out) { *out << shot.name << (shot.dark ? " dark" : " light"); }

class KeyboardFocusRingShot : public testing::TestWithParam<RingShot> {};

TEST_P(KeyboardFocusRingShot, ShowsTheRing) {
    const RingShot &shot = GetParam();
    const ScreenCase &screen = screenNamed(shot.screen);
    KeyboardApp app(screen.taskCount);
    ASSERT_TRUE(app.f.load(shot.size, shot.dark));
    ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    ASSERT_TRUE(screen.open(app));
    ASSERT_TRUE(app.settled());
    const QList<FocusStop> stops = walkByTab(app.f.ui);
    // Tab round again to the one to show.
    QQuickItem *target = nullptr;
    // A name ending in "-" stands for the first stop whose name starts so.
    for (const FocusStop &stop : stops) {
        const QString name = QString::fromLatin1(shot.focused);
        if (!target && (stop.where == name || (name.endsWith(QLatin1Char('-')) && stop.where.startsWith(name))))
            target = stop.item;
    }
    ASSERT_TRUE(target) << shot.focused;
    for (int i = 0; i < stops.size() && app.f.ui.window()->activeFocusItem() != target; ++i)
        app.f.ui.pressKey(Qt::Key_Tab);
    ASSERT_EQ(app.f.ui.window()->activeFocusItem(), target);
    app.f.ui.settle(400);
    app.f.ui.saveScreenshot(QStringLiteral("focus-ring-%1-%2-%3")
                                .arg(QString::fromLatin1(shot.name), shot.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                .arg(shot.size.width()));
}

INSTANTIATE_TEST_SUITE_P(Shots, KeyboardFocusRingShot, testing::ValuesIn(ringShots()),
                         [](const testing::TestParamInfo<RingShot> &info) {
                             std::string name = std::string(info.param.name) + (info.param.dark ? "_dark" : "_light");
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace

namespace {

// A task row that Tab lands on shows the focus ring on its edge, and loses it when Tab moves on.
TEST(KeyboardFocusRing, ATaskRowShowsWhereTheKeyboardIs) {
    KeyboardApp app(2);
    ASSERT_TRUE(app.f.load({1280, 800}));
    ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    ASSERT_TRUE(app.openPage("project-detail", "project-detail-screen"));
    const QString name = QStringLiteral("task-row-surface-") + app.taskId;
    ASSERT_TRUE(app.f.ui.waitFor([&] { return app.f.shows(name); }));
    QQuickItem *row = app.f.find(name);
    const QColor primary = app.f.ui.singleton("Tovrin.Core", "Theme")->property("primary").value<QColor>();
    // Once the ring's colour change has ended.
    const auto edge = [&] {
        app.f.ui.settle(300); // the ring's colour change lasts 180 ms
        const QPointF at = row->mapToScene(QPointF(1, row->height() / 2));
        return steadyShot(app.f.ui, [&] { return app.f.ui.grab().copy(QRect(at.toPoint(), QSize(1, 1))); }).pixelColor(0, 0);
    };
    for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i)
        app.f.ui.pressKey(Qt::Key_Tab);
    ASSERT_TRUE(row->hasActiveFocus());
    EXPECT_EQ(edge(), primary);
    app.f.ui.pressKey(Qt::Key_Tab);
    EXPECT_NE(edge(), primary);
}

} // namespace

#include "features/focus/presentation/focus_notifier.h"

namespace {

// The first item under the window whose objectName starts with `prefix`.
QQuickItem *findByPrefix(QQuickItem *item, const QString &prefix) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName().startsWith(prefix))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = findByPrefix(child, prefix))
            return hit;
    return nullptr;
}

int countByPrefix(QQuickItem *item, const QString &prefix) {
    if (!item || !item->isVisible())
        return 0;
    int count = item->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countByPrefix(child, prefix);
    return count;
}

// Presses Tab until the keyboard is on the item (or inside it); false when it never gets there.
bool tabTo(QmlHarness &ui, QQuickItem *target) {
    for (int i = 0; target && i < 200; ++i) {
        QQuickItem *now = ui.window()->activeFocusItem();
        if (now && (now == target || target->isAncestorOf(now)))
            return true;
        ui.pressKey(Qt::Key_Tab);
    }
    return false;
}

// Tabs to a time wheel and turns it with the arrow keys to the row `index`.
bool turnByKeys(QmlHarness &ui, QQuickItem *wheel, int index) {
    if (!tabTo(ui, wheel))
        return false;
    for (int i = 0; i < 60 && wheel->property("currentIndex").toInt() != index; ++i)
        ui.pressKey(wheel->property("currentIndex").toInt() < index ? Qt::Key_Down : Qt::Key_Up);
    return wheel->property("currentIndex").toInt() == index;
}

// An evening with the keyboard alone: a project and its tasks, a task's sheet, a planned block,
// a focus session and the settings, without a click.
TEST(KeyboardOnly, AnEveningsUse) {
    KeyboardApp app(0);
    QmlHarness &ui = app.f.ui;
    ASSERT_TRUE(app.f.load({1280, 800}));
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    QQuickItem *root = ui.window()->contentItem();
    const auto shown = [&](const QString &prefix) { return findByPrefix(root, prefix); };

    // A project, from the empty list's call to action.
    ui.pressKey(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(ui.waitFor([&] { return app.showsIn("projects-screen", "projects-empty"); }));
    ASSERT_TRUE(tabTo(ui, AppFixture::findIn(app.f.find("projects-empty"), "empty-state-action")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return shown("project-editor-name-input"); }));
    ASSERT_TRUE(tabTo(ui, shown("project-editor-name-input")));
    ui.typeText(QStringLiteral("Website"));
    ASSERT_TRUE(tabTo(ui, shown("project-editor-submit")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return shown("project-card-") && !shown("project-editor-sheet"); }));

    // Its page, and two tasks typed into the composer.
    ASSERT_TRUE(tabTo(ui, shown("project-card-")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("project-detail-screen"); }));
    ASSERT_TRUE(tabTo(ui, shown("task-quick-add-field")));
    ui.typeText(QStringLiteral("Write the copy"));
    ui.pressKey(Qt::Key_Return);
    ui.typeText(QStringLiteral("Pick the fonts"));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return countByPrefix(root, QStringLiteral("task-row-surface-")) == 2; }));

    // A task's sheet: notes typed, then Esc closes it.
    ASSERT_TRUE(tabTo(ui, shown("task-details-")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return shown("task-detail-notes-input"); }));
    ASSERT_TRUE(tabTo(ui, shown("task-detail-notes-input")));
    ui.typeText(QStringLiteral("Short and plain"));
    ui.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(ui.waitFor([&] { return !shown("task-detail-sheet"); }));

    // Back to the shell, and a block planned against the project.
    ASSERT_TRUE(tabTo(ui, shown("page-back")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("projects-screen"); }));
    ui.pressKey(Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("planner-screen"); }));
    ASSERT_TRUE(tabTo(ui, shown("planner-add-block")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return shown("block-editor-project"); }));
    ASSERT_TRUE(tabTo(ui, shown("block-editor-project")));
    ui.pressKey(Qt::Key_Space);
    ASSERT_TRUE(ui.waitFor([&] { return shown("block-editor-project-option-0"); }));
    ui.pressKey(Qt::Key_Down);
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return shown("block-editor-submit")->activeFocusOnTab(); }));
    // From 11:00 to 12:30, each wheel turned with the arrow keys.
    for (const auto &[button, hour, minute] : {std::tuple{"block-editor-start", 11, 0}, std::tuple{"block-editor-end", 12, 30}}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(tabTo(ui, shown(QString::fromLatin1(button))));
        ui.pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui.waitFor([&] { return shown("time-picker-hours"); }));
        ASSERT_TRUE(turnByKeys(ui, shown("time-picker-hours"), hour));
        ASSERT_TRUE(turnByKeys(ui, shown("time-picker-minutes"), minute / 5));
    }
    ASSERT_TRUE(tabTo(ui, shown("block-editor-submit")));
    ui.pressKey(Qt::Key_Return);
    PlannerNotifier &planner = app.f.scope->container().read(plannerNotifierProvider);
    ASSERT_TRUE(ui.waitFor([&] { return planner.blocks().size() == 1; }));
    EXPECT_EQ(planner.blocks()[0].startMinute(), 11 * 60);
    EXPECT_EQ(planner.blocks()[0].endMinute(), 12 * 60 + 30);
    ASSERT_TRUE(ui.waitFor([&] { return !shown("block-editor-sheet"); }));

    // A focus session started and stopped.
    ui.pressKey(Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("focus-timer-card"); }));
    FocusNotifier &focus = app.f.scope->container().read(focusNotifierProvider);
    ASSERT_TRUE(tabTo(ui, shown("focus-start-stop")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return focus.running(); }));
    // Inert while it started, the button handed the keyboard on; it is a Tab stop again after.
    ASSERT_TRUE(ui.waitFor([&] { return shown("focus-start-stop")->activeFocusOnTab(); }));
    ASSERT_TRUE(tabTo(ui, shown("focus-start-stop")));
    ui.pressKey(Qt::Key_Space);
    ASSERT_TRUE(ui.waitFor([&] { return !focus.running(); }));

    // The settings.
    ui.pressKey(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("settings-screen"); }));
}

} // namespace

namespace {

// A day chosen with the keys in a calendar that closes on the choice gives the keyboard back to
// the button that opened it (the reminder's calendar hands it on to the time), not to the
// sheet's first control.
TEST(KeyboardOnly, AChosenDayGivesTheKeysBackToItsButton) {
    struct Case {
        const char *name;
        const char *screen;
        std::function<bool(KeyboardApp &)> prepare; // beyond opening the screen
        const char *opener; // opened by the keys, unless the preparation opened it
        const char *focusedAfter;
    };
    const auto noMore = [](KeyboardApp &) { return true; };
    const Case cases[] = {
        {"block repeat end", "block-editor", noMore, "block-editor-repeat-end", "block-editor-repeat-end"},
        {"block date", "block-editor",
         [](KeyboardApp &a) {
             // One time only; the switch takes no keyboard focus.
             return a.f.ui.click(QStringLiteral("block-editor-weekly")) &&
                    a.f.ui.waitFor([&] { return findByPrefix(a.f.ui.window()->contentItem(), QStringLiteral("block-editor-date")); });
         },
         "block-editor-date", "block-editor-date"},
        {"version target date", "versions-listed",
         [](KeyboardApp &a) {
             a.f.ui.click(a.f.find("version-edit-" + a.versionId));
             return a.f.ui.waitFor([&] { return findByPrefix(a.f.ui.window()->contentItem(), QStringLiteral("version-target-date")); });
         },
         "version-target-date", "version-target-date"},
        {"phase deadline", "roadmap",
         [](KeyboardApp &a) {
             QQuickItem *row = findByPrefix(a.f.ui.window()->contentItem(), QStringLiteral("phase-row-"));
             if (!row)
                 return false;
             a.f.ui.click(row);
             return a.f.ui.waitFor([&] { return findByPrefix(a.f.ui.window()->contentItem(), QStringLiteral("phase-deadline-button")); });
         },
         "phase-deadline-button", "phase-deadline-button"},
        // "Pick a time…" is a chip, which the keyboard does not stop on: clicked.
        {"reminder day", "task-sheet",
         [](KeyboardApp &a) {
             QQuickItem *chip = findByPrefix(a.f.ui.window()->contentItem(), QStringLiteral("task-reminder-pick"));
             if (!chip)
                 return false;
             a.f.ui.click(chip);
             return true;
         },
         nullptr, "time-picker-hours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenCase &screen = screenNamed(c.screen);
        KeyboardApp app(screen.taskCount);
        QmlHarness &ui = app.f.ui;
        ASSERT_TRUE(app.f.load({1280, 800}));
        ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
        ASSERT_TRUE(screen.open(app));
        ASSERT_TRUE(app.settled());
        ASSERT_TRUE(c.prepare(app));
        ASSERT_TRUE(app.settled());
        if (c.opener) {
            ASSERT_TRUE(tabTo(ui, findByPrefix(ui.window()->contentItem(), QString::fromLatin1(c.opener))));
            ui.pressKey(Qt::Key_Return);
        }
        ASSERT_TRUE(ui.waitFor([&] { return findByPrefix(ui.window()->contentItem(), QStringLiteral("date-picker-day-")); }));
        ASSERT_TRUE(ui.waitForScreen());
        const auto onADay = [&] {
            QQuickItem *now = ui.window()->activeFocusItem();
            return now && now->objectName().startsWith(QLatin1String("date-picker-day-"));
        };
        for (int i = 0; i < 80 && !onADay(); ++i)
            ui.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(onADay());
        ui.pressKey(Qt::Key_Return);
        // The day took the key (the keyboard left it) and what it opened or closed has settled.
        ui.waitFor([&] { return !onADay(); });
        ASSERT_TRUE(ui.waitForScreen());
        QQuickItem *now = ui.window()->activeFocusItem();
        EXPECT_EQ(now ? now->objectName() : QString(), QString::fromLatin1(c.focusedAfter));
        if (testing::Test::HasFailure())
            ui.saveScreenshot(QStringLiteral("day-chosen-%1").arg(QString::fromLatin1(c.name)));
    }
}

} // namespace

namespace {

// A project deleted with the keyboard alone: its card's actions open with the Menu key or
// Shift+F10; closing them gives the keyboard back to the card; Delete and its question are
// answered with the keys, and the keyboard is left on a shown control, not nowhere.
TEST(KeyboardOnly, AProjectIsDeletedFromItsCardsActions) {
    KeyboardApp app(2);
    QmlHarness &ui = app.f.ui;
    ASSERT_TRUE(app.f.load({1280, 800}));
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    QQuickItem *root = ui.window()->contentItem();
    const auto shown = [&](const QString &prefix) { return findByPrefix(root, prefix); };
    ui.pressKey(Qt::Key_2, Qt::ControlModifier);
    const QString cardName = QStringLiteral("project-card-") + app.projectId;
    ASSERT_TRUE(ui.waitFor([&] { return app.showsIn("projects-screen", cardName.toUtf8().constData()); }));
    ASSERT_TRUE(app.settled());
    QPointer<QQuickItem> card = shown(cardName);
    ASSERT_TRUE(tabTo(ui, card));

    // The Menu key opens the actions; Escape closes them and the keyboard is back on the card.
    ui.pressKey(Qt::Key_Menu);
    ASSERT_TRUE(ui.waitFor([&] { return shown("project-actions-sheet"); }));
    ASSERT_TRUE(ui.waitForScreen());
    ui.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(ui.waitFor([&] { return !shown("project-actions-sheet"); }));
    ASSERT_TRUE(ui.waitForScreen());
    QQuickItem *now = ui.window()->activeFocusItem();
    ASSERT_TRUE(now && (now == card || card->isAncestorOf(now)));
    EXPECT_TRUE(card->property("focused").toBool()) << "with its ring";

    // Shift+F10 opens them too; Delete, then the question's Delete.
    ui.pressKey(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(ui.waitFor([&] { return shown("project-action-delete"); }));
    ASSERT_TRUE(ui.waitForScreen());
    ASSERT_TRUE(tabTo(ui, shown("project-action-delete")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return shown("vask-confirm-accept"); }));
    ASSERT_TRUE(ui.waitForScreen());
    ASSERT_TRUE(tabTo(ui, shown("vask-confirm-accept")));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return !card && !shown("project-actions-sheet") && !shown("vask-confirm-dialog"); }));
    ASSERT_TRUE(app.settled());
    now = ui.window()->activeFocusItem();
    ASSERT_TRUE(now && now != ui.window()->contentItem()) << "the keyboard is left nowhere";
    EXPECT_TRUE(now->isVisible() && now->activeFocusOnTab()) << now->objectName().toStdString();
    if (testing::Test::HasFailure())
        ui.saveScreenshot(QStringLiteral("project-deleted-by-keyboard"));
}

// After a sign-in from Settings the keyboard comes back to the control that opened the sign-in
// page (the profile card), in sight: not to the last control of the page, below the fold.
TEST(KeyboardOnly, TheKeyboardComesBackToSettingsAfterASignIn) {
    KeyboardApp app(0);
    QmlHarness &ui = app.f.ui;
    ASSERT_TRUE(app.f.load({1280, 500}));
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    ui.pressKey(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("settings-screen"); }));
    ASSERT_TRUE(app.settled());
    QQuickItem *root = ui.window()->contentItem();
    QPointer<QQuickItem> card = findByPrefix(root, QStringLiteral("profile-card"));
    ASSERT_TRUE(tabTo(ui, card));
    ui.pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("auth-screen"); }));
    ASSERT_TRUE(ui.waitForScreen());
    // The page closes as after a sign-in.
    QObject *flow = ui.singleton(QStringLiteral("Tovrin.Account"), QStringLiteral("AuthFlow"));
    ASSERT_TRUE(flow);
    QMetaObject::invokeMethod(flow, "close", Q_ARG(bool, true));
    ASSERT_TRUE(ui.waitFor([&] { return !app.f.shows("auth-screen"); }));
    ASSERT_TRUE(app.settled());
    QQuickItem *now = ui.window()->activeFocusItem();
    ASSERT_TRUE(card);
    ASSERT_TRUE(now && (now == card || card->isAncestorOf(now)))
        << "the keyboard is on " << (now ? now->objectName().toStdString() : "nothing");
    const QRectF box = now->mapRectToScene(QRectF(0, 0, now->width(), now->height()));
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), ui.window()->height()) << "in sight";
    if (testing::Test::HasFailure())
        ui.saveScreenshot(QStringLiteral("settings-after-sign-in"));
}

// The first control Tab reaches inside `root`: Tab follows the order of children.
QQuickItem *firstStopIn(QQuickItem *root) {
    if (!root->isVisible() || !root->isEnabled())
        return nullptr;
    if (root->activeFocusOnTab())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = firstStopIn(child))
            return found;
    return nullptr;
}

// A sign-in typed in from the account page or Settings, its page opened by keyboard or by a
// click: the keyboard comes back to the control that opened it where that had it and still
// shows (the Settings card); otherwise to the first control of the page (the account page's
// button goes with the signed-out state), never to one at the foot of the page. In sight, with
// its ring.
TEST(KeyboardOnly, AKeyboardSignInComesBackToThePageItWasOpenedFrom) {
    struct Case {
        const char *what;
        const char *screen;
        const char *opener;
        bool clicked;
    };
    for (const Case &c : {Case{"account page", "account-screen", "local-only-sign-in", false},
                          Case{"account page, opened by a click", "account-screen", "local-only-sign-in", true},
                          Case{"settings", "settings-screen", "profile-card", false},
                          Case{"settings, opened by a click", "settings-screen", "profile-card", true}}) {
        SCOPED_TRACE(c.what);
        StandInAccount account;
        std::vector<ProviderOverride> overrides = account.overrides();
        AppFixture f(true, SyncActivity::LocalOnly, false, std::move(overrides));
        registerAppFonts();
        QmlHarness &ui = f.ui;
        ASSERT_TRUE(f.load({1280, 500}));
        ASSERT_TRUE(ui.waitFor([&] { return f.shows("dashboard-screen"); }));
        if (std::strcmp(c.screen, "account-screen") == 0)
            ASSERT_TRUE(f.router()->pushNamed(QStringLiteral("account")));
        else
            ui.pressKey(Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(ui.waitFor([&] { return f.shows(QString::fromLatin1(c.screen)); }));
        ASSERT_TRUE(waitForQuietDatabase(*f.scope->container().get(appDatabaseProvider)) && ui.waitForScreen());
        QQuickItem *screen = f.find(QString::fromLatin1(c.screen));
        QPointer<QQuickItem> opener = findByPrefix(screen, QString::fromLatin1(c.opener));
        if (c.clicked) {
            ui.click(opener);
        } else {
            ASSERT_TRUE(tabTo(ui, opener));
            ui.pressKey(Qt::Key_Return);
        }
        ASSERT_TRUE(ui.waitFor([&] { return f.shows("auth-screen"); }));
        ASSERT_TRUE(ui.waitForScreen());
        ui.typeText(StandInAccount::kEmail);
        ui.pressKey(Qt::Key_Tab);
        ui.typeText(StandInAccount::kPassword);
        ui.pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui.waitFor([&] { return !f.shows("auth-screen"); }, kHangLimitMs));
        ASSERT_TRUE(ui.waitForScreen());
        QQuickItem *now = ui.window()->activeFocusItem();
        ASSERT_TRUE(now && screen->isAncestorOf(now)) << "the keyboard is on " << (now ? now->objectName().toStdString() : "nothing");
        if (!c.clicked && opener && opener->isVisible())
            EXPECT_TRUE(now == opener || opener->isAncestorOf(now)) << "the keyboard is on " << now->objectName().toStdString();
        else
            EXPECT_EQ(now, firstStopIn(screen)) << "the keyboard is on " << now->objectName().toStdString();
        EXPECT_TRUE(now->property("focused").toBool()) << "with its ring";
        const QRectF box = now->mapRectToScene(QRectF(0, 0, now->width(), now->height()));
        EXPECT_GE(box.top(), 0);
        EXPECT_LE(box.bottom(), ui.window()->height()) << "in sight";
        if (testing::Test::HasFailure())
            ui.saveScreenshot(QStringLiteral("after-sign-in-") + QString::fromLatin1(c.screen));
    }
}

} // namespace

namespace {

// The chosen colour keeps its ring when the keyboard comes to it, and the keyboard's ring shows
// beside it: focus is told apart from choice, light and dark.
TEST(KeyboardFocusRing, TheChosenSwatchShowsFocusBesideItsChoice) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        KeyboardApp app(2);
        QmlHarness &ui = app.f.ui;
        ASSERT_TRUE(app.f.load({1280, 800}, dark));
        ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
        ASSERT_TRUE(screenNamed("project-editor").open(app));
        ASSERT_TRUE(app.settled());
        QQuickItem *swatch = nullptr;
        for (int i = 0; i < 12 && !swatch; ++i) {
            QQuickItem *candidate = ui.find(QStringLiteral("project-editor-color-%1").arg(i));
            if (candidate && candidate->property("chosen").toBool())
                swatch = candidate;
        }
        ASSERT_TRUE(swatch);
        const QColor choice = ui.singleton("Tovrin.Core", "Theme")->property("onSurface").value<QColor>();
        const auto shot = [&] {
            const QRect box = swatch->mapRectToScene(QRectF(-6, -6, swatch->width() + 12, swatch->height() + 12)).toAlignedRect();
            return ui.grab().copy(box);
        };
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
        };
        const QImage chosen = steadyShot(ui, shot);
        ASSERT_TRUE(tabTo(ui, swatch));
        ui.settle(300); // the ring fades in over 180 ms
        const QImage focused = steadyShot(ui, shot);
        int ring = 0;
        int kept = 0;
        for (int y = 0; y < chosen.height(); ++y) {
            for (int x = 0; x < chosen.width(); ++x) {
                if (!near(chosen.pixelColor(x, y), choice))
                    continue;
                ++ring;
                kept += near(focused.pixelColor(x, y), choice) ? 1 : 0;
            }
        }
        ASSERT_GT(ring, 40) << "the choice shows as a ring";
        EXPECT_GE(kept, ring * 9 / 10) << "focus painted over the choice";
        EXPECT_GT(plainlyDifferentPixels(chosen, focused), 40) << "focus shows";
        if (testing::Test::HasFailure())
            ui.saveScreenshot(QStringLiteral("chosen-swatch-%1").arg(dark ? "dark" : "light"));
    }
}

} // namespace

namespace {

// Every sheet, dialog and question the program opens, opened from the keyboard and by the
// pointer, and closed every way it can be: afterwards the keyboard is where the user had it.

// How a layer is opened: from its opener with the keys, or by the pointer (a click, a right click
// for a card's actions, a swipe for a task row's question).
enum class Opened { ByKeys, ByPointer };
enum class Pointer { Click, RightClick, Swipe };
// How it is closed: Escape, its Cancel (a sheet's close button, a question's "Cancel"), an answer
// after which its opener still stands, or one that removes the opener.
enum class Closed { Escape, Cancel, Keeping, Removing };

struct Answer {
    // Filled in first, the way the layer was opened (nothing when null).
    std::function<bool(KeyboardApp &, Opened)> fill;
    // Then pressed in turn: the answer, and the question it asks on the way (or the close of
    // the sheet it opens).
    QStringList presses;
    // Where a sheet the first press opens puts the keyboard, when it was opened by the keys.
    const char *opensOn = nullptr;
    bool given() const { return !presses.isEmpty(); }
};

struct LayerCase {
    const char *name;
    // The screen it opens from (one of `screens`), and what is made or opened beyond it.
    const char *screen;
    std::function<bool(KeyboardApp &)> prepare;
    // The first shown item whose name starts so opens it: with `key` once the keyboard is on it,
    // or by `pointer`.
    const char *opener;
    Qt::Key key;
    Pointer pointer;
    // An item that shows only while the layer is open.
    const char *shows;
    const char *cancel;
    Answer keeping;
    Answer removing;
    // Signed in to an account of the stand-in.
    bool signedIn = false;
    // A field of the opener's the user was typing into as the pointer opened it (rows by the
    // pointer only).
    const char *editing = nullptr;
    // The removing answer's write is held until the layer has closed and the keyboard came back
    // (rows of that answer only): the list loses the opener under the keyboard.
    bool writesOnceClosed = false;
};

// The pointer on the item's centre, or a swipe from right to left across it.
void pointAt(QmlHarness &ui, QQuickItem *item, Pointer pointer) {
    // Scrolled into sight first, as a hand on the wheel would.
    KeyboardFocusFollower::reveal(item, 8);
    ui.waitForScreen();
    if (pointer != Pointer::Swipe) {
        ui.click(item, pointer == Pointer::RightClick ? Qt::RightButton : Qt::LeftButton);
        return;
    }
    const QPoint from = item->mapToScene(QPointF(item->width() - 8, item->height() / 2)).toPoint();
    const QPoint to = item->mapToScene(QPointF(8, item->height() / 2)).toPoint();
    dragUntil(ui.window(), from, to, [item] { return item->x() < 0 || item->parentItem()->x() < 0; });
    QTest::mouseRelease(ui.window(), Qt::LeftButton, Qt::NoModifier, to);
}

// The last shown item whose name starts so: in the newest layer, when several layers have one.
QQuickItem *topmostByPrefix(QQuickItem *item, const QString &prefix) {
    if (!item || !item->isVisible())
        return nullptr;
    const QList<QQuickItem *> children = item->childItems();
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if (QQuickItem *hit = topmostByPrefix(*child, prefix))
            return hit;
    return item->objectName().startsWith(prefix) ? item : nullptr;
}

// Goes to the item as the user would: Tab to it, or a click on it.
bool reach(QmlHarness &ui, QQuickItem *item, Opened opened) {
    if (!item)
        return false;
    if (opened == Opened::ByKeys)
        return tabTo(ui, item);
    pointAt(ui, item, Pointer::Click);
    return true;
}

// Types `text` into the field named so.
std::function<bool(KeyboardApp &, Opened)> typing(const char *field, const char *text) {
    return [field, text](KeyboardApp &a, Opened opened) {
        if (!reach(a.f.ui, findByPrefix(a.f.ui.window()->contentItem(), QString::fromLatin1(field)), opened))
            return false;
        a.f.ui.typeText(QString::fromLatin1(text));
        return true;
    };
}

// Chooses an entry of the drop-down named so: the first by the pointer, the one after the
// highlighted one by the arrow keys.
std::function<bool(KeyboardApp &, Opened)> choosingAnEntry(const char *dropDown) {
    return [dropDown](KeyboardApp &a, Opened opened) {
        QmlHarness &ui = a.f.ui;
        QQuickItem *root = ui.window()->contentItem();
        const QString option = QString::fromLatin1(dropDown) + QStringLiteral("-option-0");
        if (!reach(ui, findByPrefix(root, QString::fromLatin1(dropDown)), opened))
            return false;
        if (opened == Opened::ByKeys)
            ui.pressKey(Qt::Key_Space);
        if (!ui.waitFor([&] { return findByPrefix(root, option); }) || !ui.waitForScreen())
            return false;
        if (opened == Opened::ByKeys) {
            ui.pressKey(Qt::Key_Down);
            ui.pressKey(Qt::Key_Return);
        } else {
            ui.click(findByPrefix(root, option));
        }
        return ui.waitFor([&] { return !findByPrefix(root, option); });
    };
}

// What can hold the keyboard as the user sees it: a Tab stop or a text field.
bool isControl(QQuickItem *item) { return item && (item->activeFocusOnTab() || kindOf(item) == StopKind::Field); }

QString describeFocus(QQuickItem *item) {
    if (!item)
        return QStringLiteral("nothing");
    return whereIsItem(item) + (item->isVisible() ? QString() : QStringLiteral(" (hidden)"));
}

// The modal popups open now.
int openModals(QmlHarness &ui) {
    return ui.singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("VaskSheet"))
        ->property("modals")
        .value<QJSValue>()
        .property(QStringLiteral("length"))
        .toInt();
}

// How many popups of the window are on screen (those outside the kit's count too).
int popupsShown(QQuickWindow *window) {
    int shown = 0;
    const QList<QQuickItem *> all = window->contentItem()->childItems();
    for (QQuickItem *child : all) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *popup : child->childItems())
            shown += popup->isVisible() && popup->inherits("QQuickPopupItem") ? 1 : 0;
    }
    return shown;
}

bool makeScopes(KeyboardApp &a, int count) {
    ScopeService &scopes = a.f.scope->container().read(scopeServiceProvider);
    for (int i = 0; i < count; ++i) {
        const QString scopeId = await(scopes.createScope(QStringLiteral("Later %1").arg(i + 1), a.projectId)).id();
        await(scopes.createPhase(std::nullopt, QStringLiteral("Step %1").arg(i + 1), scopeId, std::nullopt));
    }
    return true;
}

// The first scope shown gets a second phase, the opener; a scope after it, opened, has one.
bool lastPhaseOfTheFirstScope(KeyboardApp &a) {
    QmlHarness &ui = a.f.ui;
    QQuickItem *root = ui.window()->contentItem();
    QQuickItem *section = findByPrefix(root, QStringLiteral("scope-section-"));
    if (!section)
        return false;
    const QString first = section->objectName().mid(int(std::strlen("scope-section-")));
    ScopeService &scopes = a.f.scope->container().read(scopeServiceProvider);
    const QString last = await(scopes.createPhase(std::nullopt, QStringLiteral("Step 1b"), first, std::nullopt)).id();
    // Two closed scopes between, so that the next scope's phase stays farther off once the
    // opener's card has gone and what follows moved up.
    await(scopes.createScope(QStringLiteral("Later 1"), a.projectId));
    await(scopes.createScope(QStringLiteral("Later 2"), a.projectId));
    const QString second = await(scopes.createScope(QStringLiteral("Later 3"), a.projectId)).id();
    const QString next = await(scopes.createPhase(std::nullopt, QStringLiteral("Step 2"), second, std::nullopt)).id();
    const QString toggle = QStringLiteral("scope-toggle-") + second;
    if (!ui.waitFor([&] { return findByPrefix(root, toggle) && findByPrefix(root, QStringLiteral("phase-row-") + last); }) ||
        !a.settled())
        return false;
    ui.click(findByPrefix(root, toggle));
    a.opener = QStringLiteral("phase-row-") + last;
    return ui.waitFor([&] { return findByPrefix(root, QStringLiteral("phase-row-") + next); });
}

bool makeTasks(KeyboardApp &a, int count) {
    TaskService &tasks = a.f.scope->container().read(taskServiceProvider);
    for (int i = 0; i < count; ++i)
        await(tasks.create(std::nullopt, a.projectId, std::nullopt, QStringLiteral("More %1").arg(i + 1)));
    return true;
}

bool makeProjects(KeyboardApp &a, int count) {
    ProjectService &projects = a.f.scope->container().read(projectServiceProvider);
    for (int i = 0; i < count; ++i)
        await(projects.create(QColor(0xFF16A34A), QString(), QStringLiteral("Garden %1").arg(i + 1)));
    return true;
}

// A file attached to the task, then its detail sheet opened.
bool attachAFile(KeyboardApp &a) {
    QTemporaryDir from;
    QFile file(from.filePath(QStringLiteral("Brief.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write("the brief") < 0)
        return false;
    file.close();
    TaskAttachmentService &files = *a.f.scope->container().get(taskAttachmentServiceProvider);
    const auto [attached, error] = await(files.attach(QStringLiteral("Brief.txt"), file.fileName(), a.taskId, QStringLiteral("TVK-1")));
    return attached && !error && a.openSheet("project-detail-screen", "openTaskDetails", "task-detail-sheet") &&
           a.f.ui.waitFor([&] { return findByPrefix(a.f.ui.window()->contentItem(), QStringLiteral("attachment-remove-")); });
}

bool makeVersions(KeyboardApp &a, int count) {
    ScopeService &scopes = a.f.scope->container().read(scopeServiceProvider);
    for (int i = 0; i < count; ++i)
        a.versionId = await(scopes.createVersion(std::nullopt, QStringLiteral("0.%1").arg(i + 1), a.projectId)).id();
    return true;
}

const Answer kNoAnswer;

// The type a control is declared as in QML (a declaration that adds properties counts as the
// type it builds on), else its C++ type: a card and an icon button are both pressed, but differ.
QString typeOf(const QQuickItem *item) {
    const QString name = QString::fromLatin1(item->metaObject()->className());
    const qsizetype suffix = name.indexOf(QLatin1String("_QML"));
    return suffix > 0 ? name.left(suffix) : name;
}

// Where a control stood, read while it is shown: its type, whether it is a field, its box as laid
// out (scrolled lists unscrolled).
struct Spot {
    QString type;
    bool field = false;
    QRectF box;
};
Spot spotOf(QQuickItem *item) {
    return {typeOf(item), kindOf(item) == StopKind::Field, KeyboardFocusFollower::placeOf(item).box};
}

// The gap between two boxes, in whole units.
qreal gapBetween(const QRectF &a, const QRectF &b) {
    const qreal dx = std::max<qreal>({0, a.left() - b.right(), b.left() - a.right()});
    const qreal dy = std::max<qreal>({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return std::round(std::hypot(dx, dy));
}

// The nearest control around a field that takes the keyboard itself (a task's row), else null.
QQuickItem *tabStopAround(QQuickItem *item) {
    if (kindOf(item) != StopKind::Field)
        return nullptr;
    for (QQuickItem *up = item->parentItem(); up && !up->inherits("QQuickPopupItem"); up = up->parentItem()) {
        if (up->activeFocusOnTab())
            return up;
    }
    return nullptr;
}

// The shown Tab stops of the layer that holds `item` (its sheet, else the window less its popups).
QList<QQuickItem *> stopsBeside(QQuickItem *item) {
    QQuickItem *layer = item->window()->contentItem();
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem")) {
            layer = up;
            break;
        }
    }
    QList<QQuickItem *> out;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *current) {
        if (!current->isVisible() || !current->isEnabled() || (current != layer && current->inherits("QQuickPopupItem")))
            return;
        if (current->activeFocusOnTab() && current->width() > 0 && current->height() > 0)
            out.append(current);
        for (QQuickItem *child : current->childItems())
            walk(child);
    };
    walk(layer);
    return out;
}

// The text of every shown field.
QStringList fieldTexts(QQuickItem *root) {
    QStringList out;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *current) {
        if (!current->isVisible())
            return;
        if (kindOf(current) == StopKind::Field)
            out.append(whereIsItem(current) + QLatin1Char('=') + current->property("text").toString());
        for (QQuickItem *child : current->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

const LayerCase kLayers[] = {
    // Projects.
    {"new project", "projects", nullptr, "projects-new-button", Qt::Key_Return, Pointer::Click, "project-editor-sheet",
     "sheet-close", {typing("project-editor-name-input", "Garden"), {"project-editor-submit"}}, kNoAnswer},
    {"project search", "projects", nullptr, "projects-search-button", Qt::Key_Return, Pointer::Click, "search-sheet",
     "sheet-close", kNoAnswer, kNoAnswer},
    {"project tags", "projects", nullptr, "project-tag-manager-button", Qt::Key_Return, Pointer::Click,
     "project-tag-manager-sheet", "sheet-close", kNoAnswer, kNoAnswer},
    {"project tag question", "project-tags", nullptr, "project-tag-delete-", Qt::Key_Return, Pointer::Click,
     "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer, {nullptr, {"vask-confirm-accept"}}},
    {"project actions", "projects", [](KeyboardApp &a) { return makeProjects(a, 3); }, "project-card-", Qt::Key_Menu,
     Pointer::RightClick, "project-actions-sheet", "sheet-close",
     {nullptr, {"project-action-edit", "sheet-close"}, "project-editor-name"},
     {nullptr, {"project-action-delete", "vask-confirm-accept"}}},
    {"project delete question", "projects",
     [](KeyboardApp &a) {
         const QString card = QStringLiteral("project-card-") + a.projectId;
         QmlHarness &ui = a.f.ui;
         if (!ui.waitFor([&] { return a.showsIn("projects-screen", card.toUtf8().constData()); }) || !a.settled() ||
             !tabTo(ui, findByPrefix(ui.window()->contentItem(), card)))
             return false;
         ui.pressKey(Qt::Key_Menu);
         return ui.waitFor([&] { return findByPrefix(ui.window()->contentItem(), QStringLiteral("project-action-delete")); });
     },
     "project-action-delete", Qt::Key_Return, Pointer::Click, "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer, kNoAnswer},
    // A project's tasks.
    {"task details", "task-page", nullptr, "task-details-", Qt::Key_Return, Pointer::Click, "task-detail-sheet",
     "sheet-close", kNoAnswer, kNoAnswer},
    {"task delete question", "task-page", [](KeyboardApp &a) { return makeTasks(a, 3); }, "task-row-surface-",
     Qt::Key_Delete, Pointer::Swipe, "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer,
     {nullptr, {"vask-confirm-accept"}}},
    // The user was typing into the title of the task the pointer deletes.
    {"task delete while editing its title", "task-page", [](KeyboardApp &a) { return makeTasks(a, 3); }, "task-row-surface-",
     Qt::Key_Delete, Pointer::Swipe, "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer,
     {nullptr, {"vask-confirm-accept"}}, false, "task-title-"},
    {"remove a file question", "task-page", attachAFile, "attachment-remove-", Qt::Key_Return, Pointer::Click,
     "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer, {nullptr, {"vask-confirm-accept"}}},
    {"new tag from the filters", "task-page", nullptr, "task-tag-filter-new", Qt::Key_Return, Pointer::Click,
     "task-tag-editor-sheet", "sheet-close", {typing("task-tag-editor-name-input", "urgent"), {"task-tag-editor-create"}},
     kNoAnswer},
    // A sheet over a sheet.
    {"new tag from a task", "task-sheet", nullptr, "task-tag-create", Qt::Key_Return, Pointer::Click,
     "task-tag-editor-sheet", "sheet-close", {typing("task-tag-editor-name-input", "urgent"), {"task-tag-editor-create"}},
     kNoAnswer},
    // Project settings.
    {"project settings editor", "project-settings", nullptr, "project-settings-edit", Qt::Key_Return, Pointer::Click,
     "project-editor-sheet", "sheet-close", {nullptr, {"project-editor-submit"}}, kNoAnswer},
    {"new task tag", "project-settings", nullptr, "project-settings-add-tag", Qt::Key_Return, Pointer::Click,
     "task-tag-editor-sheet", "sheet-close", {typing("task-tag-editor-name-input", "urgent"), {"task-tag-editor-create"}}, kNoAnswer},
    {"export", "project-settings", nullptr, "project-settings-export", Qt::Key_Return, Pointer::Click,
     "project-export-sheet", "sheet-close", kNoAnswer, kNoAnswer},
    {"task tag question", "project-settings", nullptr, "tag-manager-delete-", Qt::Key_Return, Pointer::Click,
     "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer, {nullptr, {"vask-confirm-accept"}}},
    // Of the name field's kind only fields are left: the keyboard goes to none of them.
    {"task tag deleted while editing its name", "project-settings", nullptr, "tag-manager-delete-", Qt::Key_Return,
     Pointer::Click, "vask-confirm-dialog", "vask-confirm-cancel", kNoAnswer, {nullptr, {"vask-confirm-accept"}}, false,
     "tag-manager-name-"},
    // Versions.
    {"new version", "versions", nullptr, "new-version", Qt::Key_Return, Pointer::Click, "new-version-name",
     "new-version-cancel", {typing("new-version-name-input", "2.0"), {"new-version-add"}}, kNoAnswer},
    {"version editor", "versions", [](KeyboardApp &a) { return makeVersions(a, 3); }, "version-edit-", Qt::Key_Return,
     Pointer::Click, "version-editor-sheet", "sheet-close", {nullptr, {"version-save"}},
     {nullptr, {"version-delete", "vask-confirm-accept"}}},
    {"version editor, written once closed", "versions", [](KeyboardApp &a) { return makeVersions(a, 3); }, "version-edit-",
     Qt::Key_Return, Pointer::Click, "version-editor-sheet", "sheet-close", kNoAnswer,
     {nullptr, {"version-delete", "vask-confirm-accept"}}, false, nullptr, true},
    // The roadmap.
    {"scope editor", "roadmap", [](KeyboardApp &a) { return makeScopes(a, 2); }, "scope-edit-", Qt::Key_Return,
     Pointer::Click, "scope-editor-sheet", "sheet-close", {nullptr, {"scope-editor-save"}},
     {nullptr, {"scope-editor-delete", "vask-confirm-accept"}}},
    // The last phase of the first scope: the one before it stands nearer than the next scope's.
    {"phase editor, the last of its scope", "roadmap", lastPhaseOfTheFirstScope, "phase-row-", Qt::Key_Return,
     Pointer::Click, "scope-editor-sheet", "sheet-close", kNoAnswer, {nullptr, {"scope-editor-delete", "vask-confirm-accept"}}},
    {"new phase", "roadmap", nullptr, "scope-add-phase-", Qt::Key_Return, Pointer::Click, "scope-editor-sheet",
     "sheet-close", {nullptr, {"scope-editor-save"}}, kNoAnswer},
    {"phase editor", "roadmap", [](KeyboardApp &a) { return makeScopes(a, 2); }, "phase-row-", Qt::Key_Return,
     Pointer::Click, "scope-editor-sheet", "sheet-close", {nullptr, {"scope-editor-save"}},
     {nullptr, {"scope-editor-delete", "vask-confirm-accept"}}},
    {"phase tasks", "roadmap", nullptr, "phase-add-tasks-", Qt::Key_Return, Pointer::Click, "phase-task-picker",
     "sheet-close", {nullptr, {"phase-task-save"}}, kNoAnswer},
    {"finish phase", "roadmap", [](KeyboardApp &a) { return makeScopes(a, 1); }, "phase-finish-", Qt::Key_Return,
     Pointer::Click, "finish-phase-sheet", "sheet-close", {nullptr, {"finish-phase-confirm"}}, kNoAnswer},
    {"roadmap order", "roadmap", nullptr, "roadmap-reorder", Qt::Key_Return, Pointer::Click, "roadmap-reorder-sheet",
     "sheet-close", {nullptr, {"roadmap-reorder-scopes"}}, kNoAnswer},
    // The other tabs.
    {"new block", "planner-empty-day", nullptr, "planner-add-block", Qt::Key_Return, Pointer::Click,
     "block-editor-sheet", "sheet-close", {choosingAnEntry("block-editor-project"), {"block-editor-submit"}}, kNoAnswer},
    {"focus project", "focus", nullptr, "focus-project-choice", Qt::Key_Return, Pointer::Click, "focus-project-option",
     "sheet-close", {nullptr, {"focus-project-option"}}, kNoAnswer},
    {"focus task", "focus", nullptr, "focus-task-row", Qt::Key_Return, Pointer::Click, "task-picker-sheet",
     "sheet-close", {nullptr, {"task-picker-result"}}, kNoAnswer},
    {"share the app", "home", nullptr, "dashboard-share", Qt::Key_Return, Pointer::Click, "share-app-sheet",
     "sheet-close", kNoAnswer, kNoAnswer},
    {"user guide", "settings", nullptr, "settings-user-guide", Qt::Key_Return, Pointer::Click, "tutorial-tour",
     "sheet-close", kNoAnswer, kNoAnswer},
    // Signed in.
    {"sign out", "settings", nullptr, "settings-sign-out", Qt::Key_Return, Pointer::Click, "sign-out-dialog-title",
     "sign-out-cancel", kNoAnswer, {nullptr, {"sign-out-keep", "vask-confirm-accept"}}, true},
    {"sign out question", "settings", nullptr, "settings-sign-out", Qt::Key_Return, Pointer::Click, "sign-out-dialog-title",
     "sign-out-cancel", {nullptr, {"sign-out-keep", "vask-confirm-cancel"}}, kNoAnswer, true},
    {"profile name", "account", nullptr, "account-profile-name", Qt::Key_Return, Pointer::Click, "profile-name-sheet",
     "sheet-close", {typing("profile-name-field-input", " Lovelace"), {"profile-name-save"}}, kNoAnswer, true},
    {"add an email", "account", nullptr, "add-secondary-email", Qt::Key_Return, Pointer::Click,
     "add-secondary-email-sheet", "sheet-close", kNoAnswer, kNoAnswer, true},
    {"email actions", "account", nullptr, "account-email-sync@", Qt::Key_Return, Pointer::Click,
     "account-email-actions-sheet", "sheet-close",
     {typing("account-email-label-field-input", "Work"), {"save-email-label"}}, kNoAnswer, true},
};

struct LayerRow {
    const LayerCase *layer;
    Opened opened;
    Closed closed;
};

std::vector<LayerRow> everyLayerRow() {
    std::vector<LayerRow> rows;
    for (const LayerCase &layer : kLayers) {
        for (const Opened opened : {Opened::ByKeys, Opened::ByPointer}) {
            for (const Closed closed : {Closed::Escape, Closed::Cancel, Closed::Keeping, Closed::Removing}) {
                if ((closed == Closed::Cancel && !layer.cancel) || (closed == Closed::Keeping && !layer.keeping.given()) ||
                    (closed == Closed::Removing && !layer.removing.given()) || (layer.editing && opened == Opened::ByKeys) ||
                    (layer.writesOnceClosed && closed != Closed::Removing))
                    continue;
                rows.push_back({&layer, opened, closed});
            }
        }
    }
    return rows;
}

const char *openedName(Opened opened) { return opened == Opened::ByKeys ? "by keys" : "by pointer"; }
const char *closedName(Closed closed) {
    switch (closed) {
    case Closed::Escape: return "Escape";
    case Closed::Cancel: return "Cancel";
    case Closed::Keeping: return "an answer that keeps the opener";
    case Closed::Removing: return "an answer that removes the opener";
    }
    return "";
}

void PrintTo(const LayerRow &row, std::ostream *out) {
    *out << row.layer->name << ", opened " << openedName(row.opened) << ", closed by " << closedName(row.closed);
}

class EveryLayer : public testing::TestWithParam<LayerRow> {};

// Opened by the keys, the layer gives the keyboard back to its opener, or, once the opener is
// gone, to a shown control of the same kind (never a text field unless the opener was one), in
// sight and with its ring, and Tab goes on to a shown control. Opened by the pointer while no
// control had the keyboard, it gives it to nothing, and the next Space presses nothing.
TEST_P(EveryLayer, TheKeyboardIsWhereTheUserHadIt) {
    const LayerRow &row = GetParam();
    const LayerCase &layer = *row.layer;
    const ScreenCase &screen = screenNamed(layer.screen);
    std::unique_ptr<StandInAccount> account = layer.signedIn ? std::make_unique<StandInAccount>() : nullptr;
    KeyboardApp app(std::max(screen.taskCount, 2), true, account ? account->overrides() : std::vector<ProviderOverride>{});
    if (account)
        StandInAccount::signIn(app.f.scope->container());
    QmlHarness &ui = app.f.ui;
    ASSERT_TRUE(app.f.load({1280, 800}));
    QQuickWindow *window = ui.window();
    QQuickItem *root = window->contentItem();
    const auto shown = [&](const char *prefix) { return findByPrefix(root, QString::fromLatin1(prefix)); };
    ASSERT_TRUE(ui.waitFor([&] { return app.f.shows("dashboard-screen"); }));
    ASSERT_TRUE(screen.open(app));
    ASSERT_TRUE(app.settled());
    if (layer.prepare)
        ASSERT_TRUE(layer.prepare(app));
    const QByteArray openerPrefix = app.opener.isEmpty() ? QByteArray(layer.opener) : app.opener.toUtf8();
    ASSERT_TRUE(ui.waitFor([&] { return shown(openerPrefix.constData()); })) << openerPrefix.constData();
    ASSERT_TRUE(app.settled());

    // Opened.
    QPointer<QQuickItem> opener = shown(openerPrefix.constData());
    const QString openerName = whereIsItem(opener);
    if (row.opened == Opened::ByKeys) {
        ASSERT_TRUE(tabTo(ui, opener));
    } else if (layer.editing) {
        QQuickItem *field = nullptr;
        for (QQuickItem *up = opener; up && !field; up = up->parentItem())
            field = findByPrefix(up, QString::fromLatin1(layer.editing));
        ASSERT_TRUE(field) << layer.editing;
        pointAt(ui, field, Pointer::Click);
        ASSERT_TRUE(ui.waitFor([&] { return field->hasActiveFocus(); })) << "the user types into " << layer.editing;
    } else {
        // A pointer user's keyboard is nowhere: what holds it now is let go.
        for (QQuickItem *now = window->activeFocusItem(); isControl(now); now = window->activeFocusItem())
            now->setFocus(false);
    }
    QPointer<QQuickItem> had = window->activeFocusItem();
    const bool hadControl = isControl(had);
    // Where the control the keyboard leaves stood, and the one holding it (a title's row), as
    // laid out: once the opener goes, the keyboard goes to the nearest stop of its type.
    const QPointer<QQuickItem> hadHolder = hadControl ? tabStopAround(had) : nullptr;
    const Spot hadSpot = hadControl ? spotOf(had) : Spot{};
    const Spot holderSpot = hadHolder ? spotOf(hadHolder) : Spot{};
    // A question asked from a sheet leaves the sheet open.
    const int modalsBefore = openModals(ui);
    if (row.opened == Opened::ByKeys)
        ui.pressKey(layer.key);
    else
        pointAt(ui, opener, layer.pointer);
    ASSERT_TRUE(ui.waitFor([&] { return shown(layer.shows); })) << "it opens";
    ASSERT_TRUE(app.settled());

    // Closed.
    // The database's worker held by a job that waits for the gate.
    std::promise<void> gate;
    std::optional<QCoro::Task<int>> held;
    const auto press = [&](const QString &name, bool holdWrites = false) {
        if (!ui.waitFor([&] { return topmostByPrefix(root, name) != nullptr; }) || !app.settled())
            return false;
        if (holdWrites)
            held.emplace(app.f.scope->container().get(appDatabaseProvider)->read([opened = gate.get_future().share()](db::Connection &) {
                opened.wait();
                return 0;
            }));
        QQuickItem *item = topmostByPrefix(root, name);
        if (!reach(ui, item, row.opened))
            return false;
        if (row.opened == Opened::ByKeys)
            ui.pressKey(Qt::Key_Return);
        return true;
    };
    const auto answer = [&](const Answer &a) {
        if (a.fill && !a.fill(app, row.opened))
            return false;
        for (const QString &name : a.presses) {
            if (!press(name, layer.writesOnceClosed && &name == &a.presses.last()))
                return false;
            if (a.opensOn && name == a.presses.first() && row.opened == Opened::ByKeys) {
                const QString field = QString::fromLatin1(a.opensOn);
                if (!ui.waitFor([&] { return findByPrefix(root, field); }) || !app.settled())
                    return false;
                QQuickItem *on = window->activeFocusItem();
                QQuickItem *wanted = findByPrefix(root, field);
                EXPECT_TRUE(on && (on == wanted || wanted->isAncestorOf(on)))
                    << "the sheet " << name.toStdString() << " opened has the keyboard on " << describeFocus(on).toStdString()
                    << ", not on " << a.opensOn;
            }
        }
        return true;
    };
    switch (row.closed) {
    case Closed::Escape:
        ui.pressKey(Qt::Key_Escape);
        break;
    case Closed::Cancel:
        ASSERT_TRUE(press(QString::fromLatin1(layer.cancel))) << layer.cancel;
        break;
    case Closed::Keeping:
        ASSERT_TRUE(answer(layer.keeping));
        break;
    case Closed::Removing:
        ASSERT_TRUE(answer(layer.removing));
        break;
    }
    ASSERT_TRUE(ui.waitFor([&] { return !shown(layer.shows) && openModals(ui) <= modalsBefore; })) << "it closes";
    if (held) {
        if (row.opened == Opened::ByKeys)
            EXPECT_TRUE(ui.waitFor([&] { return opener && window->activeFocusItem() == opener; }))
                << "before the write, the keyboard is on " << describeFocus(window->activeFocusItem()).toStdString();
        gate.set_value();
        await(std::move(*held));
    }
    ASSERT_TRUE(app.settled());
    if (row.closed == Closed::Removing) {
        ASSERT_TRUE(ui.waitFor([&] { return !opener || !opener->isVisible(); })) << "the answer removes " << openerName.toStdString();
        ASSERT_TRUE(app.settled());
    }

    // Where the keyboard is, once what had it has come back into sight (a swiped row slides
    // back).
    if (hadControl)
        ui.waitFor([&] {
            QQuickItem *on = window->activeFocusItem();
            return on && on->isVisible() && inSight(on);
        });
    QQuickItem *now = window->activeFocusItem();
    const std::string at = describeFocus(now).toStdString();
    if (!hadControl) {
        EXPECT_FALSE(isControl(now)) << "nothing had the keyboard, and now " << at << " has it";
        // The next key presses nothing.
        const QString location = app.f.router()->location();
        const int popups = popupsShown(window);
        ui.pressKey(Qt::Key_Space);
        ASSERT_TRUE(app.settled());
        EXPECT_EQ(app.f.router()->location(), location) << "Space pressed something unseen";
        EXPECT_EQ(popupsShown(window), popups) << "Space opened something unseen";
        EXPECT_FALSE(isControl(window->activeFocusItem())) << describeFocus(window->activeFocusItem()).toStdString();
    } else {
        ASSERT_TRUE(isControl(now)) << "the keyboard went to " << at;
        EXPECT_TRUE(now->isVisible() && inSight(now)) << at << " is not shown";
        // A field gone with the control holding it (a title deleted with its row) stood for
        // that control.
        const bool heldGone = holderSpot.box.isValid() && (!hadHolder || !hadHolder->window() || !hadHolder->isVisible());
        const Spot &left = (!had || !had->window() || !had->isVisible()) && heldGone ? holderSpot : hadSpot;
        // A field the user typed into hands the keyboard to another only while it is still in
        // the window (hidden); one taken out went with what held it.
        const bool toField = left.field && had && had->window();
        if (kindOf(now) == StopKind::Field)
            EXPECT_TRUE(toField) << "the keyboard is in the field " << at << ", which the user did not choose";
        if (!had || !had->window() || !had->isVisible()) {
            // Gone: to a stop of its type while one is left, the nearest of those.
            QList<QQuickItem *> stops = stopsBeside(now);
            stops.removeIf([&](QQuickItem *s) { return !toField && kindOf(s) == StopKind::Field; });
            const bool typeLeft = std::any_of(stops.cbegin(), stops.cend(), [&](QQuickItem *s) { return typeOf(s) == left.type; });
            if (typeLeft)
                EXPECT_EQ(typeOf(now).toStdString(), left.type.toStdString()) << at << " is not of the type of what went";
            const qreal gap = gapBetween(spotOf(now).box, left.box);
            for (QQuickItem *other : stops) {
                if (typeOf(other) == typeOf(now))
                    EXPECT_LE(gap, gapBetween(spotOf(other).box, left.box))
                        << describeFocus(other).toStdString() << " stands nearer where the control that went stood than " << at;
            }
        } else {
            EXPECT_EQ(typeOf(now).toStdString(), left.type.toStdString()) << at << " is not of the opener's type";
        }
        // Still standing, the opener has it back: the same control (its name may have changed
        // with what the answer did), or the one made again in its place under its name.
        QQuickItem *standing = opener && opener->isVisible() ? opener.data() : findByPrefix(root, openerName);
        if (row.closed != Closed::Removing && standing && (standing == opener || whereIsItem(standing) == openerName))
            EXPECT_TRUE(now == standing || standing->isAncestorOf(now) || now == had.data())
                << "the opener " << openerName.toStdString() << " still stands, and the keyboard is on " << at;
        if (now->property("focused").isValid())
            EXPECT_TRUE(now->property("focused").toBool()) << at << " shows no ring";
        // Typed where the keyboard landed, letters change no text the user did not choose.
        if (kindOf(now) != StopKind::Field) {
            const QStringList before = fieldTexts(root);
            ui.typeText(QStringLiteral("zz"));
            EXPECT_EQ(fieldTexts(root), before) << "typing on " << at << " changed a text";
        }
        // The next key goes on to a shown control.
        ui.pressKey(Qt::Key_Tab);
        QQuickItem *next = window->activeFocusItem();
        EXPECT_TRUE(isControl(next) && next->isVisible()) << "Tab went to " << describeFocus(next).toStdString();
    }
    if (testing::Test::HasFailure()) {
        std::string name = std::string(layer.name) + "-" + openedName(row.opened) + "-" + closedName(row.closed);
        std::replace(name.begin(), name.end(), ' ', '-');
        ui.saveScreenshot(QStringLiteral("layer-%1").arg(QString::fromStdString(name)));
    }
}

std::string layerRowName(const testing::TestParamInfo<LayerRow> &info) {
    static const char *const closings[] = {"escape", "cancel", "keeping", "removing"};
    std::string name = std::string(info.param.layer->name) + "_" + (info.param.opened == Opened::ByKeys ? "keys" : "pointer") +
                       "_" + closings[int(info.param.closed)];
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layers, EveryLayer, testing::ValuesIn(everyLayerRow()), layerRowName);

} // namespace
