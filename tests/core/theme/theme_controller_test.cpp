/*
 * Checks how the chosen theme option moves from the controller to the stored preferences and back.
 * A choice goes through setOption, which publishes the new state before its write ends, and a
 * later controller takes the stored value as its start. The cases cover an unchanged choice, a
 * restart, a failing write, the provider wiring and the call by name from QML.
 */
#include "core/database/database_providers.h"
#include "core/database/storage_error.h"
#include "core/theme/theme_controller.h"
#include "core/utils/app_logger.h"
#include "support/coro.h"
#include "support/temp_app_data.h"
#include "support/patience.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QTest>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

class ThemeControllerTest : public ::testing::Test {
protected:
    // Opens a new database object on each call, so what a second call reads comes from storage and
    // not from the first object's memory. The box is asked for only after init has finished.
    std::shared_ptr<PreferencesService> openPrefs() {
        auto db = std::make_shared<LocalDatabase>();
        test::await(db->init());
        return std::make_shared<PreferencesService>(db->prefsBox());
    }
    test::TempAppData data;
};

} // namespace

TEST_F(ThemeControllerTest, NothingStoredStartsAtSystem) {
    ThemeController controller(openPrefs());
    EXPECT_EQ(controller.state().option, AppThemeOption::system);
    EXPECT_EQ(controller.property("option").toString(), QStringLiteral("system"));
}

TEST_F(ThemeControllerTest, ChoosingTheActiveOptionPublishesAndWritesNothing) {
    auto prefs = openPrefs();
    ThemeController controller(prefs);
    QSignalSpy published(&controller, &ThemeController::stateChanged);
    // With nothing stored the controller starts at system, so this sets the option it already has.
    test::await(controller.setOption(AppThemeOption::system));
    EXPECT_EQ(published.count(), 0);
    EXPECT_FALSE(prefs->box()->containsKey(PreferencesService::kThemeMode));
}

TEST_F(ThemeControllerTest, DarkPersistsAcrossANewController) {
    {
        ThemeController controller(openPrefs());
        QSignalSpy published(&controller, &ThemeController::stateChanged);
        test::await(controller.setOption(AppThemeOption::dark));
        EXPECT_EQ(published.count(), 1);
        EXPECT_EQ(controller.property("option").toString(), QStringLiteral("dark"));
    }
    ThemeController restarted(openPrefs());
    EXPECT_EQ(restarted.state().option, AppThemeOption::dark);
}

TEST_F(ThemeControllerTest, FailedWriteFailsTheTaskAndKeepsTheNewChoice) {
    auto prefs = openPrefs();
    ThemeController controller(prefs);
    // The box file can no longer be replaced.
    const QString file = prefs->box()->filePath();
    // Removing the file and putting a directory with an entry at its path makes the write fail,
    // since a file cannot take the place of a directory that is not empty. The file must exist by
    // now, or the removal fails the test.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocker")));

    QSignalSpy published(&controller, &ThemeController::stateChanged);
    // The task is kept so that the signal can be counted before awaiting it; the failure then
    // surfaces from the await.
    auto write = controller.setOption(AppThemeOption::light);
    // Published before the write completes.
    EXPECT_EQ(published.count(), 1);
    EXPECT_THROW(test::await(std::move(write)), StorageError);
    EXPECT_EQ(controller.state().option, AppThemeOption::light);
}

TEST_F(ThemeControllerTest, ProviderBuildsOnThePreferencesOfTheContainer) {
    auto db = std::make_shared<LocalDatabase>();
    test::await(db->init());
    ProviderContainer container({ProviderOverride::of(localDatabaseProvider, db)});
    auto controller = container.get(themeControllerProvider);
    EXPECT_EQ(controller, container.get(themeControllerProvider));
    test::await(controller->setOption(AppThemeOption::dark));
    EXPECT_EQ(container.read(preferencesServiceProvider).themeOption(), AppThemeOption::dark);
}

// Screens call setOption by name from QML: the choice is published at once and stored; a failed
// write is logged there instead of failing the caller, and the choice stays published.
TEST_F(ThemeControllerTest, QmlChoosesByNameAndAFailedWriteStaysInside) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing write" : "write");
        auto prefs = openPrefs();
        ThemeController controller(prefs);
        if (failing) {
            // The box file can no longer be replaced.
            const QString file = prefs->box()->filePath();
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocker")));
        }
        QStringList warnings;
        AppLogger::setListener([&](AppLogger::Level level, const QString &message) {
            if (level == AppLogger::Level::Warning)
                warnings << message;
        });
        QJSEngine js;
        // The controller lives on the stack, so the script engine must not take ownership when
        // newQObject wraps it, or garbage collection could delete it.
        QJSEngine::setObjectOwnership(&controller, QJSEngine::CppOwnership);
        js.globalObject().setProperty(QStringLiteral("controller"), js.newQObject(&controller));

        // The second round starts from the dark choice the first one stored.
        const QString choice = failing ? QStringLiteral("light") : QStringLiteral("dark");
        ASSERT_FALSE(js.evaluate(QStringLiteral("controller.setOption('%1')").arg(choice)).isError());
        EXPECT_EQ(controller.property("option").toString(), choice);
        if (failing) {
            // The script call has already returned, so the outcome of the write is waited for with
            // the event loop running.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !warnings.isEmpty(); }, tovrin::test::kHangLimitMs));
            EXPECT_TRUE(warnings.value(0).startsWith(QStringLiteral("Could not store the theme choice")));
        } else {
            // Each poll opens the stored data anew, so this passes once the choice has really been
            // written.
            EXPECT_TRUE(QTest::qWaitFor([&] { return openPrefs()->themeOption() == AppThemeOption::dark; }, tovrin::test::kHangLimitMs));
            EXPECT_TRUE(warnings.isEmpty());
        }
        // The listener holds a reference to this round's list and is removed before the list goes
        // out of scope.
        AppLogger::setListener(nullptr);
        EXPECT_EQ(controller.property("option").toString(), choice);
    }
}
