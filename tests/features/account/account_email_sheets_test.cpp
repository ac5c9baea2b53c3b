/*
 * Runs the account page's email and profile name sheets, and a project's email section, against a
 * test server. Tests sign in through the service, load the QML, then tap and type by object name.
 * They check the outcome in up to three places: the text on screen, the server's call counts and
 * the stored session. The UI changes asynchronously, so a step usually waits for its effect before
 * the next one starts. A sheet that closes signals success, while a refused or failed change
 * leaves it open.
 */
#include "account_screen_fixture.h"
#include "features/account/presentation/account_emails_notifier.h"

namespace tovrin {
namespace {

using test::await;

// Leaves 20 free on either side and stops growing at 680: a parent of 720 gives exactly 680, one
// of 600 gives 560.
const QByteArray kProjectPage = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Account
Rectangle {
    color: Theme.surface
    ProjectEmailSection { x: 20; y: 20; width: Math.min(parent.width - 40, 680); projectId: "p1" }
})";

class AccountEmailSheetsTest : public test::AccountScreenFixture {
protected:
    // Signed in as Ada, with a second address, on the account page.
    bool openAccountPage(QSize size = {720, 900}, bool dark = false) {
        // A session that already exists is reused, so a second call loads the page again without
        // adding the address twice.
        if (!session) {
            session = signIn(QStringLiteral("ada@example.com"));
            await(service->requestSecondaryEmail(QStringLiteral("ada@work.example"), QStringLiteral("Work")));
            // The code exists only after the request above has finished, and the optional is
            // dereferenced unchecked, so the order of these two calls matters.
            await(service->confirmSecondaryEmail(*server.accounts().lastCode(QStringLiteral("ada@work.example")),
                                                 QStringLiteral("ada@work.example"), QStringLiteral("Work")));
        }
        status->showSignedIn(QStringLiteral("ada@example.com"));
        // Success means that the second address has its row, so tests can tap the rows straight
        // away.
        return load(QStringLiteral("AccountScreen.qml"), {}, size, dark) &&
               ui->waitForItem(QStringLiteral("account-email-ada@work.example"));
    }
    // Lets a test read or change the notifier's state directly, for example to leave an address
    // pending without using the sheet.
    AccountEmailsNotifier &emails() { return *container->get(accountEmailsProvider); }
    bool sheetOpen(const QString &name) {
        if (!ui->waitForItem(name))
            return false;
        // A sheet that is still sliding in would move away from under a tap, so this waits until
        // it stands still.
        waitUntilStill(item(name));
        return true;
    }

    // Kept after sign-in so that tests can compare its tokens with the stored ones later.
    std::optional<AuthSession> session;
};

// Walks one sheet through both steps, address then code, with a refusal at each before the
// accepted input. The continue button serves both steps and changes its label from "Send code" to
// "Add email".
TEST_F(AccountEmailSheetsTest, AddingAnAddressTakesTheCodeStepAndClosesWithIt) {
    ASSERT_TRUE(openAccountPage());
    tap(QStringLiteral("add-secondary-email"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("add-secondary-email-sheet")));
    EXPECT_EQ(text(QStringLiteral("sheet-title")), QStringLiteral("Add another email"));
    EXPECT_EQ(text(QStringLiteral("secondary-email-label")), QStringLiteral("Work"));
    EXPECT_EQ(text(QStringLiteral("secondary-email-continue"), "label"), QStringLiteral("Send code"));

    // The rules refuse before anything is sent.
    const int requestsBefore = server.callCount(kRequestRoute);
    // Has an @ and dots, yet is refused: the domain begins with a dot.
    typeInto(QStringLiteral("secondary-email-field"), QStringLiteral("a@.b.c"));
    typeInto(QStringLiteral("secondary-email-label"), QString(33, QLatin1Char('x')));
    tap(QStringLiteral("secondary-email-continue"));
    ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("secondary-email-field"), "errorText").size() > 0; }));
    EXPECT_EQ(text(QStringLiteral("secondary-email-field"), "errorText"), QStringLiteral("That does not look like an email"));
    EXPECT_EQ(server.callCount(kRequestRoute), requestsBefore);

    // Typed in mixed case on purpose. The subtitle, the server's code lookup and the new row all
    // use the lower-case form.
    typeInto(QStringLiteral("secondary-email-field"), QStringLiteral("Ada@Home.Example"));
    typeInto(QStringLiteral("secondary-email-label"), QStringLiteral("Home"));
    tap(QStringLiteral("secondary-email-continue"));
    ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("sheet-title")) == QStringLiteral("Confirm this email"); }));
    EXPECT_EQ(text(QStringLiteral("sheet-subtitle")), QStringLiteral("Enter the code sent to ada@home.example."));
    EXPECT_EQ(text(QStringLiteral("secondary-email-continue"), "label"), QStringLiteral("Add email"));

    // Five digits, one short, so the sheet itself answers with its own message.
    typeInto(QStringLiteral("secondary-email-code"), QStringLiteral("12345"));
    tap(QStringLiteral("secondary-email-continue"));
    ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("secondary-email-code"), "errorText") == QStringLiteral("Enter the 6-digit code"); }));

    // A wrong code keeps the sheet open with the server's sentence.
    const QString right = *server.accounts().lastCode(QStringLiteral("ada@home.example"));
    // Picks a six-digit code that cannot equal the right one, so the refusal does not depend on
    // chance.
    typeInto(QStringLiteral("secondary-email-code"), right == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    tap(QStringLiteral("secondary-email-continue"));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("secondary-email-message")); }));
    EXPECT_TRUE(shown(QStringLiteral("add-secondary-email-sheet")));

    typeInto(QStringLiteral("secondary-email-code"), right);
    // Return submits the code just as the button does. The right code still works after the wrong
    // attempt.
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("add-secondary-email-sheet")) == nullptr; }));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-email-ada@home.example")));
    EXPECT_EQ(text(QStringLiteral("account-email-ada@home.example"), "subtitle"), QStringLiteral("Home"));
    // Adding an address leaves the signed-in session as it was, access token included.
    EXPECT_EQ(stored()->accessToken, session->accessToken);
}

// A code is requested through the notifier, with no sheet open, which leaves an address pending.
// Tapping the add row then starts at the address step again and clears the pending address, rather
// than going on to the code step.
TEST_F(AccountEmailSheetsTest, PendingAddressSurvivesClosingUntilTheRowOpensTheSheetAgain) {
    ASSERT_TRUE(openAccountPage());
    ASSERT_TRUE(await(emails().requestCode(QStringLiteral("ada@home.example"), QStringLiteral("Home"))));
    tap(QStringLiteral("add-secondary-email"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("add-secondary-email-sheet")));
    EXPECT_EQ(text(QStringLiteral("sheet-title")), QStringLiteral("Add another email")) << "the row starts the flow afresh";
    EXPECT_EQ(emails().state().pendingEmail, std::nullopt);
}

// The primary address can be relabelled, but its sheet shows neither the button to make it primary
// nor the one to remove it.
TEST_F(AccountEmailSheetsTest, ThePrimaryAddressOffersOnlyItsLabel) {
    ASSERT_TRUE(openAccountPage());
    tap(QStringLiteral("account-email-ada@example.com"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("account-email-actions-sheet")));
    EXPECT_EQ(text(QStringLiteral("sheet-title")), QStringLiteral("Primary email"));
    EXPECT_EQ(text(QStringLiteral("sheet-subtitle")), QStringLiteral("ada@example.com"));
    EXPECT_FALSE(shown(QStringLiteral("make-email-primary")));
    EXPECT_FALSE(shown(QStringLiteral("remove-secondary-email")));

    // Three spaces count as no label at all, so the sheet stays open with its hint.
    typeInto(QStringLiteral("account-email-label-field"), QStringLiteral("   "));
    tap(QStringLiteral("save-email-label"));
    ASSERT_TRUE(ui->waitFor([&] {
        return text(QStringLiteral("account-email-label-field"), "errorText") == QStringLiteral("Add a label such as Work or Business");
    }));
    typeInto(QStringLiteral("account-email-label-field"), QStringLiteral("Personal"));
    tap(QStringLiteral("save-email-label"));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("account-email-actions-sheet")) == nullptr; }));
    // The row joins the label and the role, so a new label changes only the first half.
    EXPECT_EQ(text(QStringLiteral("account-email-ada@example.com"), "subtitle"), QStringLiteral("Personal · Primary"));
}

// Cancels a removal first, then makes the work address primary, which in turn makes the former
// primary address removable. The steps depend on this order, as a primary address offers no
// removal.
TEST_F(AccountEmailSheetsTest, AnotherAddressCanBeMadePrimaryOrRemovedAfterConfirming) {
    ASSERT_TRUE(openAccountPage());
    tap(QStringLiteral("account-email-ada@work.example"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("account-email-actions-sheet")));
    EXPECT_EQ(text(QStringLiteral("sheet-title")), QStringLiteral("Email settings"));

    // Cancelling the question removes nothing.
    tap(QStringLiteral("remove-secondary-email"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("vask-confirm-dialog")));
    EXPECT_EQ(text(QStringLiteral("vask-dialog-title")), QStringLiteral("Remove ada@work.example?"));
    EXPECT_EQ(text(QStringLiteral("vask-dialog-message")),
              QStringLiteral("It will stop receiving project notifications and can then be used on another Tovrin account."));
    tap(QStringLiteral("vask-confirm-cancel"));
    ASSERT_TRUE(ui->waitFor([&] { return !shown(QStringLiteral("vask-confirm-dialog")); }));
    // Zero can be tested directly, because nothing in the setup removes an address.
    EXPECT_EQ(server.callCount(kRemoveRoute), 0);

    tap(QStringLiteral("make-email-primary"));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("account-email-actions-sheet")) == nullptr; }));
    ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("account-email-ada@work.example"), "subtitle") == QStringLiteral("Work · Primary"); }));
    // The stored session has to follow the change, not just the row on the page.
    EXPECT_EQ(stored()->email, QStringLiteral("ada@work.example"));

    tap(QStringLiteral("account-email-ada@example.com"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("account-email-actions-sheet")));
    tap(QStringLiteral("remove-secondary-email"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("vask-confirm-accept")));
    // The dialog's button may still be moving when it first appears, and the tap needs its final
    // position.
    waitUntilStill(item(QStringLiteral("vask-confirm-accept")));
    tap(QStringLiteral("vask-confirm-accept"));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("account-email-ada@example.com")) == nullptr; }));
    EXPECT_EQ(server.callCount(kRemoveRoute), 1);
}

TEST_F(AccountEmailSheetsTest, AFailedChangeKeepsTheSheetOpenWithItsSentence) {
    ASSERT_TRUE(openAccountPage());
    tap(QStringLiteral("account-email-ada@work.example"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("account-email-actions-sheet")));
    // Set after the page has loaded and for this one route, so that sign-in and loading succeed
    // and only the change fails.
    server.failWithStatus(kPrimaryRoute, 500);
    tap(QStringLiteral("make-email-primary"));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("account-email-message")); }));
    EXPECT_EQ(text(QStringLiteral("account-email-message")), AccountEmailsNotifier::kPrimaryFailed);
    EXPECT_TRUE(shown(QStringLiteral("account-email-actions-sheet")));
}

// Signs in without openAccountPage, because the section has to load first while the status still
// says signed out. The session and the shown status are separate: the section appears only after
// showSignedIn.
TEST_F(AccountEmailSheetsTest, ProjectSectionShowsTheAddressInUseAndChangesIt) {
    session = signIn(QStringLiteral("ada@example.com"));
    await(service->requestSecondaryEmail(QStringLiteral("ada@work.example"), QStringLiteral("Work")));
    await(service->confirmSecondaryEmail(*server.accounts().lastCode(QStringLiteral("ada@work.example")),
                                         QStringLiteral("ada@work.example"), QStringLiteral("Work")));

    // Signed out: nothing shows.
    ASSERT_TRUE(loadInline(kProjectPage));
    // The section has to exist and be hidden; without this line a page that failed to create it
    // would pass as well.
    ASSERT_NE(item(QStringLiteral("project-email-section")), nullptr);
    EXPECT_FALSE(shown(QStringLiteral("project-email-section")));

    status->showSignedIn(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("project-notification-email"), "title") == QStringLiteral("ada@example.com"); }));
    EXPECT_EQ(text(QStringLiteral("project-notification-email"), "subtitle"), QStringLiteral("Email · Used for this project"));

    tap(QStringLiteral("project-notification-email"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("project-email-sheet")));
    EXPECT_EQ(text(QStringLiteral("sheet-title")), QStringLiteral("Project email"));
    // The sheet names an address's role in the account, while the row on the page says that it is
    // used for this project.
    EXPECT_EQ(text(QStringLiteral("project-email-ada@example.com"), "subtitle"), QStringLiteral("Email · Primary"));
    tap(QStringLiteral("project-email-ada@work.example"));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("project-email-sheet")) == nullptr; }));
    EXPECT_EQ(text(QStringLiteral("project-notification-email"), "title"), QStringLiteral("ada@work.example"));
    EXPECT_EQ(text(QStringLiteral("project-notification-email"), "subtitle"), QStringLiteral("Work · Used for this project"));
}

// Takes one name through the length limit, a failed save and a successful retry in the same sheet.
TEST_F(AccountEmailSheetsTest, ProfileNameIsCheckedSavedAndAFailureToasted) {
    ASSERT_TRUE(openAccountPage());
    tap(QStringLiteral("account-profile-name"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("profile-name-sheet")));
    EXPECT_EQ(text(QStringLiteral("sheet-title")), QStringLiteral("Add profile name"));

    // 81 characters, one more than the field accepts.
    typeInto(QStringLiteral("profile-name-field"), QString(81, QLatin1Char('n')));
    EXPECT_LE(text(QStringLiteral("profile-name-field")).size(), 80) << "the field stops at 80";

    server.failWithStatus(kNameRoute, 503);
    // typeInto replaces what the field held, which the comparison with the full name below relies
    // on.
    typeInto(QStringLiteral("profile-name-field"), QStringLiteral("Ada Lovelace"));
    tap(QStringLiteral("profile-name-save"));
    ASSERT_TRUE(ui->waitFor([&] { return !toasts->errors.isEmpty(); }));
    // A sentence for the user, never the failure's debug form.
    EXPECT_FALSE(toasts->errors.first().contains(QStringLiteral("ApiFailure"))) << toasts->errors.first().toStdString();
    EXPECT_FALSE(toasts->errors.first().contains(QStringLiteral("503")));
    EXPECT_TRUE(shown(QStringLiteral("profile-name-sheet")));
    // The typed name survives the failure, so the retry below only needs another tap on Save.
    EXPECT_EQ(text(QStringLiteral("profile-name-field")), QStringLiteral("Ada Lovelace"));

    server.clearFailure(kNameRoute);
    tap(QStringLiteral("profile-name-save"));
    ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("profile-name-sheet")) == nullptr; }));
    EXPECT_EQ(stored()->displayName, QStringLiteral("Ada Lovelace"));
    // Saving the name updates the stored session in place: the display name changes and the
    // refresh token stays the same.
    EXPECT_EQ(stored()->refreshToken, session->refreshToken);
}

} // namespace
} // namespace tovrin
