/*
 * Checks how task view preferences survive storage and what comes back when the stored value is
 * damaged. A save passes from the service through its repository and PreferencesService into a
 * KeyValueBox as JSON text under a key for each project, and a load takes the same way back. The
 * tests also write to the lower layers directly to plant values the service would not produce. The
 * last test wires the task providers to a SQLite database in a temporary folder.
 */
#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/data/stored_task_view_preferences_repository.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"
#include "support/coro.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

class TaskViewPreferencesStorageTest : public ::testing::Test {
public:
    // Builds the chain from the bottom up. The tests keep the preferences layer at hand so they
    // can read or plant raw text beneath the service.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        box = std::make_shared<KeyValueBox>(QStringLiteral("preferences"), dir.filePath(QStringLiteral("prefs.json")),
                                            QJsonObject(), std::make_shared<QThreadPool>());
        preferences = std::make_shared<PreferencesService>(box);
        service = std::make_shared<TaskViewPreferencesService>(
            std::make_shared<StoredTaskViewPreferencesRepository>(preferences));
    }

    // Bypasses the service, so the key prefix must match the one the repository uses; otherwise
    // load would find nothing and return the default.
    void storeRaw(const QString &projectId, const QString &text) {
        test::await(preferences->writeRaw(QStringLiteral("tovrin.tasks.view.") + projectId, text));
    }

    // Declared first and so destroyed last: the folder is removed only after the members that use
    // it have been destroyed.
    QTemporaryDir dir;
    std::shared_ptr<KeyValueBox> box;
    std::shared_ptr<PreferencesService> preferences;
    std::shared_ptr<TaskViewPreferencesService> service;
};

} // namespace

TEST_F(TaskViewPreferencesStorageTest, SavesSortedIdsAndARealOffsetUnderTheProjectsKey) {
    // The ids are given as c, a and stored as a, c, so equal preferences give equal text. The
    // offset is written as 0.0 rather than 0.
    test::await(service->save(QStringLiteral("p1"), {.collapsedTaskIds = {"c", "a"}, .scrollOffset = 0.0}));
    EXPECT_EQ(preferences->readRaw(QStringLiteral("tovrin.tasks.view.p1")),
              QStringLiteral(R"({"collapsedTaskIds":["a","c"],"scrollOffset":0.0})"));

    test::await(service->save(QStringLiteral("p2"), {.collapsedTaskIds = {"x"}, .scrollOffset = 412.5}));
    // Saving p2 must leave p1 as it was, and p3, never saved, reads as the default.
    EXPECT_EQ(service->load(QStringLiteral("p1")), (TaskViewPreferences{.collapsedTaskIds = {"a", "c"}}));
    EXPECT_EQ(service->load(QStringLiteral("p2")),
              (TaskViewPreferences{.collapsedTaskIds = {"x"}, .scrollOffset = 412.5}));
    EXPECT_EQ(service->load(QStringLiteral("p3")), TaskViewPreferences());
}

TEST_F(TaskViewPreferencesStorageTest, UnusableStoredValuesReadAsTheDefault) {
    // A field of the wrong type discards the whole value, so the valid id beside the offset "3" is
    // lost too. Inside a proper array only the bad entries are dropped: ["b","a",3] keeps a and b,
    // and the offset -5 becomes 0. A missing field takes its default.
    struct Case {
        const char *name;
        QString stored;
        TaskViewPreferences expected;
    };
    const QList<Case> cases = {
        {"not JSON", QStringLiteral("{collapsed"), {}},
        {"an array", QStringLiteral("[1, 2]"), {}},
        {"a number", QStringLiteral("42"), {}},
        {"ids not an array", QStringLiteral(R"({"collapsedTaskIds":"a","scrollOffset":3})"), {}},
        {"offset not a number", QStringLiteral(R"({"collapsedTaskIds":["a"],"scrollOffset":"3"})"), {}},
        {"mixed ids and a negative offset", QStringLiteral(R"({"collapsedTaskIds":["b","a",3],"scrollOffset":-5})"),
         {.collapsedTaskIds = {"a", "b"}, .scrollOffset = 0.0}},
        {"only an integer offset", QStringLiteral(R"({"scrollOffset":120})"), {.scrollOffset = 120.0}},
        {"nulls", QStringLiteral(R"({"collapsedTaskIds":null,"scrollOffset":null})"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeRaw(QStringLiteral("p1"), c.stored);
        EXPECT_EQ(service->load(QStringLiteral("p1")), c.expected);
    }
    // The value left by the last case is still stored under this key, so the save has to overwrite
    // it.
    test::await(service->save(QStringLiteral("p1"), {.scrollOffset = 7.25}));
    EXPECT_EQ(service->load(QStringLiteral("p1")), (TaskViewPreferences{.scrollOffset = 7.25}))
        << "the next save replaces a bad value";
}

TEST_F(TaskViewPreferencesStorageTest, AStoredValueThatIsNotATextReadsAsTheDefault) {
    // As a hand-edited preferences file loads: the box takes the file's values unchecked.
    const QList<std::pair<const char *, QJsonValue>> cases = {
        {"a number", QJsonValue(42)},
        {"a bool", QJsonValue(true)},
        {"an object", QJsonObject{{QStringLiteral("collapsedTaskIds"), QJsonArray{QStringLiteral("a")}}}},
    };
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name);
        // The values go in through the constructor because writeRaw takes text and could not store
        // a bare number, bool or object.
        auto edited = std::make_shared<KeyValueBox>(
            QStringLiteral("preferences"), dir.filePath(QStringLiteral("edited.json")),
            QJsonObject{{QStringLiteral("tovrin.tasks.view.p1"), value}}, std::make_shared<QThreadPool>());
        TaskViewPreferencesService loaded(
            std::make_shared<StoredTaskViewPreferencesRepository>(std::make_shared<PreferencesService>(edited)));
        // Starts at an offset that differs from the default, so the comparison fails if load
        // throws and leaves this untouched.
        TaskViewPreferences read{.scrollOffset = -1.0};
        EXPECT_NO_THROW(read = loaded.load(QStringLiteral("p1")));
        EXPECT_EQ(read, TaskViewPreferences());
        test::await(loaded.save(QStringLiteral("p1"), {.scrollOffset = 7.25}));
        EXPECT_EQ(loaded.load(QStringLiteral("p1")), (TaskViewPreferences{.scrollOffset = 7.25}))
            << "the next save replaces it";
    }
}

TEST(TaskProvidersTest, TaskNumbersComeFromTheProjectServiceAndTheRestHaveDefaults) {
    QTemporaryDir dir;
    db::AppDatabase::Options options;
    options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
    auto db = std::make_shared<db::AppDatabase>(options);
    auto box = std::make_shared<KeyValueBox>(QStringLiteral("preferences"), dir.filePath(QStringLiteral("prefs.json")),
                                             QJsonObject(), std::make_shared<QThreadPool>());
    {
        // Only the database and the preferences are replaced; the other providers build their
        // defaults. The block ends this container's life before the second one opens on the same
        // database.
        ProviderContainer container({ProviderOverride::of(appDatabaseProvider, db),
                                     ProviderOverride::of(preferencesServiceProvider,
                                                          std::make_shared<PreferencesService>(box))});
        // The project has to exist first, as both tasks are created under its id and numbered 1
        // and 2 within it.
        const Project project = test::await(container.read(projectServiceProvider).create(QColor(0xFF2563EB), {}, "Tovrin Desk"));
        const auto first = test::await(container.read(taskServiceProvider).create({}, project.id(), {}, "Write the plan"));
        const auto second = test::await(container.read(taskServiceProvider).create({}, project.id(), {}, "Ship it"));
        // Stops the test if either creation gave no task, since both are dereferenced next.
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->number(), 1);
        EXPECT_EQ(second->number(), 2);
        EXPECT_NE(std::dynamic_pointer_cast<SqlTaskRepository>(container.get(taskRepositoryProvider)), nullptr);
        // Without an override there is no current actor, so no name is returned.
        EXPECT_EQ(container.read(taskActorNameProvider).currentActorName(), std::nullopt);
        EXPECT_NE(container.get(taskViewPreferencesServiceProvider), nullptr);
    }
    // The smallest reserver that satisfies the interface, handing back an empty key.
    class NoNumbers final : public TaskKeyReserver {
    public:
        QCoro::Task<ReservedTaskKey> reserveTaskKey(QString) override { co_return ReservedTaskKey{}; }
    };
    ProviderContainer container({ProviderOverride::of(appDatabaseProvider, db),
                                 ProviderOverride::of<TaskKeyReserver>(taskKeyReserverProvider,
                                                                       std::make_shared<NoNumbers>())});
    // Only checks that the task service can be built with the replaced reserver; no task is
    // created here.
    EXPECT_NE(container.get(taskServiceProvider), nullptr);
}
