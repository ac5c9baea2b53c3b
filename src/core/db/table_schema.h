#pragma once

#include "core/db/column.h"
#include "core/db/db_errors.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <span>

namespace tovrin::db {

// The runtime form of one table definition: names as QStrings, the rendered column definitions,
// keys, and the column name set. Built once per table on first use, then only read, so it may be
// shared between threads.
class TableSchema {
public:
    TableSchema(const char *sqlName, const char *recordName, const char *companionName,
                std::span<const Column> columns, const char *primaryKey, const char *uniqueKeys);

    const QString &sqlName() const { return m_sqlName; }
    const QString &recordName() const { return m_recordName; }
    // Empty for the tables written only by plain SQL.
    const QString &companionName() const { return m_companionName; }

    std::span<const Column> columns() const { return m_columns; }
    qsizetype columnCount() const { return qsizetype(m_columns.size()); }
    const Column &column(qsizetype i) const { return m_columns[size_t(i)]; }
    const QString &columnSqlName(qsizetype i) const { return m_sqlNames.at(i); }
    const QString &columnFieldName(qsizetype i) const { return m_fieldNames.at(i); }
    // -1 when the table has no such column.
    qsizetype indexOf(QStringView sqlName) const;
    // The SQL names of all columns; check outside column names (sync payloads) against this.
    const QSet<QString> &columnNames() const { return m_columnNameSet; }
    const QStringList &columnSqlNames() const { return m_sqlNames; }

    // The columns whose values are checked against their bounds when a row is read, each with
    // the column it may not come before (-1 for none).
    struct ReadCheck {
        qsizetype column;
        qsizetype notBefore;
    };
    const QList<ReadCheck> &readChecks() const { return m_readChecks; }

    const QStringList &primaryKey() const { return m_primaryKey; }
    const QList<QStringList> &uniqueKeys() const { return m_uniqueKeys; }

    // "\"name\" TEXT NOT NULL DEFAULT 'x' REFERENCES …" for column i.
    const QString &columnDefinition(qsizetype i) const { return m_definitions.at(i); }
    // CREATE TABLE IF NOT EXISTS under the given name in use.
    QString createTableSql(QStringView nameInUse) const;
    // ALTER TABLE … ADD COLUMN with the column's current definition.
    QString addColumnSql(QStringView tableName, qsizetype column) const;

private:
    QString m_sqlName, m_recordName, m_companionName;
    std::span<const Column> m_columns;
    QStringList m_sqlNames, m_fieldNames, m_definitions;
    QSet<QString> m_columnNameSet;
    QList<ReadCheck> m_readChecks;
    QStringList m_primaryKey;
    QList<QStringList> m_uniqueKeys;
};

// An ordered set of column values for one table: the column map of a record or partial row.
class ColumnMap {
public:
    struct Entry {
        qsizetype column; // index into the table's columns
        SqlValue value;
        bool operator==(const Entry &) const = default;
    };

    explicit ColumnMap(const TableSchema &schema) : m_schema(&schema) { m_entries.reserve(schema.columnCount()); }

    void append(qsizetype column, SqlValue value) { m_entries.append({column, std::move(value)}); }

    const TableSchema &schema() const { return *m_schema; }
    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(QStringView sqlName) const;
    // NULL when absent; use contains() to tell a present NULL from an absent column.
    SqlValue value(QStringView sqlName) const;
    // SQL names of the present columns, in column order.
    QStringList keys() const;

    friend bool operator==(const ColumnMap &a, const ColumnMap &b) {
        return a.m_schema == b.m_schema && a.m_entries == b.m_entries;
    }

private:
    const TableSchema *m_schema;
    QList<Entry> m_entries;
};

size_t qHash(const ColumnMap &map, size_t seed = 0);

// The validation of typed inserts and updates: for each column in column order, a present NULL in
// a NOT NULL column, a text outside its length bounds, or (when inserting) a missing required
// column.
ValidationResult validateColumnMap(const ColumnMap &map, bool inserting);

// "Sorry, <text form> cannot be used for that because: \n• field: reason\n…"
QString invalidDataMessage(const QString &textForm, const ValidationResult &failures);

namespace messages {
inline const QString notNullable = QStringLiteral(
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
inline const QString required = QStringLiteral("This value was required, but isn't present");
QString tooShort(int min);
QString tooLong(int max);
} // namespace messages

} // namespace tovrin::db
