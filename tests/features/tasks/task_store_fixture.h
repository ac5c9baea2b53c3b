#pragma once

#include "core/db/app_db_fixture.h"
#include "features/projects/data/sql_project_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/project_service_key_reserver.h"
#include "task_fixtures.h"


#include <memory>

namespace tovrin::test {

// A real database file with a task repository and service on it; time stands still at `now`
// unless a test moves it, and ids can be queued to make key suffixes predictable.
class TaskStoreFixture : public db::test::AppDbFixture {
public:
    void SetUp() override {
        AppDbFixture::SetUp();
        db = std::shared_ptr<db::AppDatabase>(open().release());
        repository = std::make_shared<SqlTaskRepository>(db, [this] { return now; });
        reserver = std::make_shared<ProjectServiceKeyReserver>(
            std::make_shared<ProjectService>(std::make_shared<SqlProjectRepository>(db)));
        service = std::make_shared<TaskService>(
            repository, reserver, std::make_shared<SqlRoadmapPhaseSource>(db),
            [this] { return queuedIds.isEmpty() ? TaskService::newId() : queuedIds.takeFirst(); }, [this] { return now; });
        addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    }

    // Hides the base's path helper of the same name: here `at` is a time.
    static QDateTime at(qint64 seconds) { return tovrin::test::at(seconds); }

    void addProject(const QString &id, const QString &key) {
        exec(*db,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES (?, ?, 'Project', 1, 'active', 0, 0)"),
             {id, key});
    }

    // Stores a task of the rule-table shape (task_fixtures.h); without a number it takes the
    // next unused one.
    Task store(Task task, qint64 number = 0, const QString &suffix = QStringLiteral("abc")) {
        Task::Fields f = task.fields();
        f.number = number > 0 ? number : ++lastStoredNumber;
        f.keySuffix = suffix;
        const Task stored(std::move(f));
        tovrin::test::await(repository->create(stored));
        return stored;
    }

    std::optional<Task> find(const QString &id) { return tovrin::test::await(repository->findById(id)); }
    Task get(const QString &id) {
        const std::optional<Task> t = find(id);
        if (!t)
            throw std::runtime_error("no task " + id.toStdString());
        return *t;
    }
    qint64 nextNumber(const QString &projectId = QStringLiteral("p1")) {
        return count(*db, QStringLiteral("SELECT next_task_number FROM projects WHERE id = ?"), {projectId});
    }

    std::shared_ptr<db::AppDatabase> db;
    std::shared_ptr<SqlTaskRepository> repository;
    std::shared_ptr<ProjectServiceKeyReserver> reserver;
    std::shared_ptr<TaskService> service;
    QDateTime now = at(1'700'000'000);
    QStringList queuedIds;
    qint64 lastStoredNumber = 100;
};

} // namespace tovrin::test
