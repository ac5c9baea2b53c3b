/*
 * Checks how Task and TaskTag behave as values and how they pass to and from database rows.
 * sample() gives one well-filled task and with() rebuilds it with chosen fields changed, so a test
 * can vary a single field and watch equality, hashing, key text or the written row. Reading
 * through fromRecord and writing through toCompanion are first tested apart, then joined by the
 * tests on TaskRecordsOnDisk, which go through a database. Equality skips several fields, so the
 * copy test and the round-trip test also look at skipped fields one at a time.
 */
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_tag.h"

#include "task_fixtures.h"

#include "core/db/db_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

using test::at;

// Gives a value to every nullable field that the tests below clear, because clearing a field that
// was already empty would prove nothing. The parts also agree with one another: parent a, path /a/
// and depth 1 describe a child of a root task, and status done comes with a completion time and
// name. The round-trip test has to insert p1, ph1 and a before this task, so a renamed id here
// needs the same change there.
Task sample() {
    return Task({.id = QStringLiteral("3f2a9c1e-7b4d-4e8a-9f00-123456789abc"),
                 .projectId = QStringLiteral("p1"),
                 .projectKey = QStringLiteral("TVK"),
                 .number = 7,
                 .keySuffix = QStringLiteral("pu5"),
                 .title = QStringLiteral("Ship the tree"),
                 .notes = QStringLiteral("Two levels"),
                 .status = TaskStatus::done,
                 .priority = TaskPriority::high,
                 .parentId = QStringLiteral("a"),
                 .scopePhaseId = QStringLiteral("ph1"),
                 .path = QStringLiteral("/a/"),
                 .depth = 1,
                 .sortOrder = 3,
                 .dueDate = at(9000),
                 .remindAt = at(8000),
                 .estimateMinutes = 45,
                 .completedAt = at(7000),
                 .completedByName = QStringLiteral("Ada"),
                 .createdAt = at(1000),
                 .updatedAt = at(2000)});
}

// Edits a copy of the fields and builds a new Task from it, so each call starts from the same
// unchanged sample.
Task with(const std::function<void(Task::Fields &)> &change) {
    Task::Fields f = sample().fields();
    change(f);
    return Task(std::move(f));
}

TEST(TaskValue, KeyJoinsProjectKeyNumberAndSuffix) {
    EXPECT_EQ(sample().key(), QStringLiteral("TVK-7-pu5"));
    // The second case uses 1204 and the suffix 000: the number must come out without a digit group
    // separator, and the suffix must stay text. The result is WBS2-1204-000, not WBS2-1,204-000 or
    // WBS2-1204-0.
    EXPECT_EQ(with([](auto &f) {
                  f.projectKey = QStringLiteral("WBS2");
                  f.number = 1204;
                  f.keySuffix = QStringLiteral("000");
              }).key(),
              QStringLiteral("WBS2-1204-000"));
}

// Runs a table of single-field changes against the sample. Fifteen fields must break equality,
// with notes tried twice, and six must not. The table cannot notice a field that it lacks, so a
// new field on Task needs a row here on the side where it belongs.
TEST(TaskValue, EqualityComparesFifteenFields) {
    ASSERT_EQ(with([](Task::Fields &) {}), sample());

    // equal is the expected result of comparing the changed task with the sample. field goes into
    // the failure message, since all rows fail at the same source line and could not be told apart
    // otherwise.
    struct Case {
        const char *field;
        std::function<void(Task::Fields &)> change;
        bool equal;
    } cases[] = {
        {"id", [](auto &f) { f.id = QStringLiteral("other"); }, false},
        {"keySuffix", [](auto &f) { f.keySuffix = QStringLiteral("pu6"); }, false},
        {"title", [](auto &f) { f.title = QStringLiteral("Ship the tree "); }, false},
        {"status", [](auto &f) { f.status = TaskStatus::blocked; }, false},
        {"priority", [](auto &f) { f.priority = TaskPriority::urgent; }, false},
        {"parentId", [](auto &f) { f.parentId = std::nullopt; }, false},
        {"path", [](auto &f) { f.path = QStringLiteral("/b/"); }, false},
        {"depth", [](auto &f) { f.depth = 2; }, false},
        {"sortOrder", [](auto &f) { f.sortOrder = 0; }, false},
        {"notes none", [](auto &f) { f.notes = std::nullopt; }, false},
        {"notes empty", [](auto &f) { f.notes = QString(); }, false},
        {"dueDate", [](auto &f) { f.dueDate = std::nullopt; }, false},
        {"remindAt", [](auto &f) { f.remindAt = at(8001); }, false},
        {"completedAt", [](auto &f) { f.completedAt = std::nullopt; }, false},
        {"completedByName", [](auto &f) { f.completedByName = QStringLiteral("ada"); }, false},
        {"updatedAt", [](auto &f) { f.updatedAt = at(2001); }, false},
        // Left out of equality and hash.
        {"projectId", [](auto &f) { f.projectId = QStringLiteral("p2"); }, true},
        {"projectKey", [](auto &f) { f.projectKey = QStringLiteral("WBS"); }, true},
        {"number", [](auto &f) { f.number = 8; }, true},
        {"scopePhaseId", [](auto &f) { f.scopePhaseId = std::nullopt; }, true},
        {"estimateMinutes", [](auto &f) { f.estimateMinutes = 60; }, true},
        {"createdAt", [](auto &f) { f.createdAt = at(1); }, true},
    };
    for (const Case &c : cases) {
        const Task changed = with(c.change);
        EXPECT_EQ(changed == sample(), c.equal) << c.field;
        // Equal tasks must hash alike, or QSet and QHash would fail to find them. Seed 7 is tried
        // as well because Qt's containers pass a seed of their own.
        if (c.equal) {
            EXPECT_EQ(qHash(changed), qHash(sample())) << c.field;
            EXPECT_EQ(qHash(changed, 7), qHash(sample(), 7)) << c.field;
        } else {
            // Stricter than hashing demands, as unequal values may share a hash. It shows that the
            // changed field feeds qHash.
            EXPECT_NE(qHash(changed), qHash(sample())) << c.field;
        }
    }
    // The two tasks differ in number alone, 7 against 8, so the set keeps one of them. Code that
    // gathers tasks in a QSet loses such near copies in the same way.
    EXPECT_EQ(QSet<Task>({sample(), with([](auto &f) { f.number = 8; })}).size(), 1);
}

TEST(TaskValue, CopyAlwaysTakesTheUpdateTimeAndKeepsWhatIsNotGiven) {
    const Task original = sample();
    // The update time is an argument of its own, apart from the changes. Even a copy without
    // changes is therefore unequal to its source, as updatedAt moves from at(2000) to at(3000) and
    // equality compares it.
    const Task same = original.copyWith(at(3000));
    EXPECT_EQ(same.updatedAt(), at(3000));
    // Covers the fifteen compared fields in one step. The three checks after it look at skipped
    // fields, which a copy could lose without this comparison noticing.
    EXPECT_EQ(same, with([](auto &f) { f.updatedAt = at(3000); }));
    EXPECT_EQ(same.fields().scopePhaseId, original.scopePhaseId());
    EXPECT_EQ(same.estimateMinutes(), original.estimateMinutes());
    EXPECT_EQ(same.createdAt(), original.createdAt());

    const Task changed = original.copyWith(at(3000), {.title = QStringLiteral("Renamed"), .status = TaskStatus::todo});
    EXPECT_EQ(changed.title(), QStringLiteral("Renamed"));
    EXPECT_EQ(changed.status(), TaskStatus::todo);
    // The copy does not clear the stamp on its own; the status rule does.
    EXPECT_EQ(changed.completedAt(), at(7000));
    // Renaming the copy must leave the source task untouched.
    EXPECT_EQ(original.title(), QStringLiteral("Ship the tree"));
}

// Each nullable field a copy may change: not given keeps it, given as none clears it, given
// with a value sets it.
TEST(TaskValue, CopyTellsANotGivenFieldFromOneGivenAsNone) {
    const Task original = sample();
    using Changes = Task::Changes;
    // Each row pairs two changes with the two checks that recognise their results. In clear the
    // field is given as an empty optional of its own type, which counts as given; leaving the
    // member out of Changes counts as not given.
    struct Case {
        const char *field;
        Changes clear;
        Changes set;
        std::function<bool(const Task &)> isCleared;
        std::function<bool(const Task &)> isSet;
    } cases[] = {
        {"notes", {.notes = std::optional<QString>()}, {.notes = QStringLiteral("New")},
         [](const Task &t) { return !t.notes(); }, [](const Task &t) { return t.notes() == QStringLiteral("New"); }},
        {"scopePhaseId", {.scopePhaseId = std::optional<QString>()}, {.scopePhaseId = QStringLiteral("ph2")},
         [](const Task &t) { return !t.scopePhaseId(); },
         [](const Task &t) { return t.scopePhaseId() == QStringLiteral("ph2"); }},
        {"remindAt", {.remindAt = std::optional<QDateTime>()}, {.remindAt = at(8500)},
         [](const Task &t) { return !t.remindAt(); }, [](const Task &t) { return t.remindAt() == at(8500); }},
        {"completedAt", {.completedAt = std::optional<QDateTime>()}, {.completedAt = at(7500)},
         [](const Task &t) { return !t.completedAt(); }, [](const Task &t) { return t.completedAt() == at(7500); }},
        {"completedByName", {.completedByName = std::optional<QString>()}, {.completedByName = QStringLiteral("Bo")},
         [](const Task &t) { return !t.completedByName(); },
         [](const Task &t) { return t.completedByName() == QStringLiteral("Bo"); }},
    };
    // Changes the title alone, so a real change passes through copyWith while all five nullable
    // fields in the table are not given.
    const Task kept = original.copyWith(at(3000), {.title = QStringLiteral("Other")});
    for (const Case &c : cases) {
        EXPECT_FALSE(c.isCleared(kept)) << c.field << " not given";
        const Task cleared = original.copyWith(at(3000), c.clear);
        EXPECT_TRUE(c.isCleared(cleared)) << c.field << " given as none";
        // Starts from the cleared copy instead of the original, so the value found cannot be a
        // leftover. For notes the steps are "Two levels", then none, then "New".
        EXPECT_TRUE(c.isSet(cleared.copyWith(at(3100), c.set))) << c.field << " set again";
    }
}

TEST(TaskRecords, ReadingARowMapsEveryColumn) {
    // Not const, because the loops at the end rewrite status and priority in place. Four nullable
    // columns are empty and the others filled, so both kinds of mapping are used. The integers 12,
    // 1, 4 and 30 all differ, as do the times, so two swapped columns would show up.
    db::TaskRecord record = db::TaskRecord{.id = QStringLiteral("t1"),
                                           .projectId = QStringLiteral("p1"),
                                           .number = 12,
                                           .keySuffix = QStringLiteral("a1b"),
                                           .title = QStringLiteral("Write"),
                                           .notes = std::nullopt,
                                           .status = QStringLiteral("inProgress"),
                                           .priority = QStringLiteral("low"),
                                           .parentId = QStringLiteral("t0"),
                                           .scopePhaseId = QStringLiteral("ph"),
                                           .path = QStringLiteral("/t0/"),
                                           .depth = 1,
                                           .sortOrder = 4,
                                           .dueDate = at(500),
                                           .remindAt = std::nullopt,
                                           .estimateMinutes = 30,
                                           .completedAt = std::nullopt,
                                           .completedByName = std::nullopt,
                                           .createdAt = at(100),
                                           .updatedAt = at(200)};
    // The row holds the project's id but not its key, so the caller has to supply the key. Without
    // it key() could not begin with TVK.
    const Task t = Task::fromRecord(record, QStringLiteral("TVK"));
    EXPECT_EQ(t.id(), QStringLiteral("t1"));
    EXPECT_EQ(t.projectId(), QStringLiteral("p1"));
    EXPECT_EQ(t.projectKey(), QStringLiteral("TVK"));
    EXPECT_EQ(t.number(), 12);
    EXPECT_EQ(t.key(), QStringLiteral("TVK-12-a1b"));
    EXPECT_EQ(t.title(), QStringLiteral("Write"));
    EXPECT_EQ(t.notes(), std::nullopt);
    EXPECT_EQ(t.status(), TaskStatus::inProgress);
    EXPECT_EQ(t.priority(), TaskPriority::low);
    EXPECT_EQ(t.parentId(), QStringLiteral("t0"));
    EXPECT_EQ(t.scopePhaseId(), QStringLiteral("ph"));
    EXPECT_EQ(t.path(), QStringLiteral("/t0/"));
    EXPECT_EQ(t.depth(), 1);
    EXPECT_EQ(t.sortOrder(), 4);
    EXPECT_EQ(t.dueDate(), at(500));
    EXPECT_EQ(t.remindAt(), std::nullopt);
    EXPECT_EQ(t.estimateMinutes(), 30);
    EXPECT_EQ(t.createdAt(), at(100));
    EXPECT_EQ(t.updatedAt(), at(200));

    // The stored text must equal the enumerator's name in both directions: fromRecord turns the
    // text into the enum and enumName has to give the same text back. Renaming an enumerator would
    // cut the link to rows already stored under the old name, and this loop would fail. The
    // project key is left empty because nothing here looks at it.
    for (const char *name : {"todo", "inProgress", "blocked", "done"}) {
        record.status = QString::fromLatin1(name);
        EXPECT_EQ(enumName(Task::fromRecord(record, {}).status()), record.status);
    }
    record.status = QStringLiteral("todo");
    for (const char *name : {"none", "low", "medium", "high", "urgent"}) {
        record.priority = QString::fromLatin1(name);
        EXPECT_EQ(enumName(Task::fromRecord(record, {}).priority()), record.priority);
    }
}

TEST(TaskRecords, AnUnknownStatusOrPriorityFailsTheRead) {
    const db::TaskRecord good{.id = QStringLiteral("t1"), .projectId = QStringLiteral("p1"), .number = 1,
                              .keySuffix = QStringLiteral("abc"), .title = QStringLiteral("T"),
                              .status = QStringLiteral("todo"), .priority = QStringLiteral("none"),
                              .path = QStringLiteral("/"), .createdAt = at(1), .updatedAt = at(1)};
    // The control case: the unspoiled record must be readable, or the throws expected below could
    // have some other cause.
    ASSERT_NO_THROW(Task::fromRecord(good, {}));
    for (const char *name : {"", "Done", "in_progress", "todo ", "closed"}) {
        // Every attempt spoils one field of a fresh copy, so the error has a single cause.
        // Throwing keeps an unknown value from being read quietly as some default.
        db::TaskRecord badStatus = good;
        badStatus.status = QString::fromLatin1(name);
        EXPECT_THROW(Task::fromRecord(badStatus, {}), db::DbError) << "status " << name;
        db::TaskRecord badPriority = good;
        badPriority.priority = QString::fromLatin1(name);
        EXPECT_THROW(Task::fromRecord(badPriority, {}), db::DbError) << "priority " << name;
    }
}

TEST(TaskRecords, TheRowWrittenHasAllTwentyColumnsWithAbsentValuesAsNull) {
    // Clears four nullable fields and leaves others filled, so the row has to carry NULLs and
    // values side by side.
    const Task t = with([](auto &f) {
        f.notes = std::nullopt;
        f.parentId = std::nullopt;
        f.completedAt = std::nullopt;
        f.completedByName = std::nullopt;
        f.status = TaskStatus::inProgress;
    });
    const db::TasksCompanion row = t.toCompanion();
    // The sample sets 21 fields and the row has 20 columns. The difference is projectKey, which a
    // task receives from outside when it is read and does not store.
    EXPECT_EQ(row.columnMap().size(), 20);
    EXPECT_EQ(row.status.value(), QStringLiteral("inProgress"));
    EXPECT_EQ(row.priority.value(), QStringLiteral("high"));
    // A slot that is present but holds no value writes NULL. A slot that is not present would
    // leave its column out, and an update would then keep the old value. completedAt is checked
    // separately because it holds a time and so has another type than these three text slots.
    for (const auto *slot : {&row.notes, &row.parentId, &row.completedByName}) {
        EXPECT_TRUE(slot->present());
        EXPECT_EQ(slot->value(), std::nullopt);
    }
    EXPECT_TRUE(row.completedAt.present());
    EXPECT_EQ(row.completedAt.value(), std::nullopt);
    EXPECT_EQ(row.scopePhaseId.value(), QStringLiteral("ph1"));
    EXPECT_EQ(row.estimateMinutes.value(), 45);
    // The task does not supply a rowid, which leaves that number to SQLite.
    EXPECT_FALSE(row.rowid.present());
}

TEST(TaskTagValue, EqualWhenIdAndNameAre) {
    const TaskTag a({.id = QStringLiteral("g1"), .projectId = QStringLiteral("p1"), .name = QStringLiteral("bug"),
                     .colorValue = 0xFF2563EB, .sortOrder = 0});
    // Differs from the first tag in project, colour and sort order and still equals it. Code that
    // relies on == to notice a change will therefore miss a new colour.
    const TaskTag recoloured({.id = QStringLiteral("g1"), .projectId = QStringLiteral("p2"),
                              .name = QStringLiteral("bug"), .colorValue = 1, .sortOrder = 5});
    const TaskTag renamed({.id = QStringLiteral("g1"), .projectId = QStringLiteral("p1"),
                           .name = QStringLiteral("defect"), .colorValue = 0xFF2563EB});
    const TaskTag other({.id = QStringLiteral("g2"), .projectId = QStringLiteral("p1"), .name = QStringLiteral("bug"),
                         .colorValue = 0xFF2563EB});
    EXPECT_EQ(a, recoloured);
    EXPECT_EQ(qHash(a), qHash(recoloured));
    EXPECT_NE(a, renamed);
    EXPECT_NE(a, other);
}

class TaskRecordsOnDisk : public db::test::DbFixture {
protected:
    // Sorting by path puts "/" ahead of "/a/", so a root task comes before its child, and
    // sort_order settles the order among siblings. The key passed in matches the one the tests
    // give to addProject, because the rows do not contain it.
    QList<Task> readTasks() {
        QList<Task> tasks;
        for (const db::TaskRecord &r :
             db::selectRecords<db::Tasks>(db, QStringLiteral("SELECT * FROM tasks ORDER BY path, sort_order")))
            tasks.append(Task::fromRecord(r, QStringLiteral("TVK")));
        return tasks;
    }
};

TEST_F(TaskRecordsOnDisk, ATaskSurvivesAWriteAndARead) {
    // The rows that the sample refers to go in first, from the outside inwards: project p1, scope
    // s1, phase ph1 and parent task a. This order also satisfies foreign keys where they are
    // enforced.
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    db.exec(QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) "
                           "VALUES ('s1', 'p1', 'A', 0, 0)"));
    db.exec(QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) "
                           "VALUES ('ph1', 's1', 'P1', 0, 0)"));
    db::insert(db, test::task(QStringLiteral("a")).toCompanion());
    const Task original = sample();
    db::insert(db, original.toCompanion());

    const QList<Task> read = readTasks();
    ASSERT_EQ(read.size(), 2);
    // The sample lies at path /a/, below task a, so it is the last of the two rows.
    const Task &back = read.last();
    EXPECT_EQ(back, original);
    // Also the fields equality leaves out.
    EXPECT_EQ(back.projectId(), original.projectId());
    EXPECT_EQ(back.number(), original.number());
    EXPECT_EQ(back.scopePhaseId(), original.scopePhaseId());
    EXPECT_EQ(back.estimateMinutes(), original.estimateMinutes());
    EXPECT_EQ(back.createdAt(), original.createdAt());
}

// A whole-row update from a copy that cleared fields leaves them NULL in the row.
TEST_F(TaskRecordsOnDisk, AnUpdateFromACopyClearsWhatTheCopyCleared) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    // Fills three nullable fields before the insert, so the stored row has values that the later
    // update must remove.
    const Task original = test::task(QStringLiteral("t1")).copyWith(
        at(1500), {.notes = QStringLiteral("n"), .remindAt = at(9000), .completedByName = QStringLiteral("Ada")});
    db::insert(db, original.toCompanion());
    const Task cleared = original.copyWith(at(2000), {.notes = std::optional<QString>(),
                                                      .remindAt = std::optional<QDateTime>(),
                                                      .completedByName = std::optional<QString>()});
    // The result is the number of rows changed. Exactly 1 shows that the condition found the task
    // and touched nothing else.
    ASSERT_EQ(db::update(db, cleared.toCompanion(), QStringLiteral("id = ?"), {cleared.id()}), 1);
    const Task back = readTasks().first();
    EXPECT_EQ(back, cleared);
    EXPECT_EQ(back.notes(), std::nullopt);
    EXPECT_EQ(back.remindAt(), std::nullopt);
    EXPECT_EQ(back.completedByName(), std::nullopt);
    EXPECT_EQ(back.updatedAt(), at(2000));
}

TEST_F(TaskRecordsOnDisk, TagRowsReadWithEveryField) {
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    // 0xFF8B5CF6 is 4287323382, more than a signed 32-bit integer can hold, hence the qint64.
    // Passing through a narrower signed type would bring it back negative.
    db::insert(db, db::LabelsCompanion::insert(QStringLiteral("g1"), QStringLiteral("p1"), QStringLiteral("bug"),
                                               qint64(0xFF8B5CF6), at(100)));
    const auto rows = db::selectRecords<db::Labels>(db, QStringLiteral("SELECT * FROM labels"));
    ASSERT_EQ(rows.size(), 1);
    const TaskTag tag = TaskTag::fromRecord(rows.first());
    EXPECT_EQ(tag.id(), QStringLiteral("g1"));
    EXPECT_EQ(tag.projectId(), QStringLiteral("p1"));
    EXPECT_EQ(tag.name(), QStringLiteral("bug"));
    EXPECT_EQ(tag.colorValue(), 0xFF8B5CF6u);
    // No sort order was passed to the insert, so this 0 is a default.
    EXPECT_EQ(tag.sortOrder(), 0);
}

} // namespace
} // namespace tovrin
