#pragma once

#include "core/db/statement.h"

#include <QHash>
#include <QString>

#include <memory>

struct sqlite3;

namespace tovrin::db {

// Identifies a generated statement by what it is made of (table, present columns, kind), so
// repeated typed writes find their prepared statement without building SQL text again.
struct StatementShape {
    const void *table = nullptr;
    quint64 columns = 0;
    int kind = 0;
    bool operator==(const StatementShape &) const = default;
};
inline size_t qHash(const StatementShape &s, size_t seed = 0) {
    return qHashMulti(seed, quintptr(s.table), s.columns, s.kind);
}

// One SQLite connection with a cache of prepared statements. Move-only; closed on destruction.
// Like SQLite itself, it may move between threads but serves one thread at a time.
class Connection {
public:
    // Opens (creating if needed) the file at path; ":memory:" gives a private in-memory database.
    static Connection open(const QString &path);

    Connection() = default;
    ~Connection();
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    void close();
    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements without arguments (schema text, pragmas).
    void exec(const QString &sql);
    // Runs one statement with bound arguments; returns the number of rows it changed.
    int execute(const QString &sql, const QList<SqlValue> &args = {});
    // Runs a query with bound arguments and returns its first column of its first row (NULL if none).
    SqlValue scalar(const QString &sql, const QList<SqlValue> &args = {});

    // A prepared statement kept for reuse, reset and with no bindings. Do not hold it across
    // another use of the same SQL text on this connection; the pointer keeps it alive when
    // the cache lets it go.
    std::shared_ptr<Statement> cached(const QString &sql);

    // As cached(), keyed by shape; buildSql runs only when the shape is new.
    template <class BuildSql> std::shared_ptr<Statement> cachedShape(const StatementShape &shape, BuildSql &&buildSql) {
        auto it = m_shapes.find(shape);
        if (it != m_shapes.end()) {
            (*it)->reset();
            return *it;
        }
        if (m_shapes.size() >= kMaxCachedStatements)
            m_shapes.clear();
        return *m_shapes.insert(shape, std::make_shared<Statement>(m_db, buildSql()));
    }

    int changes() const;
    qint64 lastInsertRowId() const;
    bool inTransaction() const;

private:
    explicit Connection(sqlite3 *db) : m_db(db) {}

    // Enough for every distinct statement a feature uses; past it a cache starts over.
    static constexpr qsizetype kMaxCachedStatements = 256;

    sqlite3 *m_db = nullptr;
    QHash<QString, std::shared_ptr<Statement>> m_cache;
    QHash<StatementShape, std::shared_ptr<Statement>> m_shapes;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit() ran.
class Transaction {
public:
    explicit Transaction(Connection &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Connection &m_db;
    bool m_open = true;
};

} // namespace tovrin::db
