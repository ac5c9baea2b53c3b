/*
 * Walks the settings through their states and saves a picture of each, asserting only that each
 * state was reached and not how it looks. Each pass goes from signed out to signed in, through
 * both confirmations to a failed sign-out and its warning, and ends on the share sheet. The steps
 * build on each other, so a dialog has to be closed before the next one is opened.
 */
#include "settings_ui_fixture.h"

namespace tovrin::test {
namespace {

using SettingsScreenshots = SettingsUiFixture;

// Every screen, dialog and sheet of the settings, light and dark, at the three widths.
TEST_F(SettingsScreenshots, ScreenDialogsAndSheet) {
    for (const bool dark : {false, true}) {
        for (const int width : {400, 719, 720, 1200}) {
            // Keeps the file names apart, as in dark-719. Two themes, four widths and seven
            // pictures a pass give 56 files.
            const QString suffix = QStringLiteral("%1-%2").arg(dark ? "dark" : "light").arg(width);
            SCOPED_TRACE(suffix.toStdString());
            // The pass before ended signed in, and the first picture needs the signed-out screen.
            syncStatus->signOut();
            ASSERT_TRUE(loadScreen({width, 1000}));
            ui.setDarkTheme(dark);
            ASSERT_TRUE(ui.waitForItem("settings-terms"));
            ui.settle(150);
            ui.saveScreenshot("settings-signed-out-" + suffix);

            syncStatus->signIn("ada@example.com", "Ada Lovelace");
            ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
            // Scrolls the list down by 400 so that the picture shows its lower part.
            QQmlProperty::write(ui.findObject("settings-list"), "contentY", 400);
            ui.settle(150);
            ui.saveScreenshot("settings-signed-in-" + suffix);

            ASSERT_TRUE(tap("settings-sign-out"));
            ASSERT_TRUE(ui.waitForItem("sign-out-dialog-title"));
            ui.settle(300);
            ui.saveScreenshot("settings-sign-out-dialog-" + suffix);
            ASSERT_TRUE(press("sign-out-clear"));
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") != nullptr; }));
            ui.settle(300);
            ui.saveScreenshot("settings-clear-confirm-" + suffix);
            ASSERT_TRUE(press("vask-confirm-cancel"));
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") == nullptr; }));

            ASSERT_TRUE(tap("settings-sign-out"));
            ASSERT_TRUE(press("sign-out-keep"));
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") != nullptr; }));
            ui.settle(300);
            ui.saveScreenshot("settings-keep-confirm-" + suffix);
            // Set only now, since this is the first confirmation in the pass to be accepted; the
            // clear question above was cancelled.
            signOutError = QStringLiteral("Could not clear the data on this device: the database could not be "
                                          "cleared. Your projects, tasks and unsynced changes are still here. Try "
                                          "again to finish.");
            ASSERT_TRUE(press("vask-confirm-accept"));
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-warning-dialog") != nullptr; }));
            ui.settle(300);
            ui.saveScreenshot("settings-sign-out-warning-" + suffix);
            ASSERT_TRUE(press("vask-warning-ok"));
            // Emptied so that the failure does not carry over into the next pass.
            signOutError.clear();

            ASSERT_TRUE(openShareSheet({width, 860}));
            ui.setDarkTheme(dark);
            ui.settle(200);
            ui.saveScreenshot("share-app-sheet-" + suffix);
        }
    }
}

} // namespace
} // namespace tovrin::test
