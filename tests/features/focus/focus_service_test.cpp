/*
 * Checks the focus service and its repository against a database, then the arithmetic and equality
 * of WorkSession without one. The service allows for several running sessions, because sync can
 * bring some from other devices: start closes all of them, while stop ends only the latest. Either
 * way, a session shorter than a minute is deleted instead of stored. Readers get sessions by
 * single queries or by streams that deliver again after each change, and a row that cannot be read
 * makes both fail.
 */
#include "focus_fixtures.h"
#include "support/patience.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;

class FocusServiceTest : public FocusStoreFixture {};

TEST_F(FocusServiceTest, StopKeepsASessionOfAMinuteOrMoreAndDeletesAShorterOne) {
    struct Case {
        qint64 lengthMs;
        bool kept;
    };
    // The limit is tested at the millisecond: 59'999 is still deleted and 60'000 is kept, so the
    // length is not rounded to seconds before it is compared.
    for (const Case &c : {Case{59'900, false}, Case{59'999, false}, Case{60'000, true}, Case{61'500, true}}) {
        SCOPED_TRACE(c.lengthMs);
        // Each case starts from an empty table, so the row count below speaks of this session
        // alone.
        exec(*db, QStringLiteral("DELETE FROM work_sessions"));
        const WorkSession started = await(service->start(QStringLiteral("p1"), QStringLiteral("TVK"),
                                                         QStringLiteral("Project TVK"), QStringLiteral("t1")));
        // The end time is passed in, so now stays put and remains the start from which the
        // expected end is worked out.
        const std::optional<WorkSession> stopped = await(service->stop(now.addMSecs(c.lengthMs)));
        // The return value tells the caller which happened: a session when it was kept, nothing
        // when it was too short.
        EXPECT_EQ(stopped.has_value(), c.kept);
        EXPECT_EQ(rowCount(), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(stopped->id(), started.id());
            // The returned session still carries the milliseconds, while the stored one does not:
            // for 61'500 the first ends 61.5 seconds after now and the second 61.
            EXPECT_EQ(stopped->endedAt(), now.addMSecs(c.lengthMs));
            const QList<WorkSession> stored = all();
            ASSERT_EQ(stored.size(), 1);
            // The database keeps whole seconds.
            EXPECT_EQ(stored.first().endedAt(), now.addSecs(c.lengthMs / 1000));
            EXPECT_EQ(stored.first().taskId(), QStringLiteral("t1"));
            EXPECT_EQ(stored.first().projectKey(), QStringLiteral("TVK"));
            EXPECT_EQ(stored.first().projectName(), QStringLiteral("Project TVK"));
        }
    }
}

TEST_F(FocusServiceTest, StopWithNothingRunningReturnsNothingAndWritesNothing) {
    // A finished session is in the table, so a stop that merely took the latest row would
    // overwrite its end.
    put(session(QStringLiteral("done"), QStringLiteral("p1"), now.addSecs(-3600), now.addSecs(-600)));
    EXPECT_FALSE(await(service->stop()).has_value());
    EXPECT_EQ(all().first().endedAt(), now.addSecs(-600));
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(FocusServiceTest, StartEndsTheRunningSessionAtTheNewStartOrDropsItWhenShort) {
    await(service->start(QStringLiteral("p1"), QStringLiteral("TVK"), QStringLiteral("Project TVK"), std::nullopt));
    // The first session is 30 seconds old when the second starts, so it falls under the same
    // one-minute rule as a stop.
    now = now.addSecs(30);
    await(service->start(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Project OTH"), std::nullopt));
    EXPECT_THAT(idsOf(all()), ElementsAre(QStringLiteral("s2"))) << "a 30-second session leaves no trace";

    now = now.addSecs(600);
    const WorkSession third =
        await(service->start(QStringLiteral("p1"), QStringLiteral("TVK"), QStringLiteral("Project TVK"), QStringLiteral("t9")));
    const QList<WorkSession> stored = all();
    // The dropped session had taken the id s1, and ids are not handed out again, so the new
    // session is s3.
    ASSERT_THAT(idsOf(stored), ElementsAre(QStringLiteral("s2"), QStringLiteral("s3")));
    EXPECT_EQ(stored[0].endedAt(), now) << "the old one ends exactly at the new start";
    EXPECT_TRUE(stored[1].isRunning());
    // What start returns equals what a later read gives, so a caller can use it without reading
    // the row again.
    EXPECT_EQ(stored[1], third);
    EXPECT_EQ(await(repository->findRunning()), third);
}

TEST_F(FocusServiceTest, StartClosesEveryRunningSessionIncludingOnesThatArrivedBySync) {
    // Three devices each left a session running.
    put(session(QStringLiteral("a"), QStringLiteral("p1"), now.addSecs(-7200)));
    put(session(QStringLiteral("b"), QStringLiteral("p2"), now.addSecs(-3600)));
    put(session(QStringLiteral("c"), QStringLiteral("p1"), now.addSecs(-3570)));

    // Each running session ends where the next newer one began, and the newest ends now. So a runs
    // from -7200 to -3600 seconds and is kept, b from -3600 to -3570 is only 30 seconds long, and
    // c from -3570 to now is kept.
    await(service->start(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Project OTH"), std::nullopt));

    const QList<WorkSession> stored = all();
    ASSERT_THAT(idsOf(stored), ElementsAre(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("s1")))
        << "b would have ended 30 s after it began, where c began: dropped";
    // This end stays at the start of b although b itself is deleted; the gap of 30 seconds is not
    // given to a.
    EXPECT_EQ(stored[0].endedAt(), now.addSecs(-3600)) << "a ends where the next newer session began";
    EXPECT_EQ(stored[1].endedAt(), now);
    EXPECT_TRUE(stored[2].isRunning());
    // Whatever was running before, exactly one session runs after a start.
    EXPECT_EQ(await(repository->findAllRunning()).size(), 1);
}

TEST_F(FocusServiceTest, StopEndsOnlyTheLatestOfTwoSyncedRunningSessions) {
    put(session(QStringLiteral("early"), QStringLiteral("p1"), now.addSecs(-7200)));
    put(session(QStringLiteral("late"), QStringLiteral("p2"), now.addSecs(-3600)));
    // When several sessions run, the one with the latest start is taken as the running one.
    EXPECT_EQ(await(repository->findRunning())->id(), QStringLiteral("late"));

    const std::optional<WorkSession> stopped = await(service->stop());
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->id(), QStringLiteral("late"));
    // The older session is left untouched, so it becomes the running one, and another stop would
    // be needed to end it.
    EXPECT_EQ(await(repository->findRunning())->id(), QStringLiteral("early"));
}

// A session belongs to the range when it starts before the end and ends after the start. One that
// only touches a bound shares no time with the range, so endsAtFrom and startsAtTo are left out,
// while a single second inside is enough.
TEST_F(FocusServiceTest, FetchBetweenHasStrictBoundsAndReturnsOverlappingSessions) {
    const QDateTime from = local(2025, 3, 5);
    const QDateTime to = from.addDays(1);
    put(session(QStringLiteral("endsAtFrom"), QStringLiteral("p1"), from.addSecs(-3600), from));
    put(session(QStringLiteral("startsAtTo"), QStringLiteral("p1"), to, to.addSecs(3600)));
    put(session(QStringLiteral("acrossFrom"), QStringLiteral("p1"), from.addSecs(-1800), from.addSecs(1200)));
    put(session(QStringLiteral("inside"), QStringLiteral("p2"), from.addSecs(3600), from.addSecs(7200)));
    put(session(QStringLiteral("endsJustAfterFrom"), QStringLiteral("p1"), from.addSecs(-60), from.addSecs(1)));
    // It began 25 hours before the range and has no end, so it reaches into the range however
    // early it started.
    put(session(QStringLiteral("runningFromBefore"), QStringLiteral("p1"), from.addSecs(-90'000)));
    put(session(QStringLiteral("startsJustBeforeTo"), QStringLiteral("p2"), to.addSecs(-1), to.addSecs(600)));

    // The result is ordered by start time, oldest first, and not in the order of insertion.
    EXPECT_THAT(idsOf(await(service->between(from, to))),
                ElementsAre(QStringLiteral("runningFromBefore"), QStringLiteral("acrossFrom"),
                            QStringLiteral("endsJustAfterFrom"), QStringLiteral("inside"),
                            QStringLiteral("startsJustBeforeTo")));
}

TEST_F(FocusServiceTest, DeletingAProjectTakesItsSessionsAndTheRunningStreamEmpties) {
    put(session(QStringLiteral("old"), QStringLiteral("p1"), now.addSecs(-7200), now.addSecs(-3600)));
    await(service->start(QStringLiteral("p1"), QStringLiteral("TVK"), QStringLiteral("Project TVK"), std::nullopt));

    const auto running = service->watchRunning();
    // The spy must be connected before the event loop runs, or the first delivery could pass
    // unseen.
    QSignalSpy spy(running.get(), &db::QueryStreamBase::changed);
    ASSERT_TRUE(spy.wait(kHangLimitMs));
    // Two layers of optional: the outer one says whether the stream has delivered yet, the inner
    // one whether a session is running.
    ASSERT_TRUE(running->value().has_value());
    EXPECT_TRUE(running->value()->has_value());

    // Only the project row is deleted; its finished and its running session must go with it, and
    // the stream on running sessions must notice.
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_TRUE(spy.wait(kHangLimitMs));
    // The stream still holds a value, and that value now says that nothing is running.
    EXPECT_FALSE(running->value()->has_value());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(await(service->stop()).has_value());
}

TEST_F(FocusServiceTest, WatchAllDeliversEverySessionLatestFirstAfterEachChange) {
    const auto stream = service->watchAll();
    QSignalSpy spy(stream.get(), &db::QueryStreamBase::changed);
    ASSERT_TRUE(spy.wait(kHangLimitMs));
    EXPECT_TRUE(stream->value()->isEmpty());

    put(session(QStringLiteral("a"), QStringLiteral("p1"), now.addSecs(-7200), now.addSecs(-3600)));
    put(session(QStringLiteral("b"), QStringLiteral("p2"), now.addSecs(-600)));
    // Two writes may arrive as one change or as two, so the loop waits for the content and not for
    // a number of signals.
    while (stream->value()->size() < 2)
        ASSERT_TRUE(spy.wait(kHangLimitMs));
    // The stream lists the latest start first, the reverse of the order in which a range is
    // returned.
    EXPECT_THAT(idsOf(*stream->value()), ElementsAre(QStringLiteral("b"), QStringLiteral("a")));
    EXPECT_EQ(stream->value()->first().projectKey(), QStringLiteral("OTH"));
}

// A session row whose start or end is no time (a damaged file, another writer) fails every read
// that meets it, the day's range included, instead of being left out of it; the stream says so
// and delivers again once the value is put back.
TEST_F(FocusServiceTest, SessionRowsThatCannotBeReadFailEveryReadThatMeetsThem) {
    put(session(QStringLiteral("a"), QStringLiteral("p1"), now.addSecs(-7200), now.addSecs(-3600)));
    put(session(QStringLiteral("b"), QStringLiteral("p2"), now.addSecs(-600)));
    const auto stream = service->watchAll();
    QSignalSpy changed(stream.get(), &db::QueryStreamBase::changed);
    QSignalSpy failed(stream.get(), &db::QueryStreamBase::failed);
    // The first value may already be there, in which case no further signal would come and a plain
    // wait would run into its limit.
    ASSERT_TRUE(stream->hasValue() || changed.wait(kHangLimitMs));
    const QDateTime dayStart = now.addSecs(-86400);
    const QDateTime dayEnd = now.addSecs(86400);
    // SQLite can keep text in a column meant for numbers when the text is no number, and it does
    // not convert a blob even if its bytes look like one. The cases cover both columns, an ended
    // and a running session, and both kinds of wrong value.
    for (const char *breaking : {"UPDATE work_sessions SET ended_at = 'later' WHERE id = 'a'",
                                 "UPDATE work_sessions SET started_at = 'yesterday' WHERE id = 'a'",
                                 "UPDATE work_sessions SET started_at = CAST('1' AS BLOB) WHERE id = 'b'"}) {
        SCOPED_TRACE(breaking);
        // Forgets the failures of the previous case, so that the check below can be met only by
        // this one.
        failed.clear();
        exec(*db, QString::fromLatin1(breaking));
        EXPECT_THROW(all(), db::UnreadableValueError);
        EXPECT_THROW(await(service->between(dayStart, dayEnd)), db::UnreadableValueError) << "not left out of the day";
        // The failure may already have been signalled during the reads above, so the wait applies
        // only if none has been recorded yet.
        ASSERT_TRUE(!failed.isEmpty() || failed.wait(kHangLimitMs));

        // Restores both rows whichever was broken, in one write, so the stream does not see a
        // table that is only half mended.
        write(*db, [this](db::Connection &c) {
            c.execute(QStringLiteral("UPDATE work_sessions SET started_at = ?, ended_at = ? WHERE id = 'a'"),
                      {db::toSql(now.addSecs(-7200)), db::toSql(now.addSecs(-3600))});
            c.execute(QStringLiteral("UPDATE work_sessions SET started_at = ? WHERE id = 'b'"), {db::toSql(now.addSecs(-600))});
        });
        // The stream must survive its failure: the same object delivers again without being opened
        // anew.
        ASSERT_TRUE(changed.wait(kHangLimitMs));
        EXPECT_EQ(stream->value()->size(), 2);
        EXPECT_EQ(all().size(), 2);
    }
}

TEST_F(FocusServiceTest, StartForAProjectDeletedMeanwhileFailsAndLeavesNothing) {
    // No project has this id, so the session cannot be stored. The caller gets an exception, and
    // the table must stay empty instead of keeping a session without a project.
    EXPECT_THROW(await(service->start(QStringLiteral("gone"), QStringLiteral("GON"), QStringLiteral("Gone"),
                                      std::nullopt)),
                 std::exception);
    EXPECT_EQ(rowCount(), 0);
}

TEST(WorkSessionTest, ElapsedAndMinutesTruncateAndNeverGoBelowZero) {
    const QDateTime start = local(2025, 3, 5, 9, 0);
    struct Case {
        std::optional<QDateTime> end;
        QDateTime now;
        qint64 minutes;
    };
    const Case cases[] = {
        {std::nullopt, start.addSecs(90), 1},                  // running: up to now
        {std::nullopt, start.addSecs(120), 2},
        {start.addSecs(3599), start.addDays(3), 59},           // ended: now plays no part
        {start.addSecs(-600), start, 0},                       // an end before the start, from sync
        {std::nullopt, start.addSecs(-30), 0},                 // a start in this device's future
        {std::nullopt, start.addSecs(100 * 3600), 6000},
    };
    // Minutes are whole minutes cut downwards: 90 seconds give 1, 3599 give 59 and 360000 give
    // 6000. Where the end or now lies before the start, the length is held at zero instead of
    // going negative.
    for (const Case &c : cases) {
        const WorkSession s = session(QStringLiteral("x"), QStringLiteral("p1"), start, c.end);
        EXPECT_EQ(s.minutes(c.now), c.minutes) << c.now.toString(Qt::ISODate).toStdString();
        // The elapsed time is checked apart from the minutes, because a length of less than a
        // minute below zero would also come out as 0 minutes when divided.
        EXPECT_GE(s.elapsed(c.now).count(), 0);
    }
}

TEST(WorkSessionTest, EqualityCoversIdTimesAndTaskOnly) {
    const QDateTime start = local(2025, 3, 5, 9, 0);
    const WorkSession a = session(QStringLiteral("x"), QStringLiteral("p1"), start, start.addSecs(600), QStringLiteral("t"));
    WorkSession::Fields other = a.fields();
    // All three project fields are changed while id, times and task stay, so the copy must remain
    // equal to the original.
    other.projectId = QStringLiteral("p2");
    other.projectKey = QStringLiteral("OTH");
    other.projectName = QStringLiteral("Other");
    EXPECT_EQ(a, WorkSession(other));
    // Equal sessions must have equal hashes, or they would be treated as different keys in a QHash
    // or QSet.
    EXPECT_EQ(qHash(a), qHash(WorkSession(other)));
    // One second of difference in the end is enough to make two sessions unequal.
    EXPECT_NE(a, a.copyWith(start.addSecs(601)));
    // Starts again from the original fields, so that the missing task is the only difference left.
    other = a.fields();
    other.taskId.reset();
    EXPECT_NE(a, WorkSession(other));
}
