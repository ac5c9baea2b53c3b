/*
 * Runs ApiClient against a StandInServer and checks what goes over the wire and how each bad
 * outcome becomes a typed failure; later tests cover the endpoint path builders, the text forms of
 * failures and the base address override. The fixture owns the server, the current token and the
 * scripted refresh outcome. The client's two callbacks read those fields on each call, so a test
 * sets a field, makes a call, and then reads the failure, the recorded request and the counters.
 * Counters and route counts add up within one test, so later expectations there depend on the
 * earlier steps.
 */
#include "core/config/flavor_config.h"
#include "core/config/platform_name.h"
#include "core/network/api_client.h"
#include "core/network/api_endpoints.h"
#include "core/utils/app_logger.h"
#include "support/coro.h"
#include "support/standin/standin_server.h"

#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::await;
using test::StandInReply;
using test::StandInRequest;
using test::StandInServer;

const QString kProbePath = QStringLiteral("/api/v1/tovrin/probe");
// The client takes the bare path, while the server keys its routes, scripted failures and call
// counts by method and path together. The path part here must stay equal to kProbePath, or
// requests would miss the route.
const QString kProbeGet = QStringLiteral("GET /api/v1/tovrin/probe");
const QString kProbePost = QStringLiteral("POST /api/v1/tovrin/probe");

// Waits for the call to finish and hands back the ApiFailure it threw. Only that type is caught,
// so any other exception passes through and gtest reports it against the calling test.
template <class T>
ApiFailure failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const ApiFailure &failure) {
        return failure;
    }
    ADD_FAILURE() << "the call did not fail";
    // ADD_FAILURE marks the test as failed but does not leave the function, so something still has
    // to be returned. The caller's own checks then run on this value.
    return ApiFailure(ApiFailureKind::server, QStringLiteral("no failure"));
}

class ApiClientTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so both probe routes answer with success and every
    // counter starts at zero unless the test itself changes that.
    ApiClientTest() {
        server.addRoute(kProbeGet, [](const StandInRequest &) { return StandInReply::json({{QStringLiteral("ok"), true}}); });
        server.addRoute(kProbePost, [](const StandInRequest &) { return StandInReply::json({{QStringLiteral("ok"), true}}); });
    }

    // Both callbacks capture the fixture and read its fields when they are called, not when the
    // client is built. A test can therefore change the token or the refresh outcome between calls
    // on one client. The client must not outlive the fixture.
    std::unique_ptr<ApiClient> client(ApiClientLimits limits = {}) {
        return std::make_unique<ApiClient>(
            server.baseUrl(),
            [this]() -> QCoro::Task<std::optional<QString>> {
                // Counted even when there is no token to give, so the number shows how often the
                // client asked, not how often it got one.
                ++tokenAsked;
                // A copy: GCC 12 moves from a member named by co_return.
                std::optional<QString> current = token;
                co_return current;
            },
            [this]() -> QCoro::Task<bool> {
                // Counted before the possible throw, so a refresh that fails is included in the
                // total.
                ++refreshes;
                // A set error wins over refreshGives. Thrown inside a coroutine, it is kept in the
                // task and comes out where the client awaits the refresher.
                if (refreshError)
                    std::rethrow_exception(refreshError);
                // The new token must be stored before true is returned, because the repeated
                // request asks the token callback again. With nothing to give, the old token stays
                // and the result is false.
                if (refreshGives)
                    token = refreshGives;
                co_return refreshGives.has_value();
            },
            limits);
    }

    StandInServer server;
    std::optional<QString> token = QStringLiteral("first-token");
    // Empty means the refresher reports that it obtained no token.
    std::optional<QString> refreshGives;
    // Null means the refresher does not throw.
    std::exception_ptr refreshError;
    int tokenAsked = 0;
    int refreshes = 0;
};

// Runs each status and body through one client. A message is expected only when the body is an
// object whose "message" is a string or a list starting with one: ["first","second"] gives
// "first", while an empty list, the number 42, a bare array, HTML and plain text give none. The
// kind comes from the status, and 405 counts as server although 400, 409 and 422 count as
// rejected.
TEST_F(ApiClientTest, StatusAndBodyMapToKindAndMessage) {
    struct Case {
        int status;
        QByteArray body;
        ApiFailureKind kind;
        std::optional<QString> message;
    };
    const std::vector<Case> cases{
        {400, R"({"message":"Bad input"})", ApiFailureKind::rejected, QStringLiteral("Bad input")},
        {409, "plain text", ApiFailureKind::rejected, std::nullopt},
        {409, R"(["a","b"])", ApiFailureKind::rejected, std::nullopt},
        {422, R"({"message":["first","second"]})", ApiFailureKind::rejected, QStringLiteral("first")},
        {422, R"({"message":[]})", ApiFailureKind::rejected, std::nullopt},
        {422, R"({"message":42})", ApiFailureKind::rejected, std::nullopt},
        {401, R"({"message":"Wrong password"})", ApiFailureKind::unauthorized, QStringLiteral("Wrong password")},
        {403, "{}", ApiFailureKind::forbidden, std::nullopt},
        {404, "", ApiFailureKind::notFound, std::nullopt},
        {405, R"({"message":"No"})", ApiFailureKind::server, QStringLiteral("No")},
        {413, "", ApiFailureKind::tooLarge, std::nullopt},
        {429, "", ApiFailureKind::rateLimited, std::nullopt},
        {500, R"({"message":"Boom"})", ApiFailureKind::server, QStringLiteral("Boom")},
        {503, "<html>down</html>", ApiFailureKind::server, std::nullopt},
    };
    auto api = client();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Sets the scripted reply for the route anew on each pass, so every case reaches the same
        // path with only status and body differing.
        server.failWithStatus(kProbePost, c.status, c.body);
        // Unauthenticated, so a 401 is final.
        const ApiFailure failure = failureOf(api->post(kProbePath, false));
        EXPECT_EQ(failure.kind(), c.kind);
        EXPECT_EQ(failure.status(), c.status);
        EXPECT_EQ(failure.message(), c.message);
    }
    // The table includes a 401, so zero also shows that an unauthenticated refusal does not reach
    // the refresher.
    EXPECT_EQ(refreshes, 0);
}

// The server sends the name in mixed case. The failure stores it in lower case, as the contains
// check on the raw map shows, and header() ignores the case of the name it is given. A header that
// was not sent gives nullopt, not an empty string.
TEST_F(ApiClientTest, ReplyHeadersAreFoundInAnyCase) {
    server.addRoute(QStringLiteral("GET /api/v1/tovrin/limited"), [](const StandInRequest &) {
        StandInReply reply = StandInReply::error(429, QStringLiteral("Slow down"));
        reply.headers = {{"X-RateLimit-Remaining", "0"}};
        return reply;
    });
    // The temporary client lives until the end of the full expression, which includes the wait
    // inside failureOf, so it is still there while the call runs.
    const ApiFailure failure = failureOf(client()->get(QStringLiteral("/api/v1/tovrin/limited")));
    EXPECT_EQ(failure.kind(), ApiFailureKind::rateLimited);
    EXPECT_EQ(failure.header(QStringLiteral("x-ratelimit-remaining")), QStringLiteral("0"));
    EXPECT_EQ(failure.header(QStringLiteral("X-RATELIMIT-Remaining")), QStringLiteral("0"));
    EXPECT_TRUE(failure.headers().contains(QStringLiteral("x-ratelimit-remaining")));
    EXPECT_EQ(failure.header(QStringLiteral("retry-after")), std::nullopt);
    EXPECT_EQ(failure.toString(), QStringLiteral("ApiFailure(rateLimited 429: Slow down)"));
}

TEST_F(ApiClientTest, FixedHeadersAlwaysAndTheTokenOnlyWhenThereIsOne) {
    auto api = client();
    await(api->get(kProbePath));
    auto seen = server.lastRequest(kProbeGet);
    // Stops the test here if no request was recorded, since the lines below dereference the
    // optional.
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->header("Authorization"), "Bearer first-token");
    EXPECT_EQ(seen->header("Accept"), "application/json");
    EXPECT_EQ(seen->header("x-tovrin-platform"), platformWireName().toLatin1());

    // The same client is used again, which shows that the token is asked for per request and not
    // kept from the first one.
    token.reset();
    await(api->get(kProbePath));
    seen = server.lastRequest(kProbeGet);
    EXPECT_TRUE(seen->header("Authorization").isEmpty());
    EXPECT_EQ(seen->header("x-tovrin-platform"), platformWireName().toLatin1());

    // A token is available again, so its absence from the next request can only come from the
    // unauthenticated flag.
    token = QStringLiteral("unused");
    const int askedBefore = tokenAsked;
    await(api->post(kProbePath, false, QJsonObject{{QStringLiteral("a"), 1}}));
    seen = server.lastRequest(kProbePost);
    EXPECT_EQ(tokenAsked, askedBefore) << "an unauthenticated call never asks for the token";
    EXPECT_TRUE(seen->header("Authorization").isEmpty());
    EXPECT_EQ(seen->header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(seen->body).object().value(QStringLiteral("a")).toInt(), 1);
}

// Accepts only "Bearer <accepted>".
void addGuardedRoute(StandInServer &server, const QString &accepted) {
    // The accepted token is captured by copy because the route handler stays in the server after
    // this function returns.
    server.addRoute(QStringLiteral("GET /api/v1/tovrin/guarded"), [accepted](const StandInRequest &request) {
        if (request.header("Authorization") != "Bearer " + accepted.toLatin1())
            return StandInReply::error(401, QStringLiteral("Token refused"));
        return StandInReply::json({{QStringLiteral("ok"), true}});
    });
}

// The first request carries "first-token" and gets a 401, the refresher stores "second-token", and
// the repeat succeeds. That makes two calls on the route, one refresh and two token requests.
TEST_F(ApiClientTest, RefusedTokenIsRefreshedOnceAndTheCallRepeatedWithTheNewToken) {
    addGuardedRoute(server, QStringLiteral("second-token"));
    refreshGives = QStringLiteral("second-token");
    const QJsonObject reply = await(client()->get(QStringLiteral("/api/v1/tovrin/guarded")));
    EXPECT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(server.callCount(QStringLiteral("GET /api/v1/tovrin/guarded")), 2);
    EXPECT_EQ(tokenAsked, 2) << "the repeat builds its headers afresh";
}

TEST_F(ApiClientTest, RefusalsThatRefreshingCannotCure) {
    // No step below ever supplies this token, so each GET is refused. The counts run on through
    // the test: calls go 2, 3, 4 and refreshes 1, 2, 3.
    addGuardedRoute(server, QStringLiteral("never"));
    const QString route = QStringLiteral("GET /api/v1/tovrin/guarded");
    auto api = client();

    // Refreshed, repeated, refused again: unauthorized without a second refresh.
    refreshGives = QStringLiteral("still-wrong");
    ApiFailure failure = failureOf(api->get(QStringLiteral("/api/v1/tovrin/guarded")));
    EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(server.callCount(route), 2);

    // The refresher finds no session: the first 401 stands.
    refreshGives.reset();
    failure = failureOf(api->get(QStringLiteral("/api/v1/tovrin/guarded")));
    EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(server.callCount(route), 3);

    // A refresh that fails ends the call with its own failure.
    refreshError = std::make_exception_ptr(ApiFailure(ApiFailureKind::network, QStringLiteral("offline")));
    failure = failureOf(api->get(QStringLiteral("/api/v1/tovrin/guarded")));
    EXPECT_EQ(failure.kind(), ApiFailureKind::network);
    EXPECT_EQ(server.callCount(route), 4);

    // An unauthenticated call is never refreshed.
    refreshError = nullptr;
    server.addRoute(QStringLiteral("POST /api/v1/tovrin/guarded"),
                    [](const StandInRequest &) { return StandInReply::error(401, QStringLiteral("Wrong password")); });
    failure = failureOf(api->post(QStringLiteral("/api/v1/tovrin/guarded"), false));
    EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    // The third refresh is the one that threw. This last call added none.
    EXPECT_EQ(refreshes, 3);
}

// Two ways to get no reply at all: a request left hanging until the short limits expire, and a
// connection to a port nobody listens on. With no reply there is no status and there are no
// headers to report.
TEST_F(ApiClientTest, ServerThatNeverAnswersAndClosedPortAreNetworkFailures) {
    server.hang(kProbeGet);
    ApiClientLimits limits;
    limits.receiveTimeout = std::chrono::milliseconds(200);
    limits.sendTimeout = std::chrono::milliseconds(200);
    ApiFailure failure = failureOf(client(limits)->get(kProbePath));
    EXPECT_EQ(failure.kind(), ApiFailureKind::network);
    EXPECT_EQ(failure.status(), std::nullopt);
    EXPECT_TRUE(failure.headers().isEmpty());

    // Listening on port 0 lets the system pick a free port. Closing the server again leaves a
    // known port number with no listener behind it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // No token callback is given, so the call below is made unauthenticated.
    ApiClient offline(QStringLiteral("http://127.0.0.1:%1").arg(port), {});
    failure = failureOf(offline.get(kProbePath, false));
    EXPECT_EQ(failure.kind(), ApiFailureKind::network);
    EXPECT_EQ(failure.status(), std::nullopt);
    EXPECT_FALSE(failure.toString().contains(QString::number(port))) << "no address in the message";
}

// A token that comes only after the client is gone (a slow keyring while the program shuts down)
// ends the call there: nothing is sent and nothing the client held is used.
TEST(ApiClientLifetime, ACallWhoseTokenComesAfterTheClientIsGoneEndsWithoutSending) {
    StandInServer server;
    server.addRoute(kProbeGet, [](const StandInRequest &) { return StandInReply::json({{QStringLiteral("ok"), true}}); });
    auto api = std::make_unique<ApiClient>(
        server.baseUrl(),
        []() -> QCoro::Task<std::optional<QString>> {
            // Waiting on a timer, even one of zero length, suspends the coroutine until the event
            // loop runs. That leaves room to destroy the client before the token arrives.
            QTimer later;
            later.setSingleShot(true);
            later.start(0);
            co_await later;
            co_return QStringLiteral("late-token");
        },
        ApiClient::TokenRefresher{}, ApiClientLimits{});
    // A QCoro task starts running at once, so get() has already asked for the token and is
    // suspended on it when it returns. The event loop first turns inside failureOf, after the
    // client is gone.
    auto call = api->get(kProbePath);
    api.reset();
    EXPECT_EQ(failureOf(std::move(call)).kind(), ApiFailureKind::network);
    EXPECT_FALSE(server.lastRequest(kProbeGet)) << "nothing is sent";
}

TEST(ApiClientLimits, ConnectionThatNeverCompletesIsCutOffByTheConnectLimit) {
    // Takes the TCP connection but never answers the TLS handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Only the connect limit is short. The other two are 60 seconds, so a call that ends within 30
    // seconds cannot have been stopped by them, and the gap leaves plenty of room for a slow
    // machine.
    ApiClientLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(200);
    limits.sendTimeout = std::chrono::milliseconds(60000);
    limits.receiveTimeout = std::chrono::milliseconds(60000);
    // The https scheme is what makes the client wait here: the TCP connection succeeds, and the
    // missing TLS handshake keeps the connection from completing.
    ApiClient api(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()), {}, {}, limits);
    QElapsedTimer elapsed;
    elapsed.start();
    const ApiFailure failure = failureOf(api.get(kProbePath, false));
    EXPECT_EQ(failure.kind(), ApiFailureKind::network);
    EXPECT_EQ(failure.status(), std::nullopt);
    EXPECT_LT(elapsed.elapsed(), 30000) << "the connect limit, not the transfer limit, ended it";
}

TEST_F(ApiClientTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    // A second server on its own port is a different origin even on the same host. Its probe route
    // would answer with success, so a redirect that was followed would show up both as a missing
    // failure and as a call count of 1.
    StandInServer elsewhere;
    elsewhere.addRoute(kProbeGet, [](const StandInRequest &) { return StandInReply::json({}); });
    const QString away = elsewhere.baseUrl() + kProbePath;
    server.addRoute(QStringLiteral("GET /api/v1/tovrin/away"), [away](const StandInRequest &) {
        StandInReply reply{302, {}};
        reply.headers = {{"Location", away.toLatin1()}};
        return reply;
    });
    server.addRoute(QStringLiteral("GET /api/v1/tovrin/moved"), [](const StandInRequest &) {
        // The relative Location resolves to the same server, so this redirect is followed, and the
        // request that arrives at the probe route still carries the token.
        StandInReply reply{307, {}};
        reply.headers = {{"Location", "/api/v1/tovrin/probe"}};
        return reply;
    });
    auto api = client();

    const ApiFailure failure = failureOf(api->get(QStringLiteral("/api/v1/tovrin/away")));
    EXPECT_EQ(failure.kind(), ApiFailureKind::server);
    EXPECT_EQ(elsewhere.callCount(kProbeGet), 0) << "the token never reaches another origin";

    await(api->get(QStringLiteral("/api/v1/tovrin/moved")));
    // Must hold before the next line dereferences the recorded request.
    ASSERT_EQ(server.callCount(kProbeGet), 1);
    EXPECT_EQ(server.lastRequest(kProbeGet)->header("Authorization"), "Bearer first-token");
}

TEST_F(ApiClientTest, BadRepliesAndBadInputAreTypedFailuresAndNothingIsSent) {
    auto api = client();
    // Not JSON, or not the expected shape: a format error, not an ApiFailure.
    server.failWithBody(kProbeGet, "<html>hello</html>");
    EXPECT_THROW(await(api->get(kProbePath)), ApiFormatError);
    // Valid JSON, but get() without a type argument expects an object. Two lines down the same
    // scripted body is accepted when an array is asked for.
    server.failWithBody(kProbeGet, "[1,2]");
    EXPECT_THROW(await(api->get(kProbePath)), ApiFormatError);
    EXPECT_EQ(await(api->get<QJsonArray>(kProbePath)).size(), 2);
    // An empty body is read as a JSON null and not as a parse error when any JSON value is
    // acceptable.
    server.failWithBody(kProbeGet, "");
    EXPECT_TRUE(await(api->get<QJsonValue>(kProbePath)).isNull());
    server.failWithBody(kProbeGet, "not json at all");
    EXPECT_NO_THROW(await(api->get<void>(kProbePath))) << "a call that expects nothing";
    server.clearFailure(kProbeGet);

    // A reply over the cap.
    ApiClientLimits small;
    // The body below is 4106 bytes of well-formed JSON, an object wrapped around 4096 padding
    // characters, so only the 1024 byte cap can make the call fail.
    small.maxReplyBytes = 1024;
    server.failWithBody(kProbeGet, "{\"pad\":\"" + QByteArray(4096, 'x') + "\"}");
    EXPECT_EQ(failureOf(client(small)->get(kProbePath)).kind(), ApiFailureKind::server);
    server.clearFailure(kProbeGet);

    // A token that would smuggle a header in.
    const int callsBefore = server.callCount(kProbeGet);
    // CR LF ends a header line in HTTP, so this value would add a second header. The call must
    // fail before anything is sent, which the unchanged call count shows, and the failure text
    // must not repeat the token.
    token = QStringLiteral("abc\r\nX-Evil: 1");
    const ApiFailure failure = failureOf(api->get(kProbePath));
    EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    EXPECT_FALSE(failure.toString().contains(QStringLiteral("abc")));
    EXPECT_EQ(server.callCount(kProbeGet), callsBefore);

    // A server address that is not https (nor this machine) is never called.
    ApiClient plain(QStringLiteral("http://example.com"), {});
    // The address is refused by its scheme and host, which gives a server failure and not the
    // network failure of an unreachable host.
    EXPECT_EQ(failureOf(plain.get(kProbePath, false)).kind(), ApiFailureKind::server);
    // A path cannot leave the origin.
    const auto joined = api->urlFor(ApiRequest{"GET", QStringLiteral("//evil.example/x"), {}, {}, false});
    // In URL resolution a leading double slash introduces a host name. The joined URL must keep
    // the host of the base address instead.
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->host(), QStringLiteral("127.0.0.1"));
    // A path that does not start with a slash yields no URL at all.
    EXPECT_FALSE(api->urlFor(ApiRequest{"GET", QStringLiteral("relative"), {}, {}, false}));
}

TEST_F(ApiClientTest, QueryValuesAndPathSegmentsReachTheServerIntact) {
    // Each value holds characters with a meaning of their own in a query. Unescaped, the plus in
    // the time zone could be read as a space, and "a&b=c d" would split into sinceId=a and a
    // separate item b.
    await(client()->get(kProbePath, true, {{QStringLiteral("since"), QStringLiteral("2026-01-01T00:00:00+01:00")},
                                           {QStringLiteral("sinceId"), QStringLiteral("a&b=c d")}}));
    const auto seen = server.lastRequest(kProbeGet);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded), QStringLiteral("2026-01-01T00:00:00+01:00"));
    EXPECT_EQ(seen->query.queryItemValue(QStringLiteral("sinceId"), QUrl::FullyDecoded), QStringLiteral("a&b=c d"));

    const QString route = QStringLiteral("GET /api/v1/tovrin/invites/:token/recipient");
    // The stand-in serves this route for real (it needs a session); a scripted reply answers first.
    server.failWithBody(route, "{}");
    // Left unencoded, the slash would make two segments and the question mark would start a query,
    // so the request would not match the route. The count of 1 and the equal parameter show that
    // it was encoded on the way out and decoded on arrival.
    const QString token = QStringLiteral("ab/c+d e?f");
    await(client()->get(ApiEndpoints::inviteRecipient(token)));
    ASSERT_EQ(server.callCount(route), 1);
    EXPECT_EQ(server.lastRequest(route)->params.value(QStringLiteral("token")), token);
}

TEST(ApiEndpoints, PathsJoinEncodedSegments) {
    EXPECT_EQ(ApiEndpoints::githubCommit(QStringLiteral("octo"), QStringLiteral("repo"), QStringLiteral("abc123")),
              QStringLiteral("/api/v1/tovrin/github/repositories/octo/repo/commits/abc123"));
    EXPECT_EQ(ApiEndpoints::projectTransfer(QStringLiteral("p1"), QStringLiteral("m1")),
              QStringLiteral("/api/v1/tovrin/projects/p1/transfer/m1"));
    EXPECT_EQ(ApiEndpoints::projectMember(QStringLiteral("p1"), QStringLiteral("m1")),
              QStringLiteral("/api/v1/tovrin/projects/p1/members/m1"));
    EXPECT_EQ(ApiEndpoints::invitePreview(QStringLiteral("a/b+c")), QStringLiteral("/api/v1/tovrin/invites/a%2Fb%2Bc"));
    // Dots are accepted when they are only part of a segment: the slash becomes %2F, so "../x"
    // stays one segment and does not climb the path.
    EXPECT_EQ(ApiEndpoints::githubRepository(QStringLiteral("../x"), QStringLiteral("y")),
              QStringLiteral("/api/v1/tovrin/github/repositories/..%2Fx/y"));
    // Underscore, hyphen and capital letters are valid in an id and pass through unchanged.
    EXPECT_EQ(ApiEndpoints::releaseDecision(QStringLiteral("r_1-A")), QStringLiteral("/api/v1/tovrin/releases/r_1-A/decision"));
    EXPECT_EQ(ApiEndpoints::acceptPendingInvite(QStringLiteral("i1")), QStringLiteral("/api/v1/tovrin/invites/i1/accept"));
    EXPECT_EQ(ApiEndpoints::approvalChain(QStringLiteral("p1")), QStringLiteral("/api/v1/tovrin/projects/p1/approval-chain"));
}

// A segment of dots would walk up the path however it is written (Qt decodes "%2E" again), and an
// id outside its characters is no id: both are refused before a request exists.
TEST(ApiEndpoints, SegmentsThatCannotBeOneAreRefused) {
    // Two rules are covered: a free segment may not be empty or consist of one or two dots, and an
    // id may not be empty or contain a slash, a space or a percent sign. The calls are wrapped in
    // functions so that each one throws inside the loop and not while the array is being built.
    const std::function<QString()> refused[] = {
        [] { return ApiEndpoints::projectMembers(QStringLiteral("..")); },
        [] { return ApiEndpoints::invitePreview(QStringLiteral(".")); },
        [] { return ApiEndpoints::invitePreview(QString()); },
        [] { return ApiEndpoints::githubRepository(QStringLiteral("octo"), QStringLiteral("..")); },
        [] { return ApiEndpoints::projectMember(QStringLiteral("p1"), QStringLiteral("../m1")); },
        [] { return ApiEndpoints::release(QStringLiteral("r 1")); },
        [] { return ApiEndpoints::acceptPendingInvite(QStringLiteral("i1%2F")); },
        [] { return ApiEndpoints::projectTransfer(QStringLiteral("p1"), QString()); },
    };
    for (const auto &path : refused) {
        // Catching inside the loop lets the remaining cases run after one of them has failed.
        try {
            const QString built = path();
            ADD_FAILURE() << "built " << built.toStdString();
        } catch (const ApiFailure &failure) {
            EXPECT_EQ(failure.kind(), ApiFailureKind::notFound);
        }
    }
}

// Log lines never carry the server's text, and no error text can start a line of its own.
TEST(ApiFailure, LogFormKeepsServerTextOut) {
    // Errors are passed as exception pointers, so an ApiFailure, a foreign exception and a null
    // pointer all go through the same function. An ApiFailure is logged as kind and status without
    // its message. Other text is kept but quoted, with the line break turned into a backslash and
    // an n, as the raw string literal spells out.
    struct Case {
        std::exception_ptr error;
        const char *logged;
    } cases[] = {
        {std::make_exception_ptr(ApiFailure(ApiFailureKind::rejected, QStringLiteral("bob@example.com is taken\nTovrin: forged"), 409)),
         "ApiFailure(rejected 409)"},
        {std::make_exception_ptr(ApiFailure(ApiFailureKind::network)), "ApiFailure(network)"},
        {std::make_exception_ptr(std::runtime_error("line one\nTovrin: forged")), R"("line one\nTovrin: forged")"},
        {std::exception_ptr(), "no error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApiFailure::forLog(c.error), QString::fromUtf8(c.logged));
}

TEST(ApiFailure, TextFormRetryableKindsAndUserSentences) {
    // The text form leaves out the parts that are not set: with neither status nor message only
    // the kind remains.
    EXPECT_EQ(ApiFailure(ApiFailureKind::server).toString(), QStringLiteral("ApiFailure(server)"));
    EXPECT_EQ(ApiFailure(ApiFailureKind::network, QStringLiteral("x")).toString(), QStringLiteral("ApiFailure(network: x)"));

    const QString fallback = QStringLiteral("Could not save.");
    const QString serverSaid = QStringLiteral("Server said so");
    // Gives the expected sentence for each kind with and without a message from the server. Only
    // forbidden, notFound and rejected pass the server's words on to the user. The network,
    // unauthorized and rateLimited kinds have fixed sentences, and tooLarge and server use the
    // caller's fallback.
    struct Case {
        ApiFailureKind kind;
        bool retryable;
        QString withMessage;
        QString withoutMessage;
    };
    const std::vector<Case> cases{
        {ApiFailureKind::network, true, QStringLiteral("You are offline. Try again when connected."),
         QStringLiteral("You are offline. Try again when connected.")},
        {ApiFailureKind::unauthorized, false, QStringLiteral("Sign in again to continue."),
         QStringLiteral("Sign in again to continue.")},
        {ApiFailureKind::forbidden, false, serverSaid, QStringLiteral("You do not have permission to do that.")},
        {ApiFailureKind::notFound, false, serverSaid, QStringLiteral("That is no longer there.")},
        {ApiFailureKind::rejected, false, serverSaid, fallback},
        {ApiFailureKind::tooLarge, false, fallback, fallback},
        {ApiFailureKind::rateLimited, true, QStringLiteral("Too many attempts. Wait a moment."),
         QStringLiteral("Too many attempts. Wait a moment.")},
        {ApiFailureKind::server, true, fallback, fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(apiFailureKindName(c.kind).toStdString());
        EXPECT_EQ(ApiFailure(c.kind).isRetryable(), c.retryable);
        // The status is 400 for every kind, so the sentence has to be chosen by the kind and not
        // by the status.
        EXPECT_EQ(ApiFailureMessage::forError(ApiFailure(c.kind, serverSaid, 400), fallback), c.withMessage);
        EXPECT_EQ(ApiFailureMessage::forError(ApiFailure(c.kind), fallback), c.withoutMessage);
    }
    EXPECT_EQ(ApiFailureMessage::forError(ApiFormatError(QStringLiteral("shape")), fallback), fallback);
    // An exception that is not an ApiFailure gives the fallback, while the next check shows that
    // an ApiFailure inside an exception pointer is unwrapped and gets its own sentence.
    EXPECT_EQ(ApiFailureMessage::forError(std::make_exception_ptr(std::runtime_error("x")), fallback), fallback);
    EXPECT_EQ(ApiFailureMessage::forError(std::make_exception_ptr(ApiFailure(ApiFailureKind::network)), fallback),
              QStringLiteral("You are offline. Try again when connected."));
}

TEST(BaseUrlOverride, OnlyHttpsOrLoopbackReplacesTheBuildAddress) {
    QStringList warnings;
    // Collects warnings only, so messages logged at other levels do not disturb the counts below.
    AppLogger::setListener([&warnings](AppLogger::Level level, const QString &message) {
        if (level == AppLogger::Level::Warning)
            warnings << message;
    });
    // With no override set the result is nullopt, and the check further down shows that this logs
    // no warning.
    EXPECT_EQ(FlavorConfigWrapper::baseUrlOverride(QString()), std::nullopt);
    EXPECT_EQ(FlavorConfigWrapper::baseUrlOverride(QStringLiteral("https://staging.example")),
              QStringLiteral("https://staging.example"));
    // The trailing slash is dropped, because the API paths bring their own leading slash.
    EXPECT_EQ(FlavorConfigWrapper::baseUrlOverride(QStringLiteral("http://127.0.0.1:8080/")),
              QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(FlavorConfigWrapper::baseUrlOverride(QStringLiteral("http://localhost:8080")),
              QStringLiteral("http://localhost:8080"));
    EXPECT_TRUE(warnings.isEmpty());
    // Three reasons to refuse: plain http to a host that is not loopback, a loopback host with a
    // scheme other than http or https, and text that is no URL.
    for (const QString &refused : {QStringLiteral("http://secret-host.example"), QStringLiteral("ftp://127.0.0.1"),
                                   QStringLiteral("not a url")}) {
        // Cleared on each pass, so the count of 1 applies to this address alone.
        warnings.clear();
        EXPECT_EQ(FlavorConfigWrapper::baseUrlOverride(refused), std::nullopt);
        ASSERT_EQ(warnings.size(), 1);
        // The warning must not repeat the refused host. The size check above guarantees that there
        // is a first entry to read.
        EXPECT_FALSE(warnings.first().contains(QStringLiteral("secret-host")));
    }
    AppLogger::setListener({});
}

} // namespace
} // namespace tovrin
