#include "auth_fixture.h"

#include "core/providers/qml_container.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "features/account/presentation/auth_flow.h"
#include "support/accessible_tree.h"
#include "support/qml_harness.h"
#include "support/slow_keyring.h"

#include <QQmlProperty>
#include <QSignalSpy>

namespace tovrin {
namespace {

using test::authRoute;
using test::await;

// The sign-in page over a window, driven as a user would, against the stand-in server.
class AuthScreenTest : public test::AuthFixture {
protected:
    // Used both to create accounts and to type into the page. Its 15 characters clear the
    // 8-character minimum the page applies to a new password.
    const QString password = QStringLiteral("s3cret-Password");

    // The message is recorded at each toastChanged, so a toast that has since been replaced or
    // dismissed can still be counted. The connection has no context object and lasts until
    // `toasts` is destroyed.
    void SetUp() override {
        AuthFixture::SetUp();
        registerAppFonts();
        QObject::connect(&toasts, &Toasts::toastChanged, [this] { shownToasts << toasts.message(); });
    }

    // `source` is the window's content: the page alone, or the page over another.
    std::unique_ptr<test::QmlHarness> load(QSize size = {720, 860}, bool dark = false,
                                           const QByteArray &source = "import QtQuick\nimport Tovrin.Account\nAuthScreen { }") {
        // The container and the toasts go into the engine before the source is loaded, because the
        // page's bindings look them up while it is being created.
        auto ui = std::make_unique<test::QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        Toasts::installFor(ui->engine(), &toasts);
        // A source that does not load gives a null pointer, so each test asserts on the result
        // before it uses the window.
        if (!ui->loadInline(source, {}, size))
            return nullptr;
        ui->setDarkTheme(dark);
        return ui;
    }
    // Looked up in the container at each call instead of being kept, so a test that calls
    // restart() gets the flow the container holds afterwards.
    AuthFlow &flow() { return *container->get(authFlowProvider); }
    // Opens the page and waits until it started its flow.
    bool open(test::QmlHarness &ui, AuthStep step) {
        // Waits for both the visible page and the notifier's step, since either alone could be
        // true before the other. The page is looked up without a null check, so the source given
        // to load() must contain an AuthScreen.
        flow().open(step);
        const bool started = ui.waitFor([&] { return ui.find("auth-screen")->isVisible() && notifier().step() == step; });
        // Let the page lay out before anything is clicked.
        ui.settle(100);
        return started;
    }
    // A missing object reads as "<missing>", so a check for an empty text fails when the object
    // name is wrong. A property the object does not have still reads as an empty string.
    QString read(test::QmlHarness &ui, const QString &name, const char *property = "text") {
        QObject *item = ui.findObject(name);
        return item ? QQmlProperty::read(item, property).toString() : QStringLiteral("<missing>");
    }
    // Visibility counts the parents too: an item inside a hidden page is not shown. An item that
    // does not exist gives the same false, so a negative check cannot tell hidden from absent.
    bool shown(test::QmlHarness &ui, const QString &name) {
        QQuickItem *item = ui.find(name);
        return item && item->isVisible();
    }
    // A click after the page has laid out its new step, as a person's would be.
    bool press(test::QmlHarness &ui, const QString &name) {
        ui.settle(30);
        return ui.click(name);
    }
    // The assertion inside ends only this helper. The calling test is marked as failed but carries
    // on with its next line.
    void type(test::QmlHarness &ui, const QString &field, const QString &text) {
        ui.settle(30);
        // The field's own name carries label and error text, while the editable item inside adds
        // "-input": "auth-email" is typed into through "auth-email-input".
        QQuickItem *input = ui.find(field + QStringLiteral("-input"));
        ASSERT_NE(input, nullptr) << field.toStdString();
        ui.click(input);
        // Makes the input the active focus item whatever the click did, so the keys that follow
        // cannot go to another field. Tests about where the page itself puts the keyboard must
        // therefore not use this helper.
        input->forceActiveFocus();
        ui.typeText(text);
    }
    QString title(test::QmlHarness &ui) { return read(ui, QStringLiteral("vask-app-bar-title")); }

    // One object serves every window a test loads. Windows are locals of the test body, so they
    // are gone before this member is destroyed.
    Toasts toasts{nullptr};
    // Nothing here empties the list, so a count covers the whole test, including earlier rounds of
    // a loop.
    QStringList shownToasts;
};

// A sign-in this device keeps in memory only (the fixture has no keyring) is told, and the page's
// own "Signed in" toast that follows at once does not wipe that out: once it has gone, the notice
// is on screen.
TEST_F(AuthScreenTest, AMemoryOnlySignInIsToldPastTheSignedInToast) {
    // The sink wants a shared pointer, but the fixture owns `toasts` as a plain member. The empty
    // deleter keeps the last shared owner from destroying it a second time.
    toastSink = std::make_shared<ToastSink>(std::shared_ptr<Toasts>(&toasts, [](Toasts *) {}));
    restart();
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    type(*ui, "auth-email", QStringLiteral("ada@example.com"));
    type(*ui, "auth-password", password);
    ASSERT_TRUE(press(*ui, "auth-submit"));
    const QString signedIn = QStringLiteral("Signed in — your work is syncing now");
    // The text is compared as well as the visibility, because the memory-only notice is a toast
    // too and would satisfy shown() by itself.
    ASSERT_TRUE(ui->waitFor([&] { return toasts.shown() && toasts.message() == signedIn; }));
    // Its time runs out.
    toasts.dismiss();
    // Something is still on screen after the dismissal, which shows that the notice was held back
    // behind the first toast and not replaced by it.
    EXPECT_TRUE(toasts.shown());
    EXPECT_EQ(toasts.message(), AuthNotifier::kNotRemembered);
}

TEST_F(AuthScreenTest, QmlReadsTheContainersOwnStateHolders) {
    auto ui = load();
    ASSERT_TRUE(ui);
    // Compares addresses, not values. The other tests depend on this identity: they call
    // notifier() and flow() directly and expect the page to follow.
    EXPECT_EQ(ui->singleton(QStringLiteral("Tovrin.Account"), QStringLiteral("AuthNotifier")), &notifier());
    EXPECT_EQ(ui->singleton(QStringLiteral("Tovrin.Account"), QStringLiteral("AuthFlow")), &flow());
    EXPECT_FALSE(shown(*ui, "auth-screen")) << "closed until opened";
}

TEST_F(AuthScreenTest, SigningInShowsOneToastAndClosesOnceWithYes) {
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    auto ui = load();
    ASSERT_TRUE(ui);
    QSignalSpy closed(&flow(), &AuthFlow::closed);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    EXPECT_EQ(title(*ui), "Sign in");
    EXPECT_EQ(read(*ui, "auth-submit", "label"), "Sign in");
    EXPECT_FALSE(shown(*ui, "auth-step-progress"));
    EXPECT_TRUE(shown(*ui, "auth-create-account"));
    EXPECT_TRUE(shown(*ui, "auth-forgot-password"));

    type(*ui, "auth-email", QStringLiteral("Ada@Example.com"));
    type(*ui, "auth-password", password);
    ASSERT_TRUE(press(*ui, "auth-submit"));
    // A second press straight after the first, as in a double click. It must not send another
    // request, which the call count of 1 below checks.
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
    // The toast is waited for separately, so the test does not depend on whether it comes before
    // or after the page closes.
    ASSERT_TRUE(ui->waitFor([&] { return !shownToasts.isEmpty(); })) << "a toast says so";
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_EQ(server.callCount(authRoute("/sign-in")), 1);
    ASSERT_EQ(closed.count(), 1);
    // The signal's first argument is the result: true after a sign-in, false when the user goes
    // back.
    EXPECT_TRUE(closed.first().first().toBool());
    EXPECT_EQ(shownToasts.count(QStringLiteral("Signed in — your work is syncing now")), 1);
    // A later change of state does not toast or close again.
    notifier().goTo(AuthStep::SignIn);
    ui->settle(50);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(shownToasts.count(QStringLiteral("Signed in — your work is syncing now")), 1);
    EXPECT_EQ(storedSession()->email, QStringLiteral("ada@example.com"));
}

TEST_F(AuthScreenTest, FieldRulesShowInlineAndSendNothing) {
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    // Submitting with both fields empty must mark both at once, not stop at the first.
    ASSERT_TRUE(press(*ui, "auth-submit"));
    EXPECT_EQ(read(*ui, "auth-email", "errorText"), "Enter your email");
    EXPECT_EQ(read(*ui, "auth-password", "errorText"), "Enter your password");

    // A huge paste is refused by the rule without freezing the page.
    QObject *email = ui->findObject("auth-email-input");
    ASSERT_NE(email, nullptr);
    // Written straight to the property, since typing 10000 characters key by key would measure the
    // harness and not the rule.
    QQmlProperty::write(email, "text", QString(10000, QLatin1Char('x')));
    type(*ui, "auth-password", QStringLiteral("pw"));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    EXPECT_EQ(read(*ui, "auth-email", "errorText"), "That does not look like an email address");
    // Two characters are enough here: signing in only asks that the password is not empty. The
    // 8-character minimum appears further down, where a new password is chosen.
    EXPECT_EQ(read(*ui, "auth-password", "errorText"), "");

    // The e-mail stays when the flow changes; the secrets go.
    QQmlProperty::write(email, "text", QStringLiteral("ada@example.com"));
    ASSERT_TRUE(press(*ui, "auth-forgot-password"));
    ASSERT_TRUE(ui->waitFor([&] { return notifier().step() == AuthStep::ForgotPassword; }));
    EXPECT_EQ(title(*ui), "Reset your password");
    EXPECT_EQ(read(*ui, "auth-email"), "ada@example.com");
    // "pw" was typed before the flow changed, so an empty field here means it was wiped, while the
    // address above was carried over.
    EXPECT_EQ(read(*ui, "auth-password"), "");
    EXPECT_TRUE(shown(*ui, "auth-back-to-sign-in"));

    // The code field takes digits only, six at most.
    notifier().goTo(AuthStep::SignUpVerify);
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-code"); }));
    type(*ui, "auth-code", QStringLiteral("12a3456789"));
    // From "12a3456789" the "a" is dropped, 1 to 6 fill the field, and 7, 8 and 9 find it full.
    EXPECT_EQ(read(*ui, "auth-code"), "123456");
    notifier().goTo(AuthStep::SignUpPassword);
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-confirm-password"); }));
    EXPECT_EQ(read(*ui, "auth-code"), "") << "a step change empties the code";
    // Seven characters, one below the minimum, to test the edge of the rule.
    type(*ui, "auth-password", QStringLiteral("1234567"));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    EXPECT_EQ(read(*ui, "auth-password", "errorText"), "Use at least 8 characters");
    // Nothing was typed into this field. It reports the length rule as well, not a mismatch with
    // the first field.
    EXPECT_EQ(read(*ui, "auth-confirm-password", "errorText"), "Use at least 8 characters");

    // Covers every submit above, each of which failed a rule, and also the press on
    // "auth-forgot-password", which changes the step without asking the server for anything.
    for (const char *route : {"/sign-in", "/password/forgot", "/sign-up/check-code", "/sign-up/verify"})
        EXPECT_EQ(server.callCount(authRoute(route)), 0) << route;
}

TEST_F(AuthScreenTest, CreatingAnAccountWithTheEmailedCode) {
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    ASSERT_TRUE(press(*ui, "auth-create-account"));
    ASSERT_TRUE(ui->waitFor([&] { return title(*ui) == "Create an account"; }));
    EXPECT_EQ(read(*ui, "auth-submit", "label"), "Send me a code");
    type(*ui, "auth-email", QStringLiteral("new@example.com"));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return title(*ui) == "Check your email"; }));
    EXPECT_EQ(read(*ui, "auth-sent-to"), "Sent to new@example.com");
    EXPECT_TRUE(shownToasts.contains(QStringLiteral("A 6-digit code is on its way.")));

    // The code is asked for only after the page has moved on, when the server has already handled
    // the request that creates it.
    type(*ui, "auth-code", codeFor(QStringLiteral("new@example.com")));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return title(*ui) == "Choose a password"; }));
    type(*ui, "auth-password", password);
    // One extra "!" at the end makes the two differ by a single character, which one Backspace can
    // take away again.
    type(*ui, "auth-confirm-password", password + QLatin1Char('!'));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    EXPECT_EQ(read(*ui, "auth-confirm-password", "errorText"), "Those passwords do not match");
    // The mismatch is found on the page. The account request goes out only when both passwords
    // agree.
    EXPECT_EQ(server.callCount(authRoute("/sign-up/verify")), 0);
    // The key goes to whatever holds the keyboard, so this also needs the confirm field to have it
    // after the refused submit. Removing the "!" makes the passwords equal without typing them
    // again.
    ui->pressKey(Qt::Key_Backspace);
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
    EXPECT_EQ(shownToasts.count(QStringLiteral("Account created — your work is syncing now")), 1);
    EXPECT_EQ(storedSession()->email, QStringLiteral("new@example.com"));
}

// From the keyboard alone: each step takes what is typed next into the field it asks for, never
// into a field of the step before, which is hidden by then.
TEST_F(AuthScreenTest, EachStepGivesTheKeyboardToTheFieldItAsksFor) {
    // One row for each flow: the three steps it passes through, the address it uses and the toast
    // that ends it. `name` only labels failures.
    struct Flow {
        const char *name;
        AuthStep first;
        AuthStep verify;
        AuthStep password;
        const char *email;
        const char *done;
    };
    // The reset first: the sign-up ends signed in.
    for (const Flow &f : {Flow{"reset", AuthStep::ForgotPassword, AuthStep::ResetVerify, AuthStep::ResetPassword,
                               "old@example.com", "Password changed"},
                          Flow{"sign-up", AuthStep::SignUpEmail, AuthStep::SignUpVerify, AuthStep::SignUpPassword,
                               "new@example.com", "Account created — your work is syncing now"}}) {
        SCOPED_TRACE(f.name);
        const QString email = QString::fromLatin1(f.email);
        // A reset needs an account that exists already. The sign-up address has to be unknown to
        // the server, so none is created for it.
        if (f.first == AuthStep::ForgotPassword)
            server.accounts().createAccount(email, password);
        auto ui = load();
        ASSERT_TRUE(ui);
        ASSERT_TRUE(open(*ui, f.first));
        // No click comes first, and type() is avoided here because it would force the focus. The
        // address arrives only if the page itself put the keyboard in the field.
        ui->typeText(email);
        ui->pressKey(Qt::Key_Return);
        // Both parts matter: the notifier can reach the step before the page shows its field, and
        // keys sent in between would go elsewhere.
        ASSERT_TRUE(ui->waitFor([&] { return notifier().step() == f.verify && shown(*ui, "auth-code"); }));
        const QString code = codeFor(email);
        ASSERT_EQ(code.size(), 6);
        ui->typeText(code);
        EXPECT_EQ(read(*ui, "auth-code"), code);
        EXPECT_EQ(read(*ui, "auth-email"), email) << "nothing more is added to the hidden address";
        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitFor([&] { return notifier().step() == f.password && shown(*ui, "auth-password"); }));
        ui->typeText(password);
        EXPECT_EQ(read(*ui, "auth-password"), password);
        EXPECT_EQ(read(*ui, "auth-code"), "") << "the hidden code field takes nothing";
        // Return in the first password field moves on to the confirm field and does not submit.
        // The text typed next lands there, and the second Return submits.
        ui->pressKey(Qt::Key_Return);
        ui->typeText(password);
        EXPECT_EQ(read(*ui, "auth-confirm-password"), password);
        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
        // The record spans both rounds, but each flow has its own message, so one is the right
        // count for either. The sign-up message contains a dash outside Latin-1 and is decoded as
        // UTF-8, unlike the address.
        EXPECT_EQ(shownToasts.count(QString::fromUtf8(f.done)), 1);
    }
}

// Opened at the sign-in step, the first opening and every later one alike, the address typed
// at once lands in its field, and Tab and Enter finish the sign-in.
TEST_F(AuthScreenTest, OpenedAtTheSignInStepTheKeyboardIsInTheEmailField) {
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    auto ui = load();
    ASSERT_TRUE(ui);
    // Both rounds use the same window. The first types the address and backs out, so the exact
    // match in the second also shows that no leftover text was added to.
    for (const char *opening : {"first", "again"}) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(open(*ui, AuthStep::SignIn));
        ui->typeText(QStringLiteral("ada@example.com"));
        EXPECT_EQ(read(*ui, "auth-email"), "ada@example.com");
        if (QString::fromLatin1(opening) == u"first") {
            ASSERT_TRUE(press(*ui, "vask-back-button"));
            ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
            continue;
        }
        ui->pressKey(Qt::Key_Tab);
        ui->typeText(password);
        EXPECT_EQ(read(*ui, "auth-password"), password);
        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
        EXPECT_EQ(storedSession()->email, QStringLiteral("ada@example.com"));
    }
}

// The step changes while the page is not shown (a sign-out after a sign-up starts the next flow
// at the sign-in step): the hidden page takes no keyboard, and what is typed next goes to the
// page under it, where the keyboard was, not into the hidden "Email".
TEST_F(AuthScreenTest, AHiddenPageTakesNoKeyboardWhenItsStepChanges) {
    // The input under the page comes first in the item, so the sign-in page is drawn over it and
    // covers it until the flow closes.
    auto ui = load({720, 860}, false, R"(
import QtQuick
import Tovrin.Account
Item {
    TextInput { objectName: "page-under"; width: 200; height: 30 }
    AuthScreen { anchors.fill: parent }
})");
    ASSERT_TRUE(ui);
    const QString email = QStringLiteral("new@example.com");
    ASSERT_TRUE(open(*ui, AuthStep::SignUpEmail));
    // The sign-up is driven through the notifier, as only its end state matters here. Each request
    // is allowed to finish before the next, because the code must exist before it is checked and
    // be accepted before the account is completed.
    notifier().requestSignUpCode(email);
    ASSERT_TRUE(settled());
    notifier().checkSignUpCode(codeFor(email));
    ASSERT_TRUE(settled());
    notifier().completeSignUp(password);
    ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
    ASSERT_TRUE(storedSession().has_value());
    QQuickItem *under = ui->find("page-under");
    ASSERT_TRUE(under);
    under->forceActiveFocus();

    notifier().signOut(false);
    ASSERT_TRUE(settled());
    // Makes sure the step really changed while the page was hidden. Without that, the focus checks
    // below would pass without testing anything.
    ASSERT_EQ(notifier().step(), AuthStep::SignIn);
    ASSERT_FALSE(storedSession().has_value());
    ASSERT_TRUE(ui->waitForScreen());
    // Kept in a variable so that a failure can name the item that took the keyboard, or say
    // "nothing".
    QQuickItem *now = ui->window()->activeFocusItem();
    EXPECT_EQ(now, under) << "the keyboard is on " << (now ? now->objectName().toStdString() : "nothing");
    ui->typeText(QStringLiteral("ada"));
    EXPECT_EQ(read(*ui, "page-under"), "ada");
    EXPECT_EQ(read(*ui, "auth-email"), "");
}

TEST_F(AuthScreenTest, OpenedForAPasswordChangeItOffersNoOtherFlow) {
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::ForgotPassword));
    // The link is missing because the flow was opened at this step. Reached from the sign-in step,
    // the same page does show it.
    EXPECT_FALSE(shown(*ui, "auth-back-to-sign-in"));
    type(*ui, "auth-email", QStringLiteral("ada@example.com"));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return notifier().step() == AuthStep::ResetVerify; }));
    EXPECT_FALSE(shown(*ui, "auth-send-another-code"));
    // A wrong code shows the server's sentence once and stays.
    const QString right = codeFor(QStringLiteral("ada@example.com"));
    // Picks a code sure to be wrong: "000001" normally, but "000002" when the right code happens
    // to be "000001".
    type(*ui, "auth-code", right == QStringLiteral("000001") ? QStringLiteral("000002") : QStringLiteral("000001"));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return !notifier().busy() && !notifier().error().isEmpty(); }));
    EXPECT_EQ(shownToasts.count(QStringLiteral("That code is wrong or has expired.")), 1);
    EXPECT_EQ(notifier().step(), AuthStep::ResetVerify);

    QObject *code = ui->findObject("auth-code-input");
    // Writing the property replaces the wrong code. Typing would add to a field that already holds
    // its limit of six digits.
    QQmlProperty::write(code, "text", codeFor(QStringLiteral("ada@example.com")));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return title(*ui) == "Choose a new password"; }));
    EXPECT_EQ(read(*ui, "auth-password", "label"), "New password");
    type(*ui, "auth-password", QStringLiteral("another password"));
    type(*ui, "auth-confirm-password", QStringLiteral("another password"));
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
    EXPECT_EQ(shownToasts.count(QStringLiteral("Password changed")), 1);
}

// A password change while the keyring is locked: whose password would change cannot be read, so
// the page says so and why, shows no address to type (nor asks for one), and its one button reads
// the account again; once the keyring is unlocked, that shows the account's address.
TEST_F(AuthScreenTest, APasswordChangeWithTheKeyringLockedSaysWhyAndTriesAgain) {
    auto keyring = std::make_shared<test::SlowKeyring>();
    // The storage over this keyring is set before restart(), and the sign-in comes after it, so
    // the session is kept where the test can later lock it.
    storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
    restart();
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(storedSession());

    // Locked only now, once the session is stored. The account exists and stays signed in; what
    // fails is reading whose it is.
    keyring->reads = test::SlowKeyring::Reads::Locked;
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::ForgotPassword));
    ASSERT_TRUE(ui->waitFor([&] { return notifier().accountUnreadable(); }));
    ASSERT_TRUE(ui->waitFor([&] { return read(*ui, "auth-submit", "label") == QStringLiteral("Try again"); }));
    EXPECT_EQ(read(*ui, "auth-blurb"), AuthNotifier::kSessionUnreadable);
    EXPECT_FALSE(shown(*ui, "auth-email")) << "an address field nobody can type into";
    ASSERT_TRUE(press(*ui, "auth-submit"));
    // Waits for the retry itself to end. accountUnreadable() was already true before the press, so
    // checking it earlier would say nothing about this attempt.
    ASSERT_TRUE(ui->waitFor([&] { return !notifier().state().pinning; }));
    EXPECT_TRUE(notifier().accountUnreadable()) << "still locked";
    // The retry must not run the form's own check, which would ask for an address in a field that
    // is not shown.
    EXPECT_FALSE(read(*ui, "auth-email", "errorText") == QStringLiteral("Enter your email"));
    EXPECT_EQ(server.callCount(authRoute("/password/forgot")), 0);

    keyring->reads = test::SlowKeyring::Reads::Answer;
    ASSERT_TRUE(press(*ui, "auth-submit"));
    ASSERT_TRUE(ui->waitFor([&] { return notifier().pinnedEmail() == QStringLiteral("ada@example.com"); }));
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-email"); }));
    EXPECT_EQ(read(*ui, "auth-submit", "label"), QStringLiteral("Send me a code"));
    EXPECT_EQ(read(*ui, "auth-email-input"), QStringLiteral("ada@example.com"));
    // One button has two jobs: it reads the account while that is unreadable and sends a code
    // afterwards. The press that succeeded in reading must not also have asked for a code.
    EXPECT_EQ(server.callCount(authRoute("/password/forgot")), 0) << "a code was asked for by the retry";
}

TEST_F(AuthScreenTest, TheBackActionClosesWithoutAResult) {
    auto ui = load();
    ASSERT_TRUE(ui);
    QSignalSpy closed(&flow(), &AuthFlow::closed);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    ASSERT_TRUE(press(*ui, "vask-back-button"));
    ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); }));
    ASSERT_EQ(closed.count(), 1);
    // Closing by going back reports false, the opposite of the sign-in above, so a caller can tell
    // the two apart.
    EXPECT_FALSE(closed.first().first().toBool());
    EXPECT_FALSE(shown(*ui, "auth-screen"));
}

// What a screen reader finds on every step: every field and button by its name, the two
// password fields of the sign-up page by their labels.
TEST_F(AuthScreenTest, EveryStepNamesEveryControlForAScreenReader) {
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    for (const AuthStep step : {AuthStep::SignIn, AuthStep::SignUpEmail, AuthStep::SignUpVerify, AuthStep::SignUpPassword,
                                AuthStep::ForgotPassword, AuthStep::ResetVerify, AuthStep::ResetPassword}) {
        SCOPED_TRACE(int(step));
        // Steps are set directly, without requests, so each page can be inspected without going
        // through the flow before it.
        notifier().goTo(step);
        ui->settle(200);
        // The helper returns the controls that lack a name. Comparing with an empty list makes a
        // failure print which they are.
        EXPECT_EQ(test::unnamedPressables(ui->window()), QStringList());
    }
    notifier().goTo(AuthStep::SignUpPassword);
    ui->settle(200);
    const std::pair<const char *, const char *> fields[] = {{"auth-password-input", "Password"},
                                                            {"auth-confirm-password-input", "Confirm password"}};
    for (const auto &[name, spoken] : fields) {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(ui->find(QString::fromLatin1(name)));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->role(), QAccessible::EditableText) << name;
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromLatin1(spoken)) << name;
        // This state tells a screen reader that the text is a password, so it must not be
        // announced like ordinary input.
        EXPECT_TRUE(field->state().passwordEdit) << name;
    }
}

TEST_F(AuthScreenTest, EveryStepInLightAndDarkAtThreeWidths) {
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    // Indexed by int(step), so the order must follow the numeric values of AuthStep. For example,
    // index 3 has to be SignIn for its picture to be named "sign-in". A new step needs an entry
    // here as well.
    const char *names[] = {"sign-up-email", "sign-up-verify", "sign-up-password", "sign-in",
                           "forgot-password", "reset-verify", "reset-password"};
    for (const bool dark : {false, true}) {
        // 719 and 720 are one pixel apart, so their pictures can be compared across that width.
        // With both themes and seven steps this saves 2 x 4 x 7 = 56 pictures.
        for (const int width : {400, 719, 720, 1200}) {
            auto ui = load({width, 860}, dark);
            ASSERT_TRUE(ui);
            ASSERT_TRUE(open(*ui, AuthStep::SignIn));
            // The pictures are saved, not compared. The first arg() fills in the step and theme
            // and the second the width, giving a name such as "auth-sign-in-dark-720".
            const auto shoot = [&](AuthStep step) {
                ui->settle(400);
                ui->saveScreenshot(QStringLiteral("auth-%1-%2-%3").arg(QString::fromUtf8(names[int(step)]),
                                                                       dark ? "dark" : "light").arg(width));
            };
            shoot(AuthStep::SignIn);
            notifier().goTo(AuthStep::SignUpEmail);
            shoot(AuthStep::SignUpEmail);
            // A real request, not goTo(), so the next step has an address to show. It is long in
            // order to test the 400-pixel layout.
            notifier().requestSignUpCode(QStringLiteral("someone.with.a.long.address@example.com"));
            ASSERT_TRUE(settled());
            shoot(AuthStep::SignUpVerify);
            notifier().goTo(AuthStep::SignUpPassword);
            shoot(AuthStep::SignUpPassword);
            notifier().goTo(AuthStep::ForgotPassword);
            shoot(AuthStep::ForgotPassword);
            notifier().requestPasswordReset(QStringLiteral("ada@example.com"));
            ASSERT_TRUE(settled());
            shoot(AuthStep::ResetVerify);
            notifier().goTo(AuthStep::ResetPassword);
            shoot(AuthStep::ResetPassword);
            // Each round loads a new window over the same flow, so it is closed here for the next
            // open() to start again.
            flow().close(false);
        }
    }
}

// Data kept from a clear its owner asked for and that was set aside: the page says where it goes,
// the switch is what agrees to that, and "Clear it instead" asks once more and then clears it.
TEST_F(AuthScreenTest, DataSetAsideIsTakenOnlyByTheSwitchOrClearedInstead) {
    // The local data now belongs to another owner than whoever signs in, and it is marked as set
    // aside before any page is loaded.
    device->exec(QStringLiteral("UPDATE sync_state SET owner_id = 'someone-else'"));
    await(container->get(pendingSignOutProvider)->noteClearSetAside());
    for (const bool dark : {false, true}) {
        for (const int width : {400, 1200}) {
            auto other = load({width, 860}, dark);
            ASSERT_TRUE(other);
            ASSERT_TRUE(open(*other, AuthStep::SignIn));
            ASSERT_TRUE(other->waitFor([&] { return shown(*other, "auth-take-data"); }));
            for (const bool on : {false, true}) {
                // Set directly for the pictures. The clicks on the switch itself are tested
                // further down.
                notifier().setDataConsent(on);
                other->settle(200);
                other->saveScreenshot(QStringLiteral("auth-sign-in-data-set-aside-%1-%2-%3")
                                          .arg(on ? "on" : "off", dark ? "dark" : "light")
                                          .arg(width));
            }
            flow().close(false);
        }
    }
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-take-data") && shown(*ui, "auth-clear-data"); }))
        << "the page does not ask before a sign-in takes the data";
    ui->settle(200);
    ui->saveScreenshot(QStringLiteral("auth-sign-in-data-set-aside"));
    // Whose it is, and what a sign-in does with the switch as it stands.
    EXPECT_TRUE(read(*ui, "auth-others-data").startsWith(QStringLiteral("The data on this device belongs to the last account signed in here.")));
    EXPECT_TRUE(read(*ui, "auth-others-data").contains(QStringLiteral("To sign in, first turn on the switch")));
    // The loop above left consent on when it closed the flow. It reads false here because a new
    // opening starts with the switch off, so agreement never carries over from an earlier visit.
    EXPECT_FALSE(notifier().dataConsent());
    ASSERT_TRUE(press(*ui, "auth-take-data"));
    EXPECT_TRUE(ui->waitFor([&] { return notifier().dataConsent(); }));
    EXPECT_TRUE(read(*ui, "auth-others-data").contains(QStringLiteral("When you sign in, all of it goes to the account you sign in to")));
    // Turned off again, so the clear below is tried without consent to take the data.
    ASSERT_TRUE(press(*ui, "auth-take-data"));
    EXPECT_TRUE(ui->waitFor([&] { return !notifier().dataConsent(); }));

    ASSERT_TRUE(press(*ui, "auth-clear-data"));
    // The confirmation is absent until it is asked for, so finding its accept button means that
    // the question is open.
    ASSERT_TRUE(ui->waitFor([&] { return ui->find("vask-confirm-accept") != nullptr; }));
    EXPECT_EQ(localData->runs, 0) << "cleared before the person confirmed";
    ASSERT_TRUE(press(*ui, "vask-confirm-accept"));
    ASSERT_TRUE(ui->waitFor([&] { return localData->runs == 1 && !shown(*ui, "auth-take-data") && !shown(*ui, "auth-clear-data"); }));
    EXPECT_EQ(read(*ui, "auth-others-data"), QString());
    EXPECT_FALSE(service().clearSetAside());
}

// The data set aside is its owner's, and a keyboard user who is that owner takes it back: the page
// names them, Tab reaches the switch and Space turns it, the sentence then says what the sign-in
// does, and Enter in the password field signs in with it.
TEST_F(AuthScreenTest, AKeyboardUserTakesDataSetAsideIntoTheirAccount) {
    server.accounts().createAccount(QStringLiteral("ada@example.com"), password);
    // The server's own id for the account goes into the local database next, which makes the data
    // set aside hers and not a stranger's.
    const QString ada = server.accounts().ownerOfEmail(QStringLiteral("ada@example.com")).value_or(QString());
    device->exec(QStringLiteral("UPDATE sync_state SET owner_id = ?"), {ada});
    device->addProject(QStringLiteral("made-since"), QStringLiteral("MDS"));
    await(container->get(pendingSignOutProvider)->noteClearSetAside());
    // With an address noted, the page names the owner. In the test above none was noted, and the
    // text falls back to "the last account signed in here".
    await(container->get(pendingSignOutProvider)->noteOwnerEmail(QStringLiteral("ada@example.com")));
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-take-data"); }));
    EXPECT_TRUE(read(*ui, "auth-others-data").startsWith(QStringLiteral("The data on this device belongs to ada@example.com.")))
        << read(*ui, "auth-others-data").toStdString();
    const auto focused = [&](const char *name) {
        QQuickItem *item = ui->find(QString::fromLatin1(name));
        return item && item->hasActiveFocus();
    };
    ASSERT_TRUE(ui->waitFor([&] { return focused("auth-email-input"); }));
    ui->typeText(QStringLiteral("ada@example.com"));
    ui->pressKey(Qt::Key_Tab);
    ASSERT_TRUE(ui->waitFor([&] { return focused("auth-password-input"); }));
    ui->typeText(password);
    // Back past the e-mail field and "Clear it instead" to the switch.
    for (int i = 0; i < 3; ++i)
        ui->pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    // Three steps back from the password field: the e-mail field, "Clear it instead", then the
    // switch. A control added between them changes this count and the one for the way forward.
    ASSERT_TRUE(ui->waitFor([&] { return focused("auth-take-data"); })) << "the keyboard does not reach the switch";
    ui->settle(200);
    ui->saveScreenshot(QStringLiteral("auth-sign-in-data-set-aside-keyboard"));
    ui->pressKey(Qt::Key_Space);
    ASSERT_TRUE(ui->waitFor([&] { return notifier().dataConsent(); })) << "Space does not turn the switch";
    EXPECT_TRUE(read(*ui, "auth-others-data").contains(QStringLiteral("When you sign in, all of it goes to the account you sign in to")));
    // Agreeing to take the data must not start a clear.
    EXPECT_EQ(localData->runs, 0);
    for (int i = 0; i < 3; ++i)
        ui->pressKey(Qt::Key_Tab);
    ASSERT_TRUE(ui->waitFor([&] { return focused("auth-password-input"); }));
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return !flow().shown(); })) << notifier().error().toStdString();
    ASSERT_TRUE(storedSession());
    EXPECT_EQ(storedSession()->userId, ada);
    // The local data still has her as its owner after the sign-in, so it was taken into the
    // account and not dropped.
    EXPECT_EQ(syncState().userId, ada);
    EXPECT_FALSE(service().clearSetAside());
}

// A clear asked for at sign-out that has not finished: the page says whose it is and, once tried,
// what stops it; "Try again" asks first, and once the clear works the page says nothing more.
TEST_F(AuthScreenTest, AnUnfinishedClearIsToldAndCanBeTriedAgain) {
    const QString stops = QStringLiteral(
        "Could not clear the data on this device: the attachment files could not be deleted. Your projects and tasks, "
        "and some attachment files, are still here. Try again to finish.");
    await(container->get(pendingSignOutProvider)->record(PendingSignOut::Stage::ClearLocalData));
    await(container->get(pendingSignOutProvider)->noteOwnerEmail(QStringLiteral("ada@example.com")));
    // Makes each clear fail with this text until it is reset further down.
    localData->failWith = stops;
    auto ui = load();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-unfinished-clear") && shown(*ui, "auth-retry-clear"); }))
        << "the page says nothing of the unfinished clear";
    EXPECT_TRUE(read(*ui, "auth-unfinished-clear").startsWith(QStringLiteral("ada@example.com asked for the data")));
    ASSERT_TRUE(press(*ui, "auth-retry-clear"));
    ASSERT_TRUE(ui->waitFor([&] { return ui->find("vask-confirm-accept") != nullptr; }));
    EXPECT_EQ(localData->runs, 0) << "cleared before the person confirmed";
    ASSERT_TRUE(press(*ui, "vask-confirm-accept"));
    // contains() is used because the reason is added to the sentence that names the owner and does
    // not replace it.
    ASSERT_TRUE(ui->waitFor([&] { return read(*ui, "auth-unfinished-clear").contains(stops); })) << "what stops it is not said";
    // A failed attempt counts as a run, so the total reaches 2 after the one that works.
    EXPECT_EQ(localData->runs, 1);
    flow().close(false);
    for (const bool dark : {false, true}) {
        for (const int width : {400, 1200}) {
            auto shot = load({width, 860}, dark);
            ASSERT_TRUE(shot);
            ASSERT_TRUE(open(*shot, AuthStep::SignIn));
            // These windows are new and nobody pressed "Try again" in them. The reason still
            // shows, so it is kept outside the page and survives closing it.
            ASSERT_TRUE(shot->waitFor([&] { return read(*shot, "auth-unfinished-clear").contains(stops); }));
            shot->settle(200);
            shot->saveScreenshot(QStringLiteral("auth-sign-in-unfinished-clear-%1-%2").arg(dark ? "dark" : "light").arg(width));
            flow().close(false);
        }
    }
    // From here a clear succeeds. The first window is opened again and goes through the same
    // question before anything is deleted.
    localData->failWith.reset();
    ASSERT_TRUE(open(*ui, AuthStep::SignIn));
    ASSERT_TRUE(ui->waitFor([&] { return shown(*ui, "auth-retry-clear"); }));
    ASSERT_TRUE(press(*ui, "auth-retry-clear"));
    ASSERT_TRUE(ui->waitFor([&] { return ui->find("vask-confirm-accept") != nullptr; }));
    ASSERT_TRUE(press(*ui, "vask-confirm-accept"));
    ASSERT_TRUE(ui->waitFor([&] { return !shown(*ui, "auth-unfinished-clear") && !shown(*ui, "auth-retry-clear"); }));
    EXPECT_EQ(localData->runs, 2);
    // Once the clear has worked the record of the sign-out is gone too, so the notice does not
    // come back at the next opening.
    EXPECT_FALSE(service().pendingSignOut().has_value());
}

} // namespace
} // namespace tovrin
