/*
 * Stores work sessions and reads them back with the key and name of their project. The reads share
 * one SELECT and differ only in the tail that filters and orders it, so a one-off fetch and a
 * watched stream of the same range follow the same rules. Writes run as jobs on the database and
 * are awaited before the call finishes.
 */
#include "features/focus/data/sql_work_session_repository.h"

#include "core/db/writes.h"

namespace tovrin {

using db::Connection;
using db::SqlValue;

namespace {

const QString kWorkSessions = QStringLiteral("work_sessions");
const QString kProjects = QStringLiteral("projects");

// Newest start first: latestRunning() takes the first row, and FocusService::start() ends each
// older session at the start of the one before it in the list.
const QString kRunning = QStringLiteral("WHERE work_sessions.ended_at IS NULL ORDER BY work_sessions.started_at DESC");

// The project's key and name are the last two columns.
const QString kSelectSessions =
    QStringLiteral("SELECT work_sessions.*, projects.key AS project_key, projects.name AS project_name "
                   "FROM work_sessions JOIN projects ON projects.id = work_sessions.project_id ");

// The tail is appended directly to the SELECT, which ends in a space, and its placeholders are
// filled from args in order. The inner join leaves out a session whose project has no row.
QList<WorkSession> selectSessions(Connection &c, const QString &tail, const QList<SqlValue> &args = {}) {
    QList<WorkSession> sessions;
    db::forEachRecord<db::WorkSessions>(c, kSelectSessions + tail, args,
                                        [&](const db::WorkSessionRecord &record, const db::Statement &joined) {
                                            const int nameColumn = joined.columnCount() - 1;
                                            sessions.append(WorkSession::fromRecord(
                                                record, db::textFromSql(joined.value(nameColumn - 1)).value_or(QString()),
                                                db::textFromSql(joined.value(nameColumn)).value_or(QString())));
                                        });
    return sessions;
}

// Every running session is read, not only the latest: a row that cannot be read fails the read
// instead of hiding behind the first. There are seldom more than one or two.
std::optional<WorkSession> latestRunning(Connection &c) {
    const QList<WorkSession> found = selectSessions(c, kRunning);
    return found.isEmpty() ? std::nullopt : std::optional<WorkSession>(found.first());
}

} // namespace

SqlWorkSessionRepository::SqlWorkSessionRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<void> SqlWorkSessionRepository::create(WorkSession session) {
    // The job captures its own copy of the session, so it does not depend on the caller's object.
    auto job = m_db->write([session](Connection &c) { db::insert(c, session.toCompanion()); });
    co_await job;
}

QCoro::Task<void> SqlWorkSessionRepository::update(WorkSession session) {
    // The row is found by the session's id; when no row has that id, the UPDATE changes nothing.
    auto job = m_db->write(
        [session](Connection &c) { db::update(c, session.toCompanion(), QStringLiteral("id = ?"), {session.id()}); });
    co_await job;
}

QCoro::Task<void> SqlWorkSessionRepository::remove(QString id) {
    auto job = m_db->write([id](Connection &c) { db::deleteWhere<db::WorkSessions>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

QCoro::Task<std::optional<WorkSession>> SqlWorkSessionRepository::findRunning() {
    auto job = m_db->read([](Connection &c) { return latestRunning(c); });
    co_return co_await job;
}

QCoro::Task<QList<WorkSession>> SqlWorkSessionRepository::findAllRunning() {
    auto job = m_db->read([](Connection &c) { return selectSessions(c, kRunning); });
    co_return co_await job;
}

SessionStream<std::optional<WorkSession>> SqlWorkSessionRepository::watchRunning() {
    // Projects are watched too because each session carries its project's key and name, which
    // would otherwise go stale after a rename.
    return m_db->watch({kWorkSessions, kProjects}, [](Connection &c) { return latestRunning(c); });
}

namespace {

// Selects by overlap, not by start: for a week from Monday 00:00, a session from Sunday 23:30 to
// Monday 00:30 is included whole, not cut at the bound. One that ends exactly at `from` or starts
// exactly at `to` is left out, and a running one counts as reaching past `from`.
QList<WorkSession> selectOverlapping(Connection &c, const QDateTime &from, const QDateTime &to) {
    // A start that is no time is not before `to`: it is kept in, so that its read fails.
    static const QString kOverlapping =
        QStringLiteral("WHERE (work_sessions.started_at < ? OR %1) AND "
                       "(work_sessions.ended_at IS NULL OR work_sessions.ended_at > ?) "
                       "ORDER BY work_sessions.started_at")
            .arg(db::notANumber(u"work_sessions.started_at"));
    // `to` is bound first because the first placeholder limits the start and the second the end.
    return selectSessions(c, kOverlapping, {db::toSql(to), db::toSql(from)});
}

} // namespace

QCoro::Task<QList<WorkSession>> SqlWorkSessionRepository::fetchBetween(QDateTime from, QDateTime to) {
    auto job = m_db->read([from, to](Connection &c) { return selectOverlapping(c, from, to); });
    co_return co_await job;
}

SessionStream<QList<WorkSession>> SqlWorkSessionRepository::watchBetween(QDateTime from, QDateTime to) {
    return m_db->watch({kWorkSessions, kProjects}, [from, to](Connection &c) { return selectOverlapping(c, from, to); });
}

SessionStream<QList<WorkSession>> SqlWorkSessionRepository::watchAll() {
    return m_db->watch({kWorkSessions, kProjects}, [](Connection &c) {
        return selectSessions(c, QStringLiteral("ORDER BY work_sessions.started_at DESC"));
    });
}

} // namespace tovrin
