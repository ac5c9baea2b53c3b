/*
 * Checks how partial rows, full records and table descriptions behave around a real database:
 * validation before a write, the values stored, and mapping back from result rows. Most tests
 * build a valid project, change or clear one slot, send it through insert or update, and then read
 * the table or inspect the thrown failures. The rest compare text forms, equality and hashes
 * without needing a write. The difference between an absent slot and one that is present but null
 * runs through many of the cases.
 */
#include "db_fixture.h"

#include <QJsonValue>

namespace tovrin::db::test {
namespace {

class RecordsTest : public DbFixture {
protected:
    ProjectsCompanion validProject(const QString &name = QStringLiteral("Tovrin")) {
        return ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("TVK"), name, 0xFF112233,
                                         QStringLiteral("active"), at(1000), at(2000));
    }

    // Returns the failures carried by the exception, or an empty result if the insert went
    // through. The zero count holds only when the projects table was empty before the call, so use
    // it before anything is inserted.
    ValidationResult insertFailures(const ProjectsCompanion &row) {
        try {
            insert(db, row);
        } catch (const InvalidDataError &e) {
            EXPECT_EQ(count(QStringLiteral("projects")), 0) << "nothing is written";
            return e.failures();
        }
        return {};
    }
};

TEST_F(RecordsTest, InsertWithoutARequiredColumnFailsWithTheDesignedMessage) {
    ProjectsCompanion row = validProject();
    // Clearing the slot makes it absent, which is a different case from a present null and has its
    // own message.
    row.createdAt = Value<QDateTime>::absent();
    try {
        insert(db, row);
        // Reached only if no exception came; without it a silent success would pass the message
        // checks unnoticed.
        FAIL() << "insert succeeded";
    } catch (const InvalidDataError &e) {
        EXPECT_EQ(e.failures(), (ValidationResult{{QStringLiteral("createdAt"),
                                                   QStringLiteral("This value was required, but isn't present")}}));
        EXPECT_EQ(e.message(), QStringLiteral("Sorry, ") + row.toString() +
                                   QStringLiteral(" cannot be used for that because: \n"
                                                  "• createdAt: This value was required, but isn't present\n"));
    }
    EXPECT_EQ(count(QStringLiteral("projects")), 0);
}

// The limits are inclusive, 1 to 120 code units. Sixty emoji take 60 * 2 = 120 units and pass; one
// more letter makes 121 and fails, although only 61 characters are visible.
TEST_F(RecordsTest, LengthBoundsCountUtf16CodeUnits) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x80"); // one character, two code units
    ASSERT_EQ(emoji.size(), 2);
    struct Case {
        QString name;
        QString reason; // empty: valid
    } cases[] = {
        {QString(), QStringLiteral("Must at least be 1 characters long.")},
        {QStringLiteral("x"), {}},
        {QString(120, u'n'), {}},
        {QString(121, u'n'), QStringLiteral("Must at most be 120 characters long.")},
        {emoji.repeated(60), {}},
        {emoji.repeated(60) + u'a', QStringLiteral("Must at most be 120 characters long.")},
    };
    for (const Case &c : cases) {
        // Adds the length to any failure output, so that the failing case can be told from the
        // others in the loop.
        SCOPED_TRACE(c.name.size());
        const ValidationResult failures = ProjectsTable().validate(validProject(c.name), true);
        if (c.reason.isEmpty())
            EXPECT_TRUE(failures.isEmpty());
        else
            EXPECT_EQ(failures, (ValidationResult{{QStringLiteral("name"), c.reason}}));
    }
    // The loop calls validate directly; this confirms that insert applies the same check and
    // leaves the table empty.
    EXPECT_EQ(insertFailures(validProject(QString(121, u'n'))).size(), 1);
}

TEST_F(RecordsTest, TwoFailuresGiveTwoLinesInColumnOrder) {
    ProjectsCompanion row = validProject(QString());
    row.key = QStringLiteral("K"); // listed before name, though set after it
    row.updatedAt = Value<QDateTime>::absent();
    try {
        insert(db, row);
        FAIL() << "insert succeeded";
    } catch (const InvalidDataError &e) {
        // Section 1 onwards drops the first line, which holds the row's own text, and keeps one
        // line per failure.
        const QString lines = e.message().section(u'\n', 1);
        EXPECT_EQ(lines, QStringLiteral("• key: Must at least be 2 characters long.\n"
                                        "• name: Must at least be 1 characters long.\n"
                                        "• updatedAt: This value was required, but isn't present\n"));
    }
}

TEST_F(RecordsTest, NullInANotNullColumnIsRefused) {
    // An invalid date-time has no instant; it is written as NULL and so refused for created_at.
    ProjectsCompanion row = validProject();
    // Assigning a value, even an invalid one, makes the slot present. The failure is therefore
    // about null, not about a missing required value.
    row.createdAt = QDateTime();
    EXPECT_EQ(insertFailures(row),
              (ValidationResult{{QStringLiteral("createdAt"),
                                 QStringLiteral("This column is not nullable and doesn't have a default value. "
                                                "Null fields thus can't be inserted.")}}));
}

TEST_F(RecordsTest, UpdatesWriteOnlyThePresentSlots) {
    ProjectsCompanion row = validProject();
    row.description = QStringLiteral("Planner");
    insert(db, row);

    // With no present slots there is nothing to set, so the result is 0 even though p1 exists.
    EXPECT_EQ(update(db, ProjectsCompanion{}, QStringLiteral("id = ?"), {QStringLiteral("p1")}), 0);

    // Validation on update looks only at present slots: no created time needed.
    EXPECT_EQ(update(db, ProjectsCompanion{.description = std::nullopt}, QStringLiteral("id = ?"), {QStringLiteral("p1")}),
              1);
    // The description was set to a present null and is cleared, while the name and created time,
    // absent from the update, keep their stored values.
    const auto records = selectRecords<Projects>(db, QStringLiteral("SELECT * FROM projects"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].description, std::nullopt);
    EXPECT_EQ(records[0].name, QStringLiteral("Tovrin"));
    EXPECT_EQ(records[0].createdAt, at(1000));

    // A slot that is present is still validated on update, so the empty name fails the lower
    // length limit.
    EXPECT_THROW(update(db, ProjectsCompanion{.name = QString()}, QStringLiteral("id = ?"), {QStringLiteral("p1")}),
                 InvalidDataError);
    // The result is the number of rows matched, so a valid change aimed at an unknown id gives 0
    // and does not throw.
    EXPECT_EQ(update(db, ProjectsCompanion{.name = QStringLiteral("Other")}, QStringLiteral("id = ?"),
                     {QStringLiteral("missing")}),
              0);
}

TEST_F(RecordsTest, AbsentColumnsTakeTheirDefaultsOnInsert) {
    insert(db, validProject());
    const auto project = selectRecords<Projects>(db, QStringLiteral("SELECT * FROM projects")).value(0);
    EXPECT_EQ(project.nextTaskNumber, 1);
    EXPECT_EQ(project.sortOrder, 0);
    EXPECT_EQ(project.description, std::nullopt);
    EXPECT_EQ(project.targetDate, std::nullopt);
}

TEST_F(RecordsTest, RecordColumnMapLeavesNullFieldsOutButJsonKeepsThem) {
    const ProjectRecord record{.id = QStringLiteral("p1"), .key = QStringLiteral("TVK"), .name = QStringLiteral("Tovrin"),
                               .colorValue = 0xFF112233, .status = QStringLiteral("active"),
                               .nextTaskNumber = 4, .sortOrder = 2, .createdAt = at(1000), .updatedAt = at(2000)};
    // The keys come in column order, not alphabetical order. The two null fields, description and
    // target_date, are missing, leaving 9 of the 11 that the JSON form has.
    EXPECT_EQ(record.columnMap().keys(),
              (QStringList{"id", "key", "name", "color_value", "status", "next_task_number", "sort_order", "created_at",
                           "updated_at"}));
    const QJsonObject json = record.toJson();
    EXPECT_EQ(json.keys().size(), 11);
    EXPECT_TRUE(json.value(u"description").isNull());
    // JSON carries milliseconds while the column stores seconds: at(1000) becomes 1000 * 1000 =
    // 1000000.
    EXPECT_EQ(json.value(u"createdAt").toInteger(), 1000 * 1000);
    // 0xFF112233 is 4279312947, above the signed 32-bit maximum, so the value has to be read as a
    // 64-bit integer.
    EXPECT_EQ(json.value(u"colorValue").toInteger(), 0xFF112233);

    // A whole record can be written; its null description column takes NULL.
    insert(db, record);
    // Equality after the round trip relies on at() giving whole seconds; a fraction would be lost
    // in storage.
    EXPECT_EQ(selectRecords<Projects>(db, QStringLiteral("SELECT * FROM projects")).value(0), record);
}

TEST_F(RecordsTest, SubSecondPartIsDroppedOnWrite) {
    const QDateTime precise = QDateTime::fromMSecsSinceEpoch(1'700'000'000'789);
    ProjectsCompanion row = validProject();
    row.createdAt = precise;
    insert(db, row);
    EXPECT_EQ(std::get<qint64>(db.scalar(QStringLiteral("SELECT created_at FROM projects"))), 1'700'000'000);
    const auto project = selectRecords<Projects>(db, QStringLiteral("SELECT * FROM projects")).value(0);
    // The stored 1700000000 seconds reads back as 1700000000000 ms, exactly 789 ms before the
    // original.
    EXPECT_EQ(project.createdAt.msecsTo(precise), 789);
    EXPECT_EQ(project.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(project.toJson().value(u"createdAt").toInteger(), 1'700'000'000'000);

    // Before 1970 the truncation is toward zero too.
    EXPECT_EQ(toSql(QDateTime::fromMSecsSinceEpoch(-1500)), SqlValue(qint64(-1)));
}

TEST_F(RecordsTest, TextForms) {
    // The three slot states print differently: a set value, a present null as Value(null), and
    // Value.absent(). The rowid slot comes last, after the table's own columns.
    ProjectsCompanion row{.id = QStringLiteral("p1"), .description = std::nullopt, .sortOrder = 3};
    EXPECT_EQ(row.toString(),
              QStringLiteral("ProjectsCompanion(id: Value(p1), key: Value.absent(), name: Value.absent(), "
                             "description: Value(null), colorValue: Value.absent(), status: Value.absent(), "
                             "targetDate: Value.absent(), nextTaskNumber: Value.absent(), sortOrder: Value(3), "
                             "createdAt: Value.absent(), updatedAt: Value.absent(), rowid: Value.absent())"));

    const WorkSessionRecord session{.id = QStringLiteral("w1"), .projectId = QStringLiteral("p1"),
                                    .startedAt = at(0).toUTC().toLocalTime()};
    // The printed start time can depend on the machine's time zone, so only the text before and
    // after it is compared.
    const QString text = session.toString();
    EXPECT_TRUE(text.startsWith(u"WorkSessionRecord(id: w1, projectId: p1, taskId: null, startedAt: ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u", endedAt: null)")) << text.toStdString();
}

TEST_F(RecordsTest, RecordAndPartialRowEqualityAndHash) {
    const TaskAttachmentRecord a{.id = QStringLiteral("a1"), .taskId = QStringLiteral("t1"),
                                 .fileName = QStringLiteral("f.txt"), .relativePath = QStringLiteral("attachments/t1/a1.txt"),
                                 .sizeBytes = 10, .createdAt = at(5)};
    TaskAttachmentRecord b = a;
    EXPECT_EQ(a, b);
    // Equal records must hash alike, or they would be treated as different keys in a hash
    // container.
    EXPECT_EQ(qHash(a), qHash(b));
    b.createdAt = at(6);
    EXPECT_NE(a, b);

    // Partial rows compare by their column maps: same present columns, equal stored values.
    const LabelsCompanion x{.id = QStringLiteral("l1"), .createdAt = QDateTime::fromMSecsSinceEpoch(5'100)};
    const LabelsCompanion y{.id = QStringLiteral("l1"), .createdAt = QDateTime::fromMSecsSinceEpoch(5'900)};
    EXPECT_EQ(x, y);
    EXPECT_EQ(qHash(x), qHash(y));
    EXPECT_NE(x, (LabelsCompanion{.id = QStringLiteral("l1")}));
    // A present null would write NULL and an absent slot writes nothing, so the two must not
    // compare equal.
    EXPECT_NE((ProjectsCompanion{.description = std::nullopt}), ProjectsCompanion{});
}

TEST_F(RecordsTest, DescriptionsAreEqualPerTableNameInUseAndDatabase) {
    // Only the addresses of these integers matter; they serve as two distinct database identities.
    int databaseA = 0, databaseB = 0;
    const ProjectsTable main(&databaseA);
    const ProjectsTable again(&databaseA);
    EXPECT_EQ(main, again);
    EXPECT_EQ(qHash(main), qHash(again));
    // An alias changes only the name in use. The SQL name and database stay the same, yet that one
    // difference makes the descriptions unequal.
    const ProjectsTable excluded = main.createAlias(QStringLiteral("excluded"));
    EXPECT_EQ(excluded.nameInUse(), QStringLiteral("excluded"));
    EXPECT_EQ(excluded.sqlName(), QStringLiteral("projects"));
    EXPECT_EQ(excluded.database(), &databaseA);
    EXPECT_NE(main, excluded);
    EXPECT_NE(main, ProjectsTable(&databaseB));
}

TEST_F(RecordsTest, JoinedRowsMapUnderTheNameInUse) {
    // The project goes in first because the task refers to it and foreign keys are on.
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), 7);

    // Both tables have columns such as id and created_at, so each one gets an alias with its
    // table's prefix, for example "tasks.id". A single arg call fills both places in the pattern.
    QString columns;
    for (const QString &c : TasksTable::schema().columnSqlNames())
        columns += QStringLiteral("tasks.%1 AS \"tasks.%1\", ").arg(c);
    for (const QString &c : ProjectsTable::schema().columnSqlNames())
        columns += QStringLiteral("projects.%1 AS \"projects.%1\", ").arg(c);
    // Removes the comma and space left after the last column, which would otherwise be a syntax
    // error before FROM.
    columns.chop(2);
    Statement statement(db.handle(), QStringLiteral("SELECT ") + columns +
                                         QStringLiteral(" FROM tasks JOIN projects ON projects.id = tasks.project_id"));
    // The mappers below read the statement's current row, so it has to be stepped onto one first.
    ASSERT_TRUE(statement.step());

    const RowMapper<Tasks> taskMapper(statement, u"tasks");
    const RowMapper<Projects> projectMapper(statement, u"projects");
    EXPECT_EQ(taskMapper.map().number, 7);
    EXPECT_EQ(projectMapper.map().key, QStringLiteral("TVK"));

    // The same result is mapped a second way, from a Row taken off the statement, and must find
    // the same columns by prefix.
    const Row row = Row::fromStatement(statement);
    EXPECT_EQ(TasksTable().map(row, u"tasks").id, QStringLiteral("t1"));
    EXPECT_EQ(ProjectsTable().map(row, u"projects").id, QStringLiteral("p1"));
    // Without the prefix the same row data do not map.
    EXPECT_THROW(TasksTable().map(row), NullValueError);
    // Every result column carries a prefix, so a plain "id" is not found and a required field ends
    // up without a value. The statement mapper and the Row path must both throw.
    EXPECT_THROW(RowMapper<Tasks>(statement).map(), NullValueError);
}

} // namespace
} // namespace tovrin::db::test
