#pragma once

#include "core/db/app_database.h"
#include "core/db/writes.h"
#include "support/coro.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin::db::test {

// An AppDatabase on a real file in a temporary folder, with small synchronous helpers that run
// SQL through the worker and await it.
class AppDbFixture : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("tovrin.sqlite")); }

    static AppDatabase::Options at(const QString &file) {
        AppDatabase::Options options;
        options.path = file;
        return options;
    }

    std::unique_ptr<AppDatabase> open(AppDatabase::Options options = {}) {
        if (options.path.isEmpty())
            options.path = path();
        return std::make_unique<AppDatabase>(std::move(options));
    }

    // Opens (if needed) and returns once the file is open.
    static void touch(AppDatabase &db) {
        tovrin::test::await(db.read([](Connection &) { return 0; }));
    }

    template <class F>
    static auto read(AppDatabase &db, F fn) {
        return tovrin::test::await(db.read(std::move(fn)));
    }
    template <class F>
    static auto write(AppDatabase &db, F fn, QSet<QString> alsoChanged = {}) {
        return tovrin::test::await(db.write(std::move(fn), std::move(alsoChanged)));
    }

    static void exec(AppDatabase &db, const QString &sql, const QList<SqlValue> &args = {}) {
        write(db, [sql, args](Connection &c) { c.execute(sql, args); });
    }
    static SqlValue scalar(AppDatabase &db, const QString &sql, const QList<SqlValue> &args = {}) {
        return read(db, [sql, args](Connection &c) { return c.scalar(sql, args); });
    }
    static qint64 count(AppDatabase &db, const QString &sql, const QList<SqlValue> &args = {}) {
        return integerFromSql(scalar(db, sql, args)).value_or(-1);
    }

    // Every row of every table, by table name, in rowid order.
    static QMap<QString, QList<QList<SqlValue>>> rows(Connection &c) {
        QMap<QString, QList<QList<SqlValue>>> out;
        for (const QString &table : AppDatabase::tableNames(c)) {
            Statement statement(c.handle(), QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
            auto &list = out[table];
            while (statement.step())
                list.append(statement.values());
        }
        return out;
    }
    // The schema as SQLite keeps it: type, name, table and text of every entity.
    static QList<QList<SqlValue>> schema(Connection &c) {
        QList<QList<SqlValue>> out;
        Statement statement(c.handle(), QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
        while (statement.step())
            out.append(statement.values());
        return out;
    }

    static QByteArray fileBytes(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

} // namespace tovrin::db::test
