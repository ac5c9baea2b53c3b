#pragma once

#include "core/db/app_database.h"
#include "core/sync/sync_stand_in_fixture.h"
#include "features/projects/project_providers.h"
#include "features/repos/data/github_client.h"
#include "features/repos/data/sql_repo_connection_repository.h"
#include "features/repos/domain/repo_service.h"
#include "features/repos/repos_providers.h"
#include "features/tasks/task_providers.h"
#include "support/coro.h"
#include "support/standin/standin_bridge.h"
#include "support/patience.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovrin::test {

// One signed-in device of one stand-in account: its database, the task and project services
// as the program builds them, and a repository service on the stand-in bridge whose clock a
// test can move. The bridge holds "octo/app"; project "p1" has the key TOV.
// A stream's first value.
template <class T>
T firstValue(const std::shared_ptr<db::QueryStream<T>> &stream) {
    // Waiting runs the event loop, without which no delivery could arrive. A stream that stays
    // silent ends in an exception, since there is no value to return.
    if (!QTest::qWaitFor([&] { return stream->value().has_value(); }, kHangLimitMs))
        throw std::runtime_error("the stream delivered nothing");
    return *stream->value();
}

class ReposFixture : public ::testing::Test {
protected:
    void SetUp() override {
        client = account.device(QStringLiteral("a"));
        database = std::shared_ptr<db::AppDatabase>(client.device->database);
        roles = std::make_shared<ProjectRolesSnapshot>();
        github = std::make_shared<GitHubApiRepository>(std::make_shared<GitHubClient>(client.api));
        // The overrides make the container's services use this database, these roles and this
        // GitHub client, so a task closed by a sync is the one a test reads through tasks.
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, database),
                                          ProviderOverride::of(projectRolesSnapshotProvider, roles),
                                          ProviderOverride::of(githubRepositoryProvider, github)});
        store = std::make_shared<SqlRepoConnectionRepository>(database);
        tasks = container->get(taskServiceProvider);
        // Ids are taken from the front of ids until it is empty, then made by
        // TaskService::newId(): with {"x", "y"} the first two calls give x and y.
        service = std::make_shared<RepoService>(store, github, tasks, container->get(projectServiceProvider), roles,
                                                [this] { return ids.isEmpty() ? TaskService::newId() : ids.takeFirst(); },
                                                [this] { return now; });
        client.device->addProject(QStringLiteral("p1"), QStringLiteral("TOV"), QStringLiteral("Tovrin"));
        bridge().addRepository(QStringLiteral("octo"), QStringLiteral("app"));
        QObject::connect(&server(), &StandInServer::requestReceived, &server(), [this](const QString &route) {
            if (route == StandInBridge::kCommitsRoute)
                commitQueries << server().lastRequest(route)->query;
        });
    }

    StandInServer &server() { return account.server; }
    StandInBridge &bridge() { return account.server.bridge(); }

    // A top-level task (or a subtask) of the project with the given number.
    Task addTask(qint64 number, const QString &title, std::optional<QString> parentId = std::nullopt,
                 const QString &projectId = QStringLiteral("p1")) {
        // The number is set before the task is created because the new task takes it from the
        // project: 12 in p1 gives TOV-12, the key a commit message then names.
        client.device->exec(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = ?"), {number, projectId});
        const std::optional<Task> task = await(tasks->create(parentId, projectId, std::nullopt, title));
        if (!task)
            throw std::runtime_error("task not created");
        return *task;
    }
    std::optional<Task> task(const QString &id) { return await(tasks->repository()->findById(id)); }
    // Reads the task again, so a Task taken before a sync still gets today's answer. The task must
    // exist.
    bool isDone(const Task &t) { return task(t.id())->isDone(); }

    QString commit(const QString &message, const QString &branch = QStringLiteral("main")) {
        return bridge().addCommit(QStringLiteral("octo"), QStringLiteral("app"), branch,
                                  StandInBridge::Commit{{}, message, QStringLiteral("Ada"), {}, {}});
    }

    RepoConnection link(const std::optional<QString> &projectId = QStringLiteral("p1")) {
        const RepoConnectOutcome outcome =
            await(service->connect(QStringLiteral("octo"), QStringLiteral("app"), projectId));
        if (!outcome.connection)
            throw std::runtime_error("not linked");
        return *outcome.connection;
    }
    RepoSyncResult sync(const RepoConnection &c) { return await(service->sync(c.id)); }
    // A RepoConnection is a snapshot; this fetches the present row, which must still be there.
    RepoConnection stored(const RepoConnection &c) { return *await(store->findById(c.id)); }
    qint64 linkCount() { return client.device->count(QStringLiteral("SELECT COUNT(*) FROM commit_links")); }

    // Declared first and so destroyed last, after the client, store and services built on it.
    SyncAccountFixture account;
    SyncAccountFixture::Client client;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<ProjectRolesSnapshot> roles;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<SqlRepoConnectionRepository> store;
    std::shared_ptr<GitHubRepository> github;
    std::shared_ptr<TaskService> tasks;
    std::shared_ptr<RepoService> service;
    QStringList ids;
    QDateTime now = db::currentStoredTime();
    // The query of every commits page asked for.
    QList<QUrlQuery> commitQueries;
};

} // namespace tovrin::test
