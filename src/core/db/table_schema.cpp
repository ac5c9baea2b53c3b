/*
 * Turns a table's static column descriptions into SQL text and lookup lists, and checks column
 * values against those descriptions. The TableSchema constructor renders each column definition,
 * splits the key lists and resolves column names to indexes; createTableSql and addColumnSql then
 * join the stored pieces. A ColumnMap holds values by column index and goes back to its schema for
 * names, so the schema must outlive the map.
 */
#include "core/db/table_schema.h"

#include <QHashFunctions>

namespace tovrin::db {

namespace {

QString sqlType(ValueType type) {
    return type == ValueType::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
}

QString defaultLiteral(const ColumnDefault &d) {
    switch (d.kind) {
    case ColumnDefault::Integer:
    case ColumnDefault::Boolean: return QString::number(d.integer);
    case ColumnDefault::Text: return quoteTextLiteral(QString::fromUtf8(d.text));
    case ColumnDefault::None: break;
    }
    return {};
}

QString renderDefinition(const Column &c) {
    QString sql = quoteIdentifier(QString::fromUtf8(c.sqlName)) + u' ' + sqlType(c.type);
    // A full constraint replaces everything after the type: nullability, default and the Boolean
    // check are all left to its text.
    if (c.constraint.full) {
        if (c.constraint.text && *c.constraint.text)
            sql += u' ' + QString::fromUtf8(c.constraint.text);
        return sql;
    }
    sql += c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (c.hasDefault())
        sql += QStringLiteral(" DEFAULT ") + defaultLiteral(c.defaultValue);
    // Custom text takes the place of the automatic Boolean check. Without it, a non-nullable
    // Boolean column flag with default 1 renders as "flag" INTEGER NOT NULL DEFAULT 1 CHECK
    // ("flag" IN (0, 1)).
    if (c.constraint.text && *c.constraint.text)
        sql += u' ' + QString::fromUtf8(c.constraint.text);
    else if (c.type == ValueType::Boolean)
        sql += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(quoteIdentifier(QString::fromUtf8(c.sqlName)));
    return sql;
}

// A null list gives no names. Empty parts are dropped before trimming, so "a, b," gives a and b,
// while a part of spaces alone stays as an empty name.
QStringList splitNames(const char *list, char separator) {
    QStringList out;
    const QString text = QString::fromUtf8(list ? list : "");
    for (const QString &part : text.split(QLatin1Char(separator), Qt::SkipEmptyParts))
        out.append(part.trimmed());
    return out;
}

QString quotedList(const QStringList &names) {
    QStringList quoted;
    for (const QString &n : names)
        quoted.append(quoteIdentifier(n));
    return quoted.join(QStringLiteral(", "));
}

} // namespace

TableSchema::TableSchema(const char *sqlName, const char *recordName, const char *companionName,
                         std::span<const Column> columns, const char *primaryKey, const char *uniqueKeys)
    : m_sqlName(QString::fromUtf8(sqlName)), m_recordName(QString::fromUtf8(recordName)),
      m_companionName(QString::fromUtf8(companionName ? companionName : "")), m_columns(columns) {
    // One pass fills all three lists, so index i means the same column in each of them and in
    // m_columns, a span whose array must outlive the schema.
    for (const Column &c : columns) {
        m_sqlNames.append(QString::fromUtf8(c.sqlName));
        m_fieldNames.append(QString::fromUtf8(c.fieldName));
        m_definitions.append(renderDefinition(c));
    }
    m_columnNameSet = QSet<QString>(m_sqlNames.begin(), m_sqlNames.end());
    // This needs its own pass, because indexOf searches m_sqlNames and notBefore may name a column
    // that comes later in the table.
    for (qsizetype i = 0; i < columnCount(); ++i) {
        const ColumnBounds &b = column(i).bounds;
        if (!b.checkedOnRead())
            continue;
        const qsizetype other = b.notBefore ? indexOf(QString::fromUtf8(b.notBefore)) : -1;
        Q_ASSERT(!b.notBefore || other >= 0);
        m_readChecks.append({i, other});
    }
    m_primaryKey = splitNames(primaryKey, ',');
    // Semicolons part the keys and commas the columns within a key: "a,b;c" gives {a, b} and {c}.
    for (const QString &key : splitNames(uniqueKeys, ';'))
        m_uniqueKeys.append(splitNames(key.toUtf8().constData(), ','));
    // A key that names an unknown column stops a debug build here, before the name gets into any
    // SQL.
    for (const QString &name : std::as_const(m_primaryKey))
        Q_ASSERT(m_columnNameSet.contains(name));
    for (const QStringList &key : std::as_const(m_uniqueKeys))
        for (const QString &name : key)
            Q_ASSERT(m_columnNameSet.contains(name));
}

qsizetype TableSchema::indexOf(QStringView sqlName) const {
    for (qsizetype i = 0; i < m_sqlNames.size(); ++i)
        if (m_sqlNames.at(i) == sqlName)
            return i;
    return -1;
}

// The primary key must name at least one column, since the clause is written even for an empty
// list. A table that already has this name is left as it is, whatever its columns.
QString TableSchema::createTableSql(QStringView nameInUse) const {
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(nameInUse) + QStringLiteral(" (");
    sql += m_definitions.join(QStringLiteral(", "));
    sql += QStringLiteral(", PRIMARY KEY (") + quotedList(m_primaryKey) + u')';
    for (const QStringList &key : m_uniqueKeys)
        sql += QStringLiteral(", UNIQUE (") + quotedList(key) + u')';
    sql += QStringLiteral(");");
    return sql;
}

QString TableSchema::addColumnSql(QStringView tableName, qsizetype column) const {
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(tableName) + QStringLiteral(" ADD COLUMN ") +
           m_definitions.at(column) + u';';
}

bool ColumnMap::contains(QStringView sqlName) const {
    for (const Entry &e : m_entries)
        if (m_schema->columnSqlName(e.column) == sqlName)
            return true;
    return false;
}

SqlValue ColumnMap::value(QStringView sqlName) const {
    for (const Entry &e : m_entries)
        if (m_schema->columnSqlName(e.column) == sqlName)
            return e.value;
    return {};
}

QStringList ColumnMap::keys() const {
    QStringList out;
    for (const Entry &e : m_entries)
        out.append(m_schema->columnSqlName(e.column));
    return out;
}

// Equal maps share a schema, so hashing its name agrees with operator==. The variant index goes in
// before the value to tell integer 1 from double 1.0. The case numbers must follow the order of
// SqlValue's alternatives, or std::get throws.
size_t qHash(const ColumnMap &map, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, map.schema().sqlName());
    for (const ColumnMap::Entry &e : map.entries()) {
        seed = combine(seed, e.column);
        seed = combine(seed, e.value.index());
        switch (e.value.index()) {
        case 1: seed = combine(seed, std::get<qint64>(e.value)); break;
        case 2: seed = combine(seed, std::get<double>(e.value)); break;
        case 3: seed = combine(seed, std::get<QString>(e.value)); break;
        case 4: seed = combine(seed, std::get<QByteArray>(e.value)); break;
        default: break;
        }
    }
    return seed;
}

QString messages::tooShort(int min) { return QStringLiteral("Must at least be %1 characters long.").arg(min); }
QString messages::tooLong(int max) { return QStringLiteral("Must at most be %1 characters long.").arg(max); }

ValidationResult validateColumnMap(const ColumnMap &map, bool inserting) {
    const TableSchema &schema = map.schema();
    ValidationResult failures;
    const auto &entries = map.entries();
    qsizetype next = 0; // entries are in column order
    // Walks columns and entries side by side. With entries for columns 0 and 2 of three, next
    // becomes 1 at i = 0, waits at i = 1, which counts as absent, and matches at i = 2. A repeated
    // or out-of-order entry never matches and holds up those after it.
    for (qsizetype i = 0; i < schema.columnCount(); ++i) {
        const Column &column = schema.column(i);
        const SqlValue *value = nullptr;
        if (next < entries.size() && entries[next].column == i)
            value = &entries[next++].value;
        if (value) {
            if (isNull(*value)) {
                if (!column.nullable)
                    failures.append({schema.columnFieldName(i), messages::notNullable});
                continue;
            }
            if (column.bounds.min < 0 && column.bounds.max < 0)
                continue;
            // Lengths count UTF-16 code units: a character outside the BMP counts two.
            const auto length = textFromSql(*value).value_or(QString()).size();
            // Both limits are inclusive: with min 3 and max 5, lengths 3 to 5 pass. A value that
            // textFromSql gives no text for counts as length 0.
            if (column.bounds.min >= 0 && length < column.bounds.min)
                failures.append({schema.columnFieldName(i), messages::tooShort(column.bounds.min)});
            else if (column.bounds.max >= 0 && length > column.bounds.max)
                failures.append({schema.columnFieldName(i), messages::tooLong(column.bounds.max)});
        } else if (inserting && column.requiredOnInsert()) {
            // An update may leave columns out, so absence matters only when inserting.
            failures.append({schema.columnFieldName(i), messages::required});
        }
    }
    return failures;
}

QString invalidDataMessage(const QString &textForm, const ValidationResult &failures) {
    QString message = QStringLiteral("Sorry, ") + textForm + QStringLiteral(" cannot be used for that because: \n");
    for (const ValidationFailure &f : failures)
        message += QStringLiteral("• ") + f.field + QStringLiteral(": ") + f.reason + u'\n';
    return message;
}

} // namespace tovrin::db
