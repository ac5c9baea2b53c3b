/*
 * Tests how the roadmap settings and scope services behave on real storage instead of fakes. A
 * fixture puts a temporary preferences store and an SQLite file into a provider container, and the
 * tests read services from it as the application would. View settings are followed from the
 * service down to the stored text and back, including text that can't be understood. One test
 * builds the preferences chain by hand, because it needs stored values that the service's own
 * writes don't produce. The last test goes through the scope service and the task feature on the
 * same database.
 */
#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/scopes/scope_providers.h"
#include "features/scopes/data/sql_scope_repository.h"
#include "features/scopes/data/stored_scope_view_preferences_repository.h"
#include "features/tasks/task_providers.h"
#include "support/coro.h"
#include "support/temp_app_data.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The roadmap providers on real preferences and a real database file.
class RoadmapProvidersTest : public ::testing::Test {
protected:
    // Only the two lowest providers are overridden; whatever else a test reads is built by the
    // container on top of them. The preferences store must finish init before anything reads from
    // it.
    void SetUp() override {
        ASSERT_TRUE(dbDir.isValid());
        local = std::make_shared<LocalDatabase>();
        test::await(local->init());
        db::AppDatabase::Options options;
        options.path = dbDir.filePath(QStringLiteral("tovrin.sqlite"));
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(localDatabaseProvider, local),
            ProviderOverride::of(appDatabaseProvider, std::make_shared<db::AppDatabase>(options))});
    }

    PreferencesService &prefs() { return container->read(preferencesServiceProvider); }

    // Members are destroyed in reverse order, so the container lets go of the database before
    // dbDir deletes the directory holding its file. Keep container last.
    test::TempAppData data;
    QTemporaryDir dbDir;
    std::shared_ptr<LocalDatabase> local;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(RoadmapProvidersTest, ViewPreferencesRoundTripUnderTheProjectsKey) {
    ScopeViewPreferencesService &service = container->read(scopeViewPreferencesServiceProvider);
    EXPECT_FALSE(service.load(QStringLiteral("p1")).expandedScopeIds.has_value()) << "nothing stored yet";

    // The stored text tells "no choice made" (null) from "everything collapsed" (an empty array),
    // and both must survive a round trip. Ids are written sorted, so the set of "b" and "a" gives
    // ["a","b"] although QSet has no fixed order.
    const QList<std::pair<ScopeViewPreferences, QString>> cases = {
        {{.expandedScopeIds = QSet<QString>{QStringLiteral("b"), QStringLiteral("a")}},
         QStringLiteral(R"({"expandedScopeIds":["a","b"]})")},
        {{.expandedScopeIds = QSet<QString>()}, QStringLiteral(R"({"expandedScopeIds":[]})")},
        {{}, QStringLiteral(R"({"expandedScopeIds":null})")},
    };
    // Every case writes to the same project and replaces the one before, so p1 ends with the null
    // value that the check after the p2 save relies on.
    for (const auto &[value, json] : cases) {
        SCOPED_TRACE(json.toStdString());
        test::await(service.save(QStringLiteral("p1"), value));
        EXPECT_EQ(prefs().readRaw(QStringLiteral("tovrin.scopes.view.p1")), json);
        EXPECT_EQ(service.load(QStringLiteral("p1")).expandedScopeIds, value.expandedScopeIds);
    }

    test::await(service.save(QStringLiteral("p2"), {.expandedScopeIds = QSet<QString>{QStringLiteral("x")}}));
    EXPECT_EQ(service.load(QStringLiteral("p1")).expandedScopeIds, std::nullopt) << "each project has its own key";

    // Unreadable stored text loads as the default.
    for (const QString &stored : {QStringLiteral("not json"), QStringLiteral("[1,2]"),
                                  QStringLiteral(R"({"expandedScopeIds":"a"})")}) {
        // Writing raw text bypasses the service's own encoding. The three texts fail at different
        // depths: no JSON at all, JSON that isn't an object, and an object whose field is a string
        // instead of an array.
        test::await(prefs().writeRaw(QStringLiteral("tovrin.scopes.view.p3"), stored));
        EXPECT_EQ(service.load(QStringLiteral("p3")).expandedScopeIds, std::nullopt) << stored.toStdString();
    }
}

TEST(ScopeViewPreferencesStorageTest, AStoredValueThatIsNotATextLoadsAsTheDefault) {
    // As a hand-edited preferences file loads: the box takes the file's values unchecked.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<std::pair<const char *, QJsonValue>> cases = {
        {"a number", QJsonValue(42)},
        {"a bool", QJsonValue(false)},
        {"an object", QJsonObject{{QStringLiteral("expandedScopeIds"), QJsonArray{QStringLiteral("a")}}}},
    };
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name);
        // The value goes straight into the box's initial object, since writeRaw in the test above
        // takes only text and couldn't place a number, a bool or an object there.
        auto edited = std::make_shared<KeyValueBox>(
            QStringLiteral("preferences"), dir.filePath(QStringLiteral("edited.json")),
            QJsonObject{{QStringLiteral("tovrin.scopes.view.p1"), value}}, std::make_shared<QThreadPool>());
        ScopeViewPreferencesService service(
            std::make_shared<StoredScopeViewPreferencesRepository>(std::make_shared<PreferencesService>(edited)));
        // Starting from a filled set proves that load really assigned nullopt; an empty start
        // would pass even if load threw.
        std::optional<QSet<QString>> read = QSet<QString>{QStringLiteral("unread")};
        EXPECT_NO_THROW(read = service.load(QStringLiteral("p1")).expandedScopeIds);
        EXPECT_EQ(read, std::nullopt);
        test::await(service.save(QStringLiteral("p1"), {.expandedScopeIds = QSet<QString>{QStringLiteral("a")}}));
        EXPECT_EQ(service.load(QStringLiteral("p1")).expandedScopeIds, QSet<QString>{QStringLiteral("a")})
            << "the next save replaces it";
    }
}

TEST_F(RoadmapProvidersTest, ServiceRunsOnTheAppDatabaseAndReachesTasksThroughTheTaskFeature) {
    auto service = container->get(scopeServiceProvider);
    // Both reads must give the same instance, so all users of the provider share one service.
    EXPECT_EQ(service, container->get(scopeServiceProvider));
    EXPECT_EQ(service->repository(), container->get(scopeRepositoryProvider));
    // The cast yields null for any other repository type, so this pins the service to the SQL
    // implementation.
    EXPECT_NE(dynamic_cast<SqlScopeRepository *>(service->repository().get()), nullptr);

    auto &appDb = container->read(appDatabaseProvider);
    // The project row is inserted directly, giving the scope and the task created below a project
    // "p1" to belong to.
    test::await(appDb.write([](db::Connection &c) {
        c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                 "VALUES ('p1', 'TVK', 'P', 1, 'active', 0, 0)"));
    }));
    const ProjectScope scope = test::await(service->createScope(QStringLiteral("Launch"), QStringLiteral("p1")));
    EXPECT_EQ(test::await(service->repository()->fetchScopes(QStringLiteral("p1"))).size(), 1);
    EXPECT_EQ(scope.name(), QStringLiteral("Launch"));

    const auto task = test::await(
        container->read(taskServiceProvider).create({}, QStringLiteral("p1"), {}, QStringLiteral("Write the plan")));
    // Stops the test here if creation gave nothing, because the lines below dereference the task.
    ASSERT_TRUE(task);
    // The task was created through the task service and is read back through the roadmap's own
    // source, which shows that both work on the same data.
    const RoadmapTaskList listed = test::await(container->read(roadmapTaskSourceProvider).tasksOf(QStringLiteral("p1")));
    ASSERT_EQ(listed.tasks.size(), 1);
    EXPECT_EQ(listed.tasks.first().id, task->id());
    // Passing nullopt asks for no phase, so the call needs no phase record to exist.
    EXPECT_EQ(test::await(container->read(phaseAssignerProvider).assignPhase(task->id(), std::nullopt)), std::nullopt);
}

} // namespace
} // namespace tovrin
