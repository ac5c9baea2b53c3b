/*
 * Finds table schemas by SQL name and tells which column, if any, keeps a row from being read into
 * its record. The table list macro expands to one name test per table, which turns a runtime name
 * into the matching template instance. unreadableCell takes its values from the caller and
 * checkStoredRow from the database; both end in firstUnreadable.
 */
#include "core/db/tables/all_tables.h"

#include "core/db/connection.h"

#include <QScopeGuard>

namespace tovrin::db {

const QList<const TableSchema *> &allTableSchemas() {
#define TOVRIN_DB_SCHEMA_OF(Def) &schemaOf<Def>(),
    static const QList<const TableSchema *> all = {TOVRIN_ALL_TABLES(TOVRIN_DB_SCHEMA_OF)};
#undef TOVRIN_DB_SCHEMA_OF
    return all;
}

const TableSchema *tableSchema(QStringView sqlName) {
    for (const TableSchema *schema : allTableSchemas())
        if (schema->sqlName() == sqlName)
            return schema;
    return nullptr;
}

namespace {

// `value(i)` gives the stored value of column i.
template <class Def, class Lookup> std::optional<UnreadableCell> firstUnreadable(Lookup &&value) {
    const TableSchema &schema = schemaOf<Def>();
    // The mapping reads the columns in order, so the last one looked up is the one that failed.
    qsizetype at = -1;
    // The built record is thrown away; only the exception matters. The flag is true for a NULL the
    // record can't take and false for a value it can't convert. Other exceptions pass through to
    // the caller.
    try {
        buildRecord<Def>(
            [&](qsizetype i) {
                at = i;
                return value(i);
            },
            schema.sqlName());
    } catch (const NullValueError &) {
        return UnreadableCell{schema.columnSqlName(at), true};
    } catch (const UnreadableValueError &) {
        return UnreadableCell{schema.columnSqlName(at), false};
    }
    return std::nullopt;
}

// Apart from the kinds of the typed writes' shapes (0–7).
constexpr int kReadByKeyShape = -1;

// The key holds one value per primary key column, in primaryKey() order: for a key of a and b the
// query ends in WHERE "a" = ? AND "b" = ?.
template <class Def> StoredRowCheck checkStored(Connection &c, const QList<SqlValue> &key) {
    const TableSchema &schema = schemaOf<Def>();
    // The columns in record order, so that column i of the record is result column i.
    const auto statement = c.cachedShape(StatementShape{&schema, 0, kReadByKeyShape}, [&] {
        QStringList columns;
        for (const QString &name : schema.columnSqlNames())
            columns << quoteIdentifier(name);
        QStringList match;
        for (const QString &name : schema.primaryKey())
            match << quoteIdentifier(name) + QStringLiteral(" = ?");
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(columns.join(u','), quoteIdentifier(schema.sqlName()), match.join(QStringLiteral(" AND ")));
    });
    // Resets the cached statement on every way out, exceptions included, but only after
    // firstUnreadable has read the current row.
    const auto done = qScopeGuard([&] { statement->reset(); });
    statement->bindAll(key);
    StoredRowCheck out;
    if (statement->step()) {
        out.found = true;
        out.unreadable = firstUnreadable<Def>([&](qsizetype i) { return statement->value(int(i)); });
    }
    return out;
}

} // namespace

// An unknown table name gives nullopt, the same result as a readable row.
std::optional<UnreadableCell> unreadableCell(QStringView sqlName, const std::function<SqlValue(const QString &)> &value) {
#define TOVRIN_DB_CHECK_ROW(Def) \
    if (schemaOf<Def>().sqlName() == sqlName) \
        return firstUnreadable<Def>([&](qsizetype i) { return value(schemaOf<Def>().columnSqlName(i)); });
    TOVRIN_ALL_TABLES(TOVRIN_DB_CHECK_ROW)
#undef TOVRIN_DB_CHECK_ROW
    return std::nullopt;
}

// An unknown table name gives the same result as a key that matches no row.
StoredRowCheck checkStoredRow(Connection &c, QStringView sqlName, const QList<SqlValue> &key) {
#define TOVRIN_DB_CHECK_STORED(Def) \
    if (schemaOf<Def>().sqlName() == sqlName) \
        return checkStored<Def>(c, key);
    TOVRIN_ALL_TABLES(TOVRIN_DB_CHECK_STORED)
#undef TOVRIN_DB_CHECK_STORED
    return {};
}

} // namespace tovrin::db
