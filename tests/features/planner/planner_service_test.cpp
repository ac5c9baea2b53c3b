/*
 * Runs the planner service against a real database and checks creating, reading, editing and
 * removing blocks, comparing what the service answers with what plain SQL finds in the table. Raw
 * UPDATE statements stand for what sync changes between two service calls. The fixture's clock
 * stands still unless a test moves it, so stamps can be compared exactly, and the first block a
 * test stores is b1. The edit tests depend on the order create, raw change, clock step, edit: the
 * edit must meet a row that differs from the one first created.
 */
#include "planner_store_fixture.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tovrin::test {

using PlannerServiceTest = PlannerStoreFixture;

TEST_F(PlannerServiceTest, CreateRefusesWhatTheRuleRefusesAndWritesNothing) {
    struct Case {
        const char *name;
        QSet<int> days;
        qint64 start, end;
        QString project;
    };
    // Each row breaks one condition and keeps the others valid. Minutes count from midnight: 540
    // is 9:00 and 1441 is one minute beyond the day's last allowed end.
    const Case refused[] = {{"no weekday", {}, 540, 660, "p1"},
                            {"empty span", {1}, 600, 600, "p1"},
                            {"past midnight", {1}, 540, 1441, "p1"},
                            {"no such project", {1}, 540, 660, "nope"}};
    for (const Case &c : refused)
        EXPECT_EQ(await(service->create(c.project, c.days, c.start, c.end, QDate(2026, 4, 27), std::nullopt)), std::nullopt)
            << c.name;
    EXPECT_EQ(rows(), 0);
    // The full day from 0 to 1440 is still accepted, which fixes the upper bound at 1440
    // inclusive.
    EXPECT_TRUE(await(service->create("p1", {1}, 0, 1440, QDate(2026, 4, 27), std::nullopt)).has_value());
}

// A block row from a newer device that this version cannot read (here a minute that is no number)
// is left out of the planner's lists with a warning; the other blocks still come.
// A block whose start is no number fails every read of the plan, never a plan one block short.
TEST_F(PlannerServiceTest, ABlockRowThatCannotBeReadFailsEveryReadOfThePlan) {
    ASSERT_TRUE(await(service->create("p1", {1}, 540, 660, QDate(2026, 4, 27), std::nullopt)));
    ASSERT_TRUE(await(service->create("p1", {2}, 600, 660, QDate(2026, 4, 27), std::nullopt)));
    // Only b1 is spoilt and b2 stays readable, so a read that dropped the bad row would give one
    // block instead of an error.
    exec(*db, "UPDATE time_blocks SET start_minute = 'soon' WHERE id = 'b1'");
    EXPECT_THROW(all(), db::NumberFormatError);
    const auto stream = service->watchAll();
    QSignalSpy failed(stream.get(), &db::QueryStreamBase::failed);
    // The wait counts only signals that arrive while it runs, so the failure has to come from the
    // event loop after the spy is attached.
    ASSERT_TRUE(failed.wait(kHangLimitMs));
    EXPECT_FALSE(stream->hasValue());

    exec(*db, "UPDATE time_blocks SET start_minute = 540 WHERE id = 'b1'");
    // The repaired row may already have arrived. Waiting then would time out, because a spy's wait
    // does not count earlier signals. The stream that failed recovers by itself and need not be
    // opened again.
    if (!stream->hasValue()) {
        ASSERT_TRUE(QSignalSpy(stream.get(), &db::QueryStreamBase::changed).wait(kHangLimitMs));
    }
    EXPECT_EQ(stream->value()->size(), 2);
    EXPECT_EQ(all().size(), 2);
}

TEST_F(PlannerServiceTest, ACreatedBlockIsStoredWithItsDefaults) {
    const auto block = await(service->create("p1", {1, 3}, 540, 660, QDate(2026, 4, 27), QDate(2026, 5, 27)));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->id(), "b1");
    // Weekday d sets bit d - 1, so Monday and Wednesday give 1 + 4 = 5.
    EXPECT_EQ(block->weekdayMask(), 5);
    // Key and colour are those of the fixture's project row; the create call passes only the
    // project's id.
    EXPECT_EQ(block->projectKey(), "TVK");
    EXPECT_EQ(block->projectColor(), 4281558681u);
    const QList<PlannedBlock> stored = all();
    ASSERT_EQ(stored.size(), 1);
    // No offsets were passed to create, so 10 and 0 are the defaults a new block gets.
    EXPECT_EQ(stored[0].reminderOffsets, (QList<int>{10, 0}));
    EXPECT_EQ(stored[0].block.title(), std::nullopt);
    EXPECT_EQ(stored[0].block.startsOn(), moment(2026, 4, 27));
    EXPECT_EQ(stored[0].block.endsOn(), moment(2026, 5, 27));
    EXPECT_EQ(count(*db, "SELECT count(*) FROM time_blocks WHERE created_at = updated_at AND created_at = ?",
                    {db::toSql(now)}),
              1);
}

TEST_F(PlannerServiceTest, AnEditWritesOnlyTheGivenScheduleColumnsAndStampsThem) {
    const auto block = await(service->create("p1", {1}, 540, 660, QDate(2026, 4, 27), std::nullopt));
    ASSERT_TRUE(block);
    // A title, offsets and an end time that sync brought meanwhile.
    exec(*db, "UPDATE time_blocks SET title = 'Deep work', reminder_offsets = '15', end_minute = 720 WHERE id = 'b1'");
    // An hour's step makes the edit's stamp differ from the one set at creation.
    now = now.addSecs(3600);
    // Fields left out keep their stored value: the end stays at the synced 720 and does not return
    // to the 660 of the created block.
    ASSERT_TRUE(await(service->editSchedule("b1", {.startMinute = 600,
                                                   .weekdayMask = 2,
                                                   .endsOn = std::optional<QDateTime>(moment(2026, 4, 28))})));
    const QList<PlannedBlock> stored = all();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].block.startMinute(), 600);
    EXPECT_EQ(stored[0].block.endMinute(), 720);
    EXPECT_EQ(stored[0].block.weekdayMask(), 2);
    EXPECT_EQ(stored[0].block.startsOn(), moment(2026, 4, 27));
    EXPECT_EQ(stored[0].block.endsOn(), moment(2026, 4, 28));
    EXPECT_EQ(stored[0].block.title(), "Deep work");
    EXPECT_EQ(stored[0].reminderOffsets, QList<int>{15});
    EXPECT_EQ(count(*db, "SELECT count(*) FROM time_blocks WHERE updated_at = ?", {db::toSql(now)}), 1);

    // A given but empty end date clears the column, while a field left out would keep 28 April.
    ASSERT_TRUE(await(service->editSchedule("b1", {.endsOn = std::optional<QDateTime>()})));
    EXPECT_EQ(all()[0].block.endsOn(), std::nullopt);

    exec(*db, "UPDATE time_blocks SET reminder_offsets = '' WHERE id = 'b1'");
    EXPECT_TRUE(all()[0].reminderOffsets.isEmpty());
    await(service->remove("b1"));
    EXPECT_EQ(rows(), 0);
}

// The block rule holds for the row as the edit leaves it, with what sync changed meanwhile.
TEST_F(PlannerServiceTest, AnEditThatWouldBreakTheBlockRuleWritesNothing) {
    // A single changed field is checked against the stored one of its pair: 750 lies past the
    // synced end 720, and 500 lies before the stored start 540.
    struct Case {
        const char *name;
        BlockScheduleChanges changes;
    };
    // Stored 9:00–12:00 on Monday after sync moved the end from 11:00.
    const Case refused[] = {{"start after the synced end", {.startMinute = 750}},
                            {"end before the start", {.endMinute = 500}},
                            {"no weekday", {.weekdayMask = 0}},
                            {"past midnight", {.endMinute = 1441}}};
    ASSERT_TRUE(await(service->create("p1", {1}, 540, 660, QDate(2026, 4, 27), std::nullopt)));
    exec(*db, "UPDATE time_blocks SET end_minute = 720");
    // With the clock moved on, even a write that put back the same values would show, because
    // updated_at would then equal now.
    now = now.addSecs(3600);
    for (const Case &c : refused) {
        EXPECT_FALSE(await(service->editSchedule("b1", c.changes))) << c.name;
        EXPECT_EQ(count(*db, "SELECT count(*) FROM time_blocks WHERE start_minute = 540 AND end_minute = 720 "
                             "AND weekday_mask = 1 AND updated_at <> ?", {db::toSql(now)}), 1) << c.name;
    }
    // An id with no row is answered with false, like a refused edit.
    EXPECT_FALSE(await(service->editSchedule("gone", {.startMinute = 600})));
    // The start moves within the synced end: allowed although the opened end was 11:00.
    EXPECT_TRUE(await(service->editSchedule("b1", {.startMinute = 690})));
}

} // namespace tovrin::test
