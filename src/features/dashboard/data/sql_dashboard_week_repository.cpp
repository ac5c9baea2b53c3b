/*
 * Answers the two week queries as watched streams. Both methods give the database the tables their
 * SQL reads and a function that runs the query and maps its readable rows to domain objects. The
 * bounds are captured by value, since that function can run after the method has returned.
 */
#include "features/dashboard/data/sql_dashboard_week_repository.h"

#include "core/db/tables/tasks_table.h"
#include "core/db/writes.h"

namespace tovrin {

using db::Connection;

SqlDashboardWeekRepository::SqlDashboardWeekRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

// For a week from Monday 00:00, a session from Sunday 23:30 to Monday 00:30 is found, while one
// that ended exactly at 00:00 is not. The end bound is bound first, as the SQL compares the start
// time first.
std::shared_ptr<db::QueryStream<QList<WorkSession>>> SqlDashboardWeekRepository::watchSessionsOverlapping(QDateTime from,
                                                                                                         QDateTime to) {
    // The projects table is named too because the rows carry the project's key and name.
    return m_db->watch({QStringLiteral("work_sessions"), QStringLiteral("projects")}, [from, to](Connection &c) {
        QList<WorkSession> sessions;
        // The project's key and name are the last two columns.
        db::forEachReadable<db::WorkSessions>(
            c,
            QStringLiteral("SELECT work_sessions.*, projects.key AS project_key, projects.name AS project_name "
                           "FROM work_sessions JOIN projects ON projects.id = work_sessions.project_id "
                           "WHERE work_sessions.started_at < ? AND "
                           "(work_sessions.ended_at IS NULL OR work_sessions.ended_at > ?)"),
            {db::toSql(to), db::toSql(from)}, [&](const db::WorkSessionRecord &record, const db::Statement &row) {
                // Counted from the end, so added session columns do not matter: of 12 columns, the
                // name is at 11 and the key at 10.
                const int nameColumn = row.columnCount() - 1;
                sessions.append(WorkSession::fromRecord(record,
                                                        db::textFromSql(row.value(nameColumn - 1)).value_or(QString()),
                                                        db::textFromSql(row.value(nameColumn)).value_or(QString())));
            });
        return sessions;
    });
}

std::shared_ptr<db::QueryStream<QList<Task>>> SqlDashboardWeekRepository::watchTasksFinishedBetween(QDateTime from,
                                                                                                   QDateTime to) {
    // An unfinished task has a NULL completion time, which fails both comparisons. A task finished
    // exactly at the end bound belongs to the next range, so adjoining weeks do not share it.
    return m_db->watch({QStringLiteral("tasks"), QStringLiteral("projects")}, [from, to](Connection &c) {
        QList<Task> tasks;
        // The project key is the last column.
        db::forEachReadable<db::Tasks>(
            c,
            QStringLiteral("SELECT tasks.*, projects.key AS project_key FROM tasks "
                           "JOIN projects ON projects.id = tasks.project_id "
                           "WHERE tasks.completed_at >= ? AND tasks.completed_at < ?"),
            {db::toSql(from), db::toSql(to)}, [&](const db::TaskRecord &record, const db::Statement &row) {
                tasks.append(Task::fromRecord(record, db::textFromSql(row.value(row.columnCount() - 1)).value_or(QString())));
            });
        return tasks;
    });
}

} // namespace tovrin
