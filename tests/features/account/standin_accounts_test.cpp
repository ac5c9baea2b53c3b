#include "core/network/api_client.h"
#include "features/account/domain/auth_session.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::await;

// Paths are appended as they stand, so each one passed to the fixture's post() starts with a
// slash.
const QString kBase = QStringLiteral("/api/v1/tovrin");

// A key given twice keeps its last value, because insert() replaces. An empty list gives an empty
// object.
QJsonObject body(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject object;
    for (const auto &[key, value] : members)
        object.insert(key, value);
    return object;
}

// Runs the call to its end and answers how it failed. Success gives nullopt, which equals no
// failure kind, so an EXPECT_EQ on a call that wrongly succeeds fails. Only ApiFailure is caught;
// another exception leaves this function and fails the test itself. The task is moved on because a
// QCoro task cannot be copied.
std::optional<ApiFailureKind> failureKindOf(QCoro::Task<QJsonObject> call) {
    try {
        await(std::move(call));
    } catch (const ApiFailure &failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// The account routes as the program uses them: every call through the real client.
class StandInAccountsTest : public ::testing::Test {
protected:
    // Serves the sign-up, sign-in, refresh and password routes, which pass false here; the posts
    // to /auth/me and its emails pass true instead.
    QCoro::Task<QJsonObject> post(const QString &path, const QJsonObject &payload) {
        return api.post(kBase + path, false, payload);
    }
    // Sets the fixture's token before the call and leaves it set, so later calls of the same test
    // go out with this token until another is assigned.
    QCoro::Task<QJsonObject> me(const QString &accessToken) {
        token = accessToken;
        return api.get(kBase + QStringLiteral("/auth/me"));
    }

    // The order of these members matters: api is built from server.baseUrl(), so the server has to
    // exist first, and since members are destroyed in reverse, the client is gone before its
    // server.
    test::StandInServer server;
    std::optional<QString> token;
    // The client gets a function and not a fixed token. It reads the member when it is called, so
    // a test switches account or session by assigning token, without building another client.
    ApiClient api{server.baseUrl(), [this]() -> QCoro::Task<std::optional<QString>> {
                      std::optional<QString> current = token;
                      co_return current;
                  }};
};

// One account goes through its whole life here, and the order carries the test: the code from
// sign-up is needed to verify, the sessions made on the way are kept, and the reset at the end
// must put an end to them.
TEST_F(StandInAccountsTest, SignUpSignInProfileResetAndRefresh) {
    const QString email = QStringLiteral("ada@example.com");
    QStringList sent;
    server.accounts().setCodeSink([&sent](const QString &to, const QString &purpose, const QString &) {
        sent << purpose + QLatin1Char(':') + to;
    });
    // The request is sent in mixed case while the sink and lastCode() are checked with the
    // lower-case address, so this also covers that the server folds the case before it stores or
    // sends anything.
    await(post(QStringLiteral("/auth/sign-up/request"), body({{QStringLiteral("email"), QStringLiteral("Ada@Example.com")}})));
    EXPECT_EQ(sent, QStringList{QStringLiteral("sign-up:ada@example.com")});
    // With no code on record this becomes an empty string, which fails the pattern check below
    // instead of dereferencing an empty optional.
    const QString code = server.accounts().lastCode(email).value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch());

    // The wrong code must never happen to be the right one. A code of 482913 is tried with 000000,
    // and a code of 000000 with 111111.
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-up/check-code"),
                                 body({{QStringLiteral("email"), email}, {QStringLiteral("code"), wrong}}))),
              ApiFailureKind::rejected);
    // Checking a code must not use it up: the same code is sent again to verify just below. It
    // must also still work after the one wrong try above.
    await(post(QStringLiteral("/auth/sign-up/check-code"), body({{QStringLiteral("email"), email}, {QStringLiteral("code"), code}})));
    const AuthSession first = AuthSession::fromResponse(
        await(post(QStringLiteral("/auth/sign-up/verify"),
                   body({{QStringLiteral("email"), email}, {QStringLiteral("code"), code}, {QStringLiteral("password"), QStringLiteral("password-1")}}))),
        QDateTime::currentDateTime());
    EXPECT_EQ(first.email, email);
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-up/request"), body({{QStringLiteral("email"), email}}))),
              ApiFailureKind::rejected) << "the address is taken";

    EXPECT_EQ(await(me(first.accessToken)).value(QStringLiteral("userId")).toString(), first.userId);
    // The profile change below is made as the first session. me() has already left this token in
    // place, but setting it here keeps the step independent of that side effect.
    token = first.accessToken;
    // The name is sent with a blank on both sides and must come back as "Ada", so the server trims
    // it.
    const QJsonObject named = await(api.post(kBase + QStringLiteral("/auth/me"), true, body({{QStringLiteral("displayName"), QStringLiteral(" Ada ")}})));
    EXPECT_EQ(named.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ada"));

    // A wrong password is unauthorized, unlike a wrong code, which is rejected. The client has to
    // be able to tell the two apart.
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-in"),
                                 body({{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("nope-nope")}}))),
              ApiFailureKind::unauthorized);
    // A second session of the same account, opened while the first is still in use. It also shows
    // that the name set through the first session belongs to the account and not to that session.
    const AuthSession second = AuthSession::fromResponse(
        await(post(QStringLiteral("/auth/sign-in"), body({{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("password-1")}}))),
        QDateTime::currentDateTime());
    EXPECT_EQ(second.displayName, QStringLiteral("Ada"));

    // Refresh tokens rotate: each works once.
    const QJsonObject rotated = await(post(QStringLiteral("/auth/refresh"), body({{QStringLiteral("refreshToken"), second.refreshToken}})));
    // The token was spent by the call above, so sending it again must fail. The new refresh token
    // in rotated stays unused until after the reset, where it has to be refused although it was
    // never spent.
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/refresh"), body({{QStringLiteral("refreshToken"), second.refreshToken}}))),
              ApiFailureKind::unauthorized);

    // A password reset signs out every other device.
    await(post(QStringLiteral("/auth/password/forgot"), body({{QStringLiteral("email"), email}})));
    // Read after the forgot call, because lastCode() answers the latest code for the address;
    // before it, this would still be the one from sign-up.
    const QString resetCode = server.accounts().lastCode(email).value_or(QString());
    await(post(QStringLiteral("/auth/password/check-code"), body({{QStringLiteral("email"), email}, {QStringLiteral("code"), resetCode}})));
    await(post(QStringLiteral("/auth/password/reset"),
               body({{QStringLiteral("email"), email}, {QStringLiteral("code"), resetCode}, {QStringLiteral("newPassword"), QStringLiteral("password-2")}})));
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/refresh"), body({{QStringLiteral("refreshToken"), rotated.value(QStringLiteral("refreshToken")).toString()}}))),
              ApiFailureKind::unauthorized);
    // This access token worked earlier in the test, so its refusal shows that a reset ends access
    // tokens as well as refresh tokens.
    EXPECT_EQ(failureKindOf(me(first.accessToken)), ApiFailureKind::unauthorized);
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/password/forgot"), body({{QStringLiteral("email"), QStringLiteral("nobody@example.com")}}))),
              ApiFailureKind::notFound);
}

// Covers the refusals: too many wrong codes, a field of the wrong JSON type, and an error answer
// whose body is not JSON.
TEST_F(StandInAccountsTest, WrongCodesRunOutAndBadBodiesAreRefused) {
    const QString email = QStringLiteral("grace@example.com");
    await(post(QStringLiteral("/auth/sign-up/request"), body({{QStringLiteral("email"), email}})));
    const QString code = *server.accounts().lastCode(email);
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Uses up exactly the allowed number of wrong tries, each still answered as an ordinary
    // rejection. The next try has the right code and is refused as rateLimited, so the limit holds
    // even against the correct code.
    for (int i = 0; i < test::StandInAccounts::kWrongCodesAllowed; ++i)
        EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-up/check-code"), body({{QStringLiteral("email"), email}, {QStringLiteral("code"), wrong}}))),
                  ApiFailureKind::rejected);
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-up/check-code"), body({{QStringLiteral("email"), email}, {QStringLiteral("code"), code}}))),
              ApiFailureKind::rateLimited);

    // The email is a number here. The answer must be rejected and not unauthorized, as the body is
    // malformed and no password was judged.
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-in"), body({{QStringLiteral("email"), 7}, {QStringLiteral("password"), QStringLiteral("x")}}))),
              ApiFailureKind::rejected);
    // The route is named by method and full path, so kBase is written out. The client must derive
    // the failure kind from status 400 alone, since the body cannot be parsed.
    server.failWithBody(QStringLiteral("POST /api/v1/tovrin/auth/sign-in"), "not json", 400);
    EXPECT_EQ(failureKindOf(post(QStringLiteral("/auth/sign-in"), {})), ApiFailureKind::rejected);
}

TEST_F(StandInAccountsTest, EmailAddressesOfTheProfile) {
    // createAccount() skips the code exchange and answers a session object, of which just the
    // access token is needed.
    const QString ada = server.accounts().createAccount(QStringLiteral("ada@example.com"), QStringLiteral("password-1"))
                            .value(QStringLiteral("accessToken")).toString();
    const QString grace = server.accounts().createAccount(QStringLiteral("grace@example.com"), QStringLiteral("password-1"))
                              .value(QStringLiteral("accessToken")).toString();
    // Sets the token before posting, so each call names the account it acts as and the two
    // accounts can alternate freely.
    const auto call = [this](const QString &as, const QString &path, const QJsonObject &payload) {
        token = as;
        return api.post(kBase + QStringLiteral("/auth/me/emails/") + path, true, payload);
    };
    const auto addresses = [](const QJsonObject &profile) {
        QStringList out;
        for (const QJsonValue &e : profile.value(QStringLiteral("emails")).toArray()) {
            const QJsonObject o = e.toObject();
            QStringList ids;
            for (const QJsonValue &id : o.value(QStringLiteral("projectIds")).toArray())
                ids << id.toString();
            out << QStringLiteral("%1|%2|%3|%4").arg(o.value(QStringLiteral("email")).toString(), o.value(QStringLiteral("label")).toString(),
                                                     o.value(QStringLiteral("isPrimary")).toBool() ? QStringLiteral("primary") : QString(),
                                                     ids.join(QLatin1Char(',')));
        }
        return out;
    };
    const QString work = QStringLiteral("ada@work.example");
    await(call(ada, QStringLiteral("request"), body({{QStringLiteral("email"), work}, {QStringLiteral("label"), QStringLiteral("Work")}})));
    // The code is looked up under the new address, because that is the one whose ownership is
    // being proved.
    const QString code = *server.accounts().lastCode(work);
    QJsonObject profile = await(call(ada, QStringLiteral("confirm"),
                                     body({{QStringLiteral("email"), work}, {QStringLiteral("label"), QStringLiteral("Work")}, {QStringLiteral("code"), code}})));
    EXPECT_EQ(addresses(profile), (QStringList{QStringLiteral("ada@example.com|Email|primary|"), QStringLiteral("ada@work.example|Work||")}));

    EXPECT_EQ(failureKindOf(call(grace, QStringLiteral("request"), body({{QStringLiteral("email"), work}, {QStringLiteral("label"), QStringLiteral("Mine")}}))),
              ApiFailureKind::rejected) << "an address belongs to one account";
    // The address exists but belongs to the other account, so for this one it is notFound, the
    // same as an address nobody has.
    EXPECT_EQ(failureKindOf(call(grace, QStringLiteral("primary"), body({{QStringLiteral("email"), work}}))), ApiFailureKind::notFound);

    await(call(ada, QStringLiteral("project"), body({{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("email"), QStringLiteral("ada@example.com")}})));
    profile = await(call(ada, QStringLiteral("project"), body({{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("email"), work}})));
    EXPECT_EQ(addresses(profile), (QStringList{QStringLiteral("ada@example.com|Email|primary|"), QStringLiteral("ada@work.example|Work||p1")}));

    profile = await(call(ada, QStringLiteral("label"), body({{QStringLiteral("email"), work}, {QStringLiteral("label"), QStringLiteral("Office")}})));
    profile = await(call(ada, QStringLiteral("primary"), body({{QStringLiteral("email"), work}})));
    EXPECT_EQ(profile.value(QStringLiteral("email")).toString(), work);
    // The primary address cannot be removed. That is why the work address is made primary first:
    // only then can the original one go, and the label and project of the work address must
    // survive it.
    EXPECT_EQ(failureKindOf(call(ada, QStringLiteral("remove"), body({{QStringLiteral("email"), work}}))), ApiFailureKind::rejected);
    profile = await(call(ada, QStringLiteral("remove"), body({{QStringLiteral("email"), QStringLiteral("ada@example.com")}})));
    EXPECT_EQ(addresses(profile), QStringList{QStringLiteral("ada@work.example|Office|primary|p1")});
}

TEST(StandInServerData, AccountsSurviveARestartInTheDataFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner scope ends the first server before the second opens the same folder, so the
        // account can only come from what was stored there.
        test::StandInServer first(test::StandInOptions{0, dir.path()});
        first.accounts().createAccount(QStringLiteral("ada@example.com"), QStringLiteral("password-1"));
    }
    test::StandInServer second(test::StandInOptions{0, dir.path()});
    ApiClient api(second.baseUrl(), {});
    const QJsonObject session = await(api.post(QStringLiteral("/api/v1/tovrin/auth/sign-in"), false,
                                               body({{QStringLiteral("email"), QStringLiteral("ada@example.com")},
                                                     {QStringLiteral("password"), QStringLiteral("password-1")}})));
    EXPECT_FALSE(session.value(QStringLiteral("accessToken")).toString().isEmpty());
    // Looks in the raw database bytes for the token that was just issued, while the second server
    // is still running.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("standin.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(session.value(QStringLiteral("accessToken")).toString().toLatin1()))
        << "tokens are kept as hashes";
}

// Starts the program with `options` and answers its address from the first line it prints.
QString startStandInProgram(QProcess &program, const QString &dataDir, const QStringList &options = {}) {
    // Port 0 lets the system choose a free port, so runs side by side do not collide; the real one
    // is known only from the printed line.
    program.start(QStringLiteral(TOVRIN_STANDIN_SERVER_PATH),
                  QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir} + options);
    // The wait also ends when the program exits, so an early crash is reported at once and not
    // after the whole hang limit. In that case the line read below is empty and does not match.
    if (!program.waitForStarted(tovrin::test::kHangLimitMs) ||
        !QTest::qWaitFor([&] { return program.canReadLine() || program.state() == QProcess::NotRunning; }, tovrin::test::kHangLimitMs)) {
        ADD_FAILURE() << "the program printed nothing";
        return {};
    }
    const QString first = QString::fromUtf8(program.readLine()).trimmed();
    const auto address = QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+)$")).match(first);
    EXPECT_TRUE(address.hasMatch()) << first.toStdString();
    return address.captured(1);
}

// Signs up `email` through the program, reading the code it prints; answers the access token.
QString signUpThroughProgram(QProcess &program, ApiClient &api, const QString &email) {
    await(api.post(kBase + QStringLiteral("/auth/sign-up/request"), false, body({{QStringLiteral("email"), email}})));
    // The listening line must have been read already, as startStandInProgram() does, or it would
    // be taken for the code line here. Running out of time answers an empty token, which both
    // callers check.
    if (!QTest::qWaitFor([&] { return program.canReadLine(); }, tovrin::test::kHangLimitMs))
        return {};
    const QString line = QString::fromUtf8(program.readLine()).trimmed();
    const auto code = QRegularExpression(QStringLiteral("^sign-up code for %1: (\\d{6})$").arg(QRegularExpression::escape(email))).match(line);
    EXPECT_TRUE(code.hasMatch()) << line.toStdString();
    return await(api.post(kBase + QStringLiteral("/auth/sign-up/verify"), false,
                          body({{QStringLiteral("email"), email}, {QStringLiteral("code"), code.captured(1)},
                                {QStringLiteral("password"), QStringLiteral("password-1")}})))
        .value(QStringLiteral("accessToken"))
        .toString();
}

TEST(StandInServerProgram, PrintsItsPortAndSignUpCodes) {
    QTemporaryDir dir;
    QProcess program;
    const QString address = startStandInProgram(program, dir.path());
    ASSERT_FALSE(address.isEmpty());

    ApiClient api(address, {});
    EXPECT_FALSE(signUpThroughProgram(program, api, QStringLiteral("ada@example.com")).isEmpty());
    // terminate() only asks the program to end, so the wait gives it time to do so before the
    // database file is looked for and the folder is removed.
    program.terminate();
    program.waitForFinished(5000);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("standin.sqlite"))));
}

TEST(StandInServerProgram, PagesHoldAsManyRecordsAsThePageSizeSays) {
    QTemporaryDir dir;
    QProcess program;
    const QString address = startStandInProgram(program, dir.path(), {QStringLiteral("--page-size"), QStringLiteral("2")});
    ASSERT_FALSE(address.isEmpty());
    std::optional<QString> token;
    ApiClient api(address, [&token]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> current = token;
        co_return current;
    });
    // The client was built with a function that reads this variable, so the token takes effect for
    // the calls below without a new client.
    token = signUpThroughProgram(program, api, QStringLiteral("ada@example.com"));
    ASSERT_FALSE(token->isEmpty());

    QJsonArray records;
    // Three records against a page size of 2: the first pull must hold 2 and report more, the
    // second the remaining 1 and report none.
    for (const QString &id : {QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")})
        records.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("label")}, {QStringLiteral("clientId"), id},
                                   {QStringLiteral("rev"), 1}, {QStringLiteral("updatedAt"), QStringLiteral("2026-01-01T00:00:00.000Z")},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id}}}});
    await(api.post(kBase + QStringLiteral("/sync/push"), true, QJsonObject{{QStringLiteral("records"), records}}));
    const QJsonObject first = await(api.get(kBase + QStringLiteral("/sync/pull")));
    EXPECT_EQ(first.value(QStringLiteral("records")).toArray().size(), 2);
    EXPECT_TRUE(first.value(QStringLiteral("hasMore")).toBool());
    // Both halves of the cursor go back unchanged, so the second pull continues where the first
    // one ended.
    const QJsonObject cursor = first.value(QStringLiteral("cursor")).toObject();
    const QJsonObject second = await(api.get(kBase + QStringLiteral("/sync/pull"), true,
                                             {{QStringLiteral("since"), cursor.value(QStringLiteral("since")).toString()},
                                              {QStringLiteral("sinceId"), cursor.value(QStringLiteral("sinceId")).toString()}}));
    EXPECT_EQ(second.value(QStringLiteral("records")).toArray().size(), 1);
    EXPECT_FALSE(second.value(QStringLiteral("hasMore")).toBool());
    program.terminate();
    program.waitForFinished(5000);

    // A size that is no count of records is refused before anything listens.
    for (const QString &size : {QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("five")}) {
        // Zero, a negative number and a word are each tried. A program that accepted the size
        // would keep running, so the wait would time out and fail the ASSERT before the exit code
        // is read.
        QProcess refused;
        refused.start(QStringLiteral(TOVRIN_STANDIN_SERVER_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path(), QStringLiteral("--page-size"), size});
        ASSERT_TRUE(refused.waitForFinished(tovrin::test::kHangLimitMs)) << size.toStdString();
        EXPECT_EQ(refused.exitCode(), 2) << size.toStdString();
        EXPECT_TRUE(refused.readAllStandardError().contains("--page-size")) << size.toStdString();
    }
}

} // namespace
} // namespace tovrin
