#pragma once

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

private:
    friend class AppDatabase;

    QPointer<AppDatabase> m_db;
    QSet<QString> m_tables;
    bool m_dirty = true;
    bool m_running = false;
    bool m_hasValue = false;
    int m_deliveries = 0;
};

// A query that runs on the database worker at start and again after every committed write that
// touched one of its tables, with the value delivered on the UI thread. Re-runs are coalesced to
// one per event-loop turn; a run that is still on the worker when a change arrives is delivered
// and then followed by one more run. Made by AppDatabase::watch; stops when the handle is dropped.
template <class T>
class QueryStream final : public QueryStreamBase {
public:
    using Query = std::function<T(Connection &)>;

    QueryStream(AppDatabase *db, QSet<QString> tables, Query query)
        : QueryStreamBase(db, std::move(tables)), m_query(std::move(query)) {}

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
        // The query is copied into the job: it runs on the worker and must only use the connection
        // and what it captured by value.
        submit([query = m_query, slot](Connection &db) { slot->emplace(query(db)); },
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
    std::optional<T> m_value;
};

} // namespace tovrin::db
