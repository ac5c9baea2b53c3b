#pragma once

#include "core/db/sql_value.h"

#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace tovrin::db {

// One prepared statement: prepare, bind, step, read columns, reset. Move-only; finalised on
// destruction. Every failure throws SqliteError. Use it on one thread at a time.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are numbered from 1, as in SQLite.
    void bind(int index, const SqlValue &value);
    void bindAll(const QList<SqlValue> &values, int firstIndex = 1);

    // Runs to the next row: true while a row is available, false when done.
    bool step();
    // Runs a statement that returns no rows to its end.
    void run();
    // Makes the statement ready to run again; bindings are cleared.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    // The current row's value as stored, by its storage class.
    SqlValue value(int index) const;
    QList<SqlValue> values() const;

    QString sql() const { return m_sql; }
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
};

} // namespace tovrin::db
