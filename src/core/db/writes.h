#pragma once

// Typed writes on a connection. Every value is bound, never written into the SQL text; every
// insert and update is validated first and raises InvalidDataError without writing anything.
// Records (whole rows) and partial rows can be inserted; only partial rows update.

#include "core/db/connection.h"
#include "core/db/db_errors.h"
#include "core/db/table.h"

#include <type_traits>
#include <utility>

namespace tovrin::db {

namespace detail {

enum class InsertMode { Insert, InsertOrIgnore };

// Runs the insert; onConflictSet (when given) turns it into an upsert on the primary key.
void runInsert(Connection &db, const ColumnMap &values, InsertMode mode, bool upsert,
               const ColumnMap *onConflictSet);
int runUpdate(Connection &db, const ColumnMap &values, const QString &where, const QList<SqlValue> &args);
int runDelete(Connection &db, const TableSchema &schema, const QString &where, const QList<SqlValue> &args);

template <class Data> ColumnMap validated(const Data &data, bool inserting) {
    ColumnMap map = data.columnMap();
    const ValidationResult failures = validateColumnMap(map, inserting);
    if (!failures.isEmpty())
        throw InvalidDataError(invalidDataMessage(data.toString(), failures), failures);
    return map;
}

} // namespace detail

template <class Data>
concept WritableRow = requires(const Data &d) {
    typename Data::Definition::Companion; // only the tables with partial rows are written typed
    { d.columnMap() } -> std::same_as<ColumnMap>;
    { d.toString() } -> std::same_as<QString>;
};

// INSERT of the present columns (DEFAULT VALUES when none). Returns the new row's rowid.
template <WritableRow Data> qint64 insert(Connection &db, const Data &row) {
    detail::runInsert(db, detail::validated(row, true), detail::InsertMode::Insert, false, nullptr);
    return db.lastInsertRowId();
}

// INSERT OR IGNORE: a row breaking the primary key or a unique key is skipped without error.
// Returns whether a row was inserted.
template <WritableRow Data> bool insertOrIgnore(Connection &db, const Data &row) {
    detail::runInsert(db, detail::validated(row, true), detail::InsertMode::InsertOrIgnore, false, nullptr);
    return db.changes() > 0;
}

// INSERT … ON CONFLICT(primary key) DO UPDATE SET the inserted row's present columns. Never
// INSERT OR REPLACE, which would delete the old row and cascade to its children.
template <WritableRow Data> void insertOrUpdate(Connection &db, const Data &row) {
    detail::runInsert(db, detail::validated(row, true), detail::InsertMode::Insert, true, nullptr);
}

// As above, but a conflicting row gets the present columns of onConflict (validated as an update).
template <WritableRow Data>
void insertOrUpdate(Connection &db, const Data &row, const typename Data::Definition::Companion &onConflict) {
    const ColumnMap values = detail::validated(row, true);
    const ColumnMap set = detail::validated(onConflict, false);
    detail::runInsert(db, values, detail::InsertMode::Insert, true, &set);
}

// UPDATE the rows that `where` selects (all rows when empty), setting exactly the present slots;
// `args` bind the where clause's placeholders. Returns the number of changed rows: 0, without
// touching the database, when no slot is present.
template <TableCompanion C>
int update(Connection &db, const C &row, const QString &where, const QList<SqlValue> &args = {}) {
    return detail::runUpdate(db, detail::validated(row, false), where, args);
}

// DELETE the rows of Def's table that `where` selects (all rows when empty). Returns the count.
template <class Def> int deleteWhere(Connection &db, const QString &where, const QList<SqlValue> &args = {}) {
    return detail::runDelete(db, schemaOf<Def>(), where, args);
}

// Runs a query and maps every row to a record of Def's table (prefix as in RowMapper).
template <class Def>
QList<typename Def::Record> selectRecords(Connection &db, const QString &sql, const QList<SqlValue> &args = {},
                                          QStringView prefix = {}) {
    const auto statement = db.cached(sql);
    statement->bindAll(args);
    QList<typename Def::Record> records;
    const RowMapper<Def> mapper(*statement, prefix);
    try {
        while (statement->step())
            records.append(mapper.map());
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
    return records;
}

// Runs a query and hands every row to visit(record, statement), the statement for columns a join
// adds after the table's own. A row that cannot be read (a value of the wrong type, one this
// version does not know) fails the whole read: a list is never shown short of a row.
template <class Def, class Visit>
void forEachRecord(Connection &db, const QString &sql, const QList<SqlValue> &args, Visit &&visit,
                   QStringView prefix = {}) {
    const auto statement = db.cached(sql);
    statement->bindAll(args);
    const RowMapper<Def> mapper(*statement, prefix);
    try {
        while (statement->step())
            visit(mapper.map(), std::as_const(*statement));
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
}

// Runs a query and maps every row with read(record); a row that cannot be read fails the read.
template <class Def, class Read>
auto selectMapped(Connection &db, const QString &sql, const QList<SqlValue> &args, Read &&read,
                  QStringView prefix = {}) {
    using Item = std::decay_t<std::invoke_result_t<Read &, const typename Def::Record &>>;
    QList<Item> items;
    forEachRecord<Def>(
        db, sql, args, [&](const typename Def::Record &record, const Statement &) { items.append(read(record)); },
        prefix);
    return items;
}

} // namespace tovrin::db
