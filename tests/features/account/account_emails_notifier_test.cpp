/*
 * Drives the email address notifier of the account page through its real service against a test
 * server, and checks what a view would read from it: the row model, the state and the stored
 * session. The fixture signs a person in, a test calls an operation and awaits it, and the
 * server's call counts show whether a request went out at all. Holding a route keeps an operation
 * in flight, so that a second press, a sign-out or a status change can land in the middle of it.
 * The last test needs no server and builds the state by hand.
 */
#include "account_profile_fixture.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/presentation/account_emails_notifier.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tovrin {
namespace {

using test::await;

// A status whose activity the test sets.
class ShownSyncStatus : public SyncStatusNotifier {
public:
    // Starts from the current state and replaces only the activity, so every other field keeps its
    // value when the new state is set.
    void show(SyncActivity activity) {
        SyncStatusState next = state();
        next.activity = activity;
        setState(next);
    }
};

// The members are destroyed in reverse order, which the tests rely on: the model tester goes
// first, then the notifier, and only then the status the notifier was given as a raw pointer and
// the counter its callback writes to. Keep them declared in this order.
class AccountEmailsNotifierTest : public test::AccountProfileFixture {
protected:
    // The status is moved to Idle before the notifier is built, so the notifier meets a signed-in
    // looking status from its first moment. The test about start-up builds its own notifier
    // because it needs the opposite.
    AccountEmailsNotifierTest() {
        status.show(SyncActivity::Idle);
        AccountEmailsNotifier::Dependencies deps;
        deps.service = service;
        deps.status = &status;
        // Counts the calls and finishes without suspending, so a test can read the number as soon
        // as the operation that asked for the refresh has been awaited.
        deps.refreshSyncStatus = [this]() -> QCoro::Task<> {
            ++statusRefreshes;
            co_return;
        };
        notifier = std::make_unique<AccountEmailsNotifier>(std::move(deps));
        // Listens to the model for the whole test. In Fatal mode a change whose signals do not
        // match the rows aborts the test program, so every test here also checks the model's row
        // signals.
        tester = std::make_unique<QAbstractItemModelTester>(notifier->emails(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QStringList shownAddresses() const {
        QStringList addresses;
        for (const auto &row : notifier->emails()->rows())
            addresses.append(row.key);
        return addresses;
    }

    // An address that has no row gives an empty string, the same as a row with an empty subtitle,
    // so compare the result with the full expected text.
    QString subtitleOf(const QString &email) const {
        for (const auto &row : notifier->emails()->rows()) {
            if (row.key == email)
                return row.values.value(4).toString();
        }
        return {};
    }

    // Adds an address through the notifier, as the add sheet does.
    void addThroughSheet(const QString &email, const QString &label) {
        ASSERT_TRUE(await(notifier->requestCode(email, label)));
        const auto code = server.accounts().lastCode(email.trimmed().toLower());
        ASSERT_TRUE(code);
        ASSERT_TRUE(await(notifier->confirmCode(*code)));
    }

    ShownSyncStatus status;
    int statusRefreshes = 0;
    std::unique_ptr<AccountEmailsNotifier> notifier;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// One address goes through its whole life here, and each step builds on the one before: asked for,
// confirmed, relabelled, given to a project, made primary. The first address is removed last, when
// it is no longer the primary one.
TEST_F(AccountEmailsNotifierTest, EmailFlowsUpdateTheRowsAndTheSession) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"));
    await(notifier->load());
    EXPECT_EQ(shownAddresses(), QStringList{QStringLiteral("ada@example.com")});
    // An address without a label shows the word "Email" in its place, and " · Primary" is added
    // for the primary one. Later the second address goes from "Work" to "Office" to "Office ·
    // Primary" by the same rule.
    EXPECT_EQ(subtitleOf(QStringLiteral("ada@example.com")), QStringLiteral("Email · Primary"));

    // The pending address is kept lower-cased and the confirmation uses that form.
    ASSERT_TRUE(await(notifier->requestCode(QStringLiteral(" Ada@Work.Example "), QStringLiteral(" Work "))));
    EXPECT_EQ(notifier->state().pendingEmail, QStringLiteral("ada@work.example"));
    EXPECT_EQ(notifier->state().pendingLabel, QStringLiteral("Work"));
    EXPECT_TRUE(notifier->state().codeSent);
    const auto code = server.accounts().lastCode(QStringLiteral("ada@work.example"));
    ASSERT_TRUE(code);
    // The code is passed with a space on each side, as a paste may leave it, and must still be
    // accepted.
    ASSERT_TRUE(await(notifier->confirmCode(QStringLiteral(" %1 ").arg(*code))));
    EXPECT_EQ(server.lastRequest(kConfirmRoute)->body.contains("ada@work.example"), true);
    EXPECT_EQ(notifier->state().pendingEmail, std::nullopt);
    EXPECT_FALSE(notifier->state().codeSent);
    EXPECT_EQ(shownAddresses(), (QStringList{QStringLiteral("ada@example.com"), QStringLiteral("ada@work.example")}));
    EXPECT_EQ(subtitleOf(QStringLiteral("ada@work.example")), QStringLiteral("Work"));

    ASSERT_TRUE(await(notifier->updateLabel(QStringLiteral("ada@work.example"), QStringLiteral("Office"))));
    EXPECT_EQ(subtitleOf(QStringLiteral("ada@work.example")), QStringLiteral("Office"));

    ASSERT_TRUE(await(notifier->setProjectEmail(QStringLiteral("ada@work.example"), QStringLiteral("p1"))));
    EXPECT_EQ(notifier->state().projectRow(QStringLiteral("p1")).subtitle, QStringLiteral("Office · Used for this project"));

    ASSERT_TRUE(await(notifier->makePrimary(QStringLiteral("ada@work.example"))));
    // The counter runs from the start of the test, so 1 also says that loading, confirming,
    // relabelling and choosing a project address asked for no refresh.
    EXPECT_EQ(statusRefreshes, 1) << "the status shows the new primary address";
    EXPECT_EQ(subtitleOf(QStringLiteral("ada@work.example")), QStringLiteral("Office · Primary"));
    EXPECT_EQ(stored()->email, QStringLiteral("ada@work.example"));

    ASSERT_TRUE(await(notifier->remove(QStringLiteral("ada@example.com"))));
    EXPECT_EQ(shownAddresses(), QStringList{QStringLiteral("ada@work.example")});
    // Changing the primary address rewrites the email in the stored session, but the tokens must
    // stay those of the sign-in, or the person would lose the session over an address change.
    EXPECT_EQ(stored()->accessToken, session.accessToken);
    EXPECT_EQ(stored()->refreshToken, session.refreshToken);
    EXPECT_FALSE(notifier->saving());
    EXPECT_EQ(notifier->state().message, std::nullopt);
}

TEST_F(AccountEmailsNotifierTest, EachOperationFailsWithItsOwnSentence) {
    signIn(QStringLiteral("ada@example.com"));
    await(notifier->load());
    // The confirm case needs a pending address: without one confirmCode answers false before any
    // request, and neither failure sentence would appear.
    ASSERT_TRUE(await(notifier->requestCode(QStringLiteral("ada@work.example"), QStringLiteral("Work"))));
    struct Case {
        QString route;
        // Held as a function because a QCoro task starts running as soon as it is created. The
        // call must come after the failure is set on the route, and each case runs twice.
        std::function<QCoro::Task<bool>()> run;
        QString sentence;
    };
    const QString address = QStringLiteral("ada@example.com");
    const std::vector<Case> cases{
        {kRequestRoute, [&] { return notifier->requestCode(address, QStringLiteral("Work")); }, AccountEmailsNotifier::kRequestFailed},
        {kConfirmRoute, [&] { return notifier->confirmCode(QStringLiteral("123456")); }, AccountEmailsNotifier::kConfirmFailed},
        {kPrimaryRoute, [&] { return notifier->makePrimary(address); }, AccountEmailsNotifier::kPrimaryFailed},
        {kLabelRoute, [&] { return notifier->updateLabel(address, QStringLiteral("Home")); }, AccountEmailsNotifier::kLabelFailed},
        {kRemoveRoute, [&] { return notifier->remove(address); }, AccountEmailsNotifier::kRemoveFailed},
        {kProjectRoute, [&] { return notifier->setProjectEmail(address, QStringLiteral("p1")); }, AccountEmailsNotifier::kProjectFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        // A 500 without a message gives the operation's own sentence. The 422 below carries a
        // message, and that text is shown instead.
        server.failWithStatus(c.route, 500);
        EXPECT_FALSE(await(c.run()));
        EXPECT_EQ(notifier->state().message, c.sentence);
        // If saving stayed on after a failure, the next operation would be refused silently and
        // its sentence would never be set.
        EXPECT_FALSE(notifier->saving());
        // A refusal with the server's own words shows those words.
        server.failWithStatus(c.route, 422, R"({"message": "Not with that address."})");
        EXPECT_FALSE(await(c.run()));
        EXPECT_EQ(notifier->state().message, QStringLiteral("Not with that address."));
        server.clearFailure(c.route);
    }
    server.failWithStatus(kMeRoute, 500);
    await(notifier->load());
    EXPECT_EQ(notifier->state().message, AccountEmailsNotifier::kLoadFailed);
    EXPECT_TRUE(notifier->loadFailed()) << "the section offers to try again";
    EXPECT_FALSE(notifier->loading());
    EXPECT_EQ(shownAddresses(), QStringList{address}) << "a failed load keeps what was shown";
    // The request case failed twice with a different address, so this also shows that a failed
    // request does not replace the address already pending.
    EXPECT_EQ(notifier->state().pendingEmail, QStringLiteral("ada@work.example")) << "a failed confirmation keeps the address";
    server.clearFailure(kMeRoute);
    await(notifier->load());
    EXPECT_FALSE(notifier->loadFailed()) << "a read that works again ends the failure";
    EXPECT_EQ(notifier->state().message, std::nullopt);
}

TEST_F(AccountEmailsNotifierTest, NoConnectionSaysSo) {
    signIn(QStringLiteral("ada@example.com"));
    // Nothing listens there.
    auto gone = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:1"), []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("token");
    });
    // Neither a status nor a refresh callback is given, and nothing has been loaded: changing a
    // label has to report the lost connection without them.
    AccountEmailsNotifier::Dependencies deps;
    deps.service = std::make_shared<AccountProfileService>(
        std::make_shared<AccountProfileApiRepository>(std::make_shared<AuthClient>(gone)), manager);
    AccountEmailsNotifier offline(std::move(deps));
    EXPECT_FALSE(await(offline.updateLabel(QStringLiteral("ada@example.com"), QStringLiteral("Home"))));
    EXPECT_EQ(offline.state().message, QStringLiteral("You are offline. Try again when connected."));
}

TEST_F(AccountEmailsNotifierTest, ASecondPressWhileSavingSendsNothing) {
    signIn(QStringLiteral("ada@example.com"));
    server.hold(kLabelRoute);
    auto first = notifier->updateLabel(QStringLiteral("ada@example.com"), QStringLiteral("Home"));
    // True without any waiting, because the task runs up to its first suspension inside the call
    // above. A second press in the same event loop turn therefore already finds it set.
    EXPECT_TRUE(notifier->saving());
    EXPECT_FALSE(await(notifier->updateLabel(QStringLiteral("ada@example.com"), QStringLiteral("Office"))));
    // Saving is shared by the operations: a label change in flight also holds back a new primary
    // address and a code request.
    EXPECT_FALSE(await(notifier->makePrimary(QStringLiteral("ada@example.com"))));
    EXPECT_FALSE(await(notifier->requestCode(QStringLiteral("ada@work.example"), QStringLiteral("Work"))));
    EXPECT_EQ(notifier->state().message, std::nullopt) << "refused without a message";
    waitForHeld(kLabelRoute);
    server.release(kLabelRoute);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(server.callCount(kLabelRoute), 1);
    EXPECT_EQ(server.callCount(kPrimaryRoute), 0);
    EXPECT_EQ(server.callCount(kRequestRoute), 0);

    // Two loads at once make one call.
    server.hold(kMeRoute);
    auto loading = notifier->load();
    auto again = notifier->load();
    // The second load has to finish while the first one's reply is still held. If it waited for
    // that reply, the test would hang here.
    await(std::move(again));
    waitForHeld(kMeRoute);
    server.release(kMeRoute);
    await(std::move(loading));
    EXPECT_EQ(server.callCount(kMeRoute), 1);
}

TEST_F(AccountEmailsNotifierTest, ConfirmWithoutAPendingAddressAnswersNoAtOnce) {
    signIn(QStringLiteral("ada@example.com"));
    EXPECT_FALSE(await(notifier->confirmCode(QStringLiteral("123456"))));
    EXPECT_EQ(server.callCount(kConfirmRoute), 0);

    ASSERT_TRUE(await(notifier->requestCode(QStringLiteral("ada@work.example"), QStringLiteral("Work"))));
    // Dropping the add flow puts the notifier back where the test began, so the same confirmation
    // is refused again and the count stays at 0.
    notifier->resetAddFlow();
    EXPECT_EQ(notifier->state().pendingEmail, std::nullopt);
    EXPECT_FALSE(notifier->state().codeSent);
    EXPECT_FALSE(await(notifier->confirmCode(QStringLiteral("123456"))));
    EXPECT_EQ(server.callCount(kConfirmRoute), 0);
}

TEST_F(AccountEmailsNotifierTest, SignOutForgetsTheAccountAndDropsLateReplies) {
    signIn(QStringLiteral("ada@example.com"));
    await(notifier->load());
    ASSERT_EQ(shownAddresses().size(), 1);
    ASSERT_TRUE(await(notifier->requestCode(QStringLiteral("ada@work.example"), QStringLiteral("Work"))));

    server.hold(kLabelRoute);
    auto late = notifier->updateLabel(QStringLiteral("ada@example.com"), QStringLiteral("Home"));
    // The request must have reached the server before the session is cleared. Otherwise this would
    // test a call that was never sent, not a reply that comes too late.
    waitForHeld(kLabelRoute);
    await(manager->clear());
    status.show(SyncActivity::LocalOnly);
    EXPECT_EQ(shownAddresses(), QStringList());
    EXPECT_EQ(notifier->state(), AccountEmailsState{});

    server.release(kLabelRoute);
    EXPECT_FALSE(await(std::move(late)));
    EXPECT_EQ(notifier->state(), AccountEmailsState{}) << "the reply after sign-out writes nothing";
    EXPECT_EQ(stored(), std::nullopt) << "nor brings the session back";

    // Signed out, a load makes no call and shows nothing.
    await(notifier->load());
    // The 1 is the load at the start of the test, so the load after the sign-out added none.
    EXPECT_EQ(server.callCount(kMeRoute), 1);
    EXPECT_EQ(shownAddresses(), QStringList());
}

TEST_F(AccountEmailsNotifierTest, StartUpLocalOnlyDoesNotDropTheFirstLoad) {
    // The status starts local-only and only then reads the session.
    ShownSyncStatus starting;
    // This notifier gets its own status, still local-only when the notifier is built, and the
    // status is declared first so that it outlives the pointer held here.
    AccountEmailsNotifier::Dependencies deps;
    deps.service = service;
    deps.status = &starting;
    AccountEmailsNotifier fresh(std::move(deps));
    signIn(QStringLiteral("ada@example.com"));
    server.hold(kMeRoute);
    auto loading = fresh.load();
    waitForHeld(kMeRoute);
    // Local-only arrives while the first load is in flight. Here it is only the status catching up
    // with the session, so unlike after a sign-out the reply must still be kept.
    starting.show(SyncActivity::LocalOnly);
    starting.show(SyncActivity::Idle);
    server.release(kMeRoute);
    await(std::move(loading));
    EXPECT_TRUE(fresh.hasProfile());
}

TEST_F(AccountEmailsNotifierTest, RowsChangeInPlaceAndRepeatedAddressesShowOnce) {
    signIn(QStringLiteral("ada@example.com"));
    addThroughSheet(QStringLiteral("ada@work.example"), QStringLiteral("Work"));
    // The spies are created after the address was added, so they count only what the label change
    // and the load below do to the model.
    QSignalSpy resets(notifier->emails(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(notifier->emails(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(notifier->emails(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(await(notifier->updateLabel(QStringLiteral("ada@work.example"), QStringLiteral("Office"))));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 0);
    // One label edit is one changed row. A reset would make an attached view lose its selection
    // and current item.
    EXPECT_EQ(changes.count(), 1);

    server.failWithBody(kMeRoute, R"({"userId": "u", "email": "ada@example.com", "emails": [
        {"email": "ada@example.com", "isPrimary": true}, {"email": "ada@example.com"}, {}, {}]})");
    await(notifier->load());
    EXPECT_EQ(shownAddresses(), (QStringList{QStringLiteral("ada@example.com"), QString()}));
    EXPECT_EQ(resets.count(), 0);
}

// The row is worked out in steps: a fixed title without a profile, the account's own address when
// the list is empty, and otherwise an entry from the list.
TEST(AccountEmailsStateTest, ProjectRowPrefersTheProjectsAddressThenThePrimary) {
    AccountEmailsState state;
    EXPECT_EQ(state.projectRow(QStringLiteral("p1")).title, QStringLiteral("Primary email"));
    state.profile = AccountProfile{QStringLiteral("ada@example.com"), std::nullopt, {}};
    EXPECT_EQ(state.projectRow(QStringLiteral("p1")).title, QStringLiteral("ada@example.com"));
    EXPECT_EQ(state.projectRow(QStringLiteral("p1")).subtitle, QStringLiteral("Review and mention emails use your primary address"));
    state.profile->emails = {
        {QStringLiteral("ada@home.example"), QStringLiteral("Home"), false, {QStringLiteral("p2")}},
        {QStringLiteral("ada@example.com"), QStringLiteral("Personal"), true, {}},
    };
    // No entry lists p1, so the primary address is used although it stands second in the list. p2
    // is listed under the home address, which wins over the primary one.
    EXPECT_EQ(state.projectRow(QStringLiteral("p1")).title, QStringLiteral("ada@example.com"));
    EXPECT_EQ(state.projectRow(QStringLiteral("p1")).subtitle, QStringLiteral("Personal · Used for this project"));
    EXPECT_EQ(state.projectRow(QStringLiteral("p2")).title, QStringLiteral("ada@home.example"));
    EXPECT_EQ(state.projectRow(QStringLiteral("p2")).subtitle, QStringLiteral("Home · Used for this project"));
}

} // namespace
} // namespace tovrin
