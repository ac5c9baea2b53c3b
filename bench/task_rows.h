#pragma once

#include "core/db/connection.h"
#include "core/db/statement.h"
#include "core/db/table_schema.h"
#include "core/db/tables/tasks_table.h"

#include <QDateTime>

#include <vector>

// Task i of project "p1" with every column present, as the tasks feature writes a whole task.
inline tovrin::db::TasksCompanion benchTaskRow(int i) {
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i);
    return tovrin::db::TasksCompanion::insert(
        QStringLiteral("task-%1").arg(i), QStringLiteral("p1"), i, QStringLiteral("abc"),
        QStringLiteral("Write the release notes for build %1").arg(i), QStringLiteral("todo"), QStringLiteral("medium"),
        QStringLiteral("/"), created, created, QStringLiteral("Some notes"), std::nullopt, std::nullopt, qint64(0),
        qint64(i), created.addDays(3), std::nullopt, qint64(30), std::nullopt, std::nullopt);
}

inline std::vector<tovrin::db::TasksCompanion> benchTaskRows(int count) {
    std::vector<tovrin::db::TasksCompanion> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(benchTaskRow(i));
    return rows;
}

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
