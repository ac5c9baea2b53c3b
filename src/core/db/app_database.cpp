#include "core/db/app_database.h"

#include "core/db/indexes.h"
#include "core/db/maintenance.h"
#include "core/db/schema_upgrades.h"
#include "core/db/sync_registry.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"
#include "core/utils/app_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovrin::db {

namespace {

const QString kFileName = QStringLiteral("tovrin.sqlite");

void createSchema(Connection &db) {
    for (const TableSchema *schema : allTableSchemas())
        db.exec(schema->createTableSql(schema->sqlName()));
    for (const IndexDescription &index : allIndexes())
        db.exec(index.createSql);
}

// Runs at every open, after create or upgrade: the state row, the default catalog tags (under
// the previous open's triggers, so a deleted default tag that returns is filed as an insert), and
// the triggers rebuilt from their current text.
void runSetUp(Connection &db) {
    const QSet<QString> tables = AppDatabase::tableNames(db);
    if (tables.contains(QStringLiteral("sync_state")))
        db.execute(QStringLiteral("INSERT OR IGNORE INTO sync_state (id) VALUES (1)"));
    if (tables.contains(QStringLiteral("project_tag_catalog"))) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO project_tag_catalog (id, name, color_value, sort_order, "
                                  "created_at) VALUES "
                                  "('business', 'business', 4287323382, 0, %1), "
                                  "('solo', 'solo', 4279302529, 1, %1), "
                                  "('office', 'office', 4280673259, 2, %1)")
                       .arg(SyncTriggers::now()));
    }
    for (const QString &statement : SyncTriggers::dropAll())
        db.exec(statement);
    for (const QString &statement : SyncTriggers::createAll(tables))
        db.exec(statement);
}

// Create or upgrade, set-up and the version run in one transaction, so an open that fails or is
// interrupted leaves the file as it was and the next open starts again. The pragmas come after
// it: the journal mode cannot change inside a transaction (and would already alter the file of a
// failing open), foreign keys and recursive triggers do nothing there, and the upgrade must run
// with foreign keys off.
void prepare(Connection &db, const AppDatabase::Options &options) {
    {
        Transaction transaction(db);
        const int version = int(integerFromSql(db.scalar(QStringLiteral("PRAGMA user_version"))).value_or(0));
        if (version == 0) {
            createSchema(db);
        } else if (version < AppDatabase::schemaVersion) {
            if (!options.upgrade)
                throw DbError(QStringLiteral("the file has schema version %1 and this build has no upgrade for it")
                                  .arg(version));
            // A table rebuild must not trip over another table's trigger. Afterwards the old file's
            // triggers come back in their current form, so the set-up's default tags are filed
            // exactly as on any other open; the set-up then rebuilds them all.
            const QSet<QString> tracked = SyncTriggers::tablesWithTriggers(db);
            for (const QString &statement : SyncTriggers::dropAll())
                db.exec(statement);
            options.upgrade(db, version);
            for (const QString &statement : SyncTriggers::createFor(tracked, AppDatabase::tableNames(db)))
                db.exec(statement);
        }
        if (options.beforeSetUp)
            options.beforeSetUp(db);
        runSetUp(db);
        if (version != AppDatabase::schemaVersion)
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::schemaVersion));
        transaction.commit();
    }
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // FULL syncs the log at every commit: with NORMAL a power cut can take back committed edits.
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // Every statement that fires a trigger keeps a statement journal; on disk, that journal costs
    // several writes per changed row once a transaction has grown past its small memory budget.
    db.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db.exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
}

} // namespace

// The thread that owns the connection. Jobs are plain callables run in queue order; when asked to
// stop it finishes the queue, closes the connection and ends.
class DatabaseWorker final : public QThread {
public:
    explicit DatabaseWorker(AppDatabase::Options options) : m_options(std::move(options)) {
        setObjectName(QStringLiteral("tovrin-database"));
    }

    ~DatabaseWorker() override { stop(); }

    // Set before the thread starts and never changed: safe to read from any thread.
    const QString &path() const { return m_options.path; }

    void push(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        wait();
    }

    // The open connection, opening it first when needed. Worker thread only.
    Connection &connection() {
        if (m_connection.isOpen())
            return m_connection;
        const QString &path = m_options.path;
        // A relative path would put the user's data wherever the program happened to start.
        if (QFileInfo(path).isRelative())
            throw DatabaseOpenError(kFileName, QStringLiteral("the application data folder is not known on this system"));
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw DatabaseOpenError(path, QStringLiteral("the folder \"%1\" cannot be created").arg(folder));
        try {
            Connection db = Connection::open(path);
            prepare(db, m_options);
            sqlite3_update_hook(db.handle(), &DatabaseWorker::onUpdate, this);
            m_connection = std::move(db);
        } catch (const SqliteError &e) {
            throw DatabaseOpenError(path, e.message(), e.code());
        } catch (const DbError &e) {
            throw DatabaseOpenError(path, e.message());
        } catch (const std::exception &e) {
            throw DatabaseOpenError(path, QString::fromUtf8(e.what()));
        }
        return m_connection;
    }

    void startCollecting() { m_touched.clear(); }

    TableChanges takeTouched() {
        TableChanges changes;
        for (Touched &table : m_touched) {
            std::optional<QSet<qint64>> rows;
            if (!table.many)
                rows = QSet<qint64>(table.rows.cbegin(), table.rows.cend());
            changes.insert(QString::fromUtf8(table.name), std::move(rows));
        }
        m_touched.clear();
        return changes;
    }

protected:
    void run() override {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        m_connection.close();
    }

private:
    // Called for every row a statement changes, trigger and cascade writes included. A write
    // touches few tables, so a short list beats hashing every call.
    // The rowids are kept up to a bound; past it the table counts as changed throughout.
    static void onUpdate(void *self, int, const char *, const char *table, sqlite3_int64 rowid) {
        auto &touched = static_cast<DatabaseWorker *>(self)->m_touched;
        Touched *entry = nullptr;
        for (Touched &t : touched)
            if (std::strcmp(t.name.constData(), table) == 0) {
                entry = &t;
                break;
            }
        if (!entry)
            entry = &touched.emplace_back(Touched{QByteArray(table), {}, false});
        if (entry->many)
            return;
        if (entry->rows.size() >= kMaxTrackedRows) {
            entry->many = true;
            entry->rows.clear();
            return;
        }
        entry->rows.push_back(rowid);
    }

    static constexpr size_t kMaxTrackedRows = 256;
    struct Touched {
        QByteArray name;
        std::vector<qint64> rows;
        bool many = false;
    };

    AppDatabase::Options m_options;
    Connection m_connection;
    std::vector<Touched> m_touched;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

namespace {

// Every running worker. A database can outlive the application object when a task awaiting it is
// never resumed; its thread must still finish its queue before static data (that its jobs use) is
// destroyed, so the application object's teardown stops every worker still running. Never destroyed.
struct LiveWorkers {
    std::mutex mutex;
    std::unordered_set<DatabaseWorker *> workers;
};

LiveWorkers &liveWorkers() {
    static auto *live = new LiveWorkers;
    return *live;
}

} // namespace

void AppDatabase::finishEveryQueue() {
    LiveWorkers &live = liveWorkers();
    std::lock_guard lock(live.mutex);
    for (DatabaseWorker *worker : live.workers)
        worker->stop();
}

void AppDatabase::finishEveryQueueIn(const QString &folder) {
    const QString prefix = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
    LiveWorkers &live = liveWorkers();
    std::lock_guard lock(live.mutex);
    for (DatabaseWorker *worker : live.workers)
        if (QDir::cleanPath(worker->path()).startsWith(prefix))
            worker->stop();
}

AppDatabase::AppDatabase(Options options, QObject *parent) : QObject(parent) {
    if (options.path.isEmpty())
        options.path = defaultPath();
    m_path = options.path;
    m_worker = std::make_unique<DatabaseWorker>(std::move(options));
    {
        static const bool registered = (qAddPostRoutine(&AppDatabase::finishEveryQueue), true);
        Q_UNUSED(registered);
        LiveWorkers &live = liveWorkers();
        std::lock_guard lock(live.mutex);
        live.workers.insert(m_worker.get());
    }
    m_worker->start();
}

AppDatabase::~AppDatabase() {
    {
        LiveWorkers &live = liveWorkers();
        std::lock_guard lock(live.mutex);
        live.workers.erase(m_worker.get());
    }
    m_worker->stop();
}

QString AppDatabase::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(kFileName);
}

void AppDatabase::enqueue(detail::JobKind kind, QSet<QString> alsoChanged, std::function<void(Connection &)> body,
                          std::function<void(std::exception_ptr)> done) {
    Q_ASSERT(QThread::currentThread() == thread());
    DatabaseWorker *worker = m_worker.get();
    ++m_pendingJobs;
    worker->push([this, worker, kind, alsoChanged = std::move(alsoChanged), body = std::move(body),
                  done = std::move(done)]() mutable {
        std::exception_ptr error;
        TableChanges touched;
        try {
            Connection &db = worker->connection();
            if (kind == detail::JobKind::Write) {
                worker->startCollecting();
                Transaction transaction(db);
                body(db);
                transaction.commit();
                touched = worker->takeTouched();
                // Named tables: their rows are not known.
                for (const QString &table : alsoChanged)
                    touched.insert(table, std::nullopt);
            } else {
                body(db);
            }
        } catch (...) {
            error = std::current_exception();
            worker->startCollecting();
        }
        body = nullptr; // what only the job itself holds is released here, on the worker
        QMetaObject::invokeMethod(
            this,
            [this, error, touched = std::move(touched), done = std::move(done)] {
                const QPointer<AppDatabase> self(this);
                done(error);
                if (!self)
                    return;
                // Counted down only now: a caller that queued its next job as it resumed is
                // counted again already.
                const bool settled = --m_pendingJobs == 0;
                // After the awaiting caller has resumed and run up to its next suspension.
                if (!touched.isEmpty())
                    notifyChanges(touched);
                if (self && settled && m_pendingJobs == 0)
                    Q_EMIT workSettled();
            },
            Qt::QueuedConnection);
    });
}

void AppDatabase::notifyTablesChanged(const QSet<QString> &tables) {
    TableChanges changes;
    for (const QString &table : tables)
        changes.insert(table, std::nullopt);
    notifyChanges(changes);
}

void AppDatabase::notifyChanges(const TableChanges &changes) {
    const QPointer<AppDatabase> self(this);
    const QList<QString> names = changes.keys();
    const QSet<QString> tables(names.cbegin(), names.cend());
    Q_EMIT tablesChanged(tables);
    if (!self)
        return;
    for (const QPointer<QueryStreamBase> &stream : std::as_const(m_streams)) {
        if (stream && stream->m_tables.intersects(tables)) {
            stream->noteChanges(changes);
            scheduleFlush();
        }
    }
}

void AppDatabase::addStream(QueryStreamBase *stream) {
    m_streams.append(stream);
    scheduleFlush();
}

void AppDatabase::scheduleFlush() {
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &AppDatabase::flushStreams, Qt::QueuedConnection);
}

void AppDatabase::flushStreams() {
    m_flushScheduled = false;
    m_streams.removeIf([](const QPointer<QueryStreamBase> &s) { return s.isNull(); });
    const auto streams = m_streams;
    for (const QPointer<QueryStreamBase> &stream : streams) {
        if (!stream || !stream->m_dirty || stream->m_running)
            continue;
        stream->m_dirty = false;
        stream->m_running = true;
        stream->start();
    }
}

QSet<QString> AppDatabase::tableNames(Connection &db) {
    QSet<QString> names;
    const auto statement = db.cached(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (statement->step())
        names.insert(textFromSql(statement->value(0)).value_or(QString()));
    statement->reset();
    return names;
}

QSet<QString> AppDatabase::columnNames(Connection &db, const QString &table) {
    QSet<QString> names;
    const auto statement = db.cached(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    statement->bind(1, table);
    while (statement->step())
        names.insert(textFromSql(statement->value(0)).value_or(QString()));
    statement->reset();
    return names;
}

QCoro::Task<QSet<QString>> AppDatabase::tableNames() {
    auto task = read([](Connection &db) { return tableNames(db); });
    co_return co_await task;
}

QCoro::Task<QSet<QString>> AppDatabase::columnNames(QString table) {
    auto task = read([table](Connection &db) { return columnNames(db, table); });
    co_return co_await task;
}

QCoro::Task<void> AppDatabase::forgetProject(QString projectId) {
    auto task = write([projectId](Connection &db) { ::tovrin::db::forgetProject(db, projectId); },
                      forgetProjectTables());
    co_await task;
}

QCoro::Task<void> AppDatabase::clearUserData() {
    // The registry has no triggers, so its unfiltered DELETE is not seen by the update hook.
    auto task = write([](Connection &db) { ::tovrin::db::clearUserData(db); }, clearUserDataTables());
    co_await task;
}

QCoro::Task<qint64> AppDatabase::pendingCount() {
    auto task = read([](Connection &db) { return ::tovrin::db::pendingCount(db); });
    co_return co_await task;
}

std::shared_ptr<QueryStream<qint64>> AppDatabase::watchPendingCount() {
    return watch({QStringLiteral("sync_registry")}, [](Connection &db) { return ::tovrin::db::pendingCount(db); });
}

QueryStreamBase::QueryStreamBase(AppDatabase *db, QSet<QString> tables) : m_db(db), m_tables(std::move(tables)) {}

QueryStreamBase::~QueryStreamBase() = default;

void QueryStreamBase::submit(std::function<void(Connection &)> body, std::function<void(std::exception_ptr)> done) {
    if (m_db)
        m_db->enqueue(detail::JobKind::Read, {}, std::move(body), std::move(done));
}

void QueryStreamBase::noteChanges(const TableChanges &changes) {
    m_dirty = true;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!m_tables.contains(it.key()))
            continue;
        if (it.key() == m_rowTable && it.value())
            m_changedRows.unite(*it.value());
        else
            m_fullRun = true;
    }
}

bool QueryStreamBase::takeChangedRows(QSet<qint64> &rows) {
    const bool onlyRows = !m_fullRun && !m_rowTable.isEmpty();
    rows = std::exchange(m_changedRows, {});
    m_fullRun = false;
    return onlyRows;
}

void QueryStreamBase::finished(std::exception_ptr error) {
    const QPointer<QueryStreamBase> self(this);
    m_running = false;
    if (error) {
        // The last value may not be what the table holds: read it whole next time.
        m_fullRun = true;
        QString message;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
            message = QStringLiteral("unknown error");
        }
        AppLogger::warn(QStringLiteral("A database query stream failed: ") + message);
        Q_EMIT failed(message);
    } else {
        m_hasValue = true;
        ++m_deliveries;
        Q_EMIT changed();
    }
    if (self && m_dirty && m_db)
        m_db->scheduleFlush();
}

} // namespace tovrin::db

namespace tovrin {

std::shared_ptr<db::AppDatabase> createAppDatabase(ProviderContainer &) {
    db::AppDatabase::Options options;
    options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
    return std::make_shared<db::AppDatabase>(std::move(options));
}

} // namespace tovrin
