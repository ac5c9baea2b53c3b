#include "core/db/db_errors.h"
#include "features/scopes/data/task_service_roadmap_task_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "roadmap_db_fixture.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tovrin;
using tovrin::test::await;

namespace {

class RoadmapTaskSourceTest : public test::RoadmapDbTest {
protected:
    void addTreeTask(const QString &id, qint64 number, const QString &path, qint64 sortOrder) {
        exec(*database,
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                            "depth, sort_order, created_at, updated_at) "
                            "VALUES (?, 'p1', ?, 'abc', ?, 'done', 'none', ?, ?, ?, 0, 0)"),
             {db::toSql(id), db::toSql(number), db::toSql(QStringLiteral("Task ") + id), db::toSql(path),
              db::toSql(qint64(path.count(u'/') - 1)), db::toSql(sortOrder)});
    }
};

} // namespace

// New release-note entries are numbered in this order, so it must be the one the task service
// shows a project's tasks in.
TEST_F(RoadmapTaskSourceTest, ReadsTasksInTheTaskServicesOrderWithTheirKeysAndTags) {
    // Numbers and sort orders disagree on purpose, and a subtree sits between top-level tasks.
    addTreeTask(QStringLiteral("top-late"), 1, QStringLiteral("/"), 2);
    addTreeTask(QStringLiteral("top-early"), 2, QStringLiteral("/"), 0);
    addTreeTask(QStringLiteral("child-b"), 3, QStringLiteral("/top-early/"), 1);
    addTreeTask(QStringLiteral("child-a"), 4, QStringLiteral("/top-early/"), 0);
    addTreeTask(QStringLiteral("grandchild"), 5, QStringLiteral("/top-early/child-a/"), 0);
    addLabel(QStringLiteral("fix"), 1);
    addLabel(QStringLiteral("chore"), 0);
    exec(*database, QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('child-a', 'fix'), "
                                   "('child-a', 'chore')"));

    SqlTaskRepository taskRepository(database);
    const auto stream = taskRepository.watchByProject(QStringLiteral("p1"));
    if (!stream->hasValue()) {
        QSignalSpy delivered(stream.get(), &db::QueryStreamBase::changed);
        ASSERT_TRUE(delivered.wait(tovrin::test::kHangLimitMs));
    }
    QStringList serviceOrder;
    for (const Task &t : *stream->value())
        serviceOrder << t.id();

    TaskServiceRoadmapTaskSource source(taskService());
    const RoadmapTaskList list = await(source.tasksOf(QStringLiteral("p1")));
    QStringList roadmapOrder;
    for (const RoadmapTask &t : list.tasks)
        roadmapOrder << t.id;

    ASSERT_EQ(serviceOrder.size(), 5);
    EXPECT_EQ(roadmapOrder, serviceOrder);
    EXPECT_EQ(list.tasks.front().key, QStringLiteral("TVK-2-abc"));
    EXPECT_EQ(list.tagNamesByTask.value(QStringLiteral("child-a")),
              (QStringList{QStringLiteral("chore"), QStringLiteral("fix")}));
    EXPECT_FALSE(list.tagNamesByTask.contains(QStringLiteral("top-late")));
}

// The roadmap reads tasks as the task service does: a row it cannot read (a status this program
// does not know) fails the read, never passed on as an open task nor left out of the roadmap.
TEST_F(RoadmapTaskSourceTest, ARowTheTaskServiceRefusesIsRefusedHereToo) {
    addTask(QStringLiteral("odd"), 1, QStringLiteral("From elsewhere"), QStringLiteral("parked"), std::nullopt);
    addTask(QStringLiteral("fine"), 2, QStringLiteral("Readable"), QStringLiteral("todo"), std::nullopt);
    EXPECT_THROW(await(taskService()->fetchByProject(QStringLiteral("p1"))), db::DbError);
    TaskServiceRoadmapTaskSource source(taskService());
    EXPECT_THROW(await(source.tasksOf(QStringLiteral("p1"))), db::DbError);
}
