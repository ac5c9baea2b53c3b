#include "sync_stand_in_fixture.h"

#include "core/network/api_failure.h"
#include "support/patience.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace tovrin {
namespace {

using test::await;

// rev and secs are set separately so that a test can let them disagree, an older revision with a
// later time.
SyncRecord record(const QString &id, qint64 rev, qint64 secs) {
    SyncRecord r;
    r.kind = QStringLiteral("label");
    r.clientId = id;
    r.rev = rev;
    r.updatedAt = QDateTime::fromSecsSinceEpoch(secs);
    r.data = QJsonObject{{QStringLiteral("id"), id}};
    return r;
}

TEST(StandInSyncRoutes, KeepRecordsPerAccountWithTheWinRuleAndAWholeCursor) {
    test::SyncAccountFixture f;
    auto a = f.device(QStringLiteral("a"), false);
    SyncClient client(a.api);
    // Three records at two a page force a second pull: 2 with hasMore set, then 1 without.
    f.server.sync().setPageSize(2);

    auto verdicts = await(client.push({record(QStringLiteral("l1"), 2, 100), record(QStringLiteral("l2"), 1, 100),
                                       record(QStringLiteral("l3"), 1, 100)}));
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_TRUE(verdicts[0].applied);
    EXPECT_EQ(verdicts[0].rev, 2);
    // Older revision: stale; the same one again: applied (a retry after a lost reply).
    verdicts = await(client.push({record(QStringLiteral("l1"), 1, 500), record(QStringLiteral("l2"), 1, 100)}));
    // The later time of l1 (500 against 100) does not save it, since its revision is 1 against 2.
    // With forbidden unset too, the verdict reads as stale, not as refused.
    EXPECT_FALSE(verdicts[0].applied || verdicts[0].forbidden);
    EXPECT_TRUE(verdicts[1].applied);

    SyncPullPage first = await(client.pull(std::nullopt));
    EXPECT_EQ(first.records.size(), 2);
    EXPECT_TRUE(first.hasMore);
    ASSERT_TRUE(first.cursor);
    SyncPullPage second = await(client.pull(first.cursor));
    EXPECT_EQ(second.records.size(), 1);
    EXPECT_FALSE(second.hasMore);
    // The last cursor covers all that was delivered, so pulling from it again brings nothing
    // twice.
    EXPECT_TRUE(await(client.pull(second.cursor)).records.isEmpty());

    // Another account sees nothing of these.
    f.token = f.server.accounts().createAccount(QStringLiteral("other@example.com"), QStringLiteral("password-2"))
                  .value(QStringLiteral("accessToken")).toString();
    // The client is the same as before; its requests carry f.token as it stands when they are
    // sent. Pulling from the start rules out that an old cursor hides the records.
    EXPECT_TRUE(await(client.pull(std::nullopt)).records.isEmpty());
    f.token = QStringLiteral("nonsense");
    try {
        await(client.pull(std::nullopt));
        ADD_FAILURE() << "pull without a valid token succeeded";
    } catch (const ApiFailure &failure) {
        EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    }
}

// One request to the stand-in as curl sends it: the status and the body as they came.
std::pair<int, QByteArray> rawCall(const test::StandInServer &server, const QByteArray &verb, const QString &pathAndQuery,
                                   const QByteArray &body = {}, const QString &token = {}) {
    // Declared before the reply, so the reply is deleted first. The manager is its parent and
    // would otherwise delete it before the unique_ptr does.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseUrl() + pathAndQuery));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, body));
    // Turns the event loop, which the reply needs to finish. On a timeout the status is 0, which
    // no HTTP answer carries, so a comparison with a real status fails.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, tovrin::test::kHangLimitMs))
        return {0, {}};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

TEST(StandInSyncRoutes, AHandedPageAnswersOneNextPullAsItIsAndOnlyForTheAccountNamed) {
    test::SyncAccountFixture f;
    auto a = f.device(QStringLiteral("a"), false, true);
    auto b = f.device(QStringLiteral("b"), false, true);
    await(SyncClient(a.api).push({record(QStringLiteral("l1"), 1, 100)}));
    const QString other = f.server.accounts()
                              .createAccount(QStringLiteral("other@example.com"), QStringLiteral("password-2"))
                              .value(QStringLiteral("accessToken"))
                              .toString();
    const QString pull = QStringLiteral("/api/v1/tovrin/sync/pull");
    const auto pulled = [&](const QString &token) { return rawCall(f.server, "GET", pull, {}, token); };
    // Counts the records in a pull. A body that is no JSON also counts as 0, so handed pages are
    // compared as bytes through pulled instead.
    const auto ownRecords = [&](const QString &token) {
        return QJsonDocument::fromJson(pulled(token).second).object().value(QStringLiteral("records")).toArray().size();
    };
    // A number, a null, a text, a list and a record with a negative revision: the server must pass
    // them on without judging them.
    const QByteArray page = R"({"records": [5, null, "x", [], {"clientId": "c1", "rev": -3, "data": {}}], "cursor": null})";
    const QString hand = QStringLiteral("/standin/sync/next-pull");

    // Kept for the account named: this account's devices pull as ever, the other's next pull
    // takes the page byte for byte, and its pull after that is its own again.
    EXPECT_EQ(rawCall(f.server, "POST", hand + QStringLiteral("?email=other@example.com"), page).first, 200);
    // This account pulls first and still gets l1, so its pull does not use up the page kept for
    // the other.
    EXPECT_EQ(ownRecords(a.ownToken), 1);
    EXPECT_EQ(pulled(other), std::make_pair(200, page));
    EXPECT_EQ(ownRecords(other), 0);

    // Unnamed: the next device to pull takes it, and only that pull.
    ASSERT_EQ(rawCall(f.server, "POST", hand, "no JSON at all").first, 200);
    EXPECT_EQ(pulled(b.ownToken), std::make_pair(200, QByteArray("no JSON at all")));
    // Device b shares the account of a, so once the page is used up it sees the one record a
    // pushed.
    EXPECT_EQ(ownRecords(b.ownToken), 1);
    EXPECT_EQ(ownRecords(a.ownToken), 1);

    // Withdrawn before any pull; an unknown address and an empty page are refused.
    ASSERT_EQ(rawCall(f.server, "POST", hand, page).first, 200);
    // Taking the page back before a pull leaves nothing to hand out, and the next pull is an
    // ordinary one.
    EXPECT_EQ(rawCall(f.server, "DELETE", hand).first, 200);
    EXPECT_EQ(ownRecords(a.ownToken), 1);
    EXPECT_EQ(rawCall(f.server, "POST", hand + QStringLiteral("?email=nobody@example.com"), page).first, 404);
    EXPECT_EQ(rawCall(f.server, "POST", hand, {}).first, 400);
    // Neither refused request left a page behind: the pull still answers with the account's one
    // record.
    EXPECT_EQ(ownRecords(a.ownToken), 1);
}

} // namespace
} // namespace tovrin
