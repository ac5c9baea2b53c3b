/*
 * Signs out through the settings screen as a user would, then checks the stored session, the
 * server's count of sign-out calls, the runs of the local reset and the text on screen. SetUp
 * signs in first and then builds the settings notifier from the account container's providers, so
 * the sign-out row is already visible when a test body starts. A test taps that row, presses a
 * choice, and accepts or cancels in the confirm dialog. The derived fixture puts a keyring that
 * can stall under the same flow; it has to be in place before the base SetUp, which stores the
 * session.
 */
#include "features/account/auth_fixture.h"
#include "features/account/data/local_session_store.h"
#include "settings_ui_fixture.h"
#include "support/slow_keyring.h"

namespace tovrin::test {
namespace {

// The settings screen over the account as the app wires it, against the stand-in server.
class SettingsSignOut : public AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        registerAppFonts();
        ASSERT_TRUE(prefsDir.isValid());
        store.init(prefsDir.path());
        theme = std::make_shared<ThemeController>(
            std::make_shared<PreferencesService>(await(store.openBox(QStringLiteral("preferences")))));
        device->exec(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, "
                                       "updated_at) VALUES ('p1', 'TVK', 'Tovrin Desktop', 1, 'active', 0, 0)"));
        server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
        notifier().signIn(QStringLiteral("ada@example.com"), password);
        ASSERT_TRUE(settled());
        // Without a finished sign-in and a stored session, the later checks that the session is
        // gone would pass for the wrong reason.
        ASSERT_TRUE(storedSession().has_value());

        SettingsNotifier::Dependencies deps;
        deps.theme = theme;
        deps.syncStatus = container->get(syncStatusProvider);
        deps.launcher = std::make_shared<RecordingLauncher>();
        // The fixture owns the toasts as a plain member, so the deleter does nothing; a default
        // one would delete a member.
        deps.toasts = std::shared_ptr<Toasts>(&toasts, [](Toasts *) {});
        deps.signOut = *container->get(signOutRequestProvider);
        settings = std::make_shared<SettingsNotifier>(std::move(deps));
        screens = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(settingsNotifierProvider, settings)});
        installContainer(ui.engine(), &ui.engine(), *screens);
        Toasts::installFor(ui.engine(), &toasts);
        ASSERT_TRUE(ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Settings/qml/SettingsScreen.qml")), {}, {720, 1100}));
        ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
    }

    // A missing item counts as not visible, so waiting for !visible() ends both when the row is
    // hidden and when it is destroyed.
    bool visible(const QString &name) {
        QQuickItem *item = ui.find(name);
        return item && item->isVisible();
    }
    bool press(const QString &name) {
        if (!ui.waitFor([&] { return visible(name); }))
            return false;
        ui.settle(200);
        return ui.click(name);
    }
    // Does not wait: the row must exist when this is called. True says only that the row was
    // found; whether the tap worked shows when the next press finds the choice.
    bool tapSignOut() {
        QQuickItem *row = ui.find(QStringLiteral("settings-sign-out"));
        if (!row)
            return false;
        QQmlProperty::write(ui.findObject(QStringLiteral("settings-list")), "contentY", 400);
        ui.settle(50);
        ui.click(row);
        return true;
    }
    qint64 projects() { return device->count(QStringLiteral("SELECT COUNT(*) FROM projects")); }

    const QString password = QStringLiteral("correct horse battery 9");
    QTemporaryDir prefsDir;
    KeyValueStore store;
    std::shared_ptr<ThemeController> theme;
    QmlHarness ui;
    Toasts toasts{nullptr};
    std::shared_ptr<SettingsNotifier> settings;
    std::unique_ptr<ProviderContainer> screens;
};

TEST_F(SettingsSignOut, KeepOrClearEndsTheSessionOnTheServerAndHere) {
    struct Case {
        const char *choice;
        // The expected total of localData->runs after the case, not the runs in it: 0 after keep,
        // 0 + 1 = 1 after clear. A non-zero value also marks the second pass, which starts signed
        // out and has to sign in again.
        int resets;
    };
    for (const Case &c : {Case{"sign-out-keep", 0}, Case{"sign-out-clear", 1}}) {
        SCOPED_TRACE(c.choice);
        if (c.resets) {
            notifier().signIn(QStringLiteral("ada@example.com"), password);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
        }
        // Read anew in each pass, because the server's count goes on: 0 to 1 for keep, then 1 to 2
        // for clear.
        const int revokes = server.callCount(authRoute("/sign-out"));
        ASSERT_TRUE(tapSignOut());
        ASSERT_TRUE(press(c.choice));
        ASSERT_TRUE(press("vask-confirm-accept"));
        // The checks below do not wait, so the reset, the removal of the session and the server
        // call must all be done by the time the row hides.
        ASSERT_TRUE(ui.waitFor([&] { return !visible("settings-sign-out"); })) << "signed out";
        EXPECT_EQ(localData->runs, c.resets);
        EXPECT_FALSE(storedSession().has_value());
        EXPECT_EQ(server.callCount(authRoute("/sign-out")), revokes + 1);
        EXPECT_EQ(ui.findObject("profile-title")->property("text").toString(), "No account yet");
        EXPECT_EQ(ui.find("vask-warning-dialog"), nullptr);
        EXPECT_EQ(projects(), 1) << "this fake reset deletes nothing; keep never runs it";
    }
}

TEST_F(SettingsSignOut, ClearThenCancelLeavesEverything) {
    ASSERT_TRUE(tapSignOut());
    ASSERT_TRUE(press("sign-out-clear"));
    ASSERT_TRUE(press("vask-confirm-cancel"));
    // Waits until the dialog is gone and then a little longer, so a sign-out started by mistake
    // would have time to show in the counts.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") == nullptr; }));
    ui.settle(200);
    EXPECT_EQ(localData->runs, 0);
    EXPECT_TRUE(storedSession().has_value());
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 0);
    EXPECT_TRUE(visible("settings-sign-out"));
    EXPECT_EQ(projects(), 1);
}

// The session ends before the reset runs: a reset that fails leaves the user signed out, told
// that the data is still here and is cleared at the next start.
TEST_F(SettingsSignOut, AFailedResetSignsOutAndSaysTheClearIsTriedAgain) {
    // The warning is built from this text: the part after the colon is kept, the lead-in before it
    // gives way to "Signed out, but the data on this device could not be cleared", and "Try again
    // to finish." gives way to the sentence about the next start. A change of wording here has to
    // be matched in the expected message.
    localData->failWith = QStringLiteral("Could not clear the data on this device: the attachment files could not be "
                                         "deleted. Your projects and tasks, and some attachment files, are still "
                                         "here. Try again to finish.");
    ASSERT_TRUE(tapSignOut());
    ASSERT_TRUE(press("sign-out-clear"));
    ASSERT_TRUE(press("vask-confirm-accept"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-warning-dialog") != nullptr; }));
    EXPECT_EQ(ui.findObject("vask-dialog-title")->property("text").toString(), "Could not finish signing out");
    // Signed out, and what is still on this device, as the clear said it; never "could not be finished".
    EXPECT_EQ(ui.findObject("vask-dialog-message")->property("text").toString(),
              QStringLiteral("Signed out, but the data on this device could not be cleared: the attachment files could "
                             "not be deleted. Your projects and tasks, and some attachment files, are still here. Tovrin "
                             "tries again to clear it when it next starts."));
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 1);
    EXPECT_EQ(container->read(pendingSignOutProvider).stage(), PendingSignOut::Stage::ClearLocalData);
    ASSERT_TRUE(ui.waitFor([&] { return !visible("settings-sign-out"); }));
}

// The same, with the session in a keyring the test can stop.
class SignOutWithAStoppedKeyring : public SettingsSignOut {
protected:
    void SetUp() override {
        storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
        SettingsSignOut::SetUp();
    }
    void TearDown() override {
        // No call may be left waiting on a keyring that goes with the test.
        keyring->answer();
        ui.waitFor([&] { return !notifier().busy(); });
        SettingsSignOut::TearDown();
    }
    QQuickItem *signOutRow() { return ui.find(QStringLiteral("settings-sign-out")); }
    // Both signs are needed, the spinner and the signing-out subtitle. The row is looked up on
    // each call, and a missing row is not busy.
    bool rowBusy() {
        QQuickItem *spinner = signOutRow() ? signOutRow()->findChild<QQuickItem *>(QStringLiteral("settings-row-busy")) : nullptr;
        return spinner && spinner->isVisible() &&
               QQmlProperty::read(signOutRow(), "subtitle").toString() == SettingsNotifier::kSigningOut;
    }

    std::shared_ptr<SlowKeyring> keyring = std::make_shared<SlowKeyring>();
};

// "Sign out & clear data" while the keyring does not answer: the row stays, says that a sign-out
// runs and starts no second one, and the session is no one's meanwhile. When the keyring answers,
// the device is signed out; when its calls time out, the user is told the sign-out is not
// finished, the session stays unused and the sign-out stays recorded for the next start.
TEST_F(SignOutWithAStoppedKeyring, TheRowSaysASignOutRunsUntilItEnds) {
    const QString sessionKey = DeviceStorageService::physicalKey(LocalSessionStore::kKey);
    // The order counts: the first pass uses the sign-in from SetUp and the second signs in again,
    // which needs a keyring that answers. localData->runs adds up over both.
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the keyring answers" : "the keyring's calls time out");
        if (!visible(QStringLiteral("settings-sign-out"))) {
            notifier().signIn(QStringLiteral("ada@example.com"), password);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out") && !rowBusy(); }));
        }
        // The sign-in's cycle ends first: one stopped at the keyring would hold up the sign-out.
        ASSERT_TRUE(ui.waitFor([&] { return !syncStatus().syncing() && !syncStatus().syncScheduled(); }));
        // Stopped only now, because the sign-in and the sync cycle above need the keyring
        // themselves.
        keyring->reads = SlowKeyring::Reads::Wait;
        keyring->holdRemovals = true;
        ASSERT_TRUE(tapSignOut());
        ASSERT_TRUE(press("sign-out-clear"));
        ASSERT_TRUE(press("vask-confirm-accept"));
        const auto recorded = [&] { return preferences->prefsBox()->containsKey(PendingSignOut::kKey); };
        // The session's removal from the keyring waits, and the clear behind it.
        const auto clearWaits = [&] {
            return container->read(pendingSignOutProvider).stage() == PendingSignOut::Stage::ClearLocalData &&
                   localData->runs == (answers ? 0 : 1);
        };
        // These come true at different moments, so one wait asks for them all together; the checks
        // after it then look at a sign-out held midway.
        ASSERT_TRUE(ui.waitFor([&] { return recorded() && clearWaits() && keyring->waitingCalls() > 0 && rowBusy(); }));
        EXPECT_FALSE(signOutRow()->property("interactive").toBool()) << "no second sign-out";
        EXPECT_EQ(storedSession(), std::nullopt) << "the session is no one's while the sign-out runs";
        // The removal is still held, so the missing session above is not due to an emptied
        // keyring.
        EXPECT_TRUE(keyring->values.contains(sessionKey));

        if (answers)
            keyring->answer();
        else
            keyring->timeOut();
        ASSERT_TRUE(ui.waitFor([&] { return !visible("settings-sign-out"); }));
        // The reset runs in both outcomes: 0 + 1 = 1 when the keyring answers, then 1 + 1 = 2
        // although the removal timed out.
        EXPECT_EQ(localData->runs, answers ? 1 : 2);
        EXPECT_EQ(ui.findObject("profile-title")->property("text").toString(), "No account yet");
        EXPECT_EQ(keyring->values.contains(sessionKey), !answers);
        EXPECT_EQ(recorded(), !answers);
        if (answers) {
            EXPECT_EQ(ui.find("vask-warning-dialog"), nullptr);
        } else {
            ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-warning-dialog") != nullptr; }));
            EXPECT_EQ(ui.findObject("vask-dialog-title")->property("text").toString(), "Could not finish signing out");
            EXPECT_EQ(ui.findObject("vask-dialog-message")->property("text").toString(), AuthNotifier::kSignOutNotFinished);
            EXPECT_EQ(storedSession(), std::nullopt);
            ASSERT_TRUE(press("vask-warning-ok"));
        }
        keyring->answer();
    }
}

} // namespace
} // namespace tovrin::test
