/*
 * Sets up a fresh SQLite file for each test and offers short helpers to fill and count rows. Setup
 * opens the connection, creates the tables and then turns foreign keys on, so tests start with
 * empty tables. The insert helpers build partial rows with fixed times and go through the same
 * insert call that tests can use directly.
 */
#pragma once

#include "core/db/connection.h"
#include "core/db/tables/all_tables.h"
#include "core/db/writes.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovrin::db::test {

// A real SQLite file in a temporary folder with all 18 tables and foreign keys on.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = Connection::open(dir.filePath(QStringLiteral("tovrin.sqlite")));
        for (const TableSchema *schema : allTableSchemas())
            db.exec(schema->createTableSql(schema->sqlName()));
        // Enforcement is per connection and starts here, so later inserts need the rows they refer
        // to in place first: a project before its tasks.
        db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }

    qint64 count(const QString &table, const QString &where = {}, const QList<SqlValue> &args = {}) {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table +
                            (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        // COUNT(*) yields one integer row even when nothing matches, so the qint64 alternative is
        // the one held.
        return std::get<qint64>(db.scalar(sql, args));
    }

    static QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

    void addProject(const QString &id, const QString &key) {
        insert(db, ProjectsCompanion::insert(id, key, QStringLiteral("Project ") + key, 0xFF112233, QStringLiteral("active"),
                                             at(1000), at(1000)));
    }

    void addTask(const QString &id, const QString &projectId, qint64 number, const QString &suffix = QStringLiteral("abc"),
                 std::optional<QString> parentId = std::nullopt, std::optional<QString> phaseId = std::nullopt) {
        insert(db, TasksCompanion::insert(id, projectId, number, suffix, QStringLiteral("Task ") + id,
                                          QStringLiteral("todo"), QStringLiteral("none"), QStringLiteral("/"), at(1000),
                                          at(1000), {}, parentId, phaseId));
    }

    // Declared before db, so it is destroyed after it: the connection goes away before the folder
    // is removed.
    QTemporaryDir dir;
    Connection db;
};

} // namespace tovrin::db::test
