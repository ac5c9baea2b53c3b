#include "auth_fixture.h"

#include "core/network/api_failure.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "refusing_keyring.h"
#include "support/log_capture.h"
#include "support/qml_harness.h"

#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace tovrin {
namespace {

using test::authRoute;
using test::await;

// For unauthorized, forbidden, notFound and rejected the server's message replaces the fixed
// sentence, while network, tooLarge, rateLimited and server keep theirs and drop the message. A
// message of blanks counts as none: rejected with "   " gives the same sentence as rejected with
// nullopt.
TEST(AuthFailureSentences, OnePerKindWithTheServersMessageWhereItCounts) {
    struct Case {
        ApiFailureKind kind;
        std::optional<QString> message;
        const char *expected;
    } cases[] = {
        {ApiFailureKind::network, QStringLiteral("ignored"),
         "No connection. Your work is safe on this device — try again when you are back online."},
        {ApiFailureKind::unauthorized, std::nullopt, "That did not match. Check and try again."},
        {ApiFailureKind::unauthorized, QStringLiteral("Wrong email or password."), "Wrong email or password."},
        {ApiFailureKind::forbidden, std::nullopt, "That account cannot do this."},
        {ApiFailureKind::forbidden, QStringLiteral("Locked."), "Locked."},
        {ApiFailureKind::notFound, std::nullopt, "That account could not be found."},
        {ApiFailureKind::notFound, QStringLiteral("No account uses that email."), "No account uses that email."},
        {ApiFailureKind::rejected, std::nullopt, "That did not work. Check the details and retry."},
        {ApiFailureKind::rejected, QStringLiteral("   "), "That did not work. Check the details and retry."},
        {ApiFailureKind::rejected, QStringLiteral("Code expired."), "Code expired."},
        {ApiFailureKind::tooLarge, QStringLiteral("ignored"), "That request is too large. Try less at once."},
        {ApiFailureKind::rateLimited, QStringLiteral("ignored"), "Too many attempts. Wait a moment."},
        {ApiFailureKind::server, QStringLiteral("ignored"), "The server is not reachable right now."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AuthNotifier::failureSentence(std::make_exception_ptr(ApiFailure(c.kind, c.message))),
                  QString::fromUtf8(c.expected))
            << apiFailureKindName(c.kind).toStdString();
    }
    // An exception that is no ApiFailure gives the general sentence, and its own text ("boom") is
    // not shown. LocalDataClearError is the exception to that: its text is written for the user
    // and comes through unchanged.
    EXPECT_EQ(AuthNotifier::failureSentence(std::make_exception_ptr(std::runtime_error("boom"))),
              QStringLiteral("Something went wrong. Try again."));
    EXPECT_EQ(AuthNotifier::failureSentence(std::make_exception_ptr(LocalDataClearError("Files are still on this device."))),
              QStringLiteral("Files are still on this device."));
}

using test::LogCapture;

class AuthNotifierTest : public test::AuthFixture {
protected:
    // Both the account on the server and the sign-in typed into the form use this one value, so a
    // plain signIn() matches. The log test also searches the captured lines for it.
    const QString password = QStringLiteral("s3cret-Password");

    void createAccount(const QString &email) { server.accounts().createAccount(email, password); }
    // Asks the container for the notifier on every call, so it follows a restart() to the new one.
    // Don't keep the returned reference across a restart(): the container it came from is gone by
    // then.
    const AuthFormState &state() { return notifier().state(); }
};

// Walks the whole sign-up in order, since each step builds on what the one before left in the
// state: the request gives the address in its normal form, the code check gives the accepted code,
// and the password ends the flow with a session.
TEST_F(AuthNotifierTest, SignUpSendsTheEmailAsTypedThenItsNormalForm) {
    notifier().startAt(AuthStep::SignUpEmail);
    notifier().requestSignUpCode(QStringLiteral("  Ada@Example.COM "));
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.lastRequest(authRoute("/sign-up/request"))->body, R"({"email":"  Ada@Example.COM "})");
    EXPECT_EQ(state().step, AuthStep::SignUpVerify);
    EXPECT_EQ(state().email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(state().notice, QStringLiteral("A 6-digit code is on its way."));

    const QString code = codeFor(QStringLiteral("ada@example.com"));
    ASSERT_EQ(code.size(), 6);
    // A code pasted with a blank on either side must still pass: eight characters go in, and the
    // state keeps the six of the code itself.
    notifier().checkSignUpCode(QLatin1Char(' ') + code + QLatin1Char(' '));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().error, std::nullopt);
    EXPECT_EQ(state().step, AuthStep::SignUpPassword);
    EXPECT_EQ(state().code, code);
    EXPECT_EQ(state().notice, std::nullopt);
    EXPECT_TRUE(server.lastRequest(authRoute("/sign-up/check-code"))->body.contains("\"email\":\"ada@example.com\""));

    notifier().completeSignUp(password);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(state().done);
    // The end of a flow is told by `done` alone. A page that waited for another step would never
    // see the sign-up finish.
    EXPECT_EQ(state().step, AuthStep::SignUpPassword) << "the step stays where it was";
    EXPECT_EQ(storedSession()->email, QStringLiteral("ada@example.com"));
    EXPECT_NE(syncStatus().activity(), SyncActivity::LocalOnly) << "the sync status was told";
}

TEST_F(AuthNotifierTest, SignInAndResetFinishAndTellTheSyncStatus) {
    createAccount(QStringLiteral("ada@example.com"));
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(state().done);
    EXPECT_EQ(syncStatus().state().email, QStringLiteral("ada@example.com"));

    // Starting a new flow must take back the `done` that the sign-in left. Otherwise the check of
    // `done` at the end would hold without any reset having finished.
    notifier().startAt(AuthStep::ForgotPassword);
    EXPECT_FALSE(state().done);
    notifier().requestPasswordReset(QStringLiteral("ADA@example.com"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().step, AuthStep::ResetVerify);
    notifier().checkResetCode(codeFor(QStringLiteral("ada@example.com")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().step, AuthStep::ResetPassword);
    notifier().resetPassword(QStringLiteral("brand new password"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(state().done);
    EXPECT_EQ(state().error, std::nullopt);
}

// The busy guard covers the whole form and not just the button that was pressed: while a sign-in
// runs, a second sign-in and a password reset are both dropped. They are not queued either, as the
// counts are taken after the first request has finished.
TEST_F(AuthNotifierTest, ASecondPressWhileBusySendsNothing) {
    createAccount(QStringLiteral("ada@example.com"));
    // Holding the route keeps the first request open, so the notifier is surely still busy when
    // the next two presses come.
    server.hold(authRoute("/sign-in"));
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    notifier().requestPasswordReset(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(authRoute("/sign-in")) == 1; }, tovrin::test::kHangLimitMs));
    // The first request has arrived by now. The extra 50 ms give a second one, sent by mistake,
    // the time to arrive as well and be counted.
    QTest::qWait(50);
    EXPECT_TRUE(state().busy);
    server.release(authRoute("/sign-in"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.callCount(authRoute("/sign-in")), 1);
    EXPECT_EQ(server.callCount(authRoute("/password/forgot")), 0);
    EXPECT_TRUE(state().done);
}

// Each row opens the form at a step, runs one action and expects a sentence, with the step
// unchanged and nothing finished. The rows run on one notifier, so startAt() also has to clear
// what the row before left behind.
TEST_F(AuthNotifierTest, RefusalsBecomeTheirSentenceAndKeepTheStep) {
    createAccount(QStringLiteral("taken@example.com"));
    struct Case {
        const char *name;
        AuthStep step;
        const char *route;
        // Read only when a route is set. 200 sends `body` as a reply that looks successful, which
        // tests the parsing; another value is sent as a refusal with that status.
        int status;
        QByteArray body;
        std::function<void(AuthNotifier &)> act;
        const char *expected;
    } cases[] = {
        {"refused code without a message", AuthStep::ResetVerify, "/password/check-code", 422, {},
         [](AuthNotifier &n) { n.checkResetCode(QStringLiteral("123456")); }, "That did not work. Check the details and retry."},
        {"expired code", AuthStep::SignUpVerify, "/sign-up/check-code", 409, {},
         [](AuthNotifier &n) { n.checkSignUpCode(QStringLiteral("123456")); }, "That did not work. Check the details and retry."},
        {"e-mail already taken", AuthStep::SignUpEmail, nullptr, 0, {},
         [](AuthNotifier &n) { n.requestSignUpCode(QStringLiteral("taken@example.com")); },
         "An account with this email already exists."},
        {"wrong password", AuthStep::SignIn, nullptr, 0, {},
         [](AuthNotifier &n) { n.signIn(QStringLiteral("taken@example.com"), QStringLiteral("not the one")); },
         "Wrong email or password."},
        {"wrong password without a message", AuthStep::SignIn, "/sign-in", 401, {},
         [](AuthNotifier &n) { n.signIn(QStringLiteral("taken@example.com"), QStringLiteral("not the one")); },
         "That did not match. Check and try again."},
        {"unknown account", AuthStep::ForgotPassword, nullptr, 0, {},
         [](AuthNotifier &n) { n.requestPasswordReset(QStringLiteral("nobody@example.com")); }, "No account uses that email."},
        {"server refuses", AuthStep::SignIn, "/sign-in", 503, {},
         [](AuthNotifier &n) { n.signIn(QStringLiteral("taken@example.com"), QStringLiteral("whatever1")); },
         "The server is not reachable right now."},
        {"too many attempts", AuthStep::ForgotPassword, "/password/forgot", 429, {},
         [](AuthNotifier &n) { n.requestPasswordReset(QStringLiteral("taken@example.com")); }, "Too many attempts. Wait a moment."},
        {"reply that is not an object", AuthStep::SignUpEmail, "/sign-up/request", 200, "[1]",
         [](AuthNotifier &n) { n.requestSignUpCode(QStringLiteral("new@example.com")); }, "Something went wrong. Try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.route) {
            if (c.status == 200)
                server.failWithBody(authRoute(c.route), c.body);
            else
                server.failWithStatus(authRoute(c.route), c.status, c.body);
        }
        // Opens the step directly, without the requests that would normally lead to it. The rows
        // at a code step can do so because their check-code route is made to fail, so no real code
        // is needed.
        notifier().startAt(c.step);
        c.act(notifier());
        ASSERT_TRUE(settled());
        EXPECT_EQ(state().error, QString::fromUtf8(c.expected));
        EXPECT_EQ(state().step, c.step);
        EXPECT_FALSE(state().done);
        EXPECT_FALSE(state().busy);
        if (c.route)
            server.clearFailure(authRoute(c.route));
    }
    // Checked once after the loop: had one of the refused rows stored a session, it would still be
    // there.
    EXPECT_FALSE(storedSession().has_value());
}

TEST_F(AuthNotifierTest, AWrongCodeStaysAtTheCodeStep) {
    notifier().startAt(AuthStep::SignUpEmail);
    notifier().requestSignUpCode(QStringLiteral("new@example.com"));
    ASSERT_TRUE(settled());
    const QString code = codeFor(QStringLiteral("new@example.com"));
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    notifier().checkSignUpCode(wrong);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().error, QStringLiteral("That code is wrong or has expired."));
    EXPECT_EQ(state().step, AuthStep::SignUpVerify);
    // A refused code is not kept in the state: only one the server has accepted gets there, as the
    // sign-up test shows.
    EXPECT_EQ(state().code, QString());
    // The right code still works afterwards, and the error goes with the next request.
    notifier().checkSignUpCode(code);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().error, std::nullopt);
    EXPECT_EQ(state().step, AuthStep::SignUpPassword);
}

// The server takes the request and never answers: the client's own limit ends the wait. The
// server holds what it received, so the test waits for the request itself to arrive, and then
// for the client to give up on it; a second press meanwhile sends nothing.
TEST_F(AuthNotifierTest, AServerThatNeverAnswersEndsAsNoConnectionAfterOneRequest) {
    // Long enough for the request to reach the server on a busy machine, short for the suite.
    clientLimits.receiveTimeout = std::chrono::milliseconds(2000);
    clientLimits.sendTimeout = std::chrono::milliseconds(2000);
    // SetUp() has already built a container, and build() copies the limits into its client
    // factories. Without this restart the two timeouts above would have no effect.
    restart();
    createAccount(QStringLiteral("ada@example.com"));
    server.hold(authRoute("/sign-in"));
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(authRoute("/sign-in")) == 1; }, tovrin::test::kHangLimitMs))
        << "the sign-in was never sent";
    // This press falls within the two seconds of waiting. The call count below shows that it was
    // dropped and did not become a second request after the timeout.
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().error,
              QStringLiteral("No connection. Your work is safe on this device — try again when you are back online."));
    EXPECT_EQ(server.callCount(authRoute("/sign-in")), 1);
    // The server still holds the request at the end, so it was the client's limit that ended the
    // wait and not a late answer.
    EXPECT_EQ(server.heldCount(authRoute("/sign-in")), 1);
    EXPECT_FALSE(storedSession().has_value());
}

// Signing out without clearing ends the session and takes the account off the sync state, but
// leaves the records: the project added before the sign-in is still counted, and the local data
// reset never runs.
TEST_F(AuthNotifierTest, SignOutKeepingDataLeavesRecordsAndEndsSignedOut) {
    device->addProject(QStringLiteral("p1"), QStringLiteral("ONE"));
    createAccount(QStringLiteral("ada@example.com"));
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    QSignalSpy signedOut(&notifier(), &AuthNotifier::signedOut);
    // Moves the form to a step in the middle of a sign-up, so that the comparison at the end shows
    // the sign-out dropping it.
    notifier().startAt(AuthStep::SignUpVerify);
    notifier().signOut(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(signedOut.count(), 1);
    EXPECT_EQ(localData->runs, 0);
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_FALSE(syncState().userId.has_value());
    EXPECT_EQ(device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
    EXPECT_EQ(syncStatus().activity(), SyncActivity::LocalOnly);
    // A fresh state with only `done` set. Comparing the whole state catches a leftover step,
    // address, code, notice or error without naming each of them, and it covers fields added later
    // if the comparison does.
    AuthFormState expected;
    expected.done = true;
    EXPECT_EQ(state(), expected);
}

// The session ends first, at the account and in the store; only then is the data cleared.
TEST_F(AuthNotifierTest, SignOutClearingDataEndsTheSessionBeforeTheReset) {
    createAccount(QStringLiteral("ada@example.com"));
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    // Starts empty, and the count below at -1, so a reset that never runs fails both checks: an
    // empty optional is not equal to false, and -1 is not 1.
    std::optional<bool> sessionAtReset;
    int revokesAtReset = -1;
    // Runs inside the fake's clear(), so it sees the store and the server just as they are when
    // the data would be deleted. Looking after settled() would show the end result but not the
    // order.
    localData->onClear = [&] {
        sessionAtReset = await(container->get(sessionStoreProvider)->read()).has_value();
        revokesAtReset = server.callCount(authRoute("/sign-out"));
    };
    notifier().signOut(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(localData->runs, 1);
    EXPECT_EQ(sessionAtReset, false) << "the data was cleared while the session was still stored";
    EXPECT_EQ(revokesAtReset, 1) << "the data was cleared before the account ended the session";
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 1);
    EXPECT_FALSE(storedSession().has_value());
    // Once the data is cleared, no stage of the sign-out may stay noted, or the next start would
    // take it up again.
    EXPECT_FALSE(service().pendingSignOut().has_value());
    EXPECT_FALSE(syncState().userId.has_value());
    EXPECT_TRUE(state().done);
}

// The reset fails after the session ended: the user is signed out and told that the data is
// still here and is cleared at the next start; the data stays its owner's meanwhile.
TEST_F(AuthNotifierTest, AFailedResetLeavesTheClearPendingAndSaysSo) {
    createAccount(QStringLiteral("ada@example.com"));
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    // Read before the sign-out, to show below that a failed clear leaves the sync state with the
    // same owner. Compare the sign-out that keeps the data, which empties this field.
    const QString owner = syncState().userId.value_or(QString());
    localData->failWith = QStringLiteral("Attachments could not be deleted; they are still on this device.");
    QSignalSpy failed(&notifier(), &AuthNotifier::signOutFailed);
    QSignalSpy signedOut(&notifier(), &AuthNotifier::signedOut);
    notifier().signOut(true);
    ASSERT_TRUE(settled());
    // The told text has three parts: what did not finish, the reason from the reset's own
    // exception, and the promise to try again. The state and the signal must carry the same text,
    // as a page may show either.
    const QString told = AuthNotifier::kSignOutClearNotFinished +
                         QStringLiteral(": Attachments could not be deleted; they are still on this device. ") +
                         AuthNotifier::kClearTriedAgain;
    EXPECT_EQ(state().error, told);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), told);
    // The session is gone, yet only signOutFailed is sent. A listener on signedOut would otherwise
    // take the data for cleared.
    EXPECT_EQ(signedOut.count(), 0);
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_EQ(server.callCount(authRoute("/sign-out")), 1);
    // The noted stage is what the next start goes by: the account's part is over and only the
    // clearing is left, so the server is not asked to end the session again.
    EXPECT_EQ(service().pendingSignOut(), PendingSignOut::Stage::ClearLocalData);
    EXPECT_EQ(syncState().userId, owner);
    EXPECT_EQ(syncStatus().activity(), SyncActivity::LocalOnly);
}

// A clear confirmed before the window closed fails at the next start, and the user is told. At a
// later start it runs again only over the data as it was then: work made in between (on the page
// that offered local work) is kept and the user is told, and the sign-out still ends.
TEST_F(AuthNotifierTest, AClearThatFailedIsNeverRunAgainOverWorkMadeSince) {
    // Each row goes through two starts: at the first the clear fails and the user is told, then
    // the row makes its work, or none, and at the second the clear either runs again or is set
    // aside. The fake reset deletes nothing, so the project and the task made here are still there
    // for the attachment row, which refers to the task.
    createAccount(QStringLiteral("ada@example.com"));
    device->addProject(QStringLiteral("p1"), QStringLiteral("ONE"));
    device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    struct Case {
        const char *made;
        std::function<void()> make;
    } cases[] = {
        {"nothing made since", nullptr},
        {"a project made after the failure was told", [this] { device->addProject(QStringLiteral("after"), QStringLiteral("AFTER")); }},
        // Attachments are not synced: the change registry never sees them.
        {"a file attached after the failure was told",
         [this] {
             device->exec(QStringLiteral("INSERT INTO task_attachments (id, task_id, file_name, relative_path, size_bytes, "
                                         "created_at) VALUES ('a1', 't1', 'notes.txt', 'attachments/t1/a1-notes.txt', 5, 0)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.made);
        const bool workMade = bool(c.make);
        notifier().signIn(QStringLiteral("ada@example.com"), password);
        ASSERT_TRUE(settled());
        // Only the first half of the sign-out: it notes that the data is to be cleared but does
        // not go on to clear it. restart() then stands for the next start of the program, which
        // finds that note.
        await(service().beginSignOut(true)); // the window closed here
        restart();
        // The fake belongs to the fixture and lives on through restart(), so its count has to
        // begin again for each row and then runs over both starts.
        localData->runs = 0;
        localData->failWith = QStringLiteral("Attachments could not be deleted; they are still on this device.");
        toasts->shown.clear();
        notifier().finishPendingSignOut();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(toasts->shown.contains(AuthNotifier::clearNotFinishedSentence(*localData->failWith)));
        ASSERT_EQ(localData->runs, 1);
        if (workMade)
            c.make();

        restart();
        // The reset would succeed from here on, so a count that stays at 1 means that it was not
        // tried, and not that it failed again.
        localData->failWith.reset();
        toasts->shown.clear();
        notifier().finishPendingSignOut();
        ASSERT_TRUE(settled());
        // With nothing made since, the count is 1 for the failed run plus 1 for the second start,
        // so 2. With work made in between it stays at 1, the clear is set aside with its own
        // toast, and the pending sign-out ends in both cases.
        EXPECT_EQ(localData->runs, workMade ? 1 : 2) << "the clear runs again only over the data the user was told of";
        EXPECT_EQ(toasts->shown.contains(AuthNotifier::kSignOutClearSetAside), workMade);
        EXPECT_FALSE(service().pendingSignOut().has_value());
        EXPECT_FALSE(storedSession().has_value());
    }
}

// Goes through as many successes and failures as one account allows, with the log captured from
// the first request on, and then searches each line for the secrets that were in play.
TEST_F(AuthNotifierTest, NoPasswordCodeOrTokenReachesTheLog) {
    LogCapture log;
    notifier().startAt(AuthStep::SignUpEmail);
    notifier().requestSignUpCode(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(settled());
    const QString code = codeFor(QStringLiteral("ada@example.com"));
    notifier().checkSignUpCode(QStringLiteral("999999"));
    ASSERT_TRUE(settled());
    notifier().checkSignUpCode(code);
    ASSERT_TRUE(settled());
    notifier().completeSignUp(password);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(state().done);
    // Copied now, because the sign-outs further down end the session while its tokens are still
    // needed for the search.
    const AuthSession session = *storedSession();
    // The wrong password contains the right one ("wrong-s3cret-Password"), so a log line with the
    // failed attempt is found by the same search.
    notifier().signIn(QStringLiteral("ada@example.com"), QStringLiteral("wrong-") + password);
    ASSERT_TRUE(settled());
    // The server repeats the password in its error message. This covers a log line that quotes the
    // reply, and not just one that quotes what was typed.
    server.failWithStatus(authRoute("/sign-in"), 500, QStringLiteral(R"({"message":"%1"})").arg(password).toUtf8());
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    localData->failWith = QStringLiteral("Still here.");
    notifier().signOut(true);
    ASSERT_TRUE(settled());
    localData->failWith.reset();
    notifier().signOut(false);
    ASSERT_TRUE(settled());
    // Without log lines the loop below would have nothing to check and the test would pass for no
    // reason.
    ASSERT_FALSE(log.lines.isEmpty()) << "the failures were logged";
    for (const QString &line : std::as_const(log.lines)) {
        for (const QString &secret : {password, code, session.accessToken, session.refreshToken, QStringLiteral("999999")})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// Reopening the page while a request runs starts no second request, and the old request's answer
// does not finish the new flow.
TEST_F(AuthNotifierTest, ReopeningThePageDuringARequestRunsNoSecondOne) {
    createAccount(QStringLiteral("ada@example.com"));
    server.hold(authRoute("/sign-in"));
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(authRoute("/sign-in")) == 1; }, tovrin::test::kHangLimitMs));
    // Reopening gives the form a new flow but does not end the request. It stays busy, so the
    // presses that follow are dropped until the held sign-in has been answered.
    notifier().startAt(AuthStep::SignIn);
    EXPECT_TRUE(state().busy) << "the reopened page waits for the running request";
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    notifier().startAt(AuthStep::ForgotPassword);
    notifier().requestPasswordReset(QStringLiteral("ada@example.com"));
    server.release(authRoute("/sign-in"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.callCount(authRoute("/sign-in")), 1);
    EXPECT_EQ(server.callCount(authRoute("/password/forgot")), 0);
    EXPECT_EQ(state().step, AuthStep::ForgotPassword);
    EXPECT_FALSE(state().done) << "the old request does not finish the new flow";
    EXPECT_EQ(state().error, std::nullopt);
    // The answer is split in two: its session is stored, since the server did accept the sign-in,
    // but the form that has moved on to the forgotten password is neither finished nor given an
    // error.
    EXPECT_EQ(storedSession()->email, QStringLiteral("ada@example.com")) << "the accepted sign-in still counts";
}

// "Change password" while signed in is pinned to the signed-in account: another address typed
// there is not used, and a session of another account is never adopted from that flow.
TEST_F(AuthNotifierTest, AChangeOfPasswordStaysWithTheSignedInAccount) {
    createAccount(QStringLiteral("ada@example.com"));
    createAccount(QStringLiteral("bob@example.com"));
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    const QString ada = storedSession()->userId;

    notifier().startAt(AuthStep::ForgotPassword);
    // The signed-in account is read after startAt() has returned, so the pinned address is not
    // there at once and has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier().pinnedEmail().isEmpty(); }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(notifier().pinnedEmail(), QStringLiteral("ada@example.com"));
    notifier().requestPasswordReset(QStringLiteral("bob@example.com"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(codeFor(QStringLiteral("bob@example.com")).size() > 0) << "no code went to the typed address";

    // A session of another account from the reset call is refused, and nothing changes here.
    await(service().requestPasswordReset(QStringLiteral("bob@example.com")));
    // Calls the service directly, because the form would never send the other address. The code
    // and the address are bob's and fit together, so the server has no reason to refuse; the last
    // argument says whose session is expected, and the mismatch with ada's id is what throws.
    EXPECT_THROW(await(service().resetPassword(codeFor(QStringLiteral("bob@example.com")), QStringLiteral("bob@example.com"),
                                               QStringLiteral("another password"), ada)),
                 AuthAccountMismatch);
    EXPECT_EQ(storedSession()->userId, ada);
    EXPECT_EQ(syncState().userId, ada);
    EXPECT_EQ(AuthNotifier::failureSentence(std::make_exception_ptr(AuthAccountMismatch())), AuthNotifier::kOtherAccount);
}

// A keyring that refuses to store the session never fails a sign-in the server accepted.
TEST_F(AuthNotifierTest, ASignInThatCannotBeRememberedStillSucceedsAndSaysSo) {
    createAccount(QStringLiteral("ada@example.com"));
    notifier().startAt(AuthStep::SignIn);
    notifier().signIn(QStringLiteral("ada@example.com"), password);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(state().done);
    EXPECT_EQ(state().error, std::nullopt);
    // The fixture's storage is memory only: the session is not remembered, and the user is told.
    EXPECT_TRUE(toasts->shown.contains(AuthNotifier::kNotRemembered));
}

// A keyring that refuses the session (a locked collection, a cancelled prompt): the session
// lives in memory, whole, for every request after the sign-in, and the user is told.
TEST_F(AuthNotifierTest, ASessionTheKeyringRefusedStaysWholeInMemory) {
    struct Case {
        const char *flow;
        QString email;
        std::function<void(const QString &)> signIn;
    } cases[] = {
        {"sign-in", QStringLiteral("ada@example.com"),
         [this](const QString &email) {
             createAccount(email);
             notifier().startAt(AuthStep::SignIn);
             notifier().signIn(email, password);
         }},
        {"sign-up", QStringLiteral("bob@example.com"),
         [this](const QString &email) {
             notifier().startAt(AuthStep::SignUpEmail);
             notifier().requestSignUpCode(email);
             // A failed ASSERT in a lambda leaves only the lambda. The loop below then goes on to
             // its own checks, so one broken step can show up as more than one failure.
             ASSERT_TRUE(settled());
             notifier().checkSignUpCode(codeFor(email));
             ASSERT_TRUE(settled());
             notifier().completeSignUp(password);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flow);
        // Each row gets a new storage, and the restart builds a container over it. Otherwise the
        // session of the sign-in row could still be there when the sign-up row is checked.
        storage = std::make_shared<DeviceStorageService>(std::make_shared<test::RefusingKeyring>(), nullptr);
        restart();
        toasts->shown.clear();
        c.signIn(c.email);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(state().done);
        EXPECT_EQ(state().error, std::nullopt);
        EXPECT_TRUE(toasts->shown.contains(AuthNotifier::kNotRemembered));

        // One read would not be enough: a store that gave its session away by moving it would
        // answer the first read correctly and have an empty one for the second.
        for (int read = 1; read <= 3; ++read) {
            const std::optional<AuthSession> session = storedSession();
            ASSERT_TRUE(session) << "read " << read;
            EXPECT_EQ(session->email, c.email) << "read " << read;
            EXPECT_FALSE(session->accessToken.isEmpty()) << "read " << read;
        }
        EXPECT_EQ(syncStatus().state().email, c.email);
        // The server takes the kept session's token.
        const SyncOutcome outcome = await(container->get(syncServiceProvider)->sync());
        EXPECT_FALSE(outcome.failure.has_value());
        // The sync above went through with the token from memory. A refresh here would mean that
        // the kept session had lost its token or its expiry on the way.
        EXPECT_EQ(server.callCount(authRoute("/refresh")), 0) << "the token was taken as it is";
    }
}

// A session store whose reads answer on a later turn and fail when told, as a locked keyring does.
class FlakySessionStore final : public SessionStore {
public:
    QCoro::Task<std::optional<AuthSession>> read() override {
        // As a keyring answers: later, not within the call.
        QTimer later;
        // Awaiting a timer of 0 ms gives control back to the event loop once before the answer.
        // That leaves a moment in which the read is still running, which the tests need to see the
        // address closed.
        later.setSingleShot(true);
        later.start(0);
        co_await later;
        if (failReads)
            throw std::runtime_error("the keyring is locked");
        // A copy: QCoro's co_return moves from the member it is given.
        std::optional<AuthSession> kept = session;
        co_return kept;
    }
    QCoro::Task<void> write(AuthSession s) override {
        session = std::move(s);
        co_return;
    }
    QCoro::Task<void> clear() override {
        session.reset();
        co_return;
    }
    // Open to the tests, which put a session here or take it away without a sign-in.
    std::optional<AuthSession> session;
    // Looked at after the wait, so the value when the read resumes decides and not the one when it
    // began. Writing and clearing work regardless.
    bool failReads = false;
};

// "Change password" never leaves the address free: while the signed-in account is read it is
// closed, and when the read fails the flow is refused with a sentence and asks for no code.
TEST_F(AuthNotifierTest, APasswordChangeWhoseAccountCannotBeReadIsRefused) {
    auto flaky = std::make_shared<FlakySessionStore>();
    // build() uses this store only if it is set, so it must be in place before the restart. The
    // test keeps its own pointer to switch the failure on and off while the container uses the
    // same object.
    sessionStore = flaky;
    restart();
    createAccount(QStringLiteral("ada@example.com"));
    createAccount(QStringLiteral("bob@example.com"));
    AuthSession signedIn;
    signedIn.userId = QStringLiteral("u-ada");
    signedIn.email = QStringLiteral("ada@example.com");
    signedIn.accessToken = QStringLiteral("access");
    signedIn.refreshToken = QStringLiteral("refresh");
    // An hour ahead, so the session does not run out during the test.
    signedIn.expiresAt = QDateTime::currentDateTime().addSecs(3600);
    flaky->session = signedIn;
    // Signed in here as far as this device knows: its own record names the account.
    await(container->get(sessionRecordProvider)->write({SessionRecord::Kept::Keyring, signedIn.userId}));

    struct Case {
        const char *situation;
        bool failReads;
        bool signedIn;
        // Closed in both signed-in rows, for different reasons: after a good read the address is
        // pinned to the account, after a failed one it is unknown whose password would be changed.
        // It opens only when the read works and finds no session.
        bool lockedAfterRead;
        std::optional<QString> error;
    } cases[] = {
        {"signed in, read fails", true, true, true, AuthNotifier::kSessionUnreadable},
        {"signed in, read works", false, true, true, std::nullopt},
        {"signed out: the address is the user's", false, false, false, std::nullopt},
    };
    const std::optional<AuthSession> ada = flaky->session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        flaky->session = c.signedIn ? ada : std::nullopt;
        flaky->failReads = c.failReads;
        notifier().startAt(AuthStep::ForgotPassword);
        // Checked before the event loop has run again, so the store cannot have answered yet. The
        // address must be closed from the very start of the flow, also for a user who turns out to
        // be signed out.
        EXPECT_TRUE(notifier().emailLocked()) << "closed while the account is read";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().pinning; }, tovrin::test::kHangLimitMs));
        EXPECT_EQ(notifier().emailLocked(), c.lockedAfterRead);
        EXPECT_EQ(state().error, c.error);
    }

    flaky->session = ada;
    flaky->failReads = true;
    notifier().startAt(AuthStep::ForgotPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().pinning; }, tovrin::test::kHangLimitMs));
    // Taken just before the press, so that the check below speaks of this press alone.
    const int asked = server.callCount(authRoute("/password/forgot"));
    // The page's one button then reads the account again ("Try again"); still unreadable, it is
    // refused again, and no code is asked for any address.
    notifier().requestPasswordReset(QStringLiteral("bob@example.com"));
    ASSERT_TRUE(settled());
    // Busy and pinning are separate marks, and the press may start another read of the account.
    // Both have to be over before the outcome is final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().pinning; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(server.callCount(authRoute("/password/forgot")), asked) << "no code is asked for any address";
    EXPECT_EQ(state().error, AuthNotifier::kSessionUnreadable);
    EXPECT_TRUE(notifier().accountUnreadable());
    EXPECT_EQ(state().step, AuthStep::ForgotPassword);
}

// A session that cannot be read (a keyring that stays locked) is not a signed-out device: the
// account page says it could not read the account and offers to try again, never a sign-in.
TEST_F(AuthNotifierTest, AnAccountThatCannotBeReadIsNotShownAsSignedOut) {
    auto flaky = std::make_shared<FlakySessionStore>();
    sessionStore = flaky;
    restart();
    createAccount(QStringLiteral("ada@example.com"));
    // Signs in through the service and not through the form, which puts a real session into the
    // store. Only then are the reads made to fail, so the account is there but cannot be seen.
    await(service().signIn(QStringLiteral("ada@example.com"), password));
    flaky->failReads = true;

    // A local of the test, so the QML engine and its items are gone before TearDown() drops the
    // container they work with.
    test::QmlHarness ui;
    installContainer(ui.engine(), &ui.engine(), *container);
    ASSERT_TRUE(ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Account/qml/AccountScreen.qml")), {}, {720, 900}));
    // An item counts only if it and all its parents are visible. A name that is not found gives
    // false, so the negative checks also hold for an item the page never created.
    const auto visible = [&](const char *name) {
        QQuickItem *found = ui.find(QString::fromLatin1(name));
        for (QQuickItem *p = found; p; p = p->parentItem())
            if (!p->isVisible())
                return false;
        return found != nullptr;
    };
    ASSERT_TRUE(ui.waitFor([&] { return visible("account-unreadable"); }));
    EXPECT_FALSE(visible("local-only-banner")) << "no sign-in offered over an account that may be there";
    QQuickItem *retry = ui.find(QStringLiteral("account-unreadable"))->findChild<QQuickItem *>(QStringLiteral("empty-state-action"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), QStringLiteral("Try again"));
    ui.saveScreenshot(QStringLiteral("account-unreadable"));

    // The keyring opens: "Try again" reads the account.
    flaky->failReads = false;
    // The page has to recover by itself: the click alone must bring the card with the account's
    // address, with no new sign-in and no reload of the screen.
    ui.click(retry);
    ASSERT_TRUE(ui.waitFor([&] { return visible("sync-status-card"); }));
    EXPECT_FALSE(visible("account-unreadable"));
    EXPECT_TRUE(QQmlProperty::read(ui.find(QStringLiteral("sync-status-detail")), "text").toString().endsWith(
        QStringLiteral(" as ada@example.com.")));
}

} // namespace
} // namespace tovrin
