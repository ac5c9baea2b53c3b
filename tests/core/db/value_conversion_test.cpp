#include "db_fixture.h"

#include "support/stored_clock.h"
#include "support/zone_guard.h"

#include <sqlite3.h>

namespace tovrin::db::test {
namespace {

// Reading goes by the stored value's own type, never by SQLite's coercion.
TEST(ValueConversion, ReadingByColumnType) {
    enum Outcome { Ok, NumberFormat, Unreadable };
    struct Case {
        const char *label;
        SqlValue stored;
        ValueType type;
        Outcome outcome;
        SqlValue expected; // for Ok: the read value as written back
    } cases[] = {
        {"integer kept", qint64(42), ValueType::Integer, Ok, qint64(42)},
        {"real truncated", 12.9, ValueType::Integer, Ok, qint64(12)},
        {"negative real truncated toward zero", -12.9, ValueType::Integer, Ok, qint64(-12)},
        {"decimal text parsed", QStringLiteral("-17"), ValueType::Integer, Ok, qint64(-17)},
        {"text with trailing letters", QStringLiteral("12abc"), ValueType::Integer, NumberFormat, {}},
        {"text with blank", QStringLiteral(" 12"), ValueType::Integer, NumberFormat, {}},
        {"empty text", QString(), ValueType::Integer, NumberFormat, {}},
        {"hex text", QStringLiteral("0x10"), ValueType::Integer, NumberFormat, {}},
        {"beyond 64 bits", QStringLiteral("9223372036854775808"), ValueType::Integer, NumberFormat, {}},
        {"64-bit minimum", QStringLiteral("-9223372036854775808"), ValueType::Integer, Ok,
         qint64(std::numeric_limits<qint64>::min())},
        {"huge real", 1e300, ValueType::Integer, NumberFormat, {}},
        {"blob", QByteArray("12"), ValueType::Integer, NumberFormat, {}},
        {"integer in text column", qint64(42), ValueType::Text, Ok, QStringLiteral("42")},
        {"real in text column", 2.5, ValueType::Text, Ok, QStringLiteral("2.5")},
        {"blob in text column", QByteArray("hello"), ValueType::Text, Unreadable, {}},
        {"blob in boolean column", QByteArray("1"), ValueType::Boolean, NumberFormat, {}},
        {"blob in date-time column", QByteArray("1700000000"), ValueType::DateTime, NumberFormat, {}},
        {"word in date-time column", QStringLiteral("yesterday"), ValueType::DateTime, NumberFormat, {}},
        {"text kept", QStringLiteral("hello"), ValueType::Text, Ok, QStringLiteral("hello")},
        {"boolean zero", qint64(0), ValueType::Boolean, Ok, qint64(0)},
        {"boolean other value", qint64(7), ValueType::Boolean, Ok, qint64(1)},
        {"boolean text zero", QStringLiteral("0"), ValueType::Boolean, Ok, qint64(0)},
        {"boolean word", QStringLiteral("true"), ValueType::Boolean, NumberFormat, {}},
        {"date-time seconds", qint64(1'700'000'000), ValueType::DateTime, Ok, qint64(1'700'000'000)},
        {"date-time digits text", QStringLiteral("1700000000"), ValueType::DateTime, Ok, qint64(1'700'000'000)},
        {"date-time iso text", QStringLiteral("2024-01-01T00:00:00"), ValueType::DateTime, NumberFormat, {}},
        {"date-time before 1970", qint64(-86'400), ValueType::DateTime, Ok, qint64(-86'400)},
        {"date-time at the largest integer", qint64(std::numeric_limits<qint64>::max()), ValueType::DateTime, Unreadable, {}},
        {"date-time at the smallest integer", qint64(std::numeric_limits<qint64>::min()), ValueType::DateTime, Unreadable, {}},
        {"date-time beyond the dates as digits", QStringLiteral("9000000000000000000"), ValueType::DateTime, Unreadable, {}},
        {"date-time beyond the dates as a real", 9e18, ValueType::DateTime, Unreadable, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        try {
            SqlValue written;
            switch (c.type) {
            case ValueType::Text: written = toSql(textFromSql(c.stored)); break;
            case ValueType::Integer: written = toSql(integerFromSql(c.stored)); break;
            case ValueType::Boolean: written = toSql(booleanFromSql(c.stored)); break;
            case ValueType::DateTime: written = toSql(dateTimeFromSql(c.stored)); break;
            }
            EXPECT_EQ(c.outcome, Ok);
            EXPECT_EQ(written, c.expected);
        } catch (const NumberFormatError &) {
            EXPECT_EQ(c.outcome, NumberFormat);
        } catch (const UnreadableValueError &) {
            EXPECT_EQ(c.outcome, Unreadable);
        }
    }
}

// A row stamped by the program and a row stamped by a trigger agree on "now": both read the
// database's clock, which a test can set for the whole run.
TEST(ValueConversion, StoredTimesAndSqlsNowReadOneClock) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000123);
    ::tovrin::test::StoredClock clock(at);
    Connection db = Connection::open(QStringLiteral(":memory:"));
    EXPECT_EQ(currentStoredTime(), at);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CAST(strftime('%s','now') AS INTEGER)")), SqlValue(qint64(1700000123)));
    ::tovrin::test::StoredClock::advance(5);
    EXPECT_EQ(currentStoredTime(), at.addSecs(5));
}

// A stored second reads as the local date-time of that instant, or fails when no date-time holds
// it: exactly what converting the reading back and comparing gives, in zones with summer time,
// half-hour shifts, odd offsets and a skipped day, at the edges and across the years 1 to 9999.
TEST(ValueConversion, DateTimesReadAsTheirInstantOrFailAsConvertingBackTells) {
    const auto convertedBack = [](qint64 seconds) -> std::optional<QDateTime> {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
        if (!time.isValid() || time.toSecsSinceEpoch() != seconds)
            return std::nullopt;
        return time;
    };
    constexpr qint64 year1 = -62135596800;
    constexpr qint64 year9999End = 253402300799;
    QList<qint64> seconds{0, -1, 1, -86'400, 1'700'000'000,
                          // Berlin's summer time begins and ends; Samoa skips 30 December 2011.
                          1'711'846'799, 1'711'846'800, 1'729'990'799, 1'729'990'800, 1'325'239'199, 1'325'239'200,
                          // The years 1 and 9999, and past them.
                          year1 - 1, year1, year1 + 1, year9999End - 1, year9999End, year9999End + 1,
                          // Far before and after, up to what 64 bits hold.
                          -100'000'000'000, 1'000'000'000'000, 1'000'000'000'000'000, -1'000'000'000'000'000, 9'000'000'000'000'000,
                          std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    // Across the years, a little off the whole steps.
    for (qint64 s = year1; s < year9999End; s += 77'777'777 + (s & 1023))
        seconds << s;
    for (const char *zone : {"UTC", "Europe/Berlin", "Pacific/Apia", "Australia/Lord_Howe", "America/St_Johns", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        const tovrin::test::ZoneGuard guard(zone);
        for (const qint64 s : std::as_const(seconds)) {
            SCOPED_TRACE(s);
            const std::optional<QDateTime> expected = convertedBack(s);
            try {
                const std::optional<QDateTime> read = dateTimeFromSql(SqlValue(s));
                ASSERT_TRUE(expected) << "read a time converting back does not give";
                ASSERT_TRUE(read);
                EXPECT_EQ(*read, *expected);
                EXPECT_EQ(read->toSecsSinceEpoch(), s);
                EXPECT_EQ(read->timeSpec(), Qt::LocalTime);
                EXPECT_EQ(read->date(), expected->date());
                EXPECT_EQ(read->time(), expected->time());
                EXPECT_EQ(read->offsetFromUtc(), expected->offsetFromUtc());
            } catch (const UnreadableValueError &) {
                EXPECT_FALSE(expected) << "failed on a time converting back gives";
            }
        }
    }
    EXPECT_EQ(dateTimeFromSql(SqlValue()), std::nullopt);
}

class StoredValues : public DbFixture {};

TEST_F(StoredValues, ForeignStoredValuesFailTheMappingInsteadOfBeingCoerced) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    // Plain SQL (as the sync writes) can store any text; INTEGER affinity keeps "12abc" as text.
    db.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                              "created_at, updated_at) VALUES ('t1', 'p1', ?, 'abc', 'T', 'todo', 'none', '/', 1, 1)"),
               {QStringLiteral("12abc")});
    EXPECT_EQ(std::get<qint64>(db.scalar(QStringLiteral("SELECT typeof(number) = 'text' FROM tasks"))), 1);
    EXPECT_THROW(selectRecords<Tasks>(db, QStringLiteral("SELECT * FROM tasks")), NumberFormatError);

    db.execute(QStringLiteral("UPDATE tasks SET number = '12'"));
    EXPECT_EQ(selectRecords<Tasks>(db, QStringLiteral("SELECT * FROM tasks")).value(0).number, 12);

    // Integers read from a text column come back as their digits.
    db.execute(QStringLiteral("UPDATE tasks SET title = 500"));
    EXPECT_EQ(selectRecords<Tasks>(db, QStringLiteral("SELECT * FROM tasks")).value(0).title, QStringLiteral("500"));
}

// A value of a type its column cannot be read as fails the read and names its column; a list
// read through the table layer is never one row short for it.
TEST_F(StoredValues, AWrongTypedCellFailsTheReadAndNamesItsColumn) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    for (const char *id : {"t1", "t2"})
        db.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                                  "created_at, updated_at) VALUES (?, 'p1', ?, 'abc', 'T', 'todo', 'none', '/', 1, 1)"),
                   {QString::fromLatin1(id), qint64(id[1] - '0')});
    const struct {
        const char *update;
        const char *column;
    } cases[] = {
        {"number = 'seven'", "tasks.number"},
        {"due_date = 'tomorrow'", "tasks.due_date"},
        {"title = CAST('T' AS BLOB)", "tasks.title"},
        {"notes = x'00ff'", "tasks.notes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.update);
        db.execute(QStringLiteral("UPDATE tasks SET %1 WHERE id = 't2'").arg(QString::fromLatin1(c.update)));
        for (const auto &read : std::initializer_list<std::function<qsizetype()>>{
                 [&] { return selectRecords<Tasks>(db, QStringLiteral("SELECT * FROM tasks")).size(); },
                 [&] {
                     return selectMapped<Tasks>(db, QStringLiteral("SELECT * FROM tasks"), {},
                                                [](const TaskRecord &r) { return r.id; })
                         .size();
                 }}) {
            try {
                read();
                ADD_FAILURE() << "read " << c.column;
            } catch (const UnreadableValueError &e) {
                EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.column) + u':')) << e.message().toStdString();
            }
        }
        db.execute(QStringLiteral("UPDATE tasks SET number = 2, due_date = NULL, title = 'T', notes = NULL WHERE id = 't2'"));
        EXPECT_EQ(selectRecords<Tasks>(db, QStringLiteral("SELECT * FROM tasks")).size(), 2);
    }
}

// The check the sync runs before it sends a row fails on the same cell the reads fail on, and
// names it; a row the reads take passes.
TEST_F(StoredValues, TheRowCheckFailsWhereTheReadsFailAndNamesTheColumn) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    db.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                              "created_at, updated_at) VALUES ('t1', 'p1', 1, 'abc', 'T', 'todo', 'none', '/', 1, 1)"));
    const auto check = [&] {
        const auto st = db.cached(QStringLiteral("SELECT * FROM tasks"));
        EXPECT_TRUE(st->step());
        const Row row = Row::fromStatement(*st);
        st->reset();
        return unreadableCell(u"tasks", [&](const QString &column) { return row.value(column); });
    };
    const struct {
        const char *update;
        const char *column;
    } cases[] = {
        {"estimate_minutes = 'lots'", "estimate_minutes"},
        {"number = 'seven'", "number"},
        {"due_date = 'tomorrow'", "due_date"},
        {"title = CAST('T' AS BLOB)", "title"},
        {"notes = x'00ff'", "notes"},
    };
    EXPECT_EQ(check(), std::nullopt);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.update);
        db.execute(QStringLiteral("UPDATE tasks SET %1").arg(QString::fromLatin1(c.update)));
        EXPECT_THROW(selectRecords<Tasks>(db, QStringLiteral("SELECT * FROM tasks")), UnreadableValueError);
        const std::optional<UnreadableCell> cell = check();
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->column, QString::fromLatin1(c.column));
        EXPECT_FALSE(cell->missing);
        // The keyed check the sync runs on a row it has just written fails on the same cell.
        const StoredRowCheck keyed = checkStoredRow(db, u"tasks", {QStringLiteral("t1")});
        EXPECT_TRUE(keyed.found);
        ASSERT_TRUE(keyed.unreadable.has_value());
        EXPECT_EQ(keyed.unreadable->column, QString::fromLatin1(c.column));
        EXPECT_FALSE(keyed.unreadable->missing);
        db.execute(QStringLiteral("UPDATE tasks SET estimate_minutes = NULL, number = 1, due_date = NULL, title = 'T', notes = NULL"));
        EXPECT_EQ(check(), std::nullopt);
        EXPECT_EQ(checkStoredRow(db, u"tasks", {QStringLiteral("t1")}).unreadable, std::nullopt);
    }
    // A value missing where the column keeps one (a file made before the constraint, a query).
    const std::optional<UnreadableCell> missing =
        unreadableCell(u"tasks", [](const QString &column) { return column == QLatin1String("title") ? SqlValue{} : SqlValue(QStringLiteral("1")); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->column, QStringLiteral("title"));
    EXPECT_TRUE(missing->missing);
    EXPECT_EQ(unreadableCell(u"gadgets", [](const QString &) { return SqlValue{}; }), std::nullopt);

    // A value outside its bounds is named too, also where the bound is another column of the row.
    const auto block = [](qint64 start, qint64 end) {
        return unreadableCell(u"time_blocks", [=](const QString &column) -> SqlValue {
            if (column == QLatin1String("start_minute"))
                return start;
            if (column == QLatin1String("end_minute"))
                return end;
            if (column == QLatin1String("weekday_mask"))
                return qint64(31);
            if (column == QLatin1String("reminder_offsets") || column.endsWith(QLatin1String("id")))
                return QStringLiteral("x");
            return column == QLatin1String("title") || column == QLatin1String("ends_on") ? SqlValue{} : SqlValue(qint64(0));
        });
    };
    EXPECT_EQ(block(540, 600), std::nullopt);
    ASSERT_TRUE(block(540, 540).has_value());
    EXPECT_EQ(block(540, 540)->column, QStringLiteral("end_minute"));
    ASSERT_TRUE(block(-60, 600).has_value());
    EXPECT_EQ(block(-60, 600)->column, QStringLiteral("start_minute"));
}

// The keyed check reads the row its whole key names, each call its own row (its statement is
// kept between calls), and leaves no read running on the connection, whatever the row held.
TEST_F(StoredValues, TheKeyedCheckReadsTheRowItsKeyNamesAndLeavesNoReadRunning) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    db.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, "
                              "created_at, updated_at) VALUES ('good', 'p1', 540, 600, 31, 0, 0, 0), "
                              "('ends-first', 'p1', 600, 540, 31, 0, 0, 0), ('no-day', 'p1', 540, 600, 0, 0, 0, 0)"));
    db.execute(QStringLiteral("INSERT INTO project_tags (project_id, name) VALUES ('p1', 'a/b')"));
    const auto busy = [&] {
        int running = 0;
        for (sqlite3_stmt *st = sqlite3_next_stmt(db.handle(), nullptr); st; st = sqlite3_next_stmt(db.handle(), st))
            running += sqlite3_stmt_busy(st);
        return running;
    };
    const struct {
        const char16_t *table;
        QList<SqlValue> key;
        bool found;
        const char *column; // empty: the row reads
    } cases[] = {
        {u"time_blocks", {QStringLiteral("ends-first")}, true, "end_minute"},
        {u"time_blocks", {QStringLiteral("good")}, true, ""},
        {u"time_blocks", {QStringLiteral("no-day")}, true, "weekday_mask"},
        {u"time_blocks", {QStringLiteral("gone")}, false, ""},
        {u"project_tags", {QStringLiteral("p1"), QStringLiteral("a/b")}, true, ""},
        {u"project_tags", {QStringLiteral("p1"), QStringLiteral("a")}, false, ""},
        {u"gadgets", {QStringLiteral("good")}, false, ""},
    };
    // Twice over: the second round runs every kept statement again.
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.table).toStdString() + " " + sqlValueText(c.key.first()).toStdString());
            const StoredRowCheck checked = checkStoredRow(db, QStringView(c.table), c.key);
            EXPECT_EQ(checked.found, c.found);
            EXPECT_EQ(checked.unreadable ? checked.unreadable->column : QString(), QString::fromLatin1(c.column));
            EXPECT_EQ(busy(), 0);
        }
    }
}

// A value of the right type outside what its column holds (a time no date reaches, a minute
// outside the day, a span that ends before it starts) fails the read and names its column, like
// a value of the wrong type; the values at the edges read.
TEST_F(StoredValues, AValueOutsideItsColumnsBoundsFailsTheReadAndNamesItsColumn) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    db.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, "
                              "created_at, updated_at) VALUES ('b1', 'p1', 540, 600, 31, 0, 0, 0)"));
    db.execute(QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES ('s1', 'p1', 6000, 6600)"));
    const QString largest = QString::number(std::numeric_limits<qint64>::max());
    const struct {
        const char *table;
        QString update;
        const char *column; // empty: the row reads
    } cases[] = {
        {"time_blocks", "start_minute = -60", "time_blocks.start_minute"},
        {"time_blocks", "start_minute = 0", ""},
        {"time_blocks", "end_minute = 1441", "time_blocks.end_minute"},
        {"time_blocks", "end_minute = 1440", ""},
        {"time_blocks", "end_minute = -209700492", "time_blocks.end_minute"},
        {"time_blocks", "end_minute = 540", "time_blocks.end_minute"},
        {"time_blocks", "start_minute = 700", "time_blocks.end_minute"},
        {"time_blocks", "weekday_mask = 0", "time_blocks.weekday_mask"},
        {"time_blocks", "weekday_mask = 128", "time_blocks.weekday_mask"},
        {"time_blocks", "weekday_mask = 127", ""},
        {"time_blocks", "starts_on = " + largest, "time_blocks.starts_on"},
        {"work_sessions", "ended_at = 5999", "work_sessions.ended_at"},
        {"work_sessions", "ended_at = 6000", ""},
        {"work_sessions", "ended_at = NULL", ""},
        {"work_sessions", "ended_at = " + largest, "work_sessions.ended_at"},
        {"work_sessions", "started_at = -" + largest, "work_sessions.started_at"},
        {"tasks", "remind_at = " + largest, "tasks.remind_at"},
        {"tasks", "due_date = 99999999999999999", "tasks.due_date"},
        {"tasks", "remind_at = 4102444800", ""},
    };
    for (const auto &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        SCOPED_TRACE(table.toStdString() + ": " + c.update.toStdString());
        const QString keep = QStringLiteral("SAVEPOINT one_case");
        db.execute(keep);
        db.execute(QStringLiteral("UPDATE %1 SET %2").arg(table, c.update));
        const QString select = QStringLiteral("SELECT * FROM ") + table;
        const auto read = [&] {
            if (table == QLatin1String("time_blocks"))
                return selectRecords<TimeBlocks>(db, select).size();
            if (table == QLatin1String("work_sessions"))
                return selectRecords<WorkSessions>(db, select).size();
            return selectRecords<Tasks>(db, select).size();
        };
        if (!*c.column) {
            EXPECT_EQ(read(), 1);
        } else {
            try {
                read();
                ADD_FAILURE() << "read " << c.column;
            } catch (const UnreadableValueError &e) {
                EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.column) + u':')) << e.message().toStdString();
            }
        }
        db.execute(QStringLiteral("ROLLBACK TO one_case"));
        db.execute(QStringLiteral("RELEASE one_case"));
    }
}

TEST_F(StoredValues, NullForANotNullColumnFailsTheMapping) {
    // The schema prevents this in the table itself; a query can still produce it.
    EXPECT_THROW(TasksTable().map(Row{{QStringLiteral("id"), QStringLiteral("t1")}}), NullValueError);
    const Row checklist{{QStringLiteral("id"), QStringLiteral("c1")},  {QStringLiteral("task_id"), QStringLiteral("t1")},
                        {QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("is_done"), qint64(2)},
                        {QStringLiteral("sort_order"), 1.5},            {QStringLiteral("created_at"), qint64(60)}};
    const ChecklistItemRecord item = ChecklistItemsTable().map(checklist);
    EXPECT_TRUE(item.isDone);
    EXPECT_EQ(item.sortOrder, 1);
    EXPECT_EQ(item.createdAt, QDateTime::fromSecsSinceEpoch(60));
}

} // namespace
} // namespace tovrin::db::test
