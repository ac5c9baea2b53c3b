/*
 * Stores repository connections and the links between commits and tasks in two tables of the
 * application database. Each method hands a function to the database's read, write or watch and
 * awaits its result; the functions capture their arguments by value, as they must not depend on
 * the caller's variables. Connection queries share selectConnections, which fixes the order of
 * rows, and the single-row lookups take the first of them. A sync ends in finishSync, which checks
 * the connection again and stores links, closed tasks and sync state in one write.
 */
#include "features/repos/data/sql_repo_connection_repository.h"

#include "core/db/writes.h"
#include "core/enums/shared_enums.h"

namespace tovrin {

using db::Connection;
using db::SqlValue;

namespace {

const QString kConnections = QStringLiteral("repo_connections");
const QString kLinks = QStringLiteral("commit_links");
// The id breaks ties between equal creation times, so the order, and with it the row that first
// picks, is the same on each run.
const QString kConnectionOrder = QStringLiteral(" ORDER BY created_at, id");

// A row that cannot be read fails the whole list, as every typed read does.
template <class Def, class Entity>
QList<Entity> selectEntities(Connection &c, const QString &sql, const QList<SqlValue> &args = {}) {
    return db::selectMapped<Def>(c, sql, args, [](const typename Def::Record &record) { return Entity::fromRecord(record); });
}

// The condition is pasted into the SQL between the table name and the order, so it must be fixed
// text with a "?" for each value, and the arguments must follow the order of those marks. Left
// empty, it selects all rows.
QList<RepoConnection> selectConnections(Connection &c, const QString &where = {}, const QList<SqlValue> &args = {}) {
    return selectEntities<db::RepoConnections, RepoConnection>(
        c, QStringLiteral("SELECT * FROM repo_connections ") + where + kConnectionOrder, args);
}

// With the order above this is the connection created earliest, or nothing when no row matched.
std::optional<RepoConnection> first(const QList<RepoConnection> &rows) {
    return rows.isEmpty() ? std::nullopt : std::optional<RepoConnection>(rows.first());
}

} // namespace

SqlRepoConnectionRepository::SqlRepoConnectionRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

RepoStream<QList<RepoConnection>> SqlRepoConnectionRepository::watchConnections() {
    return m_db->watch({kConnections}, [](Connection &c) { return selectConnections(c); });
}

RepoStream<QList<CommitLink>> SqlRepoConnectionRepository::watchLinks() {
    return m_db->watch({kLinks}, [](Connection &c) {
        return selectEntities<db::CommitLinks, CommitLink>(
            c, QStringLiteral("SELECT * FROM commit_links ORDER BY authored_at DESC, id"));
    });
}

QCoro::Task<QList<RepoConnection>> SqlRepoConnectionRepository::fetchConnections() {
    auto job = m_db->read([](Connection &c) { return selectConnections(c); });
    co_return co_await job;
}

QCoro::Task<std::optional<RepoConnection>> SqlRepoConnectionRepository::findById(QString id) {
    auto job = m_db->read([id](Connection &c) { return first(selectConnections(c, QStringLiteral("WHERE id = ?"), {id})); });
    co_return co_await job;
}

QCoro::Task<std::optional<RepoConnection>> SqlRepoConnectionRepository::findByFullName(QString name, QString owner) {
    auto job = m_db->read([name, owner](Connection &c) {
        // The parameters come as name, owner, but the condition asks for owner first, so the bound
        // values are swapped to match.
        return first(selectConnections(c, QStringLiteral("WHERE owner = ? AND name = ?"), {owner, name}));
    });
    co_return co_await job;
}

// NOCASE folds only the ASCII letters, so "Acme" matches "acme" but "É" does not match "é".
// Several rows may match; the one created earliest is returned.
QCoro::Task<std::optional<RepoConnection>> SqlRepoConnectionRepository::findByFullNameIgnoringCase(QString name,
                                                                                                   QString owner) {
    auto job = m_db->read([name, owner](Connection &c) {
        return first(selectConnections(
            c, QStringLiteral("WHERE owner = ? COLLATE NOCASE AND name = ? COLLATE NOCASE"), {owner, name}));
    });
    co_return co_await job;
}

QCoro::Task<bool> SqlRepoConnectionRepository::finishSync(RepoSyncEnd end) {
    auto job = m_db->write([end](Connection &c) {
        // Read and written in one write, so no change can land between the check and the writes.
        const std::optional<RepoConnection> row = first(selectConnections(c, QStringLiteral("WHERE id = ?"), {end.connectionId}));
        // The sync ran against a particular branch and project. If the connection has since been
        // removed or points elsewhere, its results no longer apply, and false is returned before
        // anything is written.
        if (!row || row->branch() != end.branch || row->projectId != end.projectId)
            return false;
        for (const CommitLink &link : end.links)
            db::insertOrIgnore(c, link.toCompanion());
        const QString done = enumName(TaskStatus::done);
        // The status condition leaves a task that is already done untouched, so closing it again
        // does not overwrite its columns.
        for (const TaskPatch &patch : end.closing)
            db::update(c, patch.columns(), QStringLiteral("id = ? AND status <> ?"), {patch.taskId, done});
        db::RepoConnectionsCompanion changes{.status = repoConnectionStatusName(end.status), .updatedAt = end.updatedAt};
        // The cursor fields are filled in only on request, so a sync can record its status and
        // time without claiming to have got further.
        if (end.moveCursor) {
            changes.lastSyncedSha = end.lastSyncedSha;
            changes.lastSyncedAt = end.lastSyncedAt;
        }
        return db::update(c, changes, QStringLiteral("id = ?"), {end.connectionId}) > 0;
    });
    co_return co_await job;
}

// The number of changed rows is not looked at, so an unknown id passes silently, unlike in relink.
QCoro::Task<void> SqlRepoConnectionRepository::setDefaultBranch(QString id, QString branch, QDateTime updatedAt) {
    auto job = m_db->write([id, branch, updatedAt](Connection &c) {
        db::update(c, db::RepoConnectionsCompanion{.defaultBranch = branch, .updatedAt = updatedAt},
                   QStringLiteral("id = ?"), {id});
    });
    co_await job;
}

// Each entry is a sha, a line feed and a task id, so sha "a1b2c3d" linked to task "t1" gives
// "a1b2c3d\nt1". A caller must build its keys the same way to look them up.
QCoro::Task<QSet<QString>> SqlRepoConnectionRepository::recordedCommitTasks(QStringList shas) {
    if (shas.isEmpty())
        co_return QSet<QString>{};
    auto job = m_db->read([shas](Connection &c) {
        QSet<QString> pairs;
        const auto statement = c.cached(QStringLiteral("SELECT task_id FROM commit_links WHERE sha = ?"));
        for (const QString &sha : shas) {
            statement->bindAll({sha});
            try {
                while (statement->step()) {
                    const SqlValue task = statement->value(0);
                    if (const auto *id = std::get_if<QString>(&task))
                        pairs.insert(sha + QLatin1Char('\n') + *id);
                }
            } catch (...) {
                // The statement is cached and outlives this call, so it must be reset on failure
                // as well; otherwise its next user would find it halfway through a result.
                statement->reset();
                throw;
            }
            // Needed before the next sha can be bound to the same statement.
            statement->reset();
        }
        return pairs;
    });
    co_return co_await job;
}

// Changes an existing connection and gives false when no row has its id. The sync cursor is not
// among the changes.
QCoro::Task<bool> SqlRepoConnectionRepository::relink(RepoConnection connection) {
    auto job = m_db->write([connection](Connection &c) {
        const db::RepoConnectionsCompanion changes{.owner = connection.owner,
                                                   .name = connection.name,
                                                   .defaultBranch = connection.defaultBranch,
                                                   .projectId = connection.projectId,
                                                   .status = repoConnectionStatusName(connection.status),
                                                   .tokenExpiresAt = connection.tokenExpiresAt,
                                                   .updatedAt = connection.updatedAt};
        return db::update(c, changes, QStringLiteral("id = ?"), {connection.id}) > 0;
    });
    co_return co_await job;
}

// Unlike relink, this can also create the row.
QCoro::Task<void> SqlRepoConnectionRepository::upsert(RepoConnection connection) {
    auto job = m_db->write([connection](Connection &c) { db::insertOrUpdate(c, connection.toCompanion()); });
    co_await job;
}

QCoro::Task<void> SqlRepoConnectionRepository::remove(QString id) {
    auto job = m_db->write([id](Connection &c) { db::deleteWhere<db::RepoConnections>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

QCoro::Task<void> SqlRepoConnectionRepository::saveLinks(QList<CommitLink> links) {
    // With nothing to save, no write is started.
    if (links.isEmpty())
        co_return;
    auto job = m_db->write([links](Connection &c) {
        for (const CommitLink &link : links)
            db::insertOrIgnore(c, link.toCompanion());
    });
    co_await job;
}

} // namespace tovrin
