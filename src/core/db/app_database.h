#pragma once

#include "core/db/connection.h"
#include "core/db/db_errors.h"
#include "core/db/query_stream.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin::db {

class DatabaseWorker;

// The database file could not be opened: it could not be created, is not a database, or its
// schema could not be created, upgraded or set up. The failed open changed nothing in the file.
class DatabaseOpenError : public DbError {
public:
    DatabaseOpenError(const QString &path, const QString &reason, int sqliteCode = 0)
        : DbError(QStringLiteral("Could not open the database \"%1\": %2").arg(path, reason)), m_code(sqliteCode) {}
    // SQLite's extended result code when SQLite refused, else 0.
    int code() const { return m_code; }

private:
    int m_code;
};

namespace detail {

enum class JobKind { Read, Write };

template <class R, class F>
struct JobState {
    explicit JobState(F f) : fn(std::move(f)) {}
    F fn;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
};

template <class R, class F>
class JobAwaiter;

} // namespace detail

// The program's one SQLite file, "tovrin.sqlite", with its one connection on a worker thread of
// its own. Jobs run there one at a time, in the order they were queued; callers await the result
// on this object's thread (the UI thread). The file opens at the first job; every job queues
// behind the open, and a failed open fails that job (the next job tries again).
//
// A write is one transaction: a thrown exception or a failed statement rolls it back and reaches
// the awaiting caller, and nothing is notified. After a commit, the tables the write touched (seen
// by SQLite's update hook, which also sees trigger and cascade writes), plus those it names, are
// announced on this thread after the awaiting caller has resumed, and the query streams that read
// them run again.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    static constexpr int schemaVersion = 29;

    // Brings a file of an older version (1 to 20) up to the current tables, inside the open's
    // transaction (use savepoints, not BEGIN). Runs after the sync triggers were dropped; the
    // set-up that follows creates them again.
    using Upgrade = std::function<void(Connection &db, int fromVersion)>;

    struct Options {
        // Empty: "tovrin.sqlite" in the application support directory.
        QString path;
        // Without one, a file of an older version fails to open.
        Upgrade upgrade;
        // Runs inside the open's transaction between create-or-upgrade and the set-up (tests
        // inject failures here).
        std::function<void(Connection &db)> beforeSetUp;
    };

    explicit AppDatabase(Options options = {}, QObject *parent = nullptr);
    // Waits for the queued jobs, then closes the connection on the worker. Callers still
    // awaiting at that point are never resumed.
    ~AppDatabase() override;

    static QString defaultPath();
    const QString &path() const { return m_path; }

    // Finishes the queue of every database still open and ends its thread; jobs queued later
    // never run. The application object's teardown calls it, before static data is destroyed.
    static void finishEveryQueue();
    // The same for the databases whose file lies in `folder`: whoever removes a folder calls it
    // first, so no job runs against a file that is gone and no open creates the folder again.
    static void finishEveryQueueIn(const QString &folder);

    template <class F>
    using ResultOf = std::invoke_result_t<F &, Connection &>;

    // Runs fn(Connection&) on the worker, outside any transaction; notifies nothing.
    template <class F>
    QCoro::Task<ResultOf<F>> read(F fn);

    // Runs fn(Connection&) on the worker in one transaction (BEGIN IMMEDIATE … COMMIT). After the
    // commit, the tables it touched and `alsoChanged` are notified. Name in `alsoChanged` what the
    // update hook cannot see, such as a DELETE without WHERE on a table without triggers.
    template <class F>
    QCoro::Task<ResultOf<F>> write(F fn, QSet<QString> alsoChanged = {});
    // The same as write; the name for callers that group several changes.
    template <class F>
    QCoro::Task<ResultOf<F>> transaction(F fn, QSet<QString> alsoChanged = {}) {
        return write(std::move(fn), std::move(alsoChanged));
    }

    // A stream of query(Connection&), run on the worker now and after every committed change of
    // one of `tables` (the tables the query reads). The query is copied to the worker: capture
    // values, not objects of the UI thread.
    template <class F>
    std::shared_ptr<QueryStream<ResultOf<F>>> watch(QSet<QString> tables, F query);
    // The same, and when only rows of `rowTable` changed since the last value, runs
    // patch(Connection&, last value, changed rowids) instead of the query. Both are copied to the
    // worker.
    template <class F, class P>
    std::shared_ptr<QueryStream<ResultOf<F>>> watchRows(QSet<QString> tables, F query, QString rowTable, P patch);

    // Tells the streams that these tables changed (for changes made outside write()).
    void notifyTablesChanged(const QSet<QString> &tables);

    // True from the moment a job is queued until its caller has been resumed with the result.
    // A caller that queues its next job as it resumes (a read, then the write it decides on) keeps
    // this true throughout, so it turns false only once every chain of jobs has run to its end.
    bool hasPendingWork() const { return m_pendingJobs > 0; }

    // The names of all tables in the file / all columns of one table. The table name is bound,
    // never pasted into the SQL.
    static QSet<QString> tableNames(Connection &db);
    static QSet<QString> columnNames(Connection &db, const QString &table);
    QCoro::Task<QSet<QString>> tableNames();
    QCoro::Task<QSet<QString>> columnNames(QString table);

    // Removes a project and all under it, and its registry rows, without any deletion to push.
    QCoro::Task<void> forgetProject(QString projectId);
    // Removes all user data, empties the registry and resets the sync position.
    QCoro::Task<void> clearUserData();

    // The number of registry rows the server has not accepted yet, once and as a stream.
    QCoro::Task<qint64> pendingCount();
    std::shared_ptr<QueryStream<qint64>> watchPendingCount();

Q_SIGNALS:
    // After a committed write (and notifyTablesChanged), on this object's thread.
    void tablesChanged(const QSet<QString> &tables);
    // hasPendingWork() has just turned false.
    void workSettled();

private:
    template <class R, class F>
    friend class detail::JobAwaiter;
    friend class QueryStreamBase;

    // Queues `body` on the worker; `done` runs afterwards on this object's thread with the error,
    // if any. A write job wraps body in a transaction and notifies what it touched after `done`.
    void enqueue(detail::JobKind kind, QSet<QString> alsoChanged, std::function<void(Connection &)> body,
                 std::function<void(std::exception_ptr)> done);
    void addStream(QueryStreamBase *stream);
    void notifyChanges(const TableChanges &changes);
    void scheduleFlush();
    void flushStreams();

    QString m_path;
    std::unique_ptr<DatabaseWorker> m_worker;
    QList<QPointer<QueryStreamBase>> m_streams;
    bool m_flushScheduled = false;
    int m_pendingJobs = 0;
};

namespace detail {

template <class R, class F>
class JobAwaiter {
public:
    JobAwaiter(AppDatabase *db, JobKind kind, QSet<QString> alsoChanged, F fn)
        : m_db(db), m_kind(kind), m_alsoChanged(std::move(alsoChanged)),
          m_state(std::make_shared<JobState<R, F>>(std::move(fn))) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        m_state->waiter = waiter;
        auto state = m_state;
        m_db->enqueue(
            m_kind, std::move(m_alsoChanged),
            [state](Connection &db) {
                if constexpr (std::is_void_v<R>) {
                    state->fn(db);
                } else {
                    state->result.emplace(state->fn(db));
                }
            },
            [state](std::exception_ptr error) {
                state->error = std::move(error);
                state->waiter.resume();
            });
    }

    R await_resume() {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->result);
    }

private:
    AppDatabase *m_db;
    JobKind m_kind;
    QSet<QString> m_alsoChanged;
    std::shared_ptr<JobState<R, F>> m_state;
};

} // namespace detail

template <class F>
QCoro::Task<AppDatabase::ResultOf<F>> AppDatabase::read(F fn) {
    using R = ResultOf<F>;
    detail::JobAwaiter<R, F> job(this, detail::JobKind::Read, {}, std::move(fn));
    if constexpr (std::is_void_v<R>)
        co_await job;
    else
        co_return co_await job;
}

template <class F>
QCoro::Task<AppDatabase::ResultOf<F>> AppDatabase::write(F fn, QSet<QString> alsoChanged) {
    using R = ResultOf<F>;
    detail::JobAwaiter<R, F> job(this, detail::JobKind::Write, std::move(alsoChanged), std::move(fn));
    if constexpr (std::is_void_v<R>)
        co_await job;
    else
        co_return co_await job;
}

template <class F>
std::shared_ptr<QueryStream<AppDatabase::ResultOf<F>>> AppDatabase::watch(QSet<QString> tables, F query) {
    using T = ResultOf<F>;
    auto stream = std::make_shared<QueryStream<T>>(this, std::move(tables), typename QueryStream<T>::Query(std::move(query)));
    addStream(stream.get());
    return stream;
}

template <class F, class P>
std::shared_ptr<QueryStream<AppDatabase::ResultOf<F>>> AppDatabase::watchRows(QSet<QString> tables, F query,
                                                                             QString rowTable, P patch) {
    using T = ResultOf<F>;
    auto stream = std::make_shared<QueryStream<T>>(this, std::move(tables), typename QueryStream<T>::Query(std::move(query)),
                                                   std::move(rowTable), typename QueryStream<T>::Patch(std::move(patch)));
    addStream(stream.get());
    return stream;
}

} // namespace tovrin::db

namespace tovrin {

std::shared_ptr<db::AppDatabase> createAppDatabase(ProviderContainer &container);

// The one database of the program; opened at its first job, closed when the container is disposed.
inline const Provider<db::AppDatabase> appDatabaseProvider{QStringLiteral("appDatabaseProvider"), &createAppDatabase};

} // namespace tovrin
