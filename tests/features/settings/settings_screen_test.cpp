/*
 * Drives the settings screen in a real QML window through the fixture's fakes and checks what the
 * user sees and what the app is asked to do. Signing in and out on syncStatus changes the profile
 * card and the sign-out row, taps on links end up in launcher->opened, and confirmed sign-outs are
 * recorded in signOuts. Changes reach the screen asynchronously, so tests wait for a condition
 * before they read items or press the next one. Settings that the notifier is built from have to
 * be in place before buildNotifier() and loadScreen().
 */
#include "settings_ui_fixture.h"

#include <cstring>

#include "core/database/app_theme_option.h"
#include "support/accessible_tree.h"

namespace tovrin::test {
namespace {

using SettingsScreen = SettingsUiFixture;

TEST_F(SettingsScreen, ShowsItsRowsInOrderAndNoSignOutWhileSignedOut) {
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitForItem("settings-terms"));
    const QList<std::pair<QString, QStringList>> rows{
        {"settings-user-guide", {"Tovrin user guide", "A guided tour and practical manual"}},
        {"settings-website", {"Tovrin website", "tovrin.app"}},
        {"settings-faq", {"Frequently asked questions", "Releases, sync, and privacy"}},
        {"settings-guides", {"Guides", "Learn how every Tovrin tool works"}},
        {"settings-privacy", {"Privacy policy", "How your data is handled"}},
        {"settings-terms", {"Terms of service", "The terms you use the app under"}},
    };
    // Starts below zero so that a first row at y = 0 still counts as coming after it.
    qreal lastY = -1;
    for (const auto &[name, texts] : rows) {
        EXPECT_EQ(rowTexts(name), texts) << name.toStdString();
        QQuickItem *row = ui.find(name);
        ASSERT_NE(row, nullptr);
        EXPECT_GT(row->y(), lastY) << name.toStdString() << " comes after the row before it";
        lastY = row->y();
        EXPECT_EQ(QQmlProperty::read(row, "accessibleName").toString(), texts.first());
    }
    EXPECT_EQ(read("appearance-selector", "y").toDouble() < read("profile-card", "y").toDouble(), true);
    EXPECT_EQ(read("profile-card", "y").toDouble() < read("settings-user-guide", "y").toDouble(), true);
    EXPECT_FALSE(visible("settings-sign-out"));
    EXPECT_EQ(read("profile-title"), "No account yet");
    EXPECT_EQ(read("profile-detail"), "Your work stays on this device until you sign in");
    EXPECT_TRUE(visible("profile-avatar-icon"));
    EXPECT_EQ(read("vask-app-bar-title"), "Settings");

    syncStatus->signIn("ada@example.com", std::nullopt);
    ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); })) << "shown as the user signs in";
    EXPECT_EQ(rowTexts("settings-sign-out"), (QStringList{"Sign out", "ada@example.com"}));
    // Waited for rather than read once, because a row can turn visible before the layout has given
    // it its final place.
    EXPECT_TRUE(ui.waitFor([&] { return ui.find("settings-sign-out")->y() > ui.find("settings-terms")->y(); }))
        << "below the last link";
    syncStatus->signOut();
    ASSERT_TRUE(ui.waitFor([&] { return !visible("settings-sign-out"); })) << "and hidden as they sign out";
}

TEST_F(SettingsScreen, WebPagesOpenWithTheThemeAndAdsFlags) {
    struct Case {
        const char *row;
        bool dark;
        bool ads;
        const char *opened;
    };
    // Both flags take both values, and each row has its own path. With a dark theme and ads off,
    // the FAQ row gives darkmode=true&ads=0.
    const Case cases[] = {
        {"settings-website", false, false, "https://tovrin.app?darkmode=false&ads=0"},
        {"settings-faq", true, false, "https://tovrin.app/faq?darkmode=true&ads=0"},
        {"settings-guides", false, true, "https://tovrin.app/blog?darkmode=false&ads=1"},
        {"settings-privacy", true, true, "https://tovrin.app/privacy-policy?darkmode=true&ads=1"},
        {"settings-terms", false, false, "https://tovrin.app/term-of-services?darkmode=false&ads=0"},
    };
    ASSERT_TRUE(loadScreen());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        ui.setDarkTheme(c.dark);
        adsEnabled = c.ads;
        // Emptied before each tap, or the wait below would be satisfied by the page of the case
        // before.
        launcher->opened.clear();
        ASSERT_TRUE(tap(c.row));
        ASSERT_TRUE(ui.waitFor([&] { return !launcher->opened.isEmpty(); }));
        EXPECT_EQ(launcher->opened, QStringList{c.opened});
    }
}

TEST_F(SettingsScreen, AQueryAlreadyInTheSiteAddressStays) {
    // The address is changed before the notifier is built and the screen loaded, so both work with
    // the new one.
    website = QStringLiteral("https://tovrin.test?ref=desktop");
    buildNotifier();
    ASSERT_TRUE(loadScreen());
    ui.setDarkTheme(true);
    ASSERT_TRUE(tap("settings-website"));
    ASSERT_TRUE(ui.waitFor([&] { return !launcher->opened.isEmpty(); }));
    // The address already has a question mark, so the flags are joined to ref=desktop with & and
    // no second question mark appears.
    EXPECT_EQ(launcher->opened, QStringList{"https://tovrin.test?ref=desktop&darkmode=true&ads=0"});
}

TEST_F(SettingsScreen, TheAppearanceIsAppliedAtOnceAndKeptAcrossARestart) {
    ASSERT_TRUE(loadScreen());
    // The segments are system, light and dark, with indexes 0, 1 and 2. Each takes a third of the
    // width, so their middles lie at 1/6, 1/2 and 5/6; on a selector 300 wide, a click at 250
    // falls in the last one, which spans 200 to 300.
    QQuickItem *selector = ui.find("appearance-selector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(QQmlProperty::read(selector, "selectedIndex").toInt(), 0) << "system at first";
    // The third of three segments: dark.
    QTest::mouseClick(ui.window(), Qt::LeftButton, {},
                      selector->mapToScene(QPointF(selector->width() * 5 / 6, selector->height() / 2)).toPoint());
    ASSERT_TRUE(ui.waitFor([&] { return theme->state().option == AppThemeOption::dark; }));
    ASSERT_TRUE(ui.waitFor([&] { return QQmlProperty::read(selector, "selectedIndex").toInt() == 2; }));
    // The stored value must have arrived before the store is dropped below, or the reopened
    // preferences could still hold the earlier choice.
    ASSERT_TRUE(ui.waitFor([&] { return preferences->readRaw(PreferencesService::kThemeMode) == "dark"; }));

    // A new start: the box read again from its file, a new controller, container and engine.
    store.reset();
    openPreferences();
    EXPECT_EQ(theme->state().option, AppThemeOption::dark);
    QmlHarness again;
    // The first screen stays loaded; what it binds to stays alive.
    const auto firstNotifier = notifier;
    const std::unique_ptr<ProviderContainer> firstContainer = std::move(container);
    buildNotifier();
    // The second harness has its own engine, so it needs the new container installed before its
    // screen is loaded.
    installContainer(again.engine(), &again.engine(), *container);
    ASSERT_TRUE(loadScreenIn(again));
    selector = again.find("appearance-selector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(QQmlProperty::read(selector, "selectedIndex").toInt(), 2);

    // Half the width is the middle of the second segment, light. The press goes to the second
    // window, and the stored value shows that the reopened preferences take writes as well as
    // reads.
    QTest::mouseClick(again.window(), Qt::LeftButton, {},
                      selector->mapToScene(QPointF(selector->width() / 2, selector->height() / 2)).toPoint());
    ASSERT_TRUE(ui.waitFor([&] { return preferences->readRaw(PreferencesService::kThemeMode) == "light"; }));
}

TEST_F(SettingsScreen, EveryPressableNodeHasAName) {
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitForItem("settings-terms"));
    ui.settle(200);
    EXPECT_EQ(unnamedPressables(ui.window()), QStringList());
}

TEST_F(SettingsScreen, TheProfileCardShowsTheAccountAndOpensIt) {
    struct Case {
        std::optional<QString> email;
        std::optional<QString> displayName;
        const char *title;
        const char *letter;
    };
    // The title falls back from display name to email to the word Account, and a name of blanks
    // counts as no name. The letter is the first of the title in upper case, so "ada lovelace"
    // gives A. With neither name nor email there is no letter and the icon is shown instead.
    const Case cases[] = {
        {"ada@example.com", "ada lovelace", "ada lovelace", "A"},
        {"grace@example.com", std::nullopt, "grace@example.com", "G"},
        {"grace@example.com", "   ", "grace@example.com", "G"},
        {std::nullopt, std::nullopt, "Account", ""},
    };
    ASSERT_TRUE(loadScreen());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        syncStatus->signIn(c.email, c.displayName);
        ASSERT_TRUE(ui.waitFor([&] { return read("profile-title") == c.title; }));
        EXPECT_EQ(read("profile-avatar-letter"), c.letter);
        EXPECT_EQ(visible("profile-avatar-icon"), QString(c.letter).isEmpty());
        // The expected text comes from the use case itself, given the current state and a fixed
        // time, so the result does not depend on when the test runs.
        EXPECT_EQ(read("profile-detail"), SyncStatusUsecases::detail(syncStatus->state(), QDateTime(QDate(2026, 4, 29), QTime(10, 0))));
        EXPECT_EQ(read("profile-title", "maximumLineCount"), "1");
    }
    // The last case is still signed in, though without an email, and that is enough for the card
    // to lead to the account page instead of the sign-in flow.
    ASSERT_TRUE(tap("profile-card"));
    ASSERT_TRUE(ui.waitFor([&] { return router.location() == "/account"; }));
    EXPECT_FALSE(authFlow->shown());
}

TEST_F(SettingsScreen, SignedOutTheProfileCardOpensTheSignInPage) {
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitForItem("profile-card"));
    ASSERT_TRUE(tap("profile-card"));
    ASSERT_TRUE(ui.waitFor([&] { return authFlow->shown(); }));
    EXPECT_EQ(authFlow->startStep(), AuthStep::SignIn);
    // The sign-in flow is shown without a change of route, so the location stays on the settings.
    EXPECT_EQ(router.location(), "/settings");
}

// "Sign out" and "Sign out & clear data" each ask once more; only a yes signs out.
TEST_F(SettingsScreen, SignOutAsksTwiceAndSignsOutOnlyOnAYes) {
    // signedOut is the list of sign-outs expected, each entry being the flag for clearing the
    // data: {false} is one sign-out that keeps it, {true} one that clears it, and {} none. A null
    // confirmTitle means that the first answer closes the question without a second one.
    struct Case {
        const char *choice;
        const char *confirmTitle;
        const char *answer;
        std::vector<bool> signedOut;
    };
    const Case cases[] = {
        {"sign-out-keep", "Keep data on this device?", "vask-confirm-accept", {false}},
        {"sign-out-clear", "Clear local data?", "vask-confirm-accept", {true}},
        {"sign-out-clear", "Clear local data?", "vask-confirm-cancel", {}},
        {"sign-out-keep", "Keep data on this device?", "vask-confirm-cancel", {}},
        {"sign-out-cancel", nullptr, nullptr, {}},
    };
    ASSERT_TRUE(loadScreen());
    // One sign-in serves all the cases, so the row has to stay in place after a recorded sign-out
    // for the next case to tap it.
    syncStatus->signIn("ada@example.com", "Ada");
    ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + (c.answer ? c.answer : ""));
        signOuts.clear();
        ASSERT_TRUE(tap("settings-sign-out"));
        ASSERT_TRUE(ui.waitForItem("sign-out-dialog-title"));
        EXPECT_EQ(read("sign-out-dialog-title"), "Sign out?");
        EXPECT_EQ(read("sign-out-dialog-message"), "Choose whether Tovrin should keep or clear the data on this device.");
        ASSERT_TRUE(press(c.choice));
        if (c.confirmTitle) {
            ASSERT_TRUE(ui.waitFor([&] { return read("vask-dialog-title") == c.confirmTitle; }));
            ASSERT_TRUE(press(c.answer));
        }
        // Both questions must be gone before the next case, which would otherwise find the old
        // dialog by the same names.
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") == nullptr &&
                                            ui.find("sign-out-dialog-title") == nullptr; }));
        ASSERT_TRUE(ui.waitFor([&] { return signOuts == c.signedOut; }));
        // A warning would open when the sign-out has answered.
        ASSERT_TRUE(ui.waitFor([&] { return !notifier->signingOut(); }));
        ASSERT_TRUE(ui.waitForScreen());
        EXPECT_EQ(ui.find("vask-warning-dialog"), nullptr) << "no warning after a clean sign-out";
    }
}

// Tab walks the three answers in the order they read (left to right, line by line), in a wide
// window where they share a line and in a narrow one where they wrap.
TEST_F(SettingsScreen, TabWalksTheSignOutAnswersInTheOrderTheyRead) {
    for (const int width : {340, 719, 1200}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(loadScreen({width, 1100}));
        syncStatus->signIn("ada@example.com", "Ada");
        ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
        ASSERT_TRUE(tap("settings-sign-out"));
        ASSERT_TRUE(ui.waitFor([&] { return visible("sign-out-cancel"); }));
        ASSERT_TRUE(ui.waitForScreen());
        QList<QQuickItem *> shown;
        for (const char *name : {"sign-out-keep", "sign-out-clear", "sign-out-cancel"})
            shown << ui.find(QString::fromLatin1(name));
        // Checked before the sort, because the comparison dereferences both items.
        ASSERT_FALSE(shown.contains(nullptr));
        std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) {
            const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
            // Tops within one unit of each other count as the same line and are ordered by x. Tops
            // at 300 and 300.5 with x at 140 and 20 put the second item first, while tops at 300
            // and 348 go by line alone.
            return qAbs(pa.y() - pb.y()) > 1 ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList read, walked;
        for (QQuickItem *item : shown)
            read << item->objectName();
        // The first Tab must already land on the first answer, so the walk also checks where the
        // focus starts. A Tab that leaves nothing focused adds an empty name, which fails the
        // comparison.
        for (int i = 0; i < 3; ++i) {
            ui.pressKey(Qt::Key_Tab);
            QQuickItem *focused = ui.window()->activeFocusItem();
            walked << (focused ? focused->objectName() : QString());
        }
        EXPECT_EQ(walked, read);
        ASSERT_TRUE(ui.waitForScreen());
        ui.saveScreenshot(QStringLiteral("sign-out-dialog-%1").arg(width));
        ASSERT_TRUE(press("sign-out-cancel"));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("sign-out-dialog-title") == nullptr; }));
    }
}

// The sign-out question closed from the keyboard (Escape, or Cancel) gives the keyboard back to
// "Sign out", with its ring, not to nowhere (where the next Tab starts again at the top).
TEST_F(SettingsScreen, TheSignOutQuestionClosedFromTheKeyboardGivesTheKeyboardBackToSignOut) {
    ASSERT_TRUE(loadScreen());
    syncStatus->signIn("ada@example.com", "Ada");
    ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
    QQuickItem *row = ui.find(QStringLiteral("settings-sign-out"));
    // Gives the focused item if it is the row or lies inside it, else null. The item itself is
    // returned because its focused property is read later to check the ring.
    const auto onRow = [&] {
        QQuickItem *now = ui.window()->activeFocusItem();
        return now && (now == row || row->isAncestorOf(now)) ? now : nullptr;
    };
    for (const char *closing : {"Escape", "Cancel"}) {
        SCOPED_TRACE(closing);
        // The limit of 40 ends the walk if the row is never reached. In the second round the focus
        // is still on the row from the first, so no Tab is pressed.
        for (int i = 0; i < 40 && !onRow(); ++i)
            ui.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(onRow());
        ui.pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui.waitFor([&] { return visible("sign-out-cancel"); }));
        ASSERT_TRUE(ui.waitForScreen());
        if (std::strcmp(closing, "Escape") == 0) {
            ui.pressKey(Qt::Key_Escape);
        } else {
            ui.pressKey(Qt::Key_Tab);
            // Space activates whatever has the focus, so this makes sure it will be Cancel and not
            // an answer that goes on to sign out.
            ASSERT_EQ(ui.window()->activeFocusItem()->objectName(), QStringLiteral("sign-out-cancel"));
            ui.pressKey(Qt::Key_Space);
        }
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("sign-out-dialog-title") == nullptr; }));
        ASSERT_TRUE(ui.waitForScreen());
        QQuickItem *now = onRow();
        ASSERT_TRUE(now) << "the keyboard is on " << (ui.window()->activeFocusItem() ? ui.window()->activeFocusItem()->objectName().toStdString() : "nothing");
        EXPECT_TRUE(now->property("focused").toBool()) << "with its ring";
        EXPECT_TRUE(signOuts.empty());
    }
}

TEST_F(SettingsScreen, ConfirmationTextsAreTheProductsOwn) {
    ASSERT_TRUE(loadScreen());
    syncStatus->signIn("ada@example.com", "Ada");
    ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
    const QList<std::tuple<QString, QString, QString>> cases{
        {"sign-out-clear", "All Tovrin data on this device—including unsynced work and attachment files—will be "
                           "permanently deleted. Data already synced to your account stays in the cloud and returns "
                           "after you sign in again. Local-only work and attachments cannot be restored.",
         "Sign out & clear data"},
        {"sign-out-keep", "Your Tovrin data will remain available on this device. If you later sign in to a different "
                          "account, your projects, tasks, scopes and other sync-supported data will be synced to that "
                          "account.\n\nAttachments stay only on this device because they do not sync.",
         "Sign out & keep data"},
    };
    for (const auto &[choice, message, confirm] : cases) {
        ASSERT_TRUE(tap("settings-sign-out"));
        ASSERT_TRUE(press(choice));
        // A named copy for the lambda below, since a C++17 lambda cannot capture a structured
        // binding such as message.
        const QString expected = message;
        ASSERT_TRUE(ui.waitFor([&] { return read("vask-dialog-message") == expected; }));
        EXPECT_EQ(read("vask-confirm-accept", "label"), confirm);
        // Answering no leads back to the settings, so the next choice can be opened and signOuts
        // is still empty at the end.
        ASSERT_TRUE(press("vask-confirm-cancel"));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") == nullptr; }));
    }
    EXPECT_TRUE(signOuts.empty());
}

TEST_F(SettingsScreen, AFailedSignOutShowsWhatTheAccountSays) {
    // Set ahead of the sign-out, which then fails with this text. The warning must show it
    // unchanged.
    signOutError = QStringLiteral("Could not clear the data on this device: the database could not be cleared.");
    ASSERT_TRUE(loadScreen());
    syncStatus->signIn("ada@example.com", "Ada");
    ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
    ASSERT_TRUE(tap("settings-sign-out"));
    ASSERT_TRUE(press("sign-out-clear"));
    ASSERT_TRUE(press("vask-confirm-accept"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-warning-dialog") != nullptr; }));
    EXPECT_EQ(read("vask-dialog-title"), "Could not finish signing out");
    EXPECT_EQ(read("vask-dialog-message"), signOutError);
    // The failed attempt is recorded once, with the flag for clearing, so the warning does not
    // come from a second try.
    EXPECT_EQ(signOuts, std::vector<bool>{true});
}

} // namespace
} // namespace tovrin::test

namespace tovrin::test {
namespace {

TEST_F(SettingsScreen, TheUserGuideRowOpensTheGuide) {
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitForItem("settings-user-guide"));
    ASSERT_TRUE(tap("settings-user-guide"));
    ASSERT_TRUE(ui.waitForItem("tutorial-tour"));
    // The guide opens inside the app, so nothing is handed to the launcher, unlike the other link
    // rows.
    EXPECT_TRUE(launcher->opened.isEmpty());
}

} // namespace
} // namespace tovrin::test
