/*
 * Checks how several load states fold into one, and how that result follows live database streams.
 * The stream test is one sequence in which each step starts from the state the last one left: both
 * streams deliver, the tasks query is made to fail, to work again and to fail once more, and then
 * its stream is dropped. The waits run the Qt event loop until the wanted state arrives or the
 * time limit passes.
 */
#include "core/db/app_db_fixture.h"
#include "core/widgets/load_state.h"
#include "support/patience.h"

#include <QTest>

#include <gtest/gtest.h>

using tovrin::LoadState;
using tovrin::StreamsLoad;
using namespace tovrin::db;
using namespace tovrin::db::test;

TEST(LoadStateCombine, FailedOverLoadingOverReady) {
    struct Case {
        // The list does not own its elements; their backing arrays live as long as `cases` because
        // they are written inside its initializer.
        std::initializer_list<LoadState::Value> parts;
        LoadState::Value expected;
    };
    const Case cases[] = {
        {{}, LoadState::Ready},
        {{LoadState::Ready, LoadState::Ready}, LoadState::Ready},
        {{LoadState::Ready, LoadState::Loading}, LoadState::Loading},
        {{LoadState::Loading, LoadState::Failed, LoadState::Ready}, LoadState::Failed},
        {{LoadState::Failed, LoadState::Loading}, LoadState::Failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoadState::combine(c.parts), c.expected);
}

namespace {

// Steps through SELECT * so that each row's columns are computed, virtual ones included. A
// COUNT(*) would not need the column values and so would miss the error planted below.
qint64 readEveryTaskRow(Connection &c) {
    qint64 n = 0;
    Statement s(c.handle(), QStringLiteral("SELECT * FROM tasks"));
    while (s.step())
        ++n;
    return n;
}

} // namespace

using StreamsLoadTest = AppDbFixture;

// Loading until every stream delivered, Failed while the last run of one failed, Ready again
// when it delivers, and a dropped stream no longer counts.
TEST_F(StreamsLoadTest, FollowsTheLastRunOfEveryStream) {
    auto db = open();
    exec(*db, QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                             "VALUES ('p1', 'AB', 'P', 1, 'active', 0, 0)"));
    // The planted column is computed per row, so the tasks query needs this row in order to fail.
    exec(*db, QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                             "created_at, updated_at) VALUES ('t1', 'p1', 1, 'abc', 'Task', 'todo', 'none', '/', 0, 0)"));
    StreamsLoad load;
    auto tasks = db->watch({QStringLiteral("tasks")}, &readEveryTaskRow);
    auto projects = db->watch({QStringLiteral("projects")}, [](Connection &c) {
        return integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM projects"))).value_or(-1);
    });
    load.watch(tasks.get());
    load.watch(projects.get());
    EXPECT_EQ(load.value(), LoadState::Loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.value() == LoadState::Ready; }, tovrin::test::kHangLimitMs));

    write(*db, [](Connection &c) {
        c.execute(QStringLiteral("UPDATE tasks SET title = 'Again'"));
        // The inner sum is the smallest 64-bit integer, and its absolute value,
        // 9223372036854775808, does not fit, so SQLite's abs() raises an overflow error when the
        // column is read.
        c.execute(QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.value() == LoadState::Failed; }, tovrin::test::kHangLimitMs));

    write(*db, [](Connection &c) {
        c.execute(QStringLiteral("ALTER TABLE tasks DROP COLUMN unreadable"));
        c.execute(QStringLiteral("UPDATE tasks SET title = 'Readable'"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.value() == LoadState::Ready; }, tovrin::test::kHangLimitMs));

    write(*db, [](Connection &c) {
        c.execute(QStringLiteral("UPDATE tasks SET title = 'Again'"));
        c.execute(QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.value() == LoadState::Failed; }, tovrin::test::kHangLimitMs));
    tasks.reset();
    // Read with no wait in between: dropping the stream has to change the result at once, leaving
    // only the projects stream, which has delivered.
    EXPECT_EQ(load.value(), LoadState::Ready) << "the failed stream was dropped";

    load.clear();
    auto fresh = db->watch({QStringLiteral("projects")}, [](Connection &) { return 0; });
    load.watch(fresh.get());
    EXPECT_EQ(load.value(), LoadState::Loading);
}
