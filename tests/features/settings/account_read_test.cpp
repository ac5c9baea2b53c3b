#include "core/platform/credential_store.h"
#include "features/account/auth_fixture.h"
#include "features/account/data/local_session_store.h"
#include "settings_ui_fixture.h"
#include "support/accessible_tree.h"
#include "support/slow_keyring.h"
#include "support/standin/standin_sync.h"

namespace tovrin::test {
namespace {

// A signed-in device starting again while its keyring is slow or fails: the account page and the
// settings card, over the account as the app wires it.
class AccountRead : public AuthFixture {
protected:
    void SetUp() override {
        storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
        AuthFixture::SetUp();
        registerAppFonts();
        server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
        notifier().signIn(QStringLiteral("ada@example.com"), password);
        ASSERT_TRUE(settled());
        ASSERT_TRUE(storedSession().has_value());
    }
    void TearDown() override {
        // No read may be left waiting on a keyring that goes with the test.
        keyring->answer();
        account.reset();
        settingsUi.reset();
        screens.reset();
        AuthFixture::TearDown();
    }

    // The next start of the program, with the keyring answering reads as `reads`.
    void startAgain(SlowKeyring::Reads reads) {
        account.reset();
        settingsUi.reset();
        screens.reset();
        keyring->reads = reads;
        // What the last run kept in memory goes with it; the keyring and the data folder stay.
        storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
        restart();
        account = std::make_unique<QmlHarness>();
        installContainer(account->engine(), &account->engine(), *container);
        ASSERT_TRUE(account->load(QUrl(QStringLiteral("qrc:/Tovrin/Account/qml/AccountScreen.qml")), {}, {720, 900}));

        SettingsNotifier::Dependencies deps;
        deps.syncStatus = container->get(syncStatusProvider);
        deps.toasts = std::shared_ptr<Toasts>(&toasts, [](Toasts *) {});
        screens = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(settingsNotifierProvider, std::make_shared<SettingsNotifier>(std::move(deps)))});
        settingsUi = std::make_unique<QmlHarness>();
        installContainer(settingsUi->engine(), &settingsUi->engine(), *screens);
        Toasts::installFor(settingsUi->engine(), &toasts);
        ASSERT_TRUE(settingsUi->load(QUrl(QStringLiteral("qrc:/Tovrin/Settings/qml/SettingsScreen.qml")), {}, {720, 1100}));
    }

    static bool shown(QmlHarness &ui, const char *name) {
        QQuickItem *found = ui.find(QString::fromLatin1(name));
        for (QQuickItem *p = found; p; p = p->parentItem())
            if (!p->isVisible())
                return false;
        return found != nullptr;
    }
    static QQuickItem *partOf(QmlHarness &ui, const char *loadState, const char *part) {
        QQuickItem *state = ui.find(QString::fromLatin1(loadState));
        return state ? state->findChild<QQuickItem *>(QString::fromLatin1(part)) : nullptr;
    }
    static bool partShown(QmlHarness &ui, const char *loadState, const char *part) {
        QQuickItem *found = partOf(ui, loadState, part);
        for (QQuickItem *p = found; p; p = p->parentItem())
            if (!p->isVisible())
                return false;
        return found != nullptr;
    }
    QString profileTitle() { return settingsUi->findObject(QStringLiteral("profile-title"))->property("text").toString(); }

    // Neither surface offers a sign-in or says there is no account.
    void expectNoSignInOffered() {
        EXPECT_FALSE(shown(*account, "local-only-banner"));
        EXPECT_NE(profileTitle(), QStringLiteral("No account yet"));
        EXPECT_FALSE(shown(*settingsUi, "profile-detail")) << "no \"until you sign in\" line";
        EXPECT_FALSE(settingsUi->findObject(QStringLiteral("profile-card"))->property("ready").toBool())
            << "the card is no button that opens a sign-in";
    }
    // Both surfaces say the account could not be read, and what to do.
    void expectToldUnreadable() {
        for (QQuickItem *state : {account->find(QStringLiteral("account-unreadable")),
                                  settingsUi->find(QStringLiteral("profile-account-load"))}) {
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->property("errorTitle").toString(), QStringLiteral("Your account could not be read"));
            EXPECT_TRUE(state->property("errorMessage").toString().contains(QStringLiteral("Unlock it, then try again")));
        }
    }
    bool signedInOnBoth() {
        return shown(*account, "sync-status-card") && profileTitle() == QStringLiteral("ada@example.com") &&
               !shown(*account, "account-unreadable") && !shown(*settingsUi, "profile-account-load");
    }

    QString userIdOf(const char *email) {
        return server.accounts().ownerOfEmail(QString::fromLatin1(email)).value_or(QString());
    }

    // A keyring that stops answering while the program runs, or between two runs.
    struct LostKeyring {
        const char *keyring;
        SlowKeyring::Reads reads;
    };
    static constexpr LostKeyring kLostKeyrings[] = {
        {"locked", SlowKeyring::Reads::Locked},
        {"stopped", SlowKeyring::Reads::NoService},
    };

    const QString password = QStringLiteral("correct horse battery 9");
    std::shared_ptr<SlowKeyring> keyring = std::make_shared<SlowKeyring>();
    Toasts toasts{nullptr};
    std::unique_ptr<QmlHarness> account;
    std::unique_ptr<ProviderContainer> screens;
    std::unique_ptr<QmlHarness> settingsUi;
};

// Until the stored session has answered, nobody is known to be signed out: both surfaces wait
// (the spinner), and a read that fails says so with "Try again". Once the keyring answers, the
// device is signed in again without the user doing anything; after a failure "Try again" reads
// the session again.
TEST_F(AccountRead, NoSurfaceOffersASignInBeforeTheStoredSessionHasAnswered) {
    struct Case {
        const char *keyring;
        SlowKeyring::Reads reads;
        bool failed;
    } cases[] = {
        {"answers late", SlowKeyring::Reads::Wait, false},
        {"fails", SlowKeyring::Reads::Fail, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyring);
        ASSERT_NO_FATAL_FAILURE(startAgain(c.reads));
        if (c.failed) {
            ASSERT_TRUE(account->waitFor([&] {
                return partShown(*account, "account-unreadable", "empty-state-action") &&
                       partShown(*settingsUi, "profile-account-load", "load-state-retry");
            }));
        } else {
            ASSERT_TRUE(account->waitFor([&] {
                return partShown(*account, "account-unreadable", "load-state-spinner") &&
                       partShown(*settingsUi, "profile-account-load", "load-state-spinner");
            }));
            EXPECT_FALSE(partShown(*account, "account-unreadable", "empty-state-action")) << "nothing failed yet";
        }
        expectNoSignInOffered();

        if (c.failed) {
            EXPECT_EQ(QQmlProperty::read(partOf(*account, "account-unreadable", "empty-state-action"), "label").toString(),
                      QStringLiteral("Try again"));
            QQuickItem *retry = partOf(*settingsUi, "profile-account-load", "load-state-retry");
            ASSERT_NE(retry, nullptr);
            EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), QStringLiteral("Try again"));
            // The keyring works again; the card's "Try again" reads the session.
            keyring->reads = SlowKeyring::Reads::Answer;
            settingsUi->click(retry);
        } else {
            keyring->answer();
        }
        ASSERT_TRUE(account->waitFor([&] { return signedInOnBoth(); }));
        EXPECT_FALSE(shown(*account, "local-only-banner"));
    }
}

// A keyring that cannot be asked at all (no Secret Service on the bus, or a locked one) is not one
// that holds nothing: where the data names the account, the account page and the settings card
// say the account could not be read, say what to do, and offer "Try again", never a sign-in. Once
// the keyring answers, "Try again" finds the account.
TEST_F(AccountRead, AKeyringThatCannotBeAskedIsNotASignOut) {
    struct Case {
        const char *keyring;
        SlowKeyring::Reads reads;
    } cases[] = {
        {"no Secret Service", SlowKeyring::Reads::NoService},
        {"locked", SlowKeyring::Reads::Locked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyring);
        ASSERT_NO_FATAL_FAILURE(startAgain(c.reads));
        ASSERT_TRUE(account->waitFor([&] {
            return partShown(*account, "account-unreadable", "empty-state-action") &&
                   partShown(*settingsUi, "profile-account-load", "load-state-retry");
        }));
        expectNoSignInOffered();
        EXPECT_TRUE(partShown(*settingsUi, "profile-account-load", "load-state-message"));
        expectToldUnreadable();
        EXPECT_TRUE(keyring->values.contains(DeviceStorageService::physicalKey(LocalSessionStore::kKey)))
            << "the session is still stored";

        keyring->reads = SlowKeyring::Reads::Answer;
        settingsUi->click(partOf(*settingsUi, "profile-account-load", "load-state-retry"));
        ASSERT_TRUE(account->waitFor([&] { return signedInOnBoth(); }));
    }
}

// A keyring that cannot be read for good (locked and never unlocked, or gone) does not leave the
// device stuck on "Try again": the account page offers a sign-out, which ends the session here, and
// the page then offers a sign-in.
TEST_F(AccountRead, AnAccountThatCannotBeReadCanBeSignedOutHere) {
    for (const LostKeyring &c : kLostKeyrings) {
        SCOPED_TRACE(c.keyring);
        if (!storedSession()) {
            notifier().signIn(QStringLiteral("ada@example.com"), password);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(storedSession().has_value());
        }
        ASSERT_NO_FATAL_FAILURE(startAgain(c.reads));
        ASSERT_TRUE(account->waitFor([&] { return shown(*account, "account-unreadable-sign-out"); }))
            << "no way forward but \"Try again\"";
        expectToldUnreadable();
        ASSERT_TRUE(account->click(QStringLiteral("account-unreadable-sign-out")));
        ASSERT_TRUE(account->waitFor([&] { return account->find(QStringLiteral("vask-confirm-accept")) != nullptr; }));
        ASSERT_TRUE(account->click(QStringLiteral("vask-confirm-accept")));
        ASSERT_TRUE(account->waitFor([&] { return shown(*account, "local-only-banner"); }));
        EXPECT_FALSE(shown(*account, "account-unreadable"));
        EXPECT_EQ(storedSession(), std::nullopt);
        keyring->reads = SlowKeyring::Reads::Answer;
    }
}

// Without a keyring, or with one that fails, a device that nobody is signed in on still works
// signed out and can sign in: without a keyring the session then lives in memory, and the user is
// told it will not be kept.
TEST_F(AccountRead, WithoutAKeyringADeviceNobodyIsSignedInOnCanSignIn) {
    struct Case {
        const char *keyring;
        SlowKeyring::Reads reads;
    } cases[] = {
        {"no Secret Service", SlowKeyring::Reads::NoService},
        {"fails", SlowKeyring::Reads::Fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyring);
        notifier().signOut(false);
        ASSERT_TRUE(settled());
        ASSERT_FALSE(storedSession().has_value());
        AuthFixture::toasts->shown.clear();
        keyring->values.clear();
        ASSERT_NO_FATAL_FAILURE(startAgain(c.reads));
        ASSERT_TRUE(account->waitFor([&] {
            return shown(*account, "local-only-banner") && profileTitle() == QStringLiteral("No account yet");
        }));
        EXPECT_FALSE(shown(*account, "account-unreadable"));

        // A keyring that fails its reads would fail them for the new session too.
        if (c.reads == SlowKeyring::Reads::Fail)
            keyring->reads = SlowKeyring::Reads::Answer;
        notifier().signIn(QStringLiteral("ada@example.com"), password);
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), QString());
        ASSERT_TRUE(account->waitFor([&] { return signedInOnBoth(); }));
        if (c.reads == SlowKeyring::Reads::NoService) {
            EXPECT_TRUE(AuthFixture::toasts->shown.contains(AuthNotifier::kNotRemembered));
            EXPECT_TRUE(keyring->values.isEmpty()) << "nothing reached a keyring that is not there";
        }
        // The sign-in's sync runs to its end: one still holding its API client at the test's end
        // leaves a network thread running while the process exits.
        EXPECT_TRUE(account->waitFor([&] { return syncStatus().activity() == SyncActivity::Idle; }))
            << syncStatus().headline().toStdString();
    }
}

// The keyring locked or stopped while the program runs: the next cycle tells it as a start would,
// on both surfaces ("Your account could not be read", "Try again"), never as a failed sync. Once
// it answers again, "Try again" finds the account and what waited meanwhile is synced.
TEST_F(AccountRead, AKeyringLostWhileRunningIsToldAsAtStartAndSyncsOnceBack) {
    const QString ada = userIdOf("ada@example.com");
    int made = 0;
    for (const LostKeyring &c : kLostKeyrings) {
        SCOPED_TRACE(c.keyring);
        ASSERT_NO_FATAL_FAILURE(startAgain(SlowKeyring::Reads::Answer));
        ASSERT_TRUE(account->waitFor([&] { return signedInOnBoth(); }));
        ASSERT_TRUE(await(syncStatus().syncNow()));

        keyring->reads = c.reads;
        const QString project = QStringLiteral("late%1").arg(++made);
        device->addProject(project, QStringLiteral("LATE%1").arg(made));
        EXPECT_FALSE(await(syncStatus().syncNow()));
        ASSERT_TRUE(account->waitFor([&] {
            return partShown(*account, "account-unreadable", "empty-state-action") &&
                   partShown(*settingsUi, "profile-account-load", "load-state-retry");
        })) << syncStatus().messageText().toStdString();
        expectNoSignInOffered();
        expectToldUnreadable();
        EXPECT_NE(syncStatus().messageText(), SyncStatusUsecases::kCouldNotFinish);

        keyring->reads = SlowKeyring::Reads::Answer;
        settingsUi->click(partOf(*settingsUi, "profile-account-load", "load-state-retry"));
        ASSERT_TRUE(account->waitFor([&] { return signedInOnBoth(); }));
        EXPECT_TRUE(account->waitFor([&] {
            return server.sync().record(ada, QStringLiteral("project"), project).has_value();
        })) << "what waited is synced once the keyring answers";
    }
}

// The data on this device names another account than the stored session's (a copy or a restore):
// the account page says so and offers the sign-in and the sign-out, and nothing of it syncs.
TEST_F(AccountRead, AnotherAccountsDataIsToldAndOffersSignInAndSignOut) {
    const QString ada = userIdOf("ada@example.com");
    // The first run ends before its data is swapped for the copy: the sign-in's cycle, still
    // running, would otherwise push what the copy holds as its own.
    await(syncStatus().stopForSignOut());
    device->addProject(QStringLiteral("theirs"), QStringLiteral("THR"));
    device->exec(QStringLiteral("UPDATE sync_state SET owner_id = 'someone-else', last_synced_at = 1700000000"));
    ASSERT_NO_FATAL_FAILURE(startAgain(SlowKeyring::Reads::Answer));
    EXPECT_FALSE(await(service().claimForStoredSession()));
    await(syncStatus().onSessionChanged());
    ASSERT_TRUE(account->waitFor([&] { return shown(*account, "account-others-data") && !syncStatus().syncing(); }));
    QQuickItem *card = account->find(QStringLiteral("account-others-data"));
    bool told = false;
    for (QQuickItem *text : card->findChildren<QQuickItem *>())
        told = told || text->property("text").toString() == SyncStatusUsecases::kOtherAccountsData;
    EXPECT_TRUE(told);
    EXPECT_FALSE(shown(*account, "sync-status-card")) << "nothing here waits to sync as the signed-in account";
    EXPECT_FALSE(shown(*account, "account-unsynced-section"));
    for (const char *action : {"account-others-data-sign-in", "account-others-data-sign-out"}) {
        QQuickItem *button = account->find(QString::fromLatin1(action));
        ASSERT_NE(button, nullptr) << action;
        EXPECT_TRUE(shown(*account, action));
    }
    // The two answers stand side by side as equals, whatever their labels.
    EXPECT_EQ(account->find(QStringLiteral("account-others-data-sign-in"))->width(),
              account->find(QStringLiteral("account-others-data-sign-out"))->width());
    EXPECT_EQ(test::unnamedPressables(account->window()), QStringList());
    EXPECT_FALSE(await(syncStatus().syncNow()));
    EXPECT_FALSE(server.sync().record(ada, QStringLiteral("project"), QStringLiteral("theirs")).has_value());
    EXPECT_EQ(syncState().userId, QStringLiteral("someone-else"));
}

// A sign-in the keyring could not keep (none on the bus) is gone with the run that made it: the
// next start is signed out on every surface and offers the sign-in, never "could not be read",
// however many times; each sign-in works and syncs.
TEST_F(AccountRead, AMemoryOnlySignInEndsWithItsRunAndCanBeMadeAgain) {
    notifier().signOut(false);
    ASSERT_TRUE(settled());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(startAgain(SlowKeyring::Reads::NoService));
        ASSERT_TRUE(account->waitFor([&] {
            return shown(*account, "local-only-banner") && profileTitle() == QStringLiteral("No account yet");
        })) << "the account page says: " << (shown(*account, "account-unreadable") ? "could not be read" : "something else");
        EXPECT_FALSE(shown(*account, "account-unreadable"));
        EXPECT_FALSE(shown(*settingsUi, "profile-account-load"));

        device->addProject(QStringLiteral("p%1").arg(run), QStringLiteral("RUN%1").arg(run));
        notifier().signIn(QStringLiteral("ada@example.com"), password);
        ASSERT_TRUE(settled());
        EXPECT_EQ(notifier().error(), QString());
        ASSERT_TRUE(account->waitFor([&] { return signedInOnBoth(); }));
        ASSERT_TRUE(account->waitFor([&] { return syncStatus().activity() == SyncActivity::Idle; }))
            << syncStatus().headline().toStdString();
        const QString ada = userIdOf("ada@example.com");
        EXPECT_TRUE(server.sync().record(ada, QStringLiteral("project"), QStringLiteral("p%1").arg(run)).has_value())
            << "the new work reached the account";
    }
    EXPECT_TRUE(keyring->values.isEmpty());
}

// Account A signs out while the keyring is locked, so its session stays there; account B then
// signs in (memory only, as the keyring refuses it), works and closes. With the keyring back, the
// next start is signed out: A's session is neither used nor kept, and nothing of B's reaches A.
TEST_F(AccountRead, ASignOutTheKeyringCouldNotFinishIsNotUndoneByTheNextStart) {
    const QString sessionKey = DeviceStorageService::physicalKey(LocalSessionStore::kKey);
    const QString ada = userIdOf("ada@example.com");
    server.accounts().createAccount(QStringLiteral("bo@example.com"), password);
    const QString bo = userIdOf("bo@example.com");
    ASSERT_FALSE(ada.isEmpty());
    ASSERT_FALSE(bo.isEmpty());
    int made = 0;
    for (const LostKeyring &c : kLostKeyrings) {
        SCOPED_TRACE(c.keyring);
        if (!storedSession()) {
            notifier().signIn(QStringLiteral("ada@example.com"), password);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(storedSession().has_value());
        }
        ASSERT_TRUE(keyring->values.contains(sessionKey));
        keyring->reads = c.reads;
        notifier().signOut(false);
        ASSERT_TRUE(settled());
        ASSERT_EQ(storedSession(), std::nullopt);

        const QString project = QStringLiteral("bo%1").arg(++made);
        notifier().signIn(QStringLiteral("bo@example.com"), password);
        ASSERT_TRUE(settled());
        ASSERT_EQ(notifier().error(), QString());
        const std::optional<AuthSession> signedIn = storedSession();
        ASSERT_TRUE(signedIn.has_value());
        ASSERT_EQ(signedIn->userId, bo);
        device->addProject(project, QStringLiteral("BO%1").arg(made));
        ASSERT_TRUE(keyring->values.contains(sessionKey)) << "the keyring still holds A's session";

        ASSERT_NO_FATAL_FAILURE(startAgain(SlowKeyring::Reads::Answer));
        ASSERT_TRUE(account->waitFor([&] {
            return shown(*account, "local-only-banner") && profileTitle() == QStringLiteral("No account yet");
        }));
        EXPECT_FALSE(await(service().claimForStoredSession()));
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_FALSE(await(syncStatus().syncNow()));
        EXPECT_TRUE(account->waitFor([&] { return !keyring->values.contains(sessionKey); }))
            << "the session nobody signed in to is removed";
        EXPECT_FALSE(server.sync().record(ada, QStringLiteral("project"), project).has_value()) << "B's work reached A";
    }
}

} // namespace
} // namespace tovrin::test
