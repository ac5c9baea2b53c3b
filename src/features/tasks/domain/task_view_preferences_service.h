#pragma once

#include "features/tasks/domain/task_view_preferences.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

// Where each project's remembered tree view is kept, on this device only.
class TaskViewPreferencesRepository {
public:
    virtual ~TaskViewPreferencesRepository() = default;
    // At once: the stored form is already in memory. The default when nothing usable is stored.
    virtual TaskViewPreferences load(const QString &projectId) const = 0;
    // Completes when the value is written; a failing write reaches the caller.
    virtual QCoro::Task<void> save(QString projectId, TaskViewPreferences preferences) = 0;
};

// Loads and saves the task tree's view of a project.
class TaskViewPreferencesService {
public:
    explicit TaskViewPreferencesService(std::shared_ptr<TaskViewPreferencesRepository> repository)
        : m_repository(std::move(repository)) {}

    TaskViewPreferences load(const QString &projectId) const { return m_repository->load(projectId); }
    QCoro::Task<void> save(QString projectId, TaskViewPreferences preferences) {
        return m_repository->save(std::move(projectId), std::move(preferences));
    }

private:
    std::shared_ptr<TaskViewPreferencesRepository> m_repository;
};

} // namespace tovrin
