/*
 * Gives roadmap tests a database with project p1, a repository and a service on it, and short
 * helpers to fill and read the tables. Scopes, phases, versions and notes are saved through the
 * repository, while projects, tasks and labels are inserted by plain SQL. The reading helpers
 * query the database directly, so a test can check a result without going through the code that
 * wrote it. SetUp() has to run before any helper, and rows should be added before the rows that
 * refer to them.
 */
#pragma once

#include "core/db/app_db_fixture.h"
#include "core/utils/app_logger.h"
#include "features/projects/data/sql_project_repository.h"
#include "features/scopes/data/sql_scope_repository.h"
#include "features/scopes/domain/scope_service.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/project_service_key_reserver.h"
#include "support/coro.h"
#include "support/database_quiet.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace tovrin::test {

// A real database file with one project "p1" (key TVK), the SQL roadmap store on it and a
// service whose clock the test sets.
class RoadmapDbTest : public db::test::AppDbFixture {
public:
    void SetUp() override {
        AppDbFixture::SetUp();
        database = std::shared_ptr<db::AppDatabase>(open());
        addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
        // Repository and service share this one database, so rows added by the helpers are visible
        // to both. The clock reads the member now on every call, so a test can move the time after
        // SetUp() simply by assigning to it.
        repository = std::make_shared<SqlScopeRepository>(database);
        service = std::make_unique<ScopeService>(repository, ScopeService::IdSource{}, [this] { return now; });
    }

    void addProject(const QString &id, const QString &key) {
        exec(*database,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES (?, ?, 'Project', 1, 'active', 0, 0)"),
             {db::toSql(id), db::toSql(key)});
    }

    void addTask(const QString &id, qint64 number, const QString &title, const QString &status,
                 const std::optional<QString> &phaseId, const QStringList &labelIds = {}) {
        // The number is bound twice, as the task number and as sort_order, so tasks sort by
        // number. The suffix is the same for all: number 1 in project TVK gives the key TVK-1-abc.
        exec(*database,
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                            "scope_phase_id, sort_order, created_at, updated_at) "
                            "VALUES (?, 'p1', ?, 'abc', ?, ?, 'none', '/', ?, ?, 0, 0)"),
             {db::toSql(id), db::toSql(number), db::toSql(title), db::toSql(status), db::toSql(phaseId),
              db::toSql(number)});
        // The ids are those given to addLabel(), which uses a label's name as its id.
        for (const QString &label : labelIds)
            exec(*database, QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, ?)"),
                 {db::toSql(id), db::toSql(label)});
    }

    // A task tag of p1; its id is its name.
    void addLabel(const QString &name, qint64 sortOrder) {
        exec(*database,
             QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, sort_order, created_at) "
                            "VALUES (?, 'p1', ?, 0, ?, 0)"),
             {db::toSql(name), db::toSql(name), db::toSql(sortOrder)});
    }

    // Saves the scope before returning, and hands back the same value so that a test can compare
    // with it or build on it. The fixed times keep the rows equal from run to run.
    ProjectScope scope(const QString &id, qint64 sortOrder = 0, std::optional<QString> defaultVersion = {}) {
        ProjectScope s({.id = id, .projectId = QStringLiteral("p1"), .name = QStringLiteral("Scope ") + id,
                        .defaultVersionId = defaultVersion, .sortOrder = sortOrder, .createdAt = at(100),
                        .updatedAt = at(100)});
        await(repository->saveScope(s));
        return s;
    }

    // Without a versionId the phase names no version itself; its scope may still have a default
    // one.
    ScopePhase phase(const QString &id, const QString &scopeId, qint64 sortOrder = 0,
                     std::optional<QString> versionId = {}) {
        ScopePhase p({.id = id, .scopeId = scopeId, .name = QStringLiteral("Phase ") + id, .versionId = versionId,
                      .sortOrder = sortOrder, .createdAt = at(100), .updatedAt = at(100)});
        await(repository->savePhase(p));
        return p;
    }

    // Sets no notes, target date or release date, so the version starts as unreleased and with a
    // blank body.
    ProjectVersion version(const QString &id, const QString &name, std::optional<qint64> build = {},
                           std::optional<QString> releaseUrl = {}) {
        ProjectVersion v({.id = id, .projectId = QStringLiteral("p1"), .name = name, .buildNumber = build,
                          .releaseUrl = releaseUrl, .createdAt = at(100), .updatedAt = at(100)});
        await(repository->saveVersion(v));
        return v;
    }

    // The task key is stored as given, and no task with that key has to exist. The summary follows
    // from the id: n1 becomes "Entry n1".
    ReleaseNote note(const QString &id, const QString &versionId, std::optional<QString> taskKey, qint64 sortOrder,
                     std::optional<QString> phaseId = {}) {
        ReleaseNote n({.id = id, .versionId = versionId, .scopePhaseId = phaseId, .summary = QStringLiteral("Entry ") + id,
                       .taskKey = taskKey, .sortOrder = sortOrder, .createdAt = at(100), .updatedAt = at(100)});
        await(repository->saveNotes({n}));
        return n;
    }

    qint64 count(const QString &sql, const QList<db::SqlValue> &args = {}) {
        // The base has to be named here: this overload hides the inherited count(), so an
        // unqualified call with the database would not compile.
        return AppDbFixture::count(*database, sql, args);
    }
    std::optional<QString> text(const QString &sql, const QList<db::SqlValue> &args = {}) {
        return db::textFromSql(scalar(*database, sql, args));
    }
    std::optional<qint64> integer(const QString &sql, const QList<db::SqlValue> &args = {}) {
        return db::integerFromSql(scalar(*database, sql, args));
    }

    // The tasks feature's service on the same database, as the roadmap providers build it.
    std::shared_ptr<TaskService> taskService() {
        // Each call builds a new service, but all of them work on the fixture's database, so they
        // see the same tasks and projects.
        return std::make_shared<TaskService>(
            std::make_shared<SqlTaskRepository>(database),
            std::make_shared<ProjectServiceKeyReserver>(
                std::make_shared<ProjectService>(std::make_shared<SqlProjectRepository>(database))),
            std::make_shared<SqlRoadmapPhaseSource>(database));
    }

    // Counts from the epoch, so at(100) is 100 seconds after it and at(200) is later than at(100).
    static QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

    // Far later than the at(100) of the helpers' rows, so a time stamped by the service can be
    // told from a seeded one.
    QDateTime now = at(1'770'000'000);
    // Declared before the repository and the service, so as a member it is released after them.
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<SqlScopeRepository> repository;
    std::unique_ptr<ScopeService> service;
};

// Collects warnings for the test's life.
struct WarningLog {
    QStringList warnings;
    WarningLog() {
        // The listener holds this object's address, so the log must stay where it was created
        // while it is installed.
        AppLogger::setListener([this](AppLogger::Level level, const QString &m) {
            if (level == AppLogger::Level::Warning)
                warnings.append(m);
        });
        // An empty printer keeps the messages off the console while they are being collected.
        AppLogger::setConsolePrinter([](const QString &) {});
    }
    // Without this the logger would go on calling a listener whose object is gone. It sets empty
    // functions and doesn't bring back earlier ones, so two logs should not overlap.
    ~WarningLog() {
        AppLogger::setListener({});
        AppLogger::setConsolePrinter({});
    }
};

} // namespace tovrin::test
