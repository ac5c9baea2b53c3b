#pragma once

#include "core/db/connection.h"
#include "core/db/statement.h"
#include "core/db/table_schema.h"

#include <vector>

// Inserts rows given as column maps (all of one shape) through one prepared statement, values
// already converted: what SQLite alone needs, for the typed layer to be compared with.
inline void insertRawRows(tovrin::db::Connection &c, const QString &table,
                          const std::vector<tovrin::db::ColumnMap> &rows) {
    using namespace tovrin::db;
    const QStringList names = rows.front().keys();
    const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(u',') +
                        QStringLiteral(") VALUES (") + QString(QStringLiteral("?,")).repeated(names.size()).chopped(1) +
                        u')';
    Statement statement(c.handle(), sql);
    for (const ColumnMap &row : rows) {
        int index = 1;
        for (const ColumnMap::Entry &e : row.entries())
            statement.bind(index++, e.value);
        statement.run();
        statement.reset();
    }
}
