/*
 * Carries one SQLite statement from its text to its rows: construction compiles it, bind fills the
 * parameters, step moves to a row, and value reads the row step stopped on. A failed prepare, bind
 * or step throws SqliteError with the SQL text attached. The connection pointer is borrowed, while
 * the statement handle is owned and passes on in a move.
 */
#include "core/db/statement.h"

#include "core/db/db_errors.h"

#include <sqlite3.h>

#include <utility>

namespace tovrin::db {

Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db), m_sql(sql) {
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so the handle is dealt with here.
        // Finalizing a null handle does nothing and leaves the connection's error for fail to
        // read.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(rc);
    }
    // SQLite accepts blank or comment-only text with SQLITE_OK and a null handle, leaving no error
    // on the connection to report.
    if (!m_stmt)
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("empty statement"), m_sql);
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement::Statement(Statement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_sql(std::move(other.m_sql)) {}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

// Has to run before any further call on the connection, which keeps just its latest error.
void Statement::fail(int rc) const {
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(code, message, m_sql);
}

void Statement::bind(int index, const SqlValue &value) {
    int rc = SQLITE_OK;
    // The case numbers are the positions of the alternatives in SqlValue, so reordering the
    // variant means renumbering these.
    switch (value.index()) {
    case 0: rc = sqlite3_bind_null(m_stmt, index); break;
    case 1: rc = sqlite3_bind_int64(m_stmt, index, std::get<qint64>(value)); break;
    case 2: rc = sqlite3_bind_double(m_stmt, index, std::get<double>(value)); break;
    case 3: {
        const QString &text = std::get<QString>(value);
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone at the end of this
        // block.
        rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    default: {
        const QByteArray &blob = std::get<QByteArray>(value);
        rc = sqlite3_bind_blob64(m_stmt, index, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::bindAll(const QList<SqlValue> &values, int firstIndex) {
    // Three values with firstIndex 4 fill parameters 4, 5 and 6.
    for (qsizetype i = 0; i < values.size(); ++i)
        bind(firstIndex + int(i), values[i]);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Leave the statement reusable; the error text is read before the reset.
    const int code = sqlite3_extended_errcode(m_db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw SqliteError(code, message, m_sql);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    // The returned code repeats an error that step has already thrown. A reset alone keeps the
    // bound values, hence the separate clearing.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int index) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, index)); }

SqlValue Statement::value(int index) const {
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, index);
    case SQLITE_TEXT: {
        // Fetched before the length, since the fetch may convert the value to UTF-8 and change its
        // byte count.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, index));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, index));
    }
    default: return {};
    }
}

QList<SqlValue> Statement::values() const {
    QList<SqlValue> out;
    const int n = columnCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(value(i));
    return out;
}

} // namespace tovrin::db
