#include "sync_stand_in_fixture.h"

#include "core/network/api_failure.h"

namespace tovrin {
namespace {

using test::await;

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
    f.server.sync().setPageSize(2);

    auto verdicts = await(client.push({record(QStringLiteral("l1"), 2, 100), record(QStringLiteral("l2"), 1, 100),
                                       record(QStringLiteral("l3"), 1, 100)}));
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_TRUE(verdicts[0].applied);
    EXPECT_EQ(verdicts[0].rev, 2);
    // Older revision: stale; the same one again: applied (a retry after a lost reply).
    verdicts = await(client.push({record(QStringLiteral("l1"), 1, 500), record(QStringLiteral("l2"), 1, 100)}));
    EXPECT_FALSE(verdicts[0].applied || verdicts[0].forbidden);
    EXPECT_TRUE(verdicts[1].applied);

    SyncPullPage first = await(client.pull(std::nullopt));
    EXPECT_EQ(first.records.size(), 2);
    EXPECT_TRUE(first.hasMore);
    ASSERT_TRUE(first.cursor);
    SyncPullPage second = await(client.pull(first.cursor));
    EXPECT_EQ(second.records.size(), 1);
    EXPECT_FALSE(second.hasMore);
    EXPECT_TRUE(await(client.pull(second.cursor)).records.isEmpty());

    // Another account sees nothing of these.
    f.token = f.server.accounts().createAccount(QStringLiteral("other@example.com"), QStringLiteral("password-2"))
                  .value(QStringLiteral("accessToken")).toString();
    EXPECT_TRUE(await(client.pull(std::nullopt)).records.isEmpty());
    f.token = QStringLiteral("nonsense");
    try {
        await(client.pull(std::nullopt));
        ADD_FAILURE() << "pull without a valid token succeeded";
    } catch (const ApiFailure &failure) {
        EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    }
}

} // namespace
} // namespace tovrin
