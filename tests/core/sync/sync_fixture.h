/*
 * Gives the sync tests a device: a database file with a local sync store over it, and helpers that
 * write rows by plain SQL so the triggers file them for sync. Reads and writes go through the
 * database's read and write jobs, and await turns each into an ordinary call, so a test can write
 * on one line and check on the next. A whole device can be dumped into one sorted map for
 * comparison, and warnings can be collected from the logger for as long as a collector lives.
 */
#pragma once

#include "core/db/app_database.h"
#include "core/db/sql_value.h"
#include "core/db/statement.h"
#include "core/db/sync_table_map.h"
#include "core/sync/sync_local_repository.h"
#include "core/utils/app_logger.h"
#include "support/coro.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin::test {

// Every row of the synced tables of a device's database as "kind/clientId" → its columns in
// compact JSON.
inline QMap<QString, QByteArray> rowsOf(db::AppDatabase &database) {
    // One read job covers all tables, and a QMap sorts by key, so two dumps compare equal whatever
    // order the rows were stored in.
    return await(database.read([](db::Connection &c) {
        QMap<QString, QByteArray> out;
        for (const QString &kind : SyncUsecases::kindsInOrder()) {
            const QString table = *db::SyncTableMap::tableFor(kind);
            const QStringList keys = db::SyncTableMap::keyColumns(table);
            db::Statement st(c.handle(), QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(table));
            while (st.step()) {
                QJsonObject row;
                for (int i = 0; i < st.columnCount(); ++i) {
                    // Integers and text keep their value; whatever else the variant holds is
                    // written as null. Each column gets an entry, so a null column stays visible
                    // in the dump.
                    const db::SqlValue v = st.value(i);
                    if (const auto *n = std::get_if<qint64>(&v))
                        row.insert(st.columnName(i), *n);
                    else if (const auto *t = std::get_if<QString>(&v))
                        row.insert(st.columnName(i), *t);
                    else
                        row.insert(st.columnName(i), QJsonValue::Null);
                }
                // Composite keys are joined with a slash, as in "t9/l1" for a tag link. toString()
                // gives an empty string for a value that is not text, so the key columns have to
                // be text.
                QStringList key;
                for (const QString &k : keys)
                    key << row.value(k).toString();
                // Rows never filed for sync (the seeds of a new file) stay on the device.
                if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_registry WHERE kind = ? AND client_id = ?"),
                                        {kind, key.join(u'/')})))
                    continue;
                out.insert(kind + u'/' + key.join(u'/'), QJsonDocument(row).toJson(QJsonDocument::Compact));
            }
        }
        return out;
    }));
}

// One device's database and its local sync store, with helpers that write rows as the
// features would (the triggers file them in the registry).
struct SyncDevice {
    explicit SyncDevice(const QString &file) {
        db::AppDatabase::Options options;
        options.path = file;
        database = std::make_shared<db::AppDatabase>(options);
        local = std::make_shared<SqlSyncLocalRepository>(database);
    }

    void exec(const QString &sql, const QList<db::SqlValue> &args = {}) {
        await(database->write([sql, args](db::Connection &c) { c.execute(sql, args); }));
    }
    db::SqlValue scalar(const QString &sql, const QList<db::SqlValue> &args = {}) {
        return await(database->read([sql, args](db::Connection &c) { return c.scalar(sql, args); }));
    }
    // -1 stands for a null or missing value, so a row that is not there cannot pass for a count or
    // revision of 0.
    qint64 count(const QString &sql, const QList<db::SqlValue> &args = {}) {
        return db::integerFromSql(scalar(sql, args)).value_or(-1);
    }
    // Null gets a visible marker, so it is told apart from an empty text.
    QString text(const QString &sql, const QList<db::SqlValue> &args = {}) {
        return db::textFromSql(scalar(sql, args)).value_or(QStringLiteral("<null>"));
    }

    void addProject(const QString &id, const QString &key, const QString &name = QStringLiteral("Project")) {
        exec(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES (?, ?, ?, 4280391411, 'active', 1700000000, 1700000000)"),
             {id, key, name});
    }
    // As the tasks library writes one: its number reserved in its project.
    void addTask(const QString &id, const QString &projectId, qint64 number, const QString &title = QStringLiteral("Task")) {
        exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, "
                            "updated_at) VALUES (?, ?, ?, 'abc', ?, 'todo', 'medium', '/', 1700000000, 1700000000)"),
             {id, projectId, number, title});
        // Raises the counter and never lowers it: task 12 makes it 13, and adding task 5
        // afterwards leaves it at 13.
        exec(QStringLiteral("UPDATE projects SET next_task_number = ?2 WHERE id = ?1 AND next_task_number < ?2"), {projectId, number + 1});
    }
    // n time blocks "<prefix>0" … in one write.
    void addTimeBlocks(const QString &projectId, int n, const QString &prefix = QStringLiteral("b")) {
        await(database->write([=](db::Connection &c) {
            auto st = c.cached(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, "
                                              "starts_on, created_at, updated_at) VALUES (?, ?, 540, 600, 31, 1700000000, "
                                              "1700000000, 1700000000)"));
            for (int i = 0; i < n; ++i) {
                // SQLite refuses new bindings on a statement that has run and was not reset, so
                // the reset comes before each bind.
                st->reset();
                st->bindAll({prefix + QString::number(i), projectId});
                st->run();
            }
        }));
    }
    qint64 pending() { return await(local->pendingCount()); }
    QList<SyncHeldEntry> held() { return await(local->heldEntries()); }

    // Every row of the synced tables as "kind/clientId" → its columns in compact JSON.
    QMap<QString, QByteArray> rows() { return rowsOf(*database); }

    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<SqlSyncLocalRepository> local;
};

// Collects warnings while it lives.
struct WarningLog {
    WarningLog() {
        AppLogger::setListener([this](AppLogger::Level level, const QString &line) {
            if (level == AppLogger::Level::Warning)
                lines << line;
        });
    }
    // The listener captured this object, so it has to be removed before the lines go away.
    ~WarningLog() { AppLogger::setListener({}); }
    bool contains(const QString &text) const {
        for (const QString &l : lines)
            if (l.contains(text))
                return true;
        return false;
    }
    QStringList lines;
};

} // namespace tovrin::test
