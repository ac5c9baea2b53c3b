#include "core/network/api_failure.h"
#include "core/sync/sync_record.h"
#include "core/sync/sync_remote_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

TEST(SyncRecordJson, WritesKeysInWireOrderAndLeavesOutAbsentOnes) {
    SyncRecord live{QStringLiteral("task"), QStringLiteral("t1"), 3,
                    QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC).toLocalTime(), std::nullopt,
                    QJsonObject{{QStringLiteral("title"), QStringLiteral("A")}}, std::nullopt};
    EXPECT_EQ(*live.toJsonBytes(),
              QByteArray(R"({"kind":"task","clientId":"t1","rev":3,"updatedAt":"2024-05-01T09:30:00.000Z","data":{"title":"A"}})"));

    SyncRecord gone = live;
    gone.deletedAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0, 1, 250), Qt::UTC);
    gone.projectId = QStringLiteral("p1");
    gone.data = {};
    EXPECT_EQ(*gone.toJsonBytes(),
              QByteArray(R"({"kind":"task","clientId":"t1","rev":3,"updatedAt":"2024-05-01T09:30:00.000Z",)"
                         R"("deletedAt":"2024-05-02T10:00:01.250Z","projectId":"p1","data":{}})"));
    // The object form carries the same content.
    EXPECT_EQ(QJsonDocument(gone.toJson()).object(), QJsonDocument::fromJson(*gone.toJsonBytes()).object());
}

TEST(SyncRecordJson, NonFiniteNumbersCannotBeWritten) {
    SyncRecord r{QStringLiteral("timeBlock"), QStringLiteral("b"), 1, QDateTime::currentDateTime(), std::nullopt,
                 QJsonObject{{QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN()}}, std::nullopt};
    EXPECT_FALSE(r.toJsonBytes().has_value());
    EXPECT_THROW(SyncClient::pushBody({r}), std::invalid_argument);
}

TEST(SyncRecordJson, ReadsLenientlyWhereTheFormatAllows) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const SyncRecord r = SyncRecord::fromJson(parse(R"({"kind":"task","clientId":"t1","deletedAt":"nope"})"));
    EXPECT_TRUE(r.fault.isEmpty());
    EXPECT_EQ(r.rev, 1);
    EXPECT_GE(r.updatedAt, before);
    EXPECT_FALSE(r.deletedAt.has_value());
    EXPECT_TRUE(r.data.isEmpty());
    EXPECT_FALSE(r.projectId.has_value());

    const SyncRecord t = SyncRecord::fromJson(
        parse(R"({"kind":"task","clientId":"t1","rev":4.9,"updatedAt":"2024-05-01T09:30:00.000Z","projectId":"p","data":null})"));
    EXPECT_EQ(t.rev, 4);
    EXPECT_EQ(t.updatedAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(syncWireTime(t.updatedAt), QStringLiteral("2024-05-01T09:30:00.000Z"));
    EXPECT_EQ(t.projectId, QStringLiteral("p"));
}

// A field of the wrong type makes that record faulty, kept as it arrived; it never fails the page.
TEST(SyncRecordJson, WrongTypedFieldsMakeOnlyThatRecordFaulty) {
    struct Case {
        const char *json;
        const char *fault;
    } cases[] = {
        {R"({"clientId":"t"})", "it has no kind"},
        {R"({"kind":"task"})", "it has no id"},
        {R"({"kind":1,"clientId":"t"})", "its kind is not text, it has no kind"},
        {R"({"kind":"task","clientId":"t","updatedAt":5})", "its time is not text"},
        {R"({"kind":"task","clientId":"t","deletedAt":true})", "its deletion time is not text"},
        {R"({"kind":"task","clientId":"t","projectId":7})", "its project is not text"},
        {R"({"kind":"task","clientId":"t","rev":"2"})", "its revision is not a number in range"},
        {R"({"kind":"task","clientId":"t","data":[1]})", "its content is not an object"},
        {R"({"kind":"task","clientId":"t","rev":-3})", "its revision is negative"},
        {R"({"kind":"task","clientId":"t","updatedAt":"garbage"})", "its time does not read as a time"},
        {R"({"kind":"task","clientId":"t","rev":4,"data":{"id":"t"}})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const SyncRecord r = SyncRecord::fromJson(parse(c.json));
        EXPECT_EQ(r.fault, QString::fromUtf8(c.fault));
        EXPECT_EQ(r.arrived, r.fault.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(parse(c.json)));
    }
    const SyncPullPage page = SyncPullPage::fromJson(parse(R"({"records":[{"kind":"task","clientId":"a","updatedAt":5},)"
                                                           R"({"kind":"task","clientId":"b"}]})"));
    ASSERT_EQ(page.records.size(), 2);
    EXPECT_FALSE(page.records[0].fault.isEmpty());
    EXPECT_TRUE(page.records[1].fault.isEmpty());
}

TEST(SyncPullPageJson, DefaultsAndHalfCursors) {
    const SyncPullPage empty = SyncPullPage::fromJson(QJsonObject{});
    EXPECT_TRUE(empty.records.isEmpty());
    EXPECT_FALSE(empty.cursor.has_value());
    EXPECT_FALSE(empty.hasMore);

    const SyncPullPage page = SyncPullPage::fromJson(parse(
        R"({"records":[{"kind":"project","clientId":"p"}],"cursor":{"since":"7","sinceId":"project/p"},"hasMore":true})"));
    ASSERT_EQ(page.records.size(), 1);
    EXPECT_EQ(page.cursor, (SyncCursor{QStringLiteral("7"), QStringLiteral("project/p")}));
    EXPECT_TRUE(page.hasMore);

    EXPECT_THROW(SyncPullPage::fromJson(parse(R"({"cursor":{"since":"7"}})")), ApiFormatError);
    EXPECT_THROW(SyncPullPage::fromJson(parse(R"({"records":1})")), ApiFormatError);
}

// An entry of a page that is no record is refused alone, kept as it arrived; two such entries
// without a kind or id stay two, and the good records around them are read as ever.
TEST(SyncPullPageJson, EntriesThatAreNoRecordAreRefusedEachOnItsOwn) {
    const SyncPullPage page = SyncPullPage::fromJson(
        parse(R"({"records":[{"kind":"project","clientId":"p"},5,null,"x",[],5,{"rev":2},{"rev":2}]})"));
    ASSERT_EQ(page.records.size(), 8);
    EXPECT_TRUE(page.records[0].fault.isEmpty());
    const char *arrived[] = {"5", "null", "\"x\"", "[]", "5", R"({"rev":2})", R"({"rev":2})"};
    QSet<QString> ids;
    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(page.records[i].fault.isEmpty());
        EXPECT_EQ(page.records[i].arrivedText(), QString::fromUtf8(arrived[i - 1]));
        EXPECT_TRUE(page.records[i].clientId.startsWith(QStringLiteral("unreadable-")));
        ids.insert(page.records[i].clientId);
    }
    EXPECT_EQ(ids.size(), 7) << "each unreadable entry is an entry of its own";
}

TEST(SyncPushOutcomeJson, StatusSetsAtMostOneFlag) {
    struct Case {
        const char *json;
        qint64 rev;
        bool applied, forbidden;
    } cases[] = {
        {R"({"clientId":"a","kind":"task","rev":2,"status":"applied"})", 2, true, false},
        {R"({"clientId":"a","kind":"task","rev":2,"status":"forbidden"})", 2, false, true},
        {R"({"clientId":"a","kind":"task","status":"stale"})", 0, false, false},
        {R"({"clientId":"a","kind":"task"})", 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const SyncPushOutcome o = SyncPushOutcome::fromJson(parse(c.json));
        EXPECT_EQ(o.rev, c.rev);
        EXPECT_EQ(o.applied, c.applied);
        EXPECT_EQ(o.forbidden, c.forbidden);
    }
}

} // namespace
} // namespace tovrin
