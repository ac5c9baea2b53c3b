/*
 * Runs the SQLite layer on real files: opening and seeding, refusing bad files, transactions,
 * change notifications, query streams and the provider's lifetime. Work is a function handed a
 * Connection on the database's worker thread; the fixture's read, write and exec wait for its
 * result, while tests about ordering keep the tasks themselves. The file opens at the first job,
 * so errors in opening surface there and not at construction. A committed write announces the
 * tables it touched, and streams reading them run again. Those values arrive through the event
 * loop, so tests wait for them with a time limit.
 */
#include "app_db_fixture.h"

#include "core/db/indexes.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"
#include "core/providers/provider_container.h"
#include "support/temp_app_data.h"
#include "support/patience.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace tovrin::db;
using namespace tovrin::db::test;

namespace {

// Leaves out SQLite's own entries, such as the automatic indexes behind primary keys, because the
// schema descriptions compared with this result do not list them.
QSet<QString> names(AppDatabase &db, const QString &type) {
    return AppDbFixture::read(db, [type](Connection &c) {
        QSet<QString> out;
        Statement s(c.handle(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE "
                                               "'sqlite_%'"));
        s.bind(1, type);
        while (s.step())
            out.insert(textFromSql(s.value(0)).value_or(QString()));
        return out;
    });
}

// The fixed values fill the remaining columns so that tests bind only what matters: id and key for
// a project; id, project id and number for a task. The task's project must exist, since foreign
// keys are enforced.
const QString kInsertProject = QStringLiteral(
    "INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) VALUES (?, ?, 'P', 1, 'active', 0, 0)");
const QString kInsertTask = QStringLiteral(
    "INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, updated_at) "
    "VALUES (?, ?, ?, 'abc', 'Task', 'todo', 'none', '/', 0, 0)");

} // namespace

// Opening.

using AppDatabaseOpenTest = AppDbFixture;

TEST_F(AppDatabaseOpenTest, NewFileGetsTheWholeSchemaAndSeedsAtItsFirstOpen) {
    auto db = open();
    EXPECT_FALSE(QFile::exists(path())) << "the file opens at the first job, not before";
    touch(*db);

    QSet<QString> tables;
    for (const TableSchema *schema : allTableSchemas())
        tables.insert(schema->sqlName());
    QSet<QString> indexes;
    for (const IndexDescription &index : allIndexes())
        indexes.insert(index.name);
    EXPECT_EQ(names(*db, QStringLiteral("table")), tables);
    // The expected names come from the same list the code describes its schema with, so a table
    // lost from that list would go unnoticed by the comparison above. The fixed count catches it.
    EXPECT_EQ(tables.size(), 19);
    EXPECT_EQ(names(*db, QStringLiteral("index")), indexes);
    EXPECT_EQ(indexes.size(), 17);
    EXPECT_EQ(names(*db, QStringLiteral("trigger")).size(), 45);

    const auto state = read(*db, [](Connection &c) {
        return selectRecords<SyncState>(c, QStringLiteral("SELECT * FROM sync_state"));
    });
    ASSERT_EQ(state.size(), 1);
    EXPECT_EQ(state[0], (SyncStateRecord{.id = 1}));

    const auto catalog = read(*db, [](Connection &c) {
        // The creation time is reduced to whether it is set, giving 1 in each row, so the expected
        // list does not depend on the clock.
        Statement s(c.handle(), QStringLiteral("SELECT id, name, color_value, sort_order, created_at > 0 FROM "
                                               "project_tag_catalog ORDER BY sort_order"));
        QList<QList<SqlValue>> out;
        while (s.step())
            out.append(s.values());
        return out;
    });
    const QList<QList<SqlValue>> expectedCatalog = {
        {QStringLiteral("business"), QStringLiteral("business"), qint64(4287323382), qint64(0), qint64(1)},
        {QStringLiteral("solo"), QStringLiteral("solo"), qint64(4279302529), qint64(1), qint64(1)},
        {QStringLiteral("office"), QStringLiteral("office"), qint64(4280673259), qint64(2), qint64(1)},
    };
    EXPECT_EQ(catalog, expectedCatalog);
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry")), 0) << "seeds of a new file are not filed";
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA user_version")), AppDatabase::schemaVersion);
    EXPECT_EQ(textFromSql(scalar(*db, QStringLiteral("PRAGMA journal_mode"))), QStringLiteral("wal"));
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA synchronous")), 2) << "FULL: a committed edit survives a power cut";
    // Foreign keys, recursive triggers and the synchronous level belong to a connection and not to
    // the file, so they are asked for through the database's own connection. A raw one would
    // report its own settings.
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA foreign_keys")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA recursive_triggers")), 1);
}

TEST_F(AppDatabaseOpenTest, SecondOpenChangesNoRowAndNoSchema) {
    QMap<QString, QList<QList<SqlValue>>> before;
    QList<QList<SqlValue>> schemaBefore;
    {
        // The block closes the first database, so the second one goes through its whole set-up on
        // a finished file. The project and task make the comparison cover user data as well as the
        // seeds.
        auto db = open();
        exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
        exec(*db, kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
        before = read(*db, [](Connection &c) { return rows(c); });
        schemaBefore = read(*db, [](Connection &c) { return schema(c); });
    }
    auto db = open();
    EXPECT_EQ(read(*db, [](Connection &c) { return rows(c); }), before);
    EXPECT_EQ(read(*db, [](Connection &c) { return schema(c); }), schemaBefore);
}

// A new file's seeds leave the registry empty, but a default tag restored in an existing file goes
// through the triggers like a user's insert. It has to, because the registry already holds the
// deletion, which the returning row must supersede.
TEST_F(AppDatabaseOpenTest, DeletedDefaultTagReturnsAtTheNextOpenAndIsFiledAsAnInsert) {
    const QString registryRow =
        QStringLiteral("SELECT rev, deleted_at IS NOT NULL FROM sync_registry WHERE kind = 'projectTagCatalog' AND "
                       "client_id = 'solo'");
    qint64 revAfterDelete = 0;
    {
        auto db = open();
        exec(*db, QStringLiteral("DELETE FROM project_tag_catalog WHERE id = 'solo'"));
        // count() returns the first column of the first row, so this is the tag's rev and not a
        // number of rows.
        revAfterDelete = count(*db, registryRow);
        EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM project_tag_catalog WHERE id = 'solo'")), 0)
            << "no seeding between opens";
    }
    auto db = open();
    const auto solo = read(*db, [](Connection &c) {
        return selectRecords<ProjectTagCatalog>(c, QStringLiteral("SELECT * FROM project_tag_catalog WHERE id = 'solo'"));
    });
    ASSERT_EQ(solo.size(), 1);
    EXPECT_EQ(solo[0].sortOrder, 1);
    EXPECT_EQ(solo[0].colorValue, 4279302529);
    const auto row = read(*db, [registryRow](Connection &c) {
        Statement s(c.handle(), registryRow);
        return s.step() ? s.values() : QList<SqlValue>();
    });
    // One revision up and no longer marked deleted: if the delete left rev at 2, the row now reads
    // 3 and 0.
    EXPECT_EQ(row, (QList<SqlValue>{revAfterDelete + 1, qint64(0)}));
}

TEST_F(AppDatabaseOpenTest, FileOfANewerVersionOpensUnchangedAndReads22) {
    { auto db = open(); touch(*db); }
    {
        Connection raw = Connection::open(path());
        raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::schemaVersion));
    }
    QMap<QString, QList<QList<SqlValue>>> before;
    QList<QList<SqlValue>> schemaBefore;
    {
        Connection raw = Connection::open(path());
        before = rows(raw);
        schemaBefore = schema(raw);
    }
    auto db = open();
    EXPECT_EQ(read(*db, [](Connection &c) { return rows(c); }), before);
    EXPECT_EQ(read(*db, [](Connection &c) { return schema(c); }), schemaBefore);
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA user_version")), AppDatabase::schemaVersion);
}

// Create, seeds and version number must become visible together. The hook throws after the tables
// exist, and the file must then look untouched, with version 0 and no schema, so that the next
// open treats it as new.
TEST_F(AppDatabaseOpenTest, FailureInTheMiddleOfTheFirstOpenLeavesAFileTheNextOpenCompletes) {
    {
        AppDatabase::Options options;
        options.beforeSetUp = [](Connection &c) {
            EXPECT_EQ(AppDatabase::tableNames(c).size(), 19) << "the hook runs after the create";
            throw std::runtime_error("power cut");
        };
        auto db = open(options);
        try {
            // open() only builds the object; the first job is what opens the file, so the failure
            // is expected here.
            touch(*db);
            FAIL() << "the open should have failed";
        } catch (const DatabaseOpenError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("power cut"))) << e.message().toStdString();
        }
        // Every job queues behind the open, and each one tries it again.
        EXPECT_THROW(touch(*db), DatabaseOpenError);
    }
    {
        Connection raw = Connection::open(path());
        EXPECT_TRUE(schema(raw).isEmpty()) << "nothing of the failed create is kept";
        EXPECT_EQ(integerFromSql(raw.scalar(QStringLiteral("PRAGMA user_version"))), 0);
    }
    auto db = open();
    touch(*db);
    EXPECT_EQ(names(*db, QStringLiteral("table")).size(), 19);
    EXPECT_EQ(names(*db, QStringLiteral("index")).size(), 17);
    EXPECT_EQ(names(*db, QStringLiteral("trigger")).size(), 45);
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA user_version")), AppDatabase::schemaVersion);
}

// An old file is refused without an upgrade and left as it was. With one, the callback gets the
// old version number, and afterwards the version is current and the triggers are back.
TEST_F(AppDatabaseOpenTest, OlderFileNeedsTheUpgradeWhichRunsWithoutTriggersAndForeignKeys) {
    {
        Connection raw = Connection::open(path());
        // The planted trigger has the name of a real sync trigger, so the zero seen inside the
        // upgrade shows that it was dropped beforehand, not that there was none.
        raw.exec(QStringLiteral("CREATE TABLE projects (id TEXT PRIMARY KEY); "
                                "CREATE TRIGGER sync_projects_insert AFTER INSERT ON projects BEGIN SELECT 1; END; "
                                "PRAGMA user_version = 5"));
    }
    const QByteArray before = fileBytes(path());
    {
        auto db = open();
        try {
            touch(*db);
            FAIL() << "no upgrade is installed";
        } catch (const DatabaseOpenError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("schema version 5"))) << e.message().toStdString();
        }
    }
    // Comparing bytes also covers the file header, which a switch to WAL mode alone would already
    // have changed.
    EXPECT_EQ(fileBytes(path()), before);

    int seenVersion = 0;
    AppDatabase::Options options;
    options.upgrade = [&seenVersion](Connection &c, int fromVersion) {
        seenVersion = fromVersion;
        EXPECT_EQ(integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"))), 0);
        EXPECT_EQ(integerFromSql(c.scalar(QStringLiteral("PRAGMA foreign_keys"))), 0);
        c.exec(QStringLiteral("ALTER TABLE projects ADD COLUMN name TEXT"));
    };
    auto db = open(options);
    touch(*db);
    EXPECT_EQ(seenVersion, 5);
    EXPECT_EQ(count(*db, QStringLiteral("PRAGMA user_version")), AppDatabase::schemaVersion);
    // Only the callback's own column was added. Set-up does not fill in missing columns or tables
    // of an old file, so an upgrade has to bring them up to date itself.
    EXPECT_EQ(read(*db, [](Connection &c) { return AppDatabase::columnNames(c, QStringLiteral("projects")); }),
              (QSet<QString>{QStringLiteral("id"), QStringLiteral("name")}));
    EXPECT_EQ(names(*db, QStringLiteral("trigger")),
              (QSet<QString>{QStringLiteral("sync_projects_insert"), QStringLiteral("sync_projects_update"),
                             QStringLiteral("sync_projects_delete")}))
        << "only the tables present get triggers";
}

// The name is passed as a value, so text containing SQL is merely an unknown table without
// columns. The last line confirms that the real table is still there.
TEST_F(AppDatabaseOpenTest, SchemaQueriesBindTheTableName) {
    auto db = open();
    EXPECT_EQ(tovrin::test::await(db->columnNames(QStringLiteral("tasks"))), schemaOf<Tasks>().columnNames());
    EXPECT_TRUE(tovrin::test::await(db->columnNames(QStringLiteral("tasks); DROP TABLE tasks; --"))).isEmpty());
    EXPECT_TRUE(tovrin::test::await(db->tableNames()).contains(QStringLiteral("tasks")));
}

// Bad input.

namespace {

// Makes a folder unwritable for this process: by its mode, or, for root (whom modes do not stop),
// by the file system's immutable flag. False when neither holds here.
bool setImmutable(const QString &folder, bool on) {
    // The flags are set on the open folder itself, and a read-only descriptor is enough for that,
    // which matters because the folder has already lost its write permission.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The current flags are read first and only one bit is changed, so other attributes of the
    // folder survive. A file system without such flags fails this first call and gives false.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Creates a real file instead of looking at mode bits, so the answer also holds for root and for
// the immutable flag. The probe is removed again to leave the folder as it was.
bool canCreateIn(const QString &folder) {
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}

// Keeps a folder unwritable for as long as it lives. Files needed inside must be made before, and
// it must be destroyed before the temporary folder around it is removed, or that clean-up would
// fail.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder)) {
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Modes are tried first and the flag only when files can still be created, so an ordinary
        // user does not need the privilege that setting the flag takes.
        if (canCreateIn(m_folder))
            m_immutable = setImmutable(m_folder, true);
        // The second probe decides, whichever measure worked, so readOnly() reports what this
        // process can really do.
        m_readOnly = !canCreateIn(m_folder);
    }
    ~ReadOnlyFolder() {
        // The flag has to go first: an immutable folder refuses a change of its permissions.
        if (m_immutable)
            setImmutable(m_folder, false);
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool readOnly() const { return m_readOnly; }

private:
    QString m_folder;
    // Set only when this object put the flag on, so the destructor does not clear one it did not
    // set.
    bool m_immutable = false;
    bool m_readOnly = false;
};

} // namespace

using AppDatabaseBadInputTest = AppDbFixture;

TEST_F(AppDatabaseBadInputTest, FileThatIsNotADatabaseIsRefusedAndKept) {
    // 36 characters repeated 200 times give 7200 bytes, well past SQLite's 100-byte header. An
    // empty file would not do here, since SQLite accepts that as a new database.
    const QByteArray text = QByteArray("These are my notes, not a database.\n").repeated(200);
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    {
        auto db = open();
        try {
            touch(*db);
            FAIL() << "the open should have failed";
        } catch (const DatabaseOpenError &e) {
            // Extended result codes carry the primary code in their low byte, so the mask accepts
            // each variant of "not a database".
            EXPECT_EQ(e.code() & 0xff, SQLITE_NOTADB) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(path())) << e.message().toStdString();
        }
    }
    EXPECT_EQ(fileBytes(path()), text);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
}

TEST_F(AppDatabaseBadInputTest, ReadOnlyFolderGivesAClearErrorAndLeavesTheFile) {
    const QString folder = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = QDir(folder).filePath(QStringLiteral("tovrin.sqlite"));
    {
        // Created and closed while the folder is still writable, so the locked folder starts with
        // a complete database in it.
        AppDatabase db(at(existing));
        touch(db);
    }
    const QByteArray before = fileBytes(existing);
    const QString fresh = QDir(folder).filePath(QStringLiteral("sub/tovrin.sqlite"));

    ReadOnlyFolder readOnly(folder);
    if (!readOnly.readOnly())
        GTEST_SKIP() << "this machine cannot make a folder read-only for this process";

    // This path lies in a subfolder that does not exist yet, so opening fails even before there is
    // a file to create.
    AppDatabase missing(at(fresh));
    EXPECT_THROW(touch(missing), DatabaseOpenError);
    EXPECT_FALSE(QFile::exists(fresh));

    AppDatabase present(at(existing));
    try {
        // The database file keeps its own permissions; it is the folder that refuses the extra
        // files WAL mode needs beside it. The failure may come from opening or from writing, so
        // only the common error type and a message are asked for.
        exec(present, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
        FAIL() << "writing into a read-only folder should fail";
    } catch (const DbError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(fileBytes(existing), before);
}

// Without a known data folder the path is relative; the data must not land wherever the
// program was started.
TEST_F(AppDatabaseBadInputTest, RelativePathIsRefusedAndCreatesNothing) {
    // The working folder belongs to the whole process, so it is put back for later tests. While it
    // points here, a file made through the relative path would show up in the test's own folder.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        AppDatabase db(at(QStringLiteral("tovrin.sqlite")));
        EXPECT_THROW(touch(db), DatabaseOpenError);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tovrin.sqlite"))));
    QDir::setCurrent(working);
}

TEST_F(AppDatabaseBadInputTest, FullDiskMidWriteRollsBackAndTheDatabaseStaysUsable) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    const auto before = read(*db, [](Connection &c) { return rows(c); });
    // The file may not grow by more than a few pages: a stand-in for a full disk.
    read(*db, [](Connection &c) {
        // The limit is two pages above the present size, so a file of 60 pages may grow to 62. It
        // holds for the connection that sets it, which is why it is set inside a job.
        const qint64 pages = integerFromSql(c.scalar(QStringLiteral("PRAGMA page_count"))).value_or(0);
        c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
        return 0;
    });
    try {
        write(*db, [](Connection &c) {
            // 200 notes of 4000 characters come to 800,000 bytes, about 195 pages of 4096 bytes,
            // so the limit is reached partway through the batch.
            for (int i = 0; i < 200; ++i)
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, notes, status, "
                                         "priority, path, created_at, updated_at) VALUES (?, 'p1', ?, 'abc', 'T', ?, "
                                         "'todo', 'none', '/', 0, 0)"),
                          {QStringLiteral("t%1").arg(i), i, QString(4000, u'x')});
        });
        FAIL() << "the write should have run out of space";
    } catch (const SqliteError &e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_FULL) << e.message().toStdString();
    }
    // The inserts that still fitted are gone as well, because the batch is one transaction.
    EXPECT_EQ(read(*db, [](Connection &c) { return rows(c); }), before);

    // Lifts the limit on the same connection that hit the error. The insert after it would fail if
    // the broken transaction had been left open.
    read(*db, [](Connection &c) {
        c.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        return 0;
    });
    exec(*db, kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks")), 1);
}

// Transactions and notifications.

namespace {

// Gives -1 when the query yields no integer, so a failure is not mistaken for an empty table.
qint64 taskCountOf(Connection &c) {
    return integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tasks"))).value_or(-1);
}

} // namespace

using AppDatabaseWriteTest = AppDbFixture;

TEST_F(AppDatabaseWriteTest, FailedWriteRollsBackEveryStatementAndNotifiesNothing) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    // Created after the project insert, so only the failing writes could add to its count.
    QSignalSpy notified(db.get(), &AppDatabase::tablesChanged);

    struct Case {
        const char *name;
        std::function<void(Connection &)> body;
    };
    // Both bodies first insert a valid task, so there is something to roll back. The second then
    // breaks a foreign key, showing that a failed statement undoes the ones before it just as a
    // thrown exception does.
    const QList<Case> cases = {
        {"thrown exception", [](Connection &c) {
             c.execute(kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
             throw std::runtime_error("changed my mind");
         }},
        {"failed statement", [](Connection &c) {
             c.execute(kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
             c.execute(kInsertTask, {QStringLiteral("t2"), QStringLiteral("no-such-project"), 2});
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_ANY_THROW(write(*db, test.body));
        EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
        // The trigger's registry row has to go with the task, or the registry would announce a
        // change to a row that does not exist.
        EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = 'task'")), 0);
    }
    EXPECT_THROW(write(*db, [](Connection &) { throw std::runtime_error("x"); }), std::runtime_error)
        << "the caller gets the exception as thrown";
    // Gives a notification still waiting in the event queue the chance to arrive before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified.count(), 0);
}

TEST_F(AppDatabaseWriteTest, CommittedWriteNotifiesTheTablesItTouchedThroughTriggersAndCascades) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    QSignalSpy notified(db.get(), &AppDatabase::tablesChanged);

    // One insert names two tables, since its trigger also writes to the registry.
    exec(*db, kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.takeFirst().at(0).value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("tasks"), QStringLiteral("sync_registry")}));

    // The statement names only projects, yet tasks is reported because the foreign key cascades to
    // t1. A listener on tasks would otherwise keep showing the deleted row.
    exec(*db, QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.takeFirst().at(0).value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("projects"), QStringLiteral("tasks"), QStringLiteral("sync_registry")}));

    // An unfiltered DELETE on a table without triggers is invisible to the update hook; the
    // writer names it.
    write(*db, [](Connection &c) { c.execute(QStringLiteral("DELETE FROM task_attachments")); },
          {QStringLiteral("task_attachments")});
    // takeFirst() emptied the spy each time, so a count of one belongs to the latest write alone.
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.takeFirst().at(0).value<QSet<QString>>(), QSet<QString>{QStringLiteral("task_attachments")});

    EXPECT_EQ(read(*db, [](Connection &) { return 7; }), 7);
    EXPECT_EQ(notified.count(), 0) << "reads notify nothing";
}

// Reads and writes alternate to show that they share one queue: a read queued after a write sees
// its effect, and one queued before it does not.
TEST_F(AppDatabaseWriteTest, JobsRunInOrderOnOneWorkerThread) {
    auto db = open();
    QList<QThread *> threads;
    QList<int> order;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 20; ++i) {
        // The plain lists need no lock, because a single worker appends to them and the test looks
        // only after awaiting each task.
        auto job = [i, &threads, &order](Connection &) {
            threads.append(QThread::currentThread());
            order.append(i);
            return i;
        };
        if (i % 2)
            tasks.push_back(db->read(job));
        else
            tasks.push_back(db->write(job));
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(tovrin::test::await(std::move(tasks[size_t(i)])), i);
    EXPECT_EQ(order, [] { QList<int> l; for (int i = 0; i < 20; ++i) l.append(i); return l; }());
    EXPECT_EQ(QSet<QThread *>(threads.begin(), threads.end()).size(), 1);
    EXPECT_NE(threads.first(), QThread::currentThread());
}

// What waits for the database (the window's close) must not take the gap between a caller's read
// and the write it decides on for the end of its work, nor miss the end of a failed job.
TEST_F(AppDatabaseWriteTest, PendingWorkLastsUntilEachChainOfJobsHasRunToItsEnd) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    EXPECT_FALSE(db->hasPendingWork());
    struct Case {
        const char *name;
        bool failingRead;
    };
    // In the first case the empty table gives count 0, so t1 is written with number 1. In the
    // second the read throws and the write is not reached, which leaves one task at the end.
    for (const Case &c : {Case{"read, then write", false}, Case{"a read that fails", true}}) {
        SCOPED_TRACE(c.name);
        bool ended = false;
        // Notes at each signal whether the caller had finished. A signal in the gap between read
        // and write would put a false in front of the expected single true.
        QList<bool> endedAtEachSettle;
        const QMetaObject::Connection watching =
            QObject::connect(db.get(), &AppDatabase::workSettled, [&] { endedAtEachSettle.append(ended); });
        // Takes everything as parameters and captures nothing: this lambda object ends with the
        // statement while the coroutine runs on, so captures would dangle. Parameters live in the
        // coroutine's own frame.
        auto chain = [](AppDatabase &db, bool failingRead, bool &ended) -> QCoro::Task<> {
            try {
                const qint64 count = co_await db.read([failingRead](Connection &c) {
                    if (failingRead)
                        throw std::runtime_error("unreadable");
                    return taskCountOf(c);
                });
                co_await db.write([count](Connection &c) {
                    c.execute(kInsertTask, {QStringLiteral("t%1").arg(count + 1), QStringLiteral("p1"), count + 1});
                });
            } catch (const std::exception &) {
            }
            ended = true;
        }(*db, c.failingRead, ended);
        EXPECT_TRUE(db->hasPendingWork()) << "counted from the moment it is queued";
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended && !db->hasPendingWork(); }, tovrin::test::kHangLimitMs));
        EXPECT_EQ(endedAtEachSettle, QList<bool>{true}) << "settled once, after the caller's last job";
        // The slot refers to variables of this loop pass, so it must be disconnected before they
        // go.
        QObject::disconnect(watching);
    }
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks")), 1);
}

// A database kept alive past the application object (a task awaiting it is never resumed) must
// not run jobs while the process exits: its queue is finished when the application object goes.
TEST_F(AppDatabaseWriteTest, FinishingEveryQueueRunsWhatIsQueuedAndEndsTheThread) {
    auto kept = open();
    auto other = open(at(dir.filePath(QStringLiteral("other.sqlite"))));
    // Atomic because two databases mean two worker threads adding to it at once.
    std::atomic<int> ran = 0;
    std::vector<QCoro::Task<int>> pending;
    for (AppDatabase *db : {kept.get(), other.get()})
        for (int i = 0; i < 3; ++i)
            pending.push_back(db->write([&ran](Connection &c) {
                // The pause keeps jobs waiting in both queues when they are told to finish;
                // without it they might all be done already and the test would show nothing.
                QThread::msleep(20);
                c.execute(QStringLiteral("UPDATE tasks SET title = title"));
                return ++ran;
            }));
    AppDatabase::finishEveryQueue();
    EXPECT_EQ(ran.load(), 6) << "every queued job ran before the threads ended";
    bool late = false;
    // The task is kept but not awaited, since it would not complete. The wait below gives a
    // wrongly started job time to show itself.
    auto lateRead = kept->read([&late](Connection &) { return late = true; });
    QTest::qWait(50);
    EXPECT_FALSE(late) << "a job queued afterwards never runs";
    // Closing them later is still sound.
    kept.reset();
    other.reset();
}

// Streams.

using QueryStreamTest = AppDbFixture;

namespace {

qint64 taskCount(Connection &c) { return integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tasks"))).value_or(-1); }

} // namespace

TEST_F(QueryStreamTest, OneValuePerCommittedTransactionNoneOnRollback) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    // Watching runs the query once without any change, so the first delivery is the present count,
    // 0.
    auto stream = db->watch({QStringLiteral("tasks")}, &taskCount);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 1; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(stream->value(), 0);

    write(*db, [](Connection &c) {
        for (int i = 1; i <= 3; ++i)
            c.execute(kInsertTask, {QStringLiteral("t%1").arg(i), QStringLiteral("p1"), i});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->value() == 3; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(stream->deliveries(), 2) << "three statements, one transaction, one value";

    EXPECT_ANY_THROW(write(*db, [](Connection &c) {
        c.execute(kInsertTask, {QStringLiteral("t9"), QStringLiteral("p1"), 9});
        throw std::runtime_error("rolled back");
    }));
    exec(*db, QStringLiteral("UPDATE projects SET name = 'Q'")); // a table the stream does not read
    // Serves as an end marker: a delivery caused by the rollback or by the projects update would
    // push the count past 3 by the time the value 4 arrives.
    exec(*db, kInsertTask, {QStringLiteral("t4"), QStringLiteral("p1"), 4});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->value() == 4; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(stream->deliveries(), 3);
}

TEST_F(QueryStreamTest, ValueArrivesAfterTheAwaitingWriterResumedOnTheUiThread) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    auto stream = db->watch({QStringLiteral("tasks")}, &taskCount);
    QStringList log;
    // Qt drops connections made with this context when it is destroyed. It is declared after log,
    // so it goes before the list that the slots write to.
    QObject context;
    stream->onValue(&context, [&log](qint64 n) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        log << QStringLiteral("value %1").arg(n);
    });
    QObject::connect(db.get(), &AppDatabase::tablesChanged, &context, [&log] { log << QStringLiteral("notified"); });
    // The first value must be in before the write starts, or "value 0" could be missing from the
    // log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 1; }, tovrin::test::kHangLimitMs));

    auto writer = [&]() -> QCoro::Task<> {
        auto task = db->write([](Connection &c) { c.execute(kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1}); });
        co_await task;
        log << QStringLiteral("writer resumed");
    };
    tovrin::test::await(writer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 2; }, tovrin::test::kHangLimitMs));
    // The awaiting caller continues before the notification goes out, and the stream runs only
    // after that. Code right after a co_await on a write must therefore not expect a stream to
    // hold the new value yet.
    EXPECT_EQ(log, (QStringList{QStringLiteral("value 0"), QStringLiteral("writer resumed"), QStringLiteral("notified"),
                                QStringLiteral("value 1")}));
}

TEST_F(QueryStreamTest, ChangesInOneTurnAreCoalescedToOneRun) {
    auto db = open();
    int runs = 0;
    auto stream = db->watch({QStringLiteral("tasks"), QStringLiteral("labels")}, [&runs](Connection &c) {
        ++runs; // the worker runs one job at a time; the test reads it only between runs
        return taskCount(c);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 1; }, tovrin::test::kHangLimitMs));
    // The event loop does not run between these three calls, so tasks and labels merge into one
    // run, and projects is not watched. With the initial run that makes two.
    db->notifyTablesChanged({QStringLiteral("tasks")});
    db->notifyTablesChanged({QStringLiteral("labels")});
    db->notifyTablesChanged({QStringLiteral("projects")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 2; }, tovrin::test::kHangLimitMs));
    tovrin::test::await(db->read([](Connection &) { return 0; })); // a full round trip after the re-run
    QCoreApplication::processEvents();
    EXPECT_EQ(stream->deliveries(), 2);
    EXPECT_EQ(runs, 2);
}

// A stream that can patch its last value is handed the rowids a write changed, but only when
// nothing else it reads changed and the rows are known; otherwise its whole query runs.
TEST_F(QueryStreamTest, APatchingStreamGetsTheChangedRowsOnlyWhenTheyTellEverything) {
    auto db = open();
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    // The whole query and the patch function start their text differently, so the delivered value
    // shows which of them ran.
    auto stream = db->watchRows(
        {QStringLiteral("tasks"), QStringLiteral("projects")},
        [](Connection &c) { return QStringLiteral("whole %1").arg(taskCount(c)); }, QStringLiteral("tasks"),
        [](Connection &, const QString &, const QSet<qint64> &rows) {
            // A QSet has no fixed order, so the ids are sorted to give a text that can be
            // compared.
            QList<qint64> sorted(rows.cbegin(), rows.cend());
            std::sort(sorted.begin(), sorted.end());
            QStringList out;
            for (const qint64 row : sorted)
                out.append(QString::number(row));
            return QStringLiteral("rows ") + out.join(u',');
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 1; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(stream->value(), QStringLiteral("whole 0"));
    const auto rowid = [&](const QString &id) {
        return count(*db, QStringLiteral("SELECT rowid FROM tasks WHERE id = ?"), {id});
    };
    // Applies a change and waits for the delivery it causes. The count is taken first, so a quick
    // delivery is not missed; a change that causes none runs into the time limit.
    const auto next = [&](const std::function<void()> &change) {
        const int before = stream->deliveries();
        change();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() > before; }, tovrin::test::kHangLimitMs));
        return stream->value().value_or(QString());
    };

    // The expected text reads the rowids, so it is built only after the write.
    const QString inserted = next([&] {
        write(*db, [](Connection &c) {
            c.execute(kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
            c.execute(kInsertTask, {QStringLiteral("t2"), QStringLiteral("p1"), 2});
        });
    });
    EXPECT_EQ(inserted, QStringLiteral("rows %1,%2").arg(rowid("t1")).arg(rowid("t2")));
    // Read before the delete, since the row's id cannot be looked up afterwards.
    const qint64 deleted = rowid("t1");
    EXPECT_EQ(next([&] { exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = 't1'")); }),
              QStringLiteral("rows %1").arg(deleted))
        << "a deleted row is reported too";
    // The changed rows are only known for tasks, so a change in projects cannot be patched in. The
    // count is 1 because t1 was deleted and t2 remains.
    EXPECT_EQ(next([&] { exec(*db, QStringLiteral("UPDATE projects SET name = 'Q'")); }), QStringLiteral("whole 1"))
        << "another table it reads";
    EXPECT_EQ(next([&] { db->notifyTablesChanged({QStringLiteral("tasks")}); }), QStringLiteral("whole 1"))
        << "a change named without its rows";
    // 300 inserts (10 to 309) plus the remaining t2 make 301. Past a certain number the single
    // rows are no longer kept, and the whole query has to run.
    EXPECT_EQ(next([&] {
                  write(*db, [](Connection &c) {
                      for (int i = 10; i < 310; ++i)
                          c.execute(kInsertTask, {QStringLiteral("m%1").arg(i), QStringLiteral("p1"), i});
                  });
              }),
              QStringLiteral("whole 301"))
        << "more rows than are kept";
}

TEST_F(QueryStreamTest, FailingQueryReportsAndKeepsItsLastValue) {
    auto db = open();
    // Works while there are no tasks and fails from the first one on, so the stream has a good
    // value before its query breaks.
    auto stream = db->watch({QStringLiteral("tasks")}, [](Connection &c) {
        if (taskCount(c) > 0)
            c.exec(QStringLiteral("SELECT * FROM no_such_table"));
        return taskCount(c);
    });
    QSignalSpy failed(stream.get(), &QueryStreamBase::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() == 1; }, tovrin::test::kHangLimitMs));
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    exec(*db, kInsertTask, {QStringLiteral("t1"), QStringLiteral("p1"), 1});
    ASSERT_TRUE(failed.wait(tovrin::test::kHangLimitMs));
    EXPECT_TRUE(failed.first().at(0).toString().contains(QStringLiteral("no_such_table")));
    // The table holds one task by now, but the stream still shows the 0 from its last successful
    // run.
    EXPECT_EQ(stream->value(), 0);

    // Dropping a stream whose run is on the worker is harmless.
    db->notifyTablesChanged({QStringLiteral("tasks")});
    QCoreApplication::processEvents();
    stream.reset();
    EXPECT_EQ(count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks")), 1);
    QCoreApplication::processEvents();
}

TEST_F(QueryStreamTest, PendingCountFollowsTheRegistry) {
    auto db = open();
    auto pending = db->watchPendingCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->deliveries() == 1; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(pending->value(), 0);
    // The insert's trigger files the project in the registry, which raises the count to 1. Setting
    // synced_rev equal to rev below brings it back to 0, without touching the project itself.
    exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->value() == 1; }, tovrin::test::kHangLimitMs));
    exec(*db, QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->value() == 0; }, tovrin::test::kHangLimitMs));
    EXPECT_EQ(tovrin::test::await(db->pendingCount()), 0);
}

// The provider.

TEST(AppDatabaseProviderTest, OneLazyDatabaseInTheSupportFolderClosedWithTheContainer) {
    tovrin::test::TempAppData appData;
    // A weak pointer shows whether the database is gone without keeping it alive.
    std::weak_ptr<AppDatabase> weak;
    QString file;
    {
        tovrin::ProviderContainer container;
        auto db = container.get(tovrin::appDatabaseProvider);
        weak = db;
        file = db->path();
        EXPECT_EQ(file, QDir(appData.appDataPath()).filePath(QStringLiteral("tovrin.sqlite")));
        EXPECT_EQ(container.get(tovrin::appDatabaseProvider), db);
        EXPECT_FALSE(QFile::exists(file));
        AppDbFixture::exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
        EXPECT_TRUE(QFile::exists(file));
    }
    EXPECT_TRUE(weak.expired());
    // SQLite removes the -wal file when the last connection closes properly, so its absence means
    // that the rows were moved into the main file, as the raw read below confirms.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal"))) << "closed cleanly";
    Connection raw = Connection::open(file);
    EXPECT_EQ(integerFromSql(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM projects"))), 1);
}

namespace {

// The files this process holds open under `folder`, removed ones included.
QStringList openFilesUnder(const QString &folder) {
    QStringList files;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // System entries are included because links to removed files or sockets lead nowhere and would
    // otherwise be left out.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(fds.filePath(fd).toLocal8Bit().constData(), target, sizeof target - 1);
        // readlink adds no terminator, so the length it returns is used. The added slash keeps a
        // folder such as /tmp/a from matching /tmp/ab, and a removed file still matches because
        // the kernel only appends a note to its path.
        if (n > 0 && QString::fromLocal8Bit(target, n).startsWith(folder + QLatin1Char('/')))
            files.append(QString::fromLocal8Bit(target, n));
    }
    return files;
}

// A write that notes whether the database's folder was there when it ran: 1 if so, 2 if not.
std::function<void(Connection &)> writeNotingFolder(const QString &folder, std::shared_ptr<std::atomic<int>> ran,
                                                    const QString &projectId) {
    // Captures copies and shared ownership, since the job may run after its caller's variables are
    // gone. The mark is set after the insert, so 0 means the write did not get that far.
    return [folder, ran, projectId](Connection &c) {
        c.execute(kInsertProject, {projectId, projectId.toUpper()});
        *ran = QFileInfo::exists(folder) ? 1 : 2;
    };
}

} // namespace

// A task still awaiting the database keeps it past the test that made its folder. The work queued
// before the folder goes runs while it is there and the files are closed first; work queued
// afterwards never runs against a folder that is gone. A database elsewhere carries on.
TEST(AppDatabaseProviderTest, ADatabaseOutlivingItsAppDataFolderWorksOnlyWhileItIsThere) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const auto other = std::make_shared<AppDatabase>(AppDbFixture::at(elsewhere.filePath(QStringLiteral("tovrin.sqlite"))));
    AppDbFixture::exec(*other, kInsertProject, {QStringLiteral("p0"), QStringLiteral("AA")});

    // Declared outside the block, as are the task and its counter, so that they outlive the app
    // data folder made inside it.
    std::shared_ptr<AppDatabase> db;
    QString root, folder;
    const auto queuedRan = std::make_shared<std::atomic<int>>(0);
    std::optional<QCoro::Task<void>> queued;
    {
        tovrin::test::TempAppData appData;
        root = appData.root();
        // Built without options, so it takes its path from the app data folder in force and ends
        // up inside the temporary one.
        db = std::make_shared<AppDatabase>();
        folder = QFileInfo(db->path()).absolutePath();
        AppDbFixture::exec(*db, kInsertProject, {QStringLiteral("p1"), QStringLiteral("AB")});
        // Left unawaited on purpose: the end of the block must make sure that it runs before the
        // folder is removed.
        queued.emplace(db->write(writeNotingFolder(folder, queuedRan, QStringLiteral("p2"))));
    }
    EXPECT_EQ(queuedRan->load(), 1) << "the write queued before the folder went ran in it";
    EXPECT_EQ(openFilesUnder(root), QStringList()) << "the database's files were closed before the folder went";
    // The write has run already, but its result reaches the caller through the event loop, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued->isReady(); })) << "its caller heard back";

    const auto lateRan = std::make_shared<std::atomic<int>>(0);
    auto late = db->write(writeNotingFolder(folder, lateRan, QStringLiteral("p3")));
    db.reset(); // its worker ends once it has run what it still had to run
    // Checked after the last reference is gone and the worker has ended, so the 0 can no longer
    // change.
    EXPECT_EQ(lateRan->load(), 0) << "a write queued after the folder went never ran";
    EXPECT_FALSE(QFileInfo::exists(root));

    bool otherAnswered = false;
    // The database is passed by value, so the coroutine's frame shares ownership of it until the
    // read has answered.
    auto counting = [](std::shared_ptr<AppDatabase> database, bool &answered) -> QCoro::Task<> {
        co_await database->read([](Connection &c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM projects")); });
        answered = true;
    }(other, otherAnswered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherAnswered; })) << "a database in another folder still works";
}
