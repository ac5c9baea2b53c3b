#include "features/account/auth_fixture.h"
#include "settings_ui_fixture.h"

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
        ASSERT_TRUE(storedSession().has_value());

        SettingsNotifier::Dependencies deps;
        deps.theme = theme;
        deps.syncStatus = container->get(syncStatusProvider);
        deps.launcher = std::make_shared<RecordingLauncher>();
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
        int resets;
    };
    for (const Case &c : {Case{"sign-out-keep", 0}, Case{"sign-out-clear", 1}}) {
        SCOPED_TRACE(c.choice);
        if (c.resets) {
            notifier().signIn(QStringLiteral("ada@example.com"), password);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(ui.waitFor([&] { return visible("settings-sign-out"); }));
        }
        const int revokes = server.callCount(authRoute("/sign-out"));
        ASSERT_TRUE(tapSignOut());
        ASSERT_TRUE(press(c.choice));
        ASSERT_TRUE(press("vask-confirm-accept"));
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
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-confirm-dialog") == nullptr; }));
    ui.settle(200);
    EXPECT_EQ(localData->runs, 0);
    EXPECT_TRUE(storedSession().has_value());
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 0);
    EXPECT_TRUE(visible("settings-sign-out"));
    EXPECT_EQ(projects(), 1);
}

TEST_F(SettingsSignOut, AFailedResetKeepsTheUserSignedInAndSaysWhatIsLeft) {
    localData->failWith = QStringLiteral("Could not clear the data on this device: the attachment files could not be "
                                         "deleted. Your projects and tasks, and some attachment files, are still "
                                         "here. Try again to finish.");
    ASSERT_TRUE(tapSignOut());
    ASSERT_TRUE(press("sign-out-clear"));
    ASSERT_TRUE(press("vask-confirm-accept"));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("vask-warning-dialog") != nullptr; }));
    EXPECT_EQ(ui.findObject("vask-dialog-title")->property("text").toString(), "Could not finish signing out");
    EXPECT_EQ(ui.findObject("vask-dialog-message")->property("text").toString(), *localData->failWith);
    EXPECT_TRUE(storedSession().has_value());
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 0);
    EXPECT_TRUE(visible("settings-sign-out"));
}

} // namespace
} // namespace tovrin::test
