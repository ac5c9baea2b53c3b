/*
 * Keeps tasks, their tags and the links between them in SQL, with reads and writes run as jobs on
 * the shared database. Task queries share one SELECT that adds the project key, and each caller
 * supplies only the tail. Watched task lists describe themselves in a WatchedTasks value, from
 * which one routine does whole reads and another patches the last list with the changed rows.
 * Moving a task rewrites the stored paths and depths of its whole subtree in the same write job.
 */
#include "features/tasks/data/sql_task_repository.h"

#include "core/db/tables/labels_table.h"
#include "core/db/tables/task_labels_table.h"
#include "core/db/tables/tasks_table.h"
#include "core/db/writes.h"
#include "features/tasks/domain/task_usecases.h"

namespace tovrin {

using db::Connection;
using db::SqlValue;

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kProjects = QStringLiteral("projects");
const QString kLabels = QStringLiteral("labels");
const QString kTaskLabels = QStringLiteral("task_labels");

// A project's tasks in tree order; the one-shot read and the stream agree on it.
const QString kTasksOfProject = QStringLiteral("WHERE tasks.project_id = ? ORDER BY tasks.path, tasks.sort_order");
// Starts with a space because it is glued onto a WHERE clause. The name decides between tags with
// the same sort order.
const QString kTagOrder = QStringLiteral(" ORDER BY sort_order, name");

// The project key is the last column.
const QString kSelectTasks = QStringLiteral("SELECT tasks.*, projects.key AS project_key FROM tasks "
                                            "JOIN projects ON projects.id = tasks.project_id ");

// The tail is the SQL after the joined SELECT, with its placeholders bound from args. The inner
// join means a task without a project row is never returned, and kCountJoined has to count in the
// same way.
QList<Task> selectTasks(Connection &c, const QString &tail, const QList<SqlValue> &args = {}) {
    QList<Task> tasks;
    db::forEachRecord<db::Tasks>(c, kSelectTasks + tail, args, [&](const db::TaskRecord &record, const db::Statement &row) {
        // The key follows all columns of tasks.*, so it is found from the end and stays right when
        // the table gains a column. With 12 task columns the count is 13 and the key is at index
        // 12.
        const int keyColumn = row.columnCount() - 1;
        tasks.append(Task::fromRecord(record, db::textFromSql(row.value(keyColumn)).value_or(QString())));
    });
    return tasks;
}

std::optional<Task> first(const QList<Task> &tasks) {
    return tasks.isEmpty() ? std::nullopt : std::optional<Task>(tasks.first());
}

QList<TaskTag> selectTags(Connection &c, const QString &projectId, const QString &order = {}) {
    return db::selectMapped<db::Labels>(c, QStringLiteral("SELECT * FROM labels WHERE project_id = ?") + order,
                                        {projectId},
                                        [](const db::LabelRecord &record) { return TaskTag::fromRecord(record); });
}

// Maps a task id to the set of its label ids. A task without labels has no entry at all, so
// readers must treat a missing key as an empty set.
TaskTagLinks selectTaskTagLinks(Connection &c, const QString &projectId) {
    const auto statement = c.cached(QStringLiteral("SELECT task_labels.task_id, task_labels.label_id FROM task_labels "
                                                   "JOIN tasks ON tasks.id = task_labels.task_id "
                                                   "WHERE tasks.project_id = ?"));
    statement->bindAll({projectId});
    TaskTagLinks links;
    try {
        while (statement->step())
            links[db::textFromSql(statement->value(0)).value_or(QString())].insert(
                db::textFromSql(statement->value(1)).value_or(QString()));
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
    return links;
}

// False means that no row has this id. patch() passes that on to its caller, while patchAll()
// ignores it and goes on with the next patch.
bool writePatch(Connection &c, const TaskPatch &patch) {
    return db::update(c, patch.columns(), QStringLiteral("id = ?"), {patch.taskId}) > 0;
}

std::optional<Task> selectTask(Connection &c, const QString &id) {
    return first(selectTasks(c, QStringLiteral("WHERE tasks.id = ?"), {id}));
}

// The same order as in kTasksOfProject, for lists sorted in memory. The two must change together,
// or a patched list would be ordered differently from one read whole.
bool inTreeOrder(const Task &a, const Task &b) {
    if (a.path() != b.path())
        return a.path() < b.path();
    return a.sortOrder() < b.sortOrder();
}

// A watched list of tasks: its whole read, the count of the rows it should hold, which rows
// belong to it and, when the read orders them, the same order.
struct WatchedTasks {
    // The SQL after the shared SELECT, with the WHERE that holds must agree with and the ORDER BY
    // that before must agree with.
    QString tail;
    // Bound to both the list query and the count query, so the two need the same placeholders in
    // the same order.
    QList<SqlValue> args;
    // Counts the rows the tail selects. A different condition here would make patched lists fail
    // the count check and be read whole each time.
    QString countSql;
    // Tells for one task what the WHERE clause tells for a row.
    std::function<bool(const Task &)> holds;
    // Left empty when the query has no ORDER BY; patched lists are then not sorted and new rows
    // stay at the end.
    std::function<bool(const Task &, const Task &)> before;
};

// No list has a size of -1, so a count that yields no number leads to a whole read.
qint64 storedCount(Connection &c, const WatchedTasks &watched) {
    return db::integerFromSql(c.scalar(watched.countSql, watched.args)).value_or(-1);
}

// A whole read of the list; a row that cannot be read fails it.
QList<Task> readTasks(Connection &c, const WatchedTasks &watched) { return selectTasks(c, watched.tail, watched.args); }

// The list brought up to date from the rows a write changed, instead of reading thousands of
// tasks again for one toggled status. A changed row that is gone or no longer belongs leaves the
// list; a new one joins it, and the order is restored when a row's place may have changed. The
// row count is checked at the end, so a deletion the changed rows cannot name still ends in a
// whole read. A changed row that cannot be read fails the patch as it fails a whole read.
QList<Task> patchTasks(Connection &c, const WatchedTasks &watched, QList<Task> tasks, const QSet<qint64> &changedRows) {
    // Maps a task id to its index in the list. The indexes stay valid through the loop because
    // rows are only replaced or appended there; removals wait in gone until it has ended.
    QHash<QString, qsizetype> at;
    at.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        at.insert(tasks[i].id(), i);
    QSet<QString> gone;
    bool reorder = false;
    for (const qint64 rowid : changedRows) {
        const std::optional<Task> changed = first(selectTasks(c, QStringLiteral("WHERE tasks.rowid = ?"), {rowid}));
        // A deleted row is caught by the count below.
        if (!changed)
            continue;
        const auto found = at.constFind(changed->id());
        // A changed row that neither belongs nor was listed needs nothing, such as a task of
        // another project.
        if (!watched.holds(*changed)) {
            if (found != at.cend())
                gone.insert(changed->id());
            continue;
        }
        if (found == at.cend()) {
            // The size before the append is the index of the new row: in a list of 5 tasks it gets
            // index 5.
            at.insert(changed->id(), tasks.size());
            tasks.append(*changed);
            reorder = reorder || bool(watched.before);
            continue;
        }
        Task &old = tasks[*found];
        // The old and new versions are compared both ways, and if neither comes before the other
        // the row keeps its place. A changed title alone therefore causes no sort in tree order,
        // while a new sort order does.
        reorder = reorder || (watched.before && (watched.before(old, *changed) || watched.before(*changed, old)));
        old = *changed;
    }
    if (!gone.isEmpty())
        tasks.removeIf([&](const Task &t) { return gone.contains(t.id()); });
    // reorder is set only when there is a before function, so the sort never gets an empty one.
    // Being stable, it leaves rows of equal rank as they stood.
    if (reorder)
        std::stable_sort(tasks.begin(), tasks.end(), watched.before);
    // Say 10 tasks are listed, one is deleted and another renamed. The rename is patched in and
    // the deleted task is still there, so the list holds 10 against a stored count of 9 and is
    // read whole.
    if (storedCount(c, watched) != tasks.size())
        return readTasks(c, watched);
    return tasks;
}

// The first function reads the whole list and the second patches the previous one from the changed
// rowids of tasks. Projects are watched too because every task carries its project's key. The
// description is captured by value since the stream outlives this call.
TaskStream<QList<Task>> watchTasks(db::AppDatabase &database, WatchedTasks watched) {
    return database.watchRows(
        {kTasks, kProjects}, [watched](Connection &c) { return readTasks(c, watched); }, kTasks,
        [watched](Connection &c, const QList<Task> &previous, const QSet<qint64> &changedRows) {
            return patchTasks(c, watched, previous, changedRows);
        });
}

// Open tasks with a due date or a reminder. isSchedulable states the same rule for a task in
// memory, so a change to one belongs in the other.
const QString kSchedulable = QStringLiteral("tasks.status <> 'done' AND "
                                            "(tasks.due_date IS NOT NULL OR tasks.remind_at IS NOT NULL)");
// Joins projects just as kSelectTasks does. Without the join, a task lacking its project row would
// be counted but not listed, and every patch would end in a whole read.
const QString kCountJoined = QStringLiteral("SELECT COUNT(*) FROM tasks JOIN projects ON projects.id = tasks.project_id ");

bool isSchedulable(const Task &t) { return !t.isDone() && (t.dueDate() || t.remindAt()); }

} // namespace

// The clock supplies the times written by moveSubtree and createTag, so the caller decides what
// counts as now.
SqlTaskRepository::SqlTaskRepository(std::shared_ptr<db::AppDatabase> db, TaskClock clock)
    : m_db(std::move(db)), m_clock(std::move(clock)) {}

QCoro::Task<void> SqlTaskRepository::create(Task task) {
    auto job = m_db->write([task](Connection &c) {
        // The parent's project is looked up in the same job as the insert. A parent in another
        // project is refused with an error; one that is not stored passes this check and the
        // insert goes ahead.
        if (task.parentId()) {
            const std::optional<QString> parentProject = db::textFromSql(
                c.scalar(QStringLiteral("SELECT project_id FROM tasks WHERE id = ?"), {*task.parentId()}));
            if (parentProject && *parentProject != task.projectId())
                throw db::DbError(QStringLiteral("The parent of task %1 belongs to another project").arg(task.id()));
        }
        db::insert(c, task.toCompanion());
    });
    co_await job;
}

QCoro::Task<bool> SqlTaskRepository::patch(TaskPatch patch) {
    auto job = m_db->write([patch](Connection &c) { return writePatch(c, patch); });
    co_return co_await job;
}

QCoro::Task<void> SqlTaskRepository::patchAll(QList<TaskPatch> patches) {
    // An empty list returns before any write job is queued.
    if (patches.isEmpty())
        co_return;
    // All patches go through in one write job, in list order, so a later patch of the same task
    // wins where both set a column.
    auto job = m_db->write([patches](Connection &c) {
        for (const TaskPatch &patch : patches)
            writePatch(c, patch);
    });
    co_await job;
}

QCoro::Task<std::optional<Task>> SqlTaskRepository::findById(QString id) {
    auto job = m_db->read([id](Connection &c) { return selectTask(c, id); });
    co_return co_await job;
}

QCoro::Task<QList<Task>> SqlTaskRepository::fetchByProject(QString projectId) {
    auto job = m_db->read(
        [projectId](Connection &c) { return selectTasks(c, kTasksOfProject, {projectId}); });
    co_return co_await job;
}

// A path lists the ancestors of a task. If a is a root task with path "/", its child b has "/a/"
// and a child of b has "/a/b/". The needle "/a/" finds both of those but not a itself, and the
// slashes on either side keep it from matching a task named a1.
QCoro::Task<QList<Task>> SqlTaskRepository::fetchDescendants(Task task) {
    // instr, not LIKE: the id is matched as it is, whatever characters it holds.
    auto job = m_db->read([projectId = task.projectId(), needle = u'/' + task.id() + u'/'](Connection &c) {
        return selectTasks(c,
                           QStringLiteral("WHERE tasks.project_id = ? AND instr(tasks.path, ?) > 0 "
                                          "ORDER BY tasks.path, tasks.sort_order"),
                           {projectId, needle});
    });
    co_return co_await job;
}

TaskStream<QList<Task>> SqlTaskRepository::watchByProject(QString projectId) {
    return watchTasks(*m_db, {.tail = kTasksOfProject,
                              .args = {projectId},
                              .countSql = kCountJoined + QStringLiteral("WHERE tasks.project_id = ?"),
                              .holds = [projectId](const Task &t) { return t.projectId() == projectId; },
                              .before = inTreeOrder});
}

TaskStream<QList<Task>> SqlTaskRepository::watchAll() {
    // There is no filter and no order: every changed row that still exists belongs, and a new one
    // is added at the end.
    return watchTasks(*m_db, {.tail = QString(),
                              .args = {},
                              .countSql = kCountJoined,
                              .holds = [](const Task &) { return true; },
                              .before = {}});
}

TaskStream<QList<Task>> SqlTaskRepository::watchFinishedBetween(QDateTime from, QDateTime to) {
    // A completion that is no time is kept in, so that its read fails.
    static const QString kFinishedBetween = QStringLiteral("((tasks.completed_at >= ? AND tasks.completed_at < ?) OR %1)")
                                                .arg(db::notANumber(u"tasks.completed_at"));
    return watchTasks(*m_db, {.tail = QStringLiteral("WHERE ") + kFinishedBetween,
                              .args = {db::toSql(from), db::toSql(to)},
                              .countSql = kCountJoined + QStringLiteral("WHERE ") + kFinishedBetween,
                              .holds = [from, to](const Task &t) {
                                  // The start is included and the end is not, as in the SQL, so of
                                  // two ranges that meet, a task finished at the shared moment
                                  // falls in the later one. A task without a completion time is in
                                  // neither.
                                  return t.completedAt() && *t.completedAt() >= from && *t.completedAt() < to;
                              },
                              .before = {}});
}

TaskStream<QList<Task>> SqlTaskRepository::watchSchedulable() {
    return watchTasks(*m_db, {.tail = QStringLiteral("WHERE ") + kSchedulable +
                                      QStringLiteral(" ORDER BY COALESCE(tasks.remind_at, tasks.due_date)"),
                              .args = {},
                              .countSql = kCountJoined + QStringLiteral("WHERE ") + kSchedulable,
                              .holds = isSchedulable,
                              .before = [](const Task &a, const Task &b) {
                                  // The reminder wins over the due date, like COALESCE in the
                                  // query. The empty date is not reached for listed tasks, since
                                  // isSchedulable asks for one of the two.
                                  return a.remindAt().value_or(a.dueDate().value_or(QDateTime())) <
                                         b.remindAt().value_or(b.dueDate().value_or(QDateTime()));
                              }});
}

QCoro::Task<std::optional<Task>> SqlTaskRepository::findByKey(QString projectKey, qint64 number,
                                                              std::optional<QString> suffix) {
    // Lower case for the suffix and upper case for the project key make the lookup ignore how the
    // key was typed: "ab", 7 and "X" search for AB, 7 and x. The key column is upper-cased in the
    // query, but key_suffix is compared as stored, so only a lower-case stored suffix matches.
    if (suffix)
        suffix = suffix->toLower();
    auto job = m_db->read([key = projectKey.toUpper(), number, suffix](Connection &c) {
        // Two rows are enough to know the key is ambiguous.
        const QList<Task> matches =
            suffix ? selectTasks(c,
                                 QStringLiteral("WHERE upper(projects.key) = ? AND tasks.number = ? "
                                                "AND tasks.key_suffix = ? LIMIT 2"),
                                 {key, number, *suffix})
                   : selectTasks(c, QStringLiteral("WHERE upper(projects.key) = ? AND tasks.number = ? LIMIT 2"),
                                 {key, number});
        // An ambiguous key gives the same empty result as an unknown one. Without a suffix, two
        // tasks that share a number and differ in suffix are such a case.
        return matches.size() == 1 ? std::optional<Task>(matches.first()) : std::nullopt;
    });
    co_return co_await job;
}

QCoro::Task<QList<Task>> SqlTaskRepository::fetchSchedulable() {
    // The same condition and order as watchSchedulable, read once.
    auto job = m_db->read([](Connection &c) {
        return selectTasks(c, QStringLiteral("WHERE ") + kSchedulable +
                                  QStringLiteral(" ORDER BY COALESCE(tasks.remind_at, tasks.due_date)"));
    });
    co_return co_await job;
}

QCoro::Task<QList<Task>> SqlTaskRepository::search(QString query) {
    // The query is bound; "%" and "_" typed in it still act as LIKE wildcards, which is the
    // search's documented behaviour.
    // Candidates are a title containing the query or a key beginning with it, put in the
    // ranking's order before the cut, so the best 50 are the ones kept.
    auto job = m_db->read([query = query.trimmed()](Connection &c) {
        // The plain key, such as AB-7, put in for every %1 below. The bare '%' signs are followed
        // by a quote, not a digit, so arg leaves them alone.
        static const QString kKey = QStringLiteral("(projects.key || '-' || tasks.number)");
        // The numbered parameters let the query text be bound once and used in many places. For
        // "AB-7", the task with that key has rank 0, one titled exactly so has 1, a title starting
        // with it 2, a longer key such as AB-71-x 3, and a title with it further in 4. Within a
        // rank, open tasks come first, then the latest updated, and the id makes the order fixed.
        // An empty query matches every title.
        return selectTasks(c,
                           QStringLiteral("WHERE tasks.title LIKE '%' || ?1 || '%' "
                                          "OR (%1 || '-' || tasks.key_suffix) LIKE ?1 || '%' "
                                          "ORDER BY CASE WHEN lower(%1) = lower(?1) "
                                          "OR lower(%1 || '-' || tasks.key_suffix) = lower(?1) THEN 0 "
                                          "WHEN lower(tasks.title) = lower(?1) THEN 1 "
                                          "WHEN tasks.title LIKE ?1 || '%' THEN 2 "
                                          "WHEN (%1 || '-' || tasks.key_suffix) LIKE ?1 || '%' THEN 3 ELSE 4 END, "
                                          "tasks.status = 'done', tasks.updated_at DESC, tasks.id LIMIT ?2")
                               .arg(kKey),
                           {query, qint64(kSearchLimit)});
    });
    co_return co_await job;
}

// Puts a task under a new parent, or at the root when none is given, and carries its subtree
// along. Returns false without writing when the task is gone, the parent is in another project or
// canMove refuses. All reads and updates happen in one write job, so the checks and the rewritten
// paths rest on the same data.
QCoro::Task<bool> SqlTaskRepository::moveSubtree(QString taskId, std::optional<QString> newParentId) {
    const QDateTime now = m_clock();
    auto job = m_db->write([taskId, newParentId, now](Connection &c) {
        // Read here, not taken from the caller: a move or sync that landed since the caller's
        // read would otherwise leave stale path prefixes or a cycle.
        const std::optional<Task> task = selectTask(c, taskId);
        if (!task)
            return false;
        const std::optional<Task> newParent = newParentId ? selectTask(c, *newParentId) : std::nullopt;
        if (newParent && newParent->projectId() != task->projectId())
            return false;
        // The height of the moved subtree is worked out from the project's whole task list, and
        // canMove needs it along with the new parent.
        const QList<Task> tasks = selectTasks(c, kTasksOfProject, {task->projectId()});
        if (!TaskUsecases::canMove(newParent, TaskUsecases::subtreeHeight(*task, tasks), *task))
            return false;

        // The old prefix is taken from the task as read, before its row is updated. For task c
        // with path "/a/", moved under the root task b, the old child path is "/a/c/", the new
        // path is "/b/" and the new child path is "/b/c/".
        const QString oldChildPath = TaskUsecases::childPathOf(*task);
        const QString newPath = newParent ? TaskUsecases::childPathOf(*newParent) : QStringLiteral("/");
        const QString newChildPath = newPath + task->id() + u'/';

        // Only rows whose values change are written: every UPDATE files its row for sync, and an
        // unchanged copy sent later would undo a member's newer change or deletion.
        const std::optional<QString> newParentKey = newParent ? std::optional<QString>(newParent->id()) : std::nullopt;
        const qint64 newDepth = TaskUsecases::depthOfPath(newPath);
        // Parent, path and depth are compared separately, so a row whose parent is right but whose
        // path or depth is stale is still put right. Only the moved task gets a new update time;
        // its descendants keep theirs.
        if (task->parentId() != newParentKey || task->path() != newPath || task->depth() != newDepth)
            db::update(c, db::TasksCompanion{.parentId = newParentKey, .path = newPath, .depth = newDepth, .updatedAt = now},
                       QStringLiteral("id = ?"), {task->id()});

        // The subtree is every row whose path starts with the old child path, compared as text
        // with the prefix bound: never a LIKE pattern, so no character of an id widens the match.
        struct Placed {
            QString id;
            QString path;
            qint64 depth;
        };
        // The rows are gathered first and updated later, because the updates change the very paths
        // this query selects by.
        QList<Placed> subtree;
        {
            const auto select = c.cached(QStringLiteral(
                "SELECT id, path, depth FROM tasks WHERE project_id = ? AND substr(path, 1, length(?)) = ?"));
            // The prefix is bound twice, once for its length and once for the comparison.
            select->bindAll({task->projectId(), oldChildPath, oldChildPath});
            try {
                while (select->step())
                    subtree.append({db::textFromSql(select->value(0)).value_or(QString()),
                                    db::textFromSql(select->value(1)).value_or(QString()),
                                    db::integerFromSql(select->value(2)).value_or(-1)});
            } catch (...) {
                select->reset();
                throw;
            }
            select->reset();
        }
        for (const Placed &row : std::as_const(subtree)) {
            // Swaps the prefix and keeps the rest: "/a/c/d/" loses the 5 characters of "/a/c/" and
            // "d/" is put behind "/b/c/", which gives "/b/c/d/". The depth is then counted from
            // the new path, not shifted from the stored one.
            const QString rewritten = newChildPath + row.path.mid(oldChildPath.size());
            const qint64 depth = TaskUsecases::depthOfPath(rewritten);
            if (rewritten != row.path || depth != row.depth)
                db::update(c, db::TasksCompanion{.path = rewritten, .depth = depth}, QStringLiteral("id = ?"), {row.id});
        }
        return true;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlTaskRepository::deleteTask(QString id) {
    auto job = m_db->write([id](Connection &c) { db::deleteWhere<db::Tasks>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

QCoro::Task<std::optional<QString>> SqlTaskRepository::findProjectKey(QString projectId) {
    auto job = m_db->read([projectId](Connection &c) {
        // Empty when the project is not stored.
        return db::textFromSql(c.scalar(QStringLiteral("SELECT key FROM projects WHERE id = ?"), {projectId}));
    });
    co_return co_await job;
}

QCoro::Task<std::optional<qint64>> SqlTaskRepository::peekNextTaskNumber(QString projectId) {
    // Only reads the counter and reserves nothing, so two callers can get the same number until a
    // write moves it on.
    auto job = m_db->read([projectId](Connection &c) {
        return db::integerFromSql(
            c.scalar(QStringLiteral("SELECT next_task_number FROM projects WHERE id = ?"), {projectId}));
    });
    co_return co_await job;
}

QCoro::Task<QList<TaskTag>> SqlTaskRepository::fetchTags(QString projectId) {
    auto job = m_db->read([projectId](Connection &c) { return selectTags(c, projectId, kTagOrder); });
    co_return co_await job;
}

TaskStream<QList<TaskTag>> SqlTaskRepository::watchTags(QString projectId) {
    return m_db->watch({kLabels}, [projectId](Connection &c) {
        return selectTags(c, projectId, kTagOrder);
    });
}

QCoro::Task<TaskTag> SqlTaskRepository::createTag(QString id, QString projectId, QString name, quint32 colorValue) {
    const QDateTime now = m_clock();
    // The row is read back by project and name instead of being built from the arguments. If the
    // insert is ignored because the project already has a tag of that name, the caller gets the
    // stored tag with its own id and colour, and must use that id instead of the one passed in. If
    // nothing has that name afterwards, the job fails.
    auto job = m_db->write([id, projectId, name, colorValue, now](Connection &c) {
        db::insertOrIgnore(c, db::LabelsCompanion::insert(id, projectId, name, qint64(colorValue), now));
        const auto rows = db::selectRecords<db::Labels>(
            c, QStringLiteral("SELECT * FROM labels WHERE project_id = ? AND name = ?"), {projectId, name});
        if (rows.isEmpty())
            throw db::DbError(QStringLiteral("The task tag ") + name + QStringLiteral(" was not stored"));
        return TaskTag::fromRecord(rows.first());
    });
    co_return co_await job;
}

QCoro::Task<bool> SqlTaskRepository::renameTag(QString id, QString name) {
    auto job = m_db->write([id, name](Connection &c) {
        // A name is taken only by another tag of the same project, which the subquery finds from
        // the tag's id. Excluding the tag itself lets it be renamed to the name it already has.
        // The check and the update share one write job.
        const bool taken = !db::isNull(
            c.scalar(QStringLiteral("SELECT 1 FROM labels WHERE name = ? AND id <> ? "
                                    "AND project_id = (SELECT project_id FROM labels WHERE id = ?) LIMIT 1"),
                     {name, id, id}));
        if (taken)
            return false;
        db::update(c, db::LabelsCompanion{.name = name}, QStringLiteral("id = ?"), {id});
        return true;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlTaskRepository::deleteTag(QString id) {
    auto job = m_db->write([id](Connection &c) { db::deleteWhere<db::Labels>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

QCoro::Task<void> SqlTaskRepository::reorderTags(QStringList ids) {
    auto job = m_db->write([ids](Connection &c) {
        // The position in the list becomes the sort order: for c, a, b the tags get 0, 1 and 2.
        // Tags that are not in the list keep their old value, so callers should pass all tags of
        // the project.
        for (qsizetype i = 0; i < ids.size(); ++i)
            db::update(c, db::LabelsCompanion{.sortOrder = qint64(i)}, QStringLiteral("id = ?"), {ids[i]});
    });
    co_await job;
}

QCoro::Task<void> SqlTaskRepository::setTaskTags(QString taskId, QSet<QString> tagIds) {
    auto job = m_db->write([taskId, tagIds](Connection &c) {
        // Replaces the whole set, so the old links go first; the other way round, the new ones
        // would be deleted too. An empty set leaves the task without tags.
        db::deleteWhere<db::TaskLabels>(c, QStringLiteral("task_id = ?"), {taskId});
        for (const QString &tagId : tagIds)
            db::insertOrIgnore(c, db::TaskLabelsCompanion::insert(taskId, tagId));
    });
    co_await job;
}

QCoro::Task<void> SqlTaskRepository::setTaskTag(QString taskId, QString tagId, bool linked) {
    auto job = m_db->write([taskId, tagId, linked](Connection &c) {
        // Changes this one link and leaves the task's other tags alone. Linking a pair that is
        // already linked is ignored.
        if (linked)
            db::insertOrIgnore(c, db::TaskLabelsCompanion::insert(taskId, tagId));
        else
            db::deleteWhere<db::TaskLabels>(c, QStringLiteral("task_id = ? AND label_id = ?"), {taskId, tagId});
    });
    co_await job;
}

QCoro::Task<TaskTagLinks> SqlTaskRepository::fetchTaskTags(QString projectId) {
    // Runs the same query as watchTaskTags, so the single read and the stream agree.
    auto job = m_db->read([projectId](Connection &c) { return selectTaskTagLinks(c, projectId); });
    co_return co_await job;
}

TaskStream<TaskTagLinks> SqlTaskRepository::watchTaskTags(QString projectId) {
    // Only link writes change the links: a task's own writes do not, and a deleted task takes its
    // links with it by cascade, which the write's change set sees. Watching tasks too would re-run
    // this on every done toggle or rename of a large project.
    return m_db->watch({kTaskLabels}, [projectId](Connection &c) { return selectTaskTagLinks(c, projectId); });
}

} // namespace tovrin
