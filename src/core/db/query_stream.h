#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin::db {

class AppDatabase;
class Connection;

// What one committed write changed, by table: the rowids of the changed rows (inserted, updated
// or deleted), or none where they are not known (too many, or a table named without its rows).
using TableChanges = QHash<QString, std::optional<QSet<qint64>>>;

// The untyped part of a query stream: the tables it reads, its signals and the bookkeeping that
// coalesces re-runs. Lives on the thread of its AppDatabase.
class QueryStreamBase : public QObject {
    Q_OBJECT

public:
    ~QueryStreamBase() override;

    const QSet<QString> &tables() const { return m_tables; }
    bool hasValue() const { return m_hasValue; }
    // How many values have been delivered so far.
    int deliveries() const { return m_deliveries; }

Q_SIGNALS:
    // A new value is available (at start and after each committed change of a watched table).
    void changed();
    // A run of the query failed; the previous value stays.
    void failed(const QString &message);

protected:
    QueryStreamBase(AppDatabase *db, QSet<QString> tables);

    // Queues one run of the query on the database worker.
    virtual void start() = 0;
    // `body` runs on the worker; `done` runs afterwards on this stream's thread.
    void submit(std::function<void(Connection &)> body, std::function<void(std::exception_ptr)> done);
    // Called by `done`: delivers the outcome and runs the query again when a change came meanwhile.
    void finished(std::exception_ptr error);

    // For streams that can patch their last value from the changed rows of `rowTable`: true
    // (and the rows in `rows`) when only rows of that table changed since the last run.
    bool takeChangedRows(QSet<qint64> &rows);
    void setRowTable(QString table) { m_rowTable = std::move(table); }

private:
    friend class AppDatabase;

    void noteChanges(const TableChanges &changes);

    QPointer<AppDatabase> m_db;
    QSet<QString> m_tables;
    QString m_rowTable;
    // A change since the last run that the changed rows cannot describe.
    bool m_fullRun = true;
    QSet<qint64> m_changedRows;
    bool m_dirty = true;
    bool m_running = false;
    bool m_hasValue = false;
    int m_deliveries = 0;
};

// A query that runs on the database worker at start and again after every committed write that
// touched one of its tables, with the value delivered on the UI thread. Re-runs are coalesced to
// one per event-loop turn; a run that is still on the worker when a change arrives is delivered
// and then followed by one more run. Made by AppDatabase::watch; stops when the handle is dropped.
//
// A stream made with a patch function re-runs only that function, given the last value and the
// changed rowids of its row table, when nothing else it reads has changed; the patch may still
// run the whole query when the rows do not tell enough.
template <class T>
class QueryStream final : public QueryStreamBase {
public:
    using Query = std::function<T(Connection &)>;
    using Patch = std::function<T(Connection &, const T &previous, const QSet<qint64> &changedRows)>;

    QueryStream(AppDatabase *db, QSet<QString> tables, Query query)
        : QueryStreamBase(db, std::move(tables)), m_query(std::move(query)) {}
    QueryStream(AppDatabase *db, QSet<QString> tables, Query query, QString rowTable, Patch patch)
        : QueryStreamBase(db, std::move(tables)), m_query(std::move(query)), m_patch(std::move(patch)) {
        setRowTable(std::move(rowTable));
    }

    // Empty until the first run has delivered.
    const std::optional<T> &value() const { return m_value; }

    // Calls fn(value) for every new value while context lives.
    template <class Fn>
    QMetaObject::Connection onValue(QObject *context, Fn fn) {
        return QObject::connect(this, &QueryStreamBase::changed, context, [this, fn = std::move(fn)] {
            if (m_value)
                fn(*m_value);
        });
    }

protected:
    void start() override {
        auto slot = std::make_shared<std::optional<T>>();
        QSet<qint64> rows;
        // The query is copied into the job: it runs on the worker and must only use the connection
        // and what it captured by value.
        std::function<void(Connection &)> body;
        if (takeChangedRows(rows) && m_patch && m_value)
            body = [patch = m_patch, previous = *m_value, rows = std::move(rows), slot](Connection &db) {
                slot->emplace(patch(db, previous, rows));
            };
        else
            body = [query = m_query, slot](Connection &db) { slot->emplace(query(db)); };
        submit(std::move(body),
               [self = QPointer<QueryStream>(this), slot](std::exception_ptr error) {
                   if (!self)
                       return;
                   if (!error)
                       self->m_value = std::move(*slot);
                   self->finished(error);
               });
    }

private:
    Query m_query;
    Patch m_patch;
    std::optional<T> m_value;
};

} // namespace tovrin::db
