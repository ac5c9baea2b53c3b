/*
 * Fills one temporary folder, database and in-memory keyring with a user's data, so that a reset
 * through LocalDataService can be run against it and made to fail at a chosen step. SetUp wires
 * the service to its stores and then puts data behind them. refuseStep turns a failure on or off
 * for steps 1 to 5, and the checks ending in Left tell in the same order what remains. Both act on
 * the objects the service itself holds, so a test can refuse a step, look at what is left, allow
 * it again and repeat the reset.
 */
#pragma once

#include "core/database/device_storage_service.h"
#include "core/database/preferences_service.h"
#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/platform/credential_store_memory.h"
#include "features/planner/fake_scheduler.h"
#include "features/planner/planner_fixtures.h"
#include "features/planner/reminders/reminder_service.h"
#include "features/repos/data/sql_repo_connection_repository.h"
#include "features/settings/domain/local_data_service.h"
#include "features/tasks/data/attachment_file_store.h"
#include "support/coro.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tovrin::test {

inline db::AppDatabase::Options databaseAt(const QString &file) {
    db::AppDatabase::Options options;
    options.path = file;
    return options;
}

// A keyring that refuses removals while told to.
class RefusingCredentialStore : public InMemoryCredentialStore {
public:
    // The refusal comes before the base class is reached, so a refused key keeps its value. The
    // exception travels in the task and reaches whoever awaits it.
    QCoro::Task<void> remove(QString key) override {
        if (refuse)
            throw CredentialStoreError(QStringLiteral("the keyring refused the removal"));
        co_await InMemoryCredentialStore::remove(key);
    }
    bool refuse = false;
};

// A reminder service whose cancellation fails while told to.
class RefusingReminderService : public ReminderService {
public:
    using ReminderService::ReminderService;
    // When refused, it throws before anything is cancelled, so the planned reminders stay pending
    // in the scheduler.
    QCoro::Task<> cancelAll() override {
        if (refuse)
            throw std::runtime_error("notification service gone");
        co_await ReminderService::cancelAll();
    }
    bool refuse = false;
};

// One user's profile on this device: two projects with tasks, an attachment file, a weekly
// block, the catalog, view settings of both screens, planned reminders, two linked repositories
// with their tokens and a signed-in session; each reset step can be made to fail.
class LocalDataFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        database = std::make_shared<db::AppDatabase>(databaseAt(dir.filePath("tovrin.sqlite")));
        keyring = std::make_shared<RefusingCredentialStore>();
        storage = std::make_shared<DeviceStorageService>(keyring, nullptr);
        box = std::make_shared<KeyValueBox>(QStringLiteral("preferences"), boxPath(), QJsonObject(),
                                            std::make_shared<QThreadPool>());
        preferences = std::make_shared<PreferencesService>(box);
        // The flag is read each time the folder is asked for, so a test can flip it after the
        // store is built. The lambda reads it through the fixture, which has to outlive calls to
        // the store.
        files = std::make_shared<AttachmentFileStore>([this]() -> QCoro::Task<QString> {
            if (refuseFiles)
                throw AttachmentFileError(QStringLiteral("the data folder is not reachable"));
            co_return dir.filePath(QStringLiteral("data"));
        }, [this] { return dir.filePath(QStringLiteral("exports")); });
        scheduler = std::make_shared<FakeScheduler>();
        // The scheduler and the reminder service get the same fixed time, so what counts as
        // upcoming doesn't depend on the day the test runs.
        scheduler->clock = [] { return moment(2026, 4, 29, 8, 0); };
        reminders = std::make_shared<RefusingReminderService>(scheduler, [] { return moment(2026, 4, 29, 8, 0); });
        // The token store shares the storage that fillProfile writes to, which is how the service
        // reaches the seeded tokens.
        service = std::make_shared<LocalDataService>(database, std::make_shared<SqlRepoConnectionRepository>(database),
                                                     std::make_shared<LocalRepoTokenStore>(storage), files, preferences,
                                                     reminders);
        fillProfile();
    }

    // A test may end with step 3 still refused, which leaves a folder at this path. If an ordinary
    // file is there, QDir finds no directory and removes nothing.
    void TearDown() override { QDir(boxPath()).removeRecursively(); }

    QString boxPath() const { return dir.filePath(QStringLiteral("preferences.json")); }
    QString attachmentsFolder() const { return dir.filePath(QStringLiteral("data/attachments")); }

    void sql(const QString &statement) {
        await(database->write([statement](db::Connection &c) { c.execute(statement); }));
    }
    // Gives -1 when the query yields no integer, which keeps that case apart from a true count of
    // 0.
    qint64 count(const QString &query) {
        return await(database->read([query](db::Connection &c) { return db::integerFromSql(c.scalar(query)).value_or(-1); }));
    }

    void fillProfile() {
        sql("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) VALUES "
            "('p1', 'TVK', 'Tovrin Desktop', 1, 'active', 0, 0), ('p2', 'WEB', 'Web site', 2, 'parked', 0, 0)");
        sql("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, "
            "updated_at) VALUES ('t1', 'p1', 1, 'abc', 'Write notes', 'todo', 'none', '/', 0, 0), "
            "('t2', 'p2', 1, 'def', 'Ship', 'done', 'none', '/', 0, 0)");
        // The row matches the file written below: the path is relative to the data folder, and 5
        // is the byte length of "notes".
        sql("INSERT INTO task_attachments (id, task_id, file_name, relative_path, size_bytes, created_at) VALUES "
            "('a1', 't1', 'notes.txt', 'attachments/t1/a1-notes.txt', 5, 0)");
        sql("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, created_at, "
            "updated_at) VALUES ('b1', 'p1', 540, 600, 31, 0, 0, 0)");
        sql("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES ('w1', 'p1', 0, 60)");
        sql("INSERT INTO project_tag_catalog (id, name, color_value, sort_order, created_at) "
            "VALUES ('c1', 'client', 1, 0, 0)");
        // Created in this order on purpose: the newer link has the smaller id.
        sql("INSERT INTO repo_connections (id, owner, name, project_id, created_at, updated_at) VALUES "
            "('r2', 'octo', 'desk', 'p1', 10, 10), ('r1', 'octo', 'web', 'p2', 20, 20)");
        // An UPDATE relies on the row with id 1 being there already; without it, the statement
        // would change nothing and report no error.
        sql("UPDATE sync_state SET owner_id = 'u1', cursor_updated_at = '2026-04-01', cursor_id = 'x', "
            "last_synced_at = 5, claimed_at = 6 WHERE id = 1");

        QDir().mkpath(dir.filePath(QStringLiteral("exports")));
        QFile exported(dir.filePath(QStringLiteral("exports/tvk-tasks.txt")));
        ASSERT_TRUE(exported.open(QIODevice::WriteOnly));
        exported.close();
        QDir().mkpath(attachmentsFolder() + "/t1");
        QFile file(attachmentsFolder() + "/t1/a1-notes.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();

        // Only the first three keys carry a prefix that viewSettingsLeft looks for.
        // "tovrin.tasks.viewX" and "tovrin.scopes.viewer" come close but lack the dot after
        // "view", so they don't count as view settings.
        for (const char *key : {"tovrin.tasks.view.p1", "tovrin.tasks.view.p2", "tovrin.scopes.view.p1",
                                "tovrin.tasks.viewX", "tovrin.scopes.viewer", "tovrin.theme.mode"})
            await(preferences->writeRaw(QString::fromLatin1(key), QStringLiteral("{}")));

        // The token names end in the ids of the linked repositories, r1 and r2.
        await(storage->write(QStringLiteral("repo.token.r1"), QStringLiteral("gho_one")));
        await(storage->write(QStringLiteral("repo.token.r2"), QStringLiteral("gho_two")));
        await(storage->write(QStringLiteral("auth.session"), QStringLiteral("{\"userId\":\"u1\"}")));

        // The block repeats the b1 row, minutes 540 to 600 being 09:00 to 10:00. The task's
        // reminder time is 25 hours after the fixed clock, so it still lies ahead.
        const QList<PlannedBlock> blocks{planned(timeBlock("b1", 540, 600, 31, QDate(2026, 4, 27)))};
        const QList<Task> tasks{reminderTask("t1", std::nullopt, moment(2026, 4, 30, 9, 0))};
        ASSERT_TRUE(await(reminders->syncAll(blocks, {{"p1", "Tovrin Desktop"}}, tasks)));
        ASSERT_GT(scheduler->pendingCount(), 1);
    }

    // One flag per reset step, in the reset's order.
    void refuseStep(int step, bool refuse) {
        // Calls for step 4 have to alternate: creating the trigger twice, or dropping one that
        // isn't there, is an SQL error. Numbers outside 1 to 5 do nothing.
        switch (step) {
        case 1: keyring->refuse = refuse; break;
        case 2: refuseFiles = refuse; break;
        case 3:
            // A folder where the preferences file goes: every write of the box fails.
            if (refuse) {
                // The file has to go first, as no folder can be made under a name that a file
                // holds. Allowing the step again removes the folder but doesn't bring the old file
                // back.
                QFile::remove(boxPath());
                QDir().mkpath(boxPath());
            } else {
                QDir(boxPath()).removeRecursively();
            }
            break;
        case 4:
            // A temporary trigger belongs to the connection that created it and never enters the
            // database file. It fires per deleted row, so the step fails only while projects has
            // rows.
            sql(refuse ? QStringLiteral("CREATE TEMP TRIGGER refuse_clear BEFORE DELETE ON projects "
                                        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                       : QStringLiteral("DROP TRIGGER temp.refuse_clear"));
            break;
        case 5: reminders->refuse = refuse; break;
        }
    }

    // What is left of each step's data, in the reset's order.
    bool tokensLeft() {
        return keyring->contains(DeviceStorageService::physicalKey("repo.token.r1")) ||
               keyring->contains(DeviceStorageService::physicalKey("repo.token.r2"));
    }
    // Looks at the folder itself, so an empty one still counts as left.
    bool attachmentsLeft() const { return QFileInfo::exists(attachmentsFolder()); }
    bool viewSettingsLeft() const {
        for (const QString &key : box->keys())
            if (key.startsWith("tovrin.tasks.view.") || key.startsWith("tovrin.scopes.view."))
                return true;
        return false;
    }
    // Adds both counts, so rows in either table are enough.
    bool userRowsLeft() { return count("SELECT (SELECT count(*) FROM projects) + (SELECT count(*) FROM sync_registry)") > 0; }
    bool remindersLeft() const { return scheduler->pendingCount() > 0; }

    // Declared first and so destroyed last: the stores working below this folder are released
    // before it is deleted.
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<RefusingCredentialStore> keyring;
    std::shared_ptr<DeviceStorageService> storage;
    std::shared_ptr<KeyValueBox> box;
    std::shared_ptr<PreferencesService> preferences;
    std::shared_ptr<AttachmentFileStore> files;
    bool refuseFiles = false;
    std::shared_ptr<FakeScheduler> scheduler;
    std::shared_ptr<RefusingReminderService> reminders;
    std::shared_ptr<LocalDataService> service;
};

} // namespace tovrin::test
