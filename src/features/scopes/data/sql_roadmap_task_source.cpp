/*
 * Loads one project's tasks and their tag names with two queries that run on the same connection
 * within one read job. Tasks go into a list in query order, and tag names into a map keyed by task
 * id, so the reader joins the two by id.
 */
#include "features/scopes/data/sql_roadmap_task_source.h"

#include "core/db/statement.h"

namespace tovrin {

using db::Connection;

namespace {

// readTasks reads these columns by index, so a change to their order must be made there too.
const QString kTasksOfProject = QStringLiteral(
    "SELECT tasks.id, projects.key, tasks.number, tasks.key_suffix, tasks.title, tasks.scope_phase_id, tasks.status "
    "FROM tasks JOIN projects ON projects.id = tasks.project_id WHERE tasks.project_id = ? "
    "ORDER BY tasks.path, tasks.sort_order");
// The inner joins give no row for a task without tags, so such a task has no entry in
// tagNamesByTask.
const QString kTagNamesOfProject = QStringLiteral(
    "SELECT task_labels.task_id, labels.name FROM task_labels "
    "JOIN labels ON labels.id = task_labels.label_id JOIN tasks ON tasks.id = task_labels.task_id "
    "WHERE tasks.project_id = ? ORDER BY labels.sort_order, labels.name");

QString textAt(const db::Statement &s, int column) { return db::textFromSql(s.value(column)).value_or(QString()); }

RoadmapTaskList readTasks(Connection &c, const QString &projectId) {
    RoadmapTaskList out;
    {
        const auto s = c.cached(kTasksOfProject);
        s->bind(1, db::toSql(projectId));
        while (s->step()) {
            RoadmapTask task;
            task.id = textAt(*s, 0);
            // Project key "APP", number 12 and suffix "X7" give "APP-12-X7"; a number that is null
            // reads as 0.
            task.key = textAt(*s, 1) + u'-' + QString::number(db::integerFromSql(s->value(2)).value_or(0)) + u'-' +
                       textAt(*s, 3);
            task.title = textAt(*s, 4);
            task.scopePhaseId = db::textFromSql(s->value(5));
            // A status this program does not know (only sync brings one) counts as not done.
            task.status = enumFromName<TaskStatus>(textAt(*s, 6)).value_or(TaskStatus::todo);
            out.tasks.append(std::move(task));
        }
        // The statement belongs to the connection's cache and outlives this call, so it is put
        // back to its start for the next use.
        s->reset();
    }
    const auto s = c.cached(kTagNamesOfProject);
    s->bind(1, db::toSql(projectId));
    while (s->step())
        out.tagNamesByTask[textAt(*s, 0)].append(textAt(*s, 1));
    s->reset();
    return out;
}

} // namespace

SqlRoadmapTaskSource::SqlRoadmapTaskSource(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<RoadmapTaskList> SqlRoadmapTaskSource::tasksOf(QString projectId) {
    auto job = m_db->read([projectId](Connection &c) { return readTasks(c, projectId); });
    co_return co_await job;
}

} // namespace tovrin
