/*
 * Builds and runs the SQL behind the typed writes, and raises the errors for stored values that
 * cannot be accepted on reading. Inserts go through a statement cache keyed by the shape of the
 * statement, updates and deletes through one keyed by their text. In each case the values are
 * bound by position, so the order in which the text gains its placeholders and the order of
 * binding must stay in step.
 */
#include "core/db/writes.h"

namespace tovrin::db {

namespace detail {

void throwNullValue(const TableSchema &schema, QStringView nameInUse, qsizetype column) {
    throw NullValueError(QStringLiteral("Null value for the non-nullable column %1.%2")
                             .arg(nameInUse, schema.columnSqlName(column)));
}

// Raises the error again with table and column in front of its message. The dynamic type is tested
// because the error arrives as a base reference: throwing the base type for both would lose
// NumberFormatError for handlers that catch it.
void throwUnreadableValue(const TableSchema &schema, QStringView nameInUse, qsizetype column,
                          const UnreadableValueError &error) {
    const QString message = nameInUse.toString() + u'.' + schema.columnSqlName(column) + QStringLiteral(": ") + error.message();
    if (dynamic_cast<const NumberFormatError *>(&error))
        throw NumberFormatError(message);
    throw UnreadableValueError(message);
}

void checkReadBounds(const TableSchema &schema, QStringView nameInUse, const TableSchema::ReadCheck &check,
                     const SqlValue &stored, const SqlValue &other) {
    // Both were read by their columns' rules already, so they are numbers or NULL here.
    const std::optional<qint64> value = integerFromSql(stored);
    // NULL has nothing to compare; a column that forbids it is reported through throwNullValue
    // instead.
    if (!value)
        return;
    const ColumnBounds &bounds = schema.column(check.column).bounds;
    // Both limits are inclusive: with 0 to 10, the values 0 and 10 pass and 11 is refused.
    if (bounds.ranged && (*value < bounds.lowest || *value > bounds.highest))
        throwUnreadableValue(schema, nameInUse, check.column,
                             UnreadableValueError(QStringLiteral("%1 is outside %2 to %3")
                                                      .arg(*value)
                                                      .arg(bounds.lowest)
                                                      .arg(bounds.highest)));
    // A negative notBefore means that no column is compared, and `other` is then not looked at. A
    // NULL in the other column also skips the check.
    const std::optional<qint64> before = check.notBefore < 0 ? std::nullopt : integerFromSql(other);
    // Equal values pass unless strictlyAfter is set. Without it, 100 against a started_at of 100
    // passes, while 90 fails with "90 is before started_at of 100".
    if (before && (bounds.strictlyAfter ? *value <= *before : *value < *before))
        throwUnreadableValue(schema, nameInUse, check.column,
                             UnreadableValueError(QStringLiteral("%1 is %2 %3 of %4")
                                                      .arg(*value)
                                                      .arg(bounds.strictlyAfter ? QStringLiteral("not after")
                                                                                : QStringLiteral("before"))
                                                      .arg(schema.columnSqlName(check.notBefore))
                                                      .arg(*before)));
}

namespace {

void runBound(Connection &db, const QString &sql, const QList<SqlValue> &values) {
    const auto statement = db.cached(sql);
    statement->bindAll(values);
    statement->run();
    statement->reset();
}

// The text depends only on the table, the columns present, the mode and the conflict handling,
// never on a value. runInsert relies on this when it reuses a statement for another row of the
// same shape.
QString insertSql(const ColumnMap &values, InsertMode mode, bool upsert, const ColumnMap *onConflictSet) {
    const TableSchema &schema = values.schema();
    QString sql = mode == InsertMode::InsertOrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ")
                                                     : QStringLiteral("INSERT INTO ");
    sql += quoteIdentifier(schema.sqlName());
    // SQL has no form with an empty column list, so a row without present columns needs its own
    // syntax.
    if (values.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QString names, placeholders;
        for (const ColumnMap::Entry &e : values.entries()) {
            if (!names.isEmpty()) {
                names += QStringLiteral(", ");
                placeholders += QStringLiteral(", ");
            }
            names += quoteIdentifier(schema.columnSqlName(e.column));
            placeholders += u'?';
        }
        sql += QStringLiteral(" (") + names + QStringLiteral(") VALUES (") + placeholders + u')';
    }
    if (upsert) {
        QStringList key;
        for (const QString &column : schema.primaryKey())
            key.append(quoteIdentifier(column));
        sql += QStringLiteral(" ON CONFLICT(") + key.join(QStringLiteral(", ")) + u')';
        QStringList assignments;
        // These placeholders follow those of VALUES, which is why runInsert binds the conflict
        // values last.
        if (onConflictSet) {
            for (const ColumnMap::Entry &e : onConflictSet->entries())
                assignments.append(quoteIdentifier(schema.columnSqlName(e.column)) + QStringLiteral(" = ?"));
        } else {
            // The proposed row is reachable under the alias "excluded".
            const QString excluded = quoteIdentifier(u"excluded");
            for (const ColumnMap::Entry &e : values.entries()) {
                const QString column = quoteIdentifier(schema.columnSqlName(e.column));
                assignments.append(column + QStringLiteral(" = ") + excluded + u'.' + column);
            }
        }
        // A conflict set that is given but empty leaves nothing to assign, and SET without
        // assignments is not valid SQL, so the existing row is kept as it is.
        sql += assignments.isEmpty() ? QStringLiteral(" DO NOTHING")
                                     : QStringLiteral(" DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
    }
    return sql;
}

// Sets one bit per present column: columns 0, 1 and 3 give 1 + 2 + 8 = 11. The cast makes the
// shift 64 bits wide. A null map and an empty one both give 0.
quint64 columnMask(const ColumnMap *map) {
    quint64 mask = 0;
    if (map)
        for (const ColumnMap::Entry &e : map->entries())
            mask |= quint64(1) << e.column;
    return mask;
}

} // namespace

void runInsert(Connection &db, const ColumnMap &values, InsertMode mode, bool upsert,
               const ColumnMap *onConflictSet) {
    // The conflict columns go into the upper half of the mask; no table has 32 columns.
    Q_ASSERT(values.schema().columnCount() <= 32);
    // The key must cover everything insertSql looks at, or two different statements would share
    // one cache entry. The flags are 1 for ignore, 2 for upsert and 4 for a given conflict set, so
    // an upsert with its own set has 6. Bit 4 also separates an empty set (DO NOTHING) from none
    // (update from the proposed row), which have the same mask.
    const StatementShape shape{&values.schema(), columnMask(&values) | (columnMask(onConflictSet) << 32),
                               int(mode) | (upsert ? 2 : 0) | (onConflictSet ? 4 : 0)};
    const auto statement =
        db.cachedShape(shape, [&] { return insertSql(values, mode, upsert, onConflictSet); });
    // Parameter numbers start at 1 and run on into the conflict set: after three row values, its
    // first value binds to 4.
    int index = 1;
    for (const ColumnMap::Entry &e : values.entries())
        statement->bind(index++, e.value);
    if (onConflictSet)
        for (const ColumnMap::Entry &e : onConflictSet->entries())
            statement->bind(index++, e.value);
    statement->run();
    statement->reset();
}

int runUpdate(Connection &db, const ColumnMap &values, const QString &where, const QList<SqlValue> &args) {
    // Without this, the statement would end in an empty SET list, which is not valid SQL.
    if (values.isEmpty())
        return 0;
    const TableSchema &schema = values.schema();
    QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(schema.sqlName()) + QStringLiteral(" SET ");
    QList<SqlValue> bound;
    bound.reserve(values.size() + args.size());
    bool first = true;
    for (const ColumnMap::Entry &e : values.entries()) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += quoteIdentifier(schema.columnSqlName(e.column)) + QStringLiteral(" = ?");
        bound.append(e.value);
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The where clause stands after SET in the text, so its arguments follow the column values:
    // with two columns set, the first argument fills the third placeholder.
    bound.append(args);
    runBound(db, sql, bound);
    // Read straight after the run, since another write on this connection would replace the count.
    return db.changes();
}

int runDelete(Connection &db, const TableSchema &schema, const QString &where, const QList<SqlValue> &args) {
    QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(schema.sqlName());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The table name and the where clause add no values of their own, so the caller's arguments
    // are the whole binding list.
    runBound(db, sql, args);
    return db.changes();
}

} // namespace detail

} // namespace tovrin::db
