#pragma once

#include "core/db/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tovrin::db {

class Statement;

// One result row as data: column key to SQL value. A joined query gives its columns keys of the
// form "<table name in use>.<column>" (e.g. SELECT t.id AS "tasks.id").
class Row {
public:
    Row() = default;
    Row(std::initializer_list<std::pair<QString, SqlValue>> entries);
    Row(std::shared_ptr<const QStringList> keys, QList<SqlValue> values);

    // The current row of a statement, keyed by its result column names.
    static Row fromStatement(const Statement &statement);

    qsizetype size() const { return m_values.size(); }
    bool contains(QStringView key) const { return indexOf(key) >= 0; }
    qsizetype indexOf(QStringView key) const;
    // NULL when the key is missing.
    SqlValue value(QStringView key) const;
    const QStringList &keys() const;
    const QList<SqlValue> &values() const { return m_values; }

private:
    std::shared_ptr<const QStringList> m_keys;
    QList<SqlValue> m_values;
};

} // namespace tovrin::db
