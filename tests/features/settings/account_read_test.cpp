#include "core/platform/credential_store.h"
#include "features/account/auth_fixture.h"
#include "settings_ui_fixture.h"

#include <QTimer>

#include <coroutine>
#include <vector>

namespace tovrin::test {
namespace {

// The system keyring as it behaves at a start: it answers, keeps every read waiting until the
// test lets it answer, or fails every read. Writes always work.
class SlowKeyring : public CredentialStore {
public:
    enum class Reads { Answer, Wait, Fail };

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (reads == Reads::Wait) {
            UntilAnswered answered{this};
            co_await answered;
        }
        if (reads == Reads::Fail)
            throw CredentialStoreError(QStringLiteral("Cannot autolaunch D-Bus without X11 $DISPLAY"));
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    // Every waiting read answers, as the keyring would once it is up.
    void answer() {
        reads = Reads::Answer;
        for (const std::coroutine_handle<> waiter : std::exchange(waiting, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

    Reads reads = Reads::Answer;
    QHash<QString, QString> values;

private:
    struct UntilAnswered {
        SlowKeyring *keyring;
        bool await_ready() const noexcept { return keyring->reads != Reads::Wait; }
        void await_suspend(std::coroutine_handle<> waiter) { keyring->waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> waiting;
};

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
    bool signedInOnBoth() {
        return shown(*account, "sync-status-card") && profileTitle() == QStringLiteral("ada@example.com") &&
               !shown(*account, "account-unreadable") && !shown(*settingsUi, "profile-account-load");
    }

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

} // namespace
} // namespace tovrin::test
