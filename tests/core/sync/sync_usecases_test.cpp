/*
 * Checks how sync records are ranked, ordered for applying, weighed and split into batches. The
 * tests build records in memory through one helper, pass them to the static functions of
 * SyncUsecases and compare the results as short labels or batch sizes. No database or server is
 * involved.
 */
#include "core/sync/sync_usecases.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// The timestamp is fixed, and a deletion is marked by setting deletedAt to it. A positive payload
// adds a note of that many characters, which gives the record its weight.
SyncRecord rec(const QString &kind, const QString &id, bool deletion = false, int payload = 0) {
    SyncRecord r;
    r.kind = kind;
    r.clientId = id;
    r.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    if (deletion)
        r.deletedAt = r.updatedAt;
    if (payload > 0)
        r.data.insert(QStringLiteral("notes"), QString(payload, u'x'));
    return r;
}

QStringList labels(const QList<SyncRecord> &records) {
    QStringList out;
    for (const SyncRecord &r : records)
        out << r.label() + (r.isDeletion() ? QStringLiteral("-") : QString());
    return out;
}

TEST(SyncUsecases, RanksAndOrders) {
    EXPECT_EQ(SyncUsecases::rank(u"project"), 0);
    EXPECT_EQ(SyncUsecases::rank(u"releaseNote"), 14);
    EXPECT_EQ(SyncUsecases::rank(u"gadget"), 15);
    // Input is deliberately shuffled. Live records come out parents first, with the unknown kind
    // "gadget" after the known ones; deletions follow in reverse, so task t2 goes before project
    // p2.
    const QList<SyncRecord> page{rec(QStringLiteral("task"), QStringLiteral("t")), rec(QStringLiteral("gadget"), QStringLiteral("g")),
                                 rec(QStringLiteral("task"), QStringLiteral("t2"), true),
                                 rec(QStringLiteral("project"), QStringLiteral("p2"), true),
                                 rec(QStringLiteral("project"), QStringLiteral("p"))};
    EXPECT_EQ(labels(SyncUsecases::deletesLast(SyncUsecases::inDependencyOrder(page))),
              (QStringList{"project/p", "task/t", "gadget/g", "task/t2-", "project/p2-"}));
}

TEST(SyncUsecases, BatchesByCountAndWeight) {
    QList<SyncRecord> heavy;
    for (int i = 0; i < 3; ++i)
        heavy << rec(QStringLiteral("task"), QString::number(i), false, 600000);
    const auto three = SyncUsecases::batch(heavy);
    ASSERT_EQ(three.size(), 3);

    // The oversized record travels alone instead of being dropped, and "a" and "b" are not joined
    // across it.
    QList<SyncRecord> mixed{rec(QStringLiteral("task"), QStringLiteral("a")), rec(QStringLiteral("task"), QStringLiteral("big"), false, 2000000),
                            rec(QStringLiteral("task"), QStringLiteral("b"))};
    QList<int> sizes;
    for (const auto &b : SyncUsecases::batch(mixed))
        sizes << int(b.size());
    EXPECT_EQ(sizes, (QList<int>{1, 1, 1}));

    QList<SyncRecord> many;
    // These records are light, so the count decides: 1001 split as 500, 500 and 1.
    for (int i = 0; i < 1001; ++i)
        many << rec(QStringLiteral("label"), QString::number(i));
    sizes.clear();
    for (const auto &b : SyncUsecases::batch(many))
        sizes << int(b.size());
    EXPECT_EQ(sizes, (QList<int>{500, 500, 1}));
    EXPECT_TRUE(SyncUsecases::batch({}).isEmpty());

    // JSON has no NaN, so such a record counts as a full batch.
    SyncRecord nan = rec(QStringLiteral("task"), QStringLiteral("n"));
    nan.data.insert(QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(SyncUsecases::weigh(nan), SyncUsecases::kBatchBytes);
}

} // namespace
} // namespace tovrin
