/*
 * Opens a SQLite database and runs SQL on it through prepared statements that are kept for reuse
 * by their text. Calls with arguments go through cached(), which hands back a reset statement;
 * they then bind, step and reset it again. Failures of opening and of exec() are thrown as
 * SqliteError. Transaction wraps a Connection by reference, so the connection must outlive it.
 */
#include "core/db/connection.h"

#include "core/db/db_errors.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace tovrin::db {

namespace {

// SQLite counts every allocation under a process-wide mutex by default; we never read the
// counts, and with triggers writing a second row per row the lock shows in every write. Only
// possible before SQLite initialises, which the first open does.
void configureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

Connection Connection::open(const QString &path) {
    configureSqliteOnce();
    sqlite3 *db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle holding the detailed message; without one,
        // only the generic text for the code is left. The message is copied before the handle is
        // closed.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SqliteError(rc, message);
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

Connection::~Connection() { close(); }

// Taking the handle leaves null in the source, so its destructor closes nothing.
Connection::Connection(Connection &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_cache(std::move(other.m_cache)), m_shapes(std::move(other.m_shapes)) {}

Connection &Connection::operator=(Connection &&other) noexcept {
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_cache = std::move(other.m_cache);
        m_shapes = std::move(other.m_shapes);
    }
    return *this;
}

void Connection::close() {
    // Statements must be finalised before the connection closes.
    m_cache.clear();
    m_shapes.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void Connection::exec(const QString &sql) {
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite allocated this text, so it is freed here, after the copy and before the throw.
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(m_db), message, sql);
    }
}

int Connection::execute(const QString &sql, const QList<SqlValue> &args) {
    const auto statement = cached(sql);
    statement->bindAll(args);
    statement->run();
    statement->reset();
    // Rows changed by triggers or foreign key actions are not counted, and a statement that is no
    // INSERT, UPDATE or DELETE leaves the previous count standing.
    return changes();
}

SqlValue Connection::scalar(const QString &sql, const QList<SqlValue> &args) {
    const auto statement = cached(sql);
    statement->bindAll(args);
    SqlValue result;
    // The value is read before the reset, which ends the row it belongs to.
    if (statement->step())
        result = statement->value(0);
    statement->reset();
    return result;
}

std::shared_ptr<Statement> Connection::cached(const QString &sql) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        // The 257th distinct text empties the cache and becomes its only entry.
        if (m_cache.size() >= kMaxCachedStatements)
            m_cache.clear();
        it = m_cache.insert(sql, std::make_shared<Statement>(m_db, sql));
    } else {
        (*it)->reset();
    }
    return *it;
}

int Connection::changes() const { return sqlite3_changes(m_db); }

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

bool Connection::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

// IMMEDIATE takes the write lock now, so a competing writer shows up here and not at a later
// write.
Transaction::Transaction(Connection &db) : m_db(db) { m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::~Transaction() {
    // Some errors make SQLite roll back by itself, after which a ROLLBACK would fail.
    if (m_open && m_db.inTransaction()) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The transaction is gone either way; a destructor must not throw.
        }
    }
}

void Transaction::commit() {
    m_db.exec(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded; if it threw, the destructor still rolls back.
    m_open = false;
}

} // namespace tovrin::db
