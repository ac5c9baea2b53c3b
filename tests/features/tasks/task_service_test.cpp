/*
 * Drives the task service against a real SQLite store and checks what ends up in the tables as
 * well as what each call returns. Tests seed rows through store or plain SQL, which lets them
 * build states the service itself would refuse, then call the service and read the rows back. The
 * fixture's now and queuedIds are shared inputs: a test sets them before the call that should use
 * them. A call can be turned down in several ways, and the tests tell them apart: a TaskRefusal
 * with a sentence for the user, an empty or false result, or a database error.
 */
#include "task_store_fixture.h"

#include "features/tasks/domain/task_key_usecases.h"
#include "features/tasks/domain/task_usecases.h"

#include <QHash>

#include <functional>

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;

namespace {

// Two ids whose suffixes are known: 3f2a9c1e7b4d… gives pu5.
const QString kPu5Id = QStringLiteral("3f2a9c1e-7b4d-4e8a-9f00-123456789abc");
// Its suffix only has to differ from pu5, so that a draw following kPu5Id gives a free key.
const QString kOtherId = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Turns a refusal into text, so one table can hold allowed and refused cases and compare both with
// EXPECT_EQ. Only TaskRefusal is caught; another exception passes through and fails the test. The
// callable's own result is dropped, so a call that returns nothing or false also counts as "<no
// refusal>".
template <class F>
QString refusalOf(F &&run) {
    try {
        run();
    } catch (const TaskRefusal &refusal) {
        return refusal.sentence();
    }
    return QStringLiteral("<no refusal>");
}

} // namespace

// Ties the shared store fixture to project p1 with short helpers for creating and listing its
// tasks.
class TaskServiceTest : public TaskStoreFixture {
public:
    // Waits for the coroutine to finish, so an exception from the service surfaces at this call.
    // The phase comes last here because it is optional, while the service takes it before the
    // title.
    std::optional<Task> create(std::optional<QString> parentId, const QString &title,
                               std::optional<QString> phaseId = std::nullopt) {
        return await(service->create(parentId, QStringLiteral("p1"), phaseId, title));
    }
    // Sees p1 only: a before and after comparison made with it says nothing about tasks of another
    // project.
    QList<Task> all() { return await(repository->fetchByProject(QStringLiteral("p1"))); }

    // Roadmap A · P1, A · P2, B · P3.
    void addRoadmap() {
        // Scopes and phases are inserted in the reverse of their sort order, so code that relied
        // on row order would get the roadmap backwards. P1 and P3 both have sort_order 0 within
        // their scopes, so the scope's order has to be compared before the phase's.
        exec(*db, QStringLiteral("INSERT INTO project_scopes (id, project_id, name, sort_order, created_at, updated_at) "
                                 "VALUES ('sB', 'p1', 'B', 1, 0, 0), ('sA', 'p1', 'A', 0, 0, 0)"));
        exec(*db, QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, sort_order, created_at, updated_at) "
                                 "VALUES ('P3', 'sB', 'P3', 0, 0, 0), ('P2', 'sA', 'P2', 1, 0, 0), "
                                 "('P1', 'sA', 'P1', 0, 0, 0)"));
    }
};

// Numbers run through the whole project, while the sort order starts again at 0 under each parent:
// the child below gets number 3 but sort order 0.
TEST_F(TaskServiceTest, CreateNumbersTasksAndPlacesThemAtTheEndOfTheirSiblings) {
    const Task first = *create(std::nullopt, QStringLiteral("  First  "));
    EXPECT_EQ(first.number(), 1);
    EXPECT_EQ(first.title(), QStringLiteral("First"));
    EXPECT_EQ(first.path(), QStringLiteral("/"));
    EXPECT_EQ(first.depth(), 0);
    EXPECT_EQ(first.sortOrder(), 0);
    EXPECT_EQ(first.status(), TaskStatus::todo);
    EXPECT_EQ(first.priority(), TaskPriority::none);
    EXPECT_EQ(first.keySuffix(), TaskKeyUsecases::suffixFromId(first.id()));
    EXPECT_EQ(first.createdAt(), now);
    EXPECT_EQ(first.updatedAt(), now);
    EXPECT_EQ(get(first.id()), first) << "what create returns is what was stored";

    const Task second = *create(std::nullopt, QStringLiteral("Second"));
    EXPECT_EQ(second.number(), 2);
    EXPECT_EQ(second.sortOrder(), 1);

    const Task child = *create(first.id(), QStringLiteral("Child"));
    // A path lists the ancestors and leaves out the task itself. A top-level task has "/", its
    // child "/<first>/".
    EXPECT_EQ(child.path(), QStringLiteral("/") + first.id() + u'/');
    EXPECT_EQ(child.depth(), 1);
    EXPECT_EQ(child.sortOrder(), 0);
    EXPECT_EQ(child.parentId(), first.id());
    // Three creations took 1, 2 and 3, so the counter now stands at 4.
    EXPECT_EQ(nextNumber(), 4);
}

TEST_F(TaskServiceTest, CreateNestsDownToDepthFiveAndRefusesBelowWithoutSpendingANumber) {
    std::optional<QString> parent;
    Task last;
    // Builds a single chain with depths 0 to 5, six tasks in all. A child of the last one would
    // have depth 6, which is what the refused creation below asks for.
    for (int depth = 0; depth <= 5; ++depth) {
        last = *create(parent, QStringLiteral("Level %1").arg(depth));
        EXPECT_EQ(last.depth(), depth);
        parent = last.id();
    }
    // Read after the chain is built and before the refused call, so any number spent by the
    // refusal would show as a difference.
    const qint64 counter = nextNumber();
    EXPECT_EQ(create(last.id(), QStringLiteral("Too deep")), std::nullopt);
    EXPECT_EQ(nextNumber(), counter);
    EXPECT_EQ(all().size(), 6);
}

TEST_F(TaskServiceTest, CreateDrawsNewIdsUntilTheNumberAndSuffixAreFree) {
    // Another device already used number 1 with the suffix pu5 before this one synced.
    store(task(QStringLiteral("synced")), 1, QStringLiteral("pu5"));
    // The stored row did not advance the project's counter, so number 1 is handed out again. With
    // kPu5Id that would repeat the pair 1 and pu5, so the service has to draw the second id. The
    // number stays 1, because only number and suffix together must be unique.
    queuedIds = {kPu5Id, kOtherId};
    const Task created = *create(std::nullopt, QStringLiteral("Mine"));
    EXPECT_EQ(created.id(), kOtherId);
    EXPECT_EQ(created.number(), 1);
    EXPECT_NE(created.keySuffix(), QStringLiteral("pu5"));
}

// Creation and renaming share one table, since both must apply the same limits and give the same
// sentences.
TEST_F(TaskServiceTest, TitlesAreValidatedOnCreateAndRename) {
    const Task t = *create(std::nullopt, QStringLiteral("Valid"));
    // The longest title allowed. In the last case it is padded to 502 characters and still
    // accepted, which shows that the length is measured after trimming.
    const QString maxLength = QString(500, u'x');
    struct Case {
        QString title;
        QString refusal;
    };
    const QList<Case> cases = {
        {QStringLiteral("   "), QStringLiteral("A title is required")},
        {QString(), QStringLiteral("A title is required")},
        {QString(501, u'x'), QStringLiteral("At most 500 characters")},
        {QStringLiteral(" ") + maxLength + QStringLiteral(" "), QStringLiteral("<no refusal>")},
    };
    for (const Case &c : cases) {
        // The raw length names the failing case; the four lengths 3, 0, 501 and 502 are all
        // different.
        SCOPED_TRACE(c.title.size());
        // Taken afresh for each case, because the accepted case does spend a number.
        const qint64 counter = nextNumber();
        EXPECT_EQ(refusalOf([&] { create(std::nullopt, c.title); }), c.refusal);
        if (c.refusal != QStringLiteral("<no refusal>")) {
            EXPECT_EQ(nextNumber(), counter) << "a refused create spends no number";
        }
        EXPECT_EQ(refusalOf([&] { await(service->rename(t.id(), c.title)); }), c.refusal);
    }
    // Holds because the accepted title is the last case. An accepted case added after it would
    // change the title left on the task.
    EXPECT_EQ(get(t.id()).title(), maxLength);
}

// Both failures are exceptions, but of different kinds: a missing project is a ProjectStateError,
// while a missing parent comes up as an error from the database.
TEST_F(TaskServiceTest, CreateFailsWithoutTheProjectAndReportsAMissingParent) {
    EXPECT_THROW(await(service->create(std::nullopt, QStringLiteral("gone"), std::nullopt, QStringLiteral("T"))),
                 ProjectStateError);
    // A parent id that matches no row is treated differently elsewhere: a parent from another
    // project makes create return nothing, and move takes an unknown parent as the top level.
    EXPECT_THROW(create(QStringLiteral("no-such-task"), QStringLiteral("Orphan")), db::SqliteError);
    EXPECT_TRUE(all().isEmpty());
}

TEST_F(TaskServiceTest, CreateReturnsNothingWhenTheProjectVanishedAfterItsNumberWasReserved) {
    class VanishingProject final : public TaskKeyReserver {
    public:
        // Hands out a number without looking for a project, so create gets past the reservation
        // and meets the missing project only when it stores the task.
        QCoro::Task<ReservedTaskKey> reserveTaskKey(QString) override { co_return ReservedTaskKey{.number = 9}; }
    };
    // Only the reserver is replaced; the repository and the database are the fixture's own.
    TaskService vanishing(repository, std::make_shared<VanishingProject>(), std::make_shared<SqlRoadmapPhaseSource>(db));
    EXPECT_EQ(await(vanishing.create(std::nullopt, QStringLiteral("gone"), std::nullopt, QStringLiteral("T"))),
              std::nullopt);
}

TEST_F(TaskServiceTest, NotesAreTrimmedAndAnEqualReminderWritesNothing) {
    const Task t = *create(std::nullopt, QStringLiteral("T"));
    // Moving the clock past the creation time makes each later write visible in updatedAt.
    now = at(1'700'000'100);
    await(service->setNotes(t.id(), QStringLiteral("  remember this \n")));
    EXPECT_EQ(get(t.id()).notes(), QStringLiteral("remember this"));
    // Notes of nothing but spaces are stored as no notes at all, not as an empty string.
    await(service->setNotes(t.id(), QStringLiteral("   ")));
    EXPECT_EQ(get(t.id()).notes(), std::nullopt);
    EXPECT_EQ(get(t.id()).updatedAt(), now);

    await(service->setReminder(t.id(), at(1'800'000'000)));
    EXPECT_EQ(get(t.id()).remindAt(), at(1'800'000'000));
    // The clock moves but the reminder does not. If the service wrote the row anyway, updatedAt
    // would jump from ...100 to ...200.
    now = at(1'700'000'200);
    await(service->setReminder(t.id(), at(1'800'000'000)));
    EXPECT_EQ(get(t.id()).updatedAt(), at(1'700'000'100)) << "the same time writes nothing";
    // Clearing the reminder is a real change, so this time the new stamp is expected.
    await(service->setReminder(t.id(), std::nullopt));
    EXPECT_EQ(get(t.id()).remindAt(), std::nullopt);
    EXPECT_EQ(get(t.id()).updatedAt(), now);
}

TEST_F(TaskServiceTest, DoneCascadesToOpenDescendantsWithOneStampAndReopeningLeavesThemDone) {
    const Task parent = store(task("parent"));
    const Task todo = store(task("todo", parent));
    const Task blocked = store(task("blocked", todo, 0, std::nullopt, TaskStatus::blocked));
    // Starts from the fields of a fresh task and gives it an older stamp and another name, so that
    // a cascade which overwrote finished tasks would be noticed.
    Task::Fields doneEarlier = task("done", parent).fields();
    doneEarlier.status = TaskStatus::done;
    doneEarlier.completedAt = at(5000);
    doneEarlier.completedByName = QStringLiteral("Earlier");
    store(Task(doneEarlier));
    // A top-level task beside the tree; it must stay open when the parent is closed.
    store(task("sibling"));
    now = at(1'700'000'300);

    await(service->setStatus("parent", TaskStatus::done, QStringLiteral("Ada")));
    for (const char *id : {"parent", "todo", "blocked"}) {
        SCOPED_TRACE(id);
        const Task t = get(id);
        EXPECT_EQ(t.status(), TaskStatus::done);
        EXPECT_EQ(t.completedAt(), now);
        EXPECT_EQ(t.completedByName(), QStringLiteral("Ada"));
        EXPECT_EQ(t.updatedAt(), now);
    }
    EXPECT_EQ(get("done").completedAt(), at(5000)) << "a done descendant keeps its stamp";
    EXPECT_EQ(get("done").completedByName(), QStringLiteral("Earlier"));
    EXPECT_EQ(get("sibling").status(), TaskStatus::todo);

    // A later time separates the closing done by hand below from the stamp the cascade left.
    now = at(1'700'000'400);
    await(service->toggleDone("parent", QStringLiteral("Ada")));
    EXPECT_EQ(get("parent").status(), TaskStatus::todo);
    EXPECT_EQ(get("parent").completedAt(), std::nullopt);
    EXPECT_EQ(get("parent").completedByName(), std::nullopt);
    EXPECT_EQ(get("todo").status(), TaskStatus::done);

    // The first toggle reopens the task that the cascade closed, the second closes it again. With
    // no name given, "Ada" must not survive from the first closing, and the time moves from ...300
    // to ...400.
    await(service->toggleDone("todo", std::nullopt));
    await(service->toggleDone("todo", std::nullopt));
    EXPECT_EQ(get("todo").completedByName(), std::nullopt) << "closed without an account";
    EXPECT_EQ(get("todo").completedAt(), now);
    (void)blocked;
}

TEST_F(TaskServiceTest, TheDoneCascadeIsOneTransaction) {
    const Task parent = store(task("parent"));
    store(task("child", parent));
    // A row the store refuses to change: the cascade fails on it.
    store(task("broken", parent));
    // The trigger aborts an update of this one row only. The parent and the other child could be
    // written without it, so they can stay open only if the whole cascade is rolled back.
    exec(*db, QStringLiteral("CREATE TEMP TRIGGER refuse_broken BEFORE UPDATE ON tasks WHEN OLD.id = 'broken' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    // The database error reaches the caller instead of becoming a false or empty result.
    EXPECT_THROW(await(service->setStatus("parent", TaskStatus::done, std::nullopt)), db::SqliteError);
    EXPECT_EQ(get("parent").status(), TaskStatus::todo);
    EXPECT_EQ(get("child").status(), TaskStatus::todo);
}

// The moved task lands one level below its new parent and brings its subtree along, so the limit
// applies to the parent's depth plus one plus the subtree's height.
TEST_F(TaskServiceTest, MoveChecksTheNestingLimitAndTreatsAnUnknownParentAsTheTopLevel) {
    // chain: c0 > c1 > c2 > c3; t > t1 > t2 (height 2).
    Task c = store(task("c0"));
    for (int i = 1; i <= 3; ++i)
        c = store(task(QStringLiteral("c%1").arg(i), c));
    const Task t = store(task("t"));
    const Task t1 = store(task("t1", t));
    store(task("t2", t1));

    struct Case {
        const char *name;
        QString task;
        std::optional<QString> newParent;
        bool moved;
    };
    // With a height of 2, going under c3 would put t2 at 3 + 1 + 2 = 6, past the limit of 5, while
    // going under c2 puts it at 2 + 1 + 2 = 5, which just fits.
    const QList<Case> cases = {
        {"under itself", "t", "t", false},
        {"under its own descendant", "t", "t2", false},
        {"height 2 under depth 3 goes past five", "t", "c3", false},
        {"height 2 under depth 2", "t", "c2", true},
        {"an unknown task", "nope", std::nullopt, false},
        {"an unknown parent is the top level", "t", "no-such-task", true},
    };
    // The cases run in order on the same tree. After the fifth one t sits under c2, and the last
    // one brings it back to the top level, which the checks after the loop depend on.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QList<Task> before = all();
        EXPECT_EQ(await(service->move(k.task, k.newParent)), k.moved);
        if (!k.moved) {
            EXPECT_EQ(all(), before) << "a refused move writes nothing";
        }
    }
    EXPECT_EQ(get("t").path(), QStringLiteral("/"));
    // The descendants' paths and depths are rewritten with the moved task: under c2 this path had
    // c0, c1 and c2 in front of it.
    EXPECT_EQ(get("t2").path(), QStringLiteral("/t/t1/"));
    EXPECT_EQ(get("t2").depth(), 2);
}

// The rule compares places on the roadmap, where P1 comes before P2 and P2 before P3. A subtask
// may share its parent's phase, be earlier or have none, but it may not be later.
TEST_F(TaskServiceTest, ThePhaseOrderRuleGuardsPhaseChangesNestingAndCreation) {
    addRoadmap();
    // Number and suffix are given by hand so that the keys in the expected sentences are known,
    // here TVK-1-abc.
    const Task parent = store(task("parent", std::nullopt, 0, QStringLiteral("P2")), 1, QStringLiteral("abc"));
    const Task child = store(task("child", parent), 2, QStringLiteral("abc"));
    const Task later = store(task("later", std::nullopt, 0, QStringLiteral("P3")), 3, QStringLiteral("abc"));
    const QString parentSentence = QStringLiteral(
        "TVK-2-abc sits under TVK-1-abc, which ships in A · P2. A subtask cannot ship later than the task it belongs to.");

    EXPECT_EQ(refusalOf([&] { await(service->assignToPhase("child", QStringLiteral("P3"))); }), parentSentence);
    EXPECT_EQ(get("child").scopePhaseId(), std::nullopt);
    await(service->assignToPhase("child", QStringLiteral("P1")));
    EXPECT_EQ(get("child").scopePhaseId(), QStringLiteral("P1"));
    await(service->assignToPhase("child", std::nullopt));
    EXPECT_EQ(get("child").scopePhaseId(), std::nullopt);

    // A child already in B · P3 (arrived by sync) keeps its parent from moving earlier.
    exec(*db, QStringLiteral("UPDATE tasks SET scope_phase_id = 'P3' WHERE id = 'child'"));
    // The same rule seen from the parent's side. The sentence names the subtask that stands in the
    // way and its phase, since that is what has to move first.
    EXPECT_EQ(refusalOf([&] { await(service->assignToPhase("parent", QStringLiteral("P1"))); }),
              QStringLiteral("TVK-2-abc is under TVK-1-abc and ships in B · P3, which is later. Move it first, or "
                             "choose a phase no earlier than that one."));
    // Allowed because the parent lands in the very phase its child has; equal is not later.
    await(service->assignToPhase("parent", QStringLiteral("P3")));
    EXPECT_EQ(get("parent").scopePhaseId(), QStringLiteral("P3"));
    // Puts the parent back in P2 and the child back to no phase, so that in the next step only the
    // dragged task can break the rule.
    exec(*db, QStringLiteral("UPDATE tasks SET scope_phase_id = 'P2' WHERE id = 'parent'"));
    exec(*db, QStringLiteral("UPDATE tasks SET scope_phase_id = NULL WHERE id = 'child'"));

    // Dragging the task of B · P3 under the parent of A · P2 would make it ship later.
    const QList<Task> before = all();
    EXPECT_EQ(refusalOf([&] { await(service->move("later", QStringLiteral("parent"))); }),
              QStringLiteral("TVK-3-abc sits under TVK-1-abc, which ships in A · P2. A subtask cannot ship later than "
                             "the task it belongs to."));
    EXPECT_EQ(all(), before);
    // With the task in P1, ahead of the parent's P2, the move refused above goes through.
    await(service->assignToPhase("later", QStringLiteral("P1")));
    EXPECT_TRUE(await(service->move("later", QStringLiteral("parent"))));

    // A new subtask may not be given a later phase than its parent either.
    queuedIds = {kPu5Id};
    // The refusal names the key the task would have had. The seeded rows did not advance the
    // counter, so the number is 1, and the queued id gives pu5: TVK-1-pu5, which differs from the
    // parent's TVK-1-abc only in its suffix.
    const qint64 numberBefore = nextNumber();
    const QString created = refusalOf([&] { create(QStringLiteral("parent"), QStringLiteral("New"), QStringLiteral("P3")); });
    EXPECT_THAT(created.toStdString(), ::testing::StartsWith("TVK-1-pu5 sits under TVK-1-abc, which ships in A · P2."));
    EXPECT_EQ(find(kPu5Id), std::nullopt);
    EXPECT_EQ(nextNumber(), numberBefore) << "a refused creation spends no number";
    // Same parent and title with the parent's own phase: accepted, so the phase alone caused the
    // refusal.
    EXPECT_EQ(create(QStringLiteral("parent"), QStringLiteral("New"), QStringLiteral("P2"))->scopePhaseId(),
              QStringLiteral("P2"));
    (void)child;
    (void)later;
}

// Sync applies another device's edit between a service's read and its write: the write must
// carry only its own columns, or it would put the old values back (and push them out again).
TEST_F(TaskServiceTest, TaskWritesKeepColumnsThatSyncChangedMeanwhile) {
    addRoadmap();
    // run starts a write and hands back its coroutine without waiting for it, so the test can
    // queue another edit behind it. check looks at the column that write is meant to change.
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(TaskService &, const QString &)> run;
        std::function<void(const Task &)> check;
    };
    const QList<Case> cases = {
        {"rename", [](TaskService &s, const QString &id) { return s.rename(id, QStringLiteral(" Renamed ")); },
         [](const Task &t) { EXPECT_EQ(t.title(), QStringLiteral("Renamed")); }},
        {"setNotes", [](TaskService &s, const QString &id) { return s.setNotes(id, QStringLiteral("Notes")); },
         [](const Task &t) { EXPECT_EQ(t.notes(), QStringLiteral("Notes")); }},
        {"setReminder", [](TaskService &s, const QString &id) { return s.setReminder(id, at(1'800'000'000)); },
         [](const Task &t) { EXPECT_EQ(t.remindAt(), at(1'800'000'000)); }},
        {"assignToPhase", [](TaskService &s, const QString &id) { return s.assignToPhase(id, QStringLiteral("P1")); },
         [](const Task &t) { EXPECT_EQ(t.scopePhaseId(), QStringLiteral("P1")); }},
        {"done cascade",
         [](TaskService &s, const QString &id) { return s.setStatus(id, TaskStatus::done, QStringLiteral("Ada")); },
         [](const Task &t) { EXPECT_EQ(t.status(), TaskStatus::done); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own parent and child, so an edit made for an earlier case cannot make
        // a later one pass.
        const QString parentId = QStringLiteral("t%1").arg(++n);
        const QString childId = parentId + QStringLiteral("-child");
        const Task parent = store(task(parentId));
        store(task(childId, parent));
        now = at(1'700'000'000 + n * 100);

        // The service's first read is queued now; the synced edit is queued right behind it.
        QCoro::Task<void> write = c.run(*service, parentId);
        // Changes three columns that none of the writes under test sets, in both rows, because the
        // cascade writes the child too. The ids are captured by value, as the closure runs later.
        QCoro::Task<void> synced = db->write([parentId, childId](db::Connection &conn) {
            conn.execute(QStringLiteral("UPDATE tasks SET priority = 'high', due_date = 1900000000, "
                                        "estimate_minutes = 90 WHERE id IN (?, ?)"),
                         {parentId, childId});
        });
        await(std::move(write));
        await(std::move(synced));

        const Task after = get(parentId);
        c.check(after);
        // The synced edit leaves updated_at alone, so this stamp shows that the service's write
        // took place.
        EXPECT_EQ(after.updatedAt(), now);
        for (const Task &t : {after, get(childId)}) {
            EXPECT_EQ(t.priority(), TaskPriority::high) << t.id().toStdString();
            EXPECT_EQ(t.dueDate(), at(1'900'000'000)) << t.id().toStdString();
            EXPECT_EQ(t.estimateMinutes(), 90) << t.id().toStdString();
        }
        // Only the cascade is expected to touch the child; the other writes concern the parent
        // alone.
        if (QString::fromLatin1(c.name) == QStringLiteral("done cascade")) {
            EXPECT_EQ(get(childId).status(), TaskStatus::done);
        }
    }
}

// Every task's path and depth follow from its parent's, and no task sits under itself.
static void expectConsistentTree(const QList<Task> &tasks) {
    // Indexed first, since the list may hold a child before its parent.
    QHash<QString, Task> byId;
    for (const Task &t : tasks)
        byId.insert(t.id(), t);
    for (const Task &t : tasks) {
        SCOPED_TRACE(t.id().toStdString());
        if (!t.parentId()) {
            EXPECT_EQ(t.path(), QStringLiteral("/"));
            continue;
        }
        // Stops this helper before the lookups below would fall back on a default task. It returns
        // from the helper only; the calling test goes on, already marked as failed.
        ASSERT_TRUE(byId.contains(*t.parentId()));
        EXPECT_EQ(t.path(), TaskUsecases::childPathOf(byId.value(*t.parentId())));
        EXPECT_EQ(t.depth(), TaskUsecases::depthOfPath(t.path()));
        EXPECT_FALSE(TaskUsecases::isDescendantPath(t.path(), t.id())) << "a cycle";
    }
}

// Two moves started together both read the tree before either writes; each write must check and
// compute the move against the rows as they are by then.
TEST_F(TaskServiceTest, ConcurrentMovesAreCheckedAndComputedInsideTheirWrites) {
    // s goes under r while a (with its child) goes under s: a must end below r too.
    store(task("r"));
    store(task("s"));
    const Task a = store(task("a"));
    store(task("a1", a));
    QCoro::Task<bool> first = service->move("s", QStringLiteral("r"));
    QCoro::Task<bool> second = service->move("a", QStringLiteral("s"));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    // Worked out from an early read, a would get "/s/", because s was still at the top level then.
    // By the time a is written, s has the path "/r/", so a must get "/r/s/".
    EXPECT_EQ(get("a").path(), QStringLiteral("/r/s/"));
    EXPECT_EQ(get("a1").path(), QStringLiteral("/r/s/a/"));
    EXPECT_EQ(get("a1").depth(), 3);
    expectConsistentTree(all());

    // x under y and y under x: each alone is fine, together they would make a cycle.
    store(task("x"));
    store(task("y"));
    QCoro::Task<bool> xUnderY = service->move("x", QStringLiteral("y"));
    QCoro::Task<bool> yUnderX = service->move("y", QStringLiteral("x"));
    // The move queued first wins. Once x sits under y, putting y under x would place y below its
    // own descendant, so the second move must return false and leave y at the top level.
    const bool movedX = await(std::move(xUnderY));
    const bool movedY = await(std::move(yUnderX));
    EXPECT_TRUE(movedX);
    EXPECT_FALSE(movedY);
    EXPECT_EQ(get("y").path(), QStringLiteral("/"));
    expectConsistentTree(all());
}

TEST_F(TaskServiceTest, AParentMustBelongToTheSameProject) {
    addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    // Built as a p1 task and switched to p2 before it is stored, since the helper has no argument
    // for the project here.
    Task::Fields foreign = task("foreign").fields();
    foreign.projectId = QStringLiteral("p2");
    store(Task(foreign));
    store(task("mine"));
    const qint64 numberBefore = nextNumber();

    // A parent that exists but belongs to another project gives an empty result, with no
    // exception.
    EXPECT_EQ(create(QStringLiteral("foreign"), QStringLiteral("Child")), std::nullopt);
    EXPECT_EQ(nextNumber(), numberBefore) << "no number spent";
    const QList<Task> before = all();
    EXPECT_FALSE(await(service->move("mine", QStringLiteral("foreign"))));
    EXPECT_EQ(all(), before);
    // Checked separately, because all() lists p1 and would not show a change to a p2 task.
    EXPECT_EQ(get("foreign").path(), QStringLiteral("/"));

    // The store checks it too, inside the insert and the move.
    Task::Fields stray = task("stray").fields();
    // Path and depth fit the foreign parent, so the differing project is the only thing wrong with
    // this row.
    stray.parentId = QStringLiteral("foreign");
    stray.path = QStringLiteral("/foreign/");
    stray.depth = 1;
    EXPECT_THROW(store(Task(stray)), db::DbError);
    EXPECT_EQ(find("stray"), std::nullopt);
    // Calls the repository directly, so this false cannot come from a check in the service.
    EXPECT_FALSE(await(repository->moveSubtree("mine", QStringLiteral("foreign"))));
    EXPECT_EQ(all(), before);
}

TEST_F(TaskServiceTest, SearchPutsAUniqueKeyHitFirst) {
    Task::Fields seven = task("seven").fields();
    seven.title = QStringLiteral("Ship the release");
    // The title does not contain the key, so a search for "tvk-7" can find this task only through
    // its number.
    store(Task(seven), 7, QStringLiteral("pu5"));
    Task::Fields mentions = task("mentions").fields();
    mentions.title = QStringLiteral("Follow up on tvk-7");
    store(Task(mentions), 8);

    // Both tasks match, one by key and one by the text of its title, and the key has to come
    // first.
    EXPECT_THAT(idsOf(await(service->search(QStringLiteral("tvk-7")))), ElementsAre("seven", "mentions"));
    // The full key matches whatever its case, and it leaves out the other task, whose title
    // contains only the shorter "tvk-7".
    EXPECT_THAT(idsOf(await(service->search(QStringLiteral("TVK-7-PU5")))), ElementsAre("seven"));
    EXPECT_THAT(idsOf(await(service->search(QStringLiteral("ship")))), ElementsAre("seven"));
    // A blank query finds nothing; it does not list every task.
    EXPECT_TRUE(await(service->search(QStringLiteral("   "))).isEmpty());

    // Once another device's task 7 arrives, the bare number names both: each is an exact hit,
    // and neither is hidden behind a title that mentions it.
    store(task("seven-b"), 7, QStringLiteral("zzz"));
    EXPECT_THAT(idsOf(await(service->search(QStringLiteral("tvk-7")))), ElementsAre("seven", "seven-b", "mentions"));
}

TEST_F(TaskServiceTest, TagNamesAreNormalisedAndRenamesRefuseTakenNames) {
    EXPECT_EQ(await(service->createTag(1, QStringLiteral("   "), QStringLiteral("p1"))), std::nullopt);
    // A name of 41 characters is too long. Unlike task titles, bad tag names are answered with an
    // empty result and not with a sentence.
    EXPECT_EQ(await(service->createTag(1, QString(41, u'x'), QStringLiteral("p1"))), std::nullopt);
    // Outer spaces go, inner runs of spaces shrink to one and letters become lower case, so "  Big
    // Feature " is stored as "big feature".
    const TaskTag feature = *await(service->createTag(1, QStringLiteral("  Big   Feature "), QStringLiteral("p1")));
    EXPECT_EQ(feature.name(), QStringLiteral("big feature"));
    const TaskTag bug = *await(service->createTag(2, QStringLiteral("bug"), QStringLiteral("p1")));
    // Creating a name that is already taken returns the existing tag, compared after normalising,
    // so "BUG" gives the tag "bug" back despite the different first argument.
    EXPECT_EQ(await(service->createTag(3, QStringLiteral("BUG"), QStringLiteral("p1")))->id(), bug.id());

    // The tag's own name does not count as taken, so a rename that differs only in case succeeds.
    // "Big Feature" belongs to another tag and is refused.
    EXPECT_TRUE(await(service->renameTag(bug, QStringLiteral("BUG"))));
    EXPECT_FALSE(await(service->renameTag(bug, QStringLiteral("Big Feature"))));
    EXPECT_FALSE(await(service->renameTag(bug, QStringLiteral(" "))));
    EXPECT_TRUE(await(service->renameTag(bug, QStringLiteral("Defect"))));
    QStringList names;
    for (const TaskTag &t : await(repository->fetchTags(QStringLiteral("p1"))))
        names.append(t.name());
    // Sorted here so the check does not depend on the order in which the repository returns tags.
    names.sort();
    EXPECT_EQ(names, (QStringList{"big feature", "defect"}));
}
