#pragma once

#include "features/projects/domain/services/project_service.h"
#include "features/tasks/domain/task_key_reserver.h"

#include <memory>

namespace tovrin {

// Task numbers come from the project's counter, through the project service; a missing project
// fails with its ProjectStateError.
class ProjectServiceKeyReserver final : public TaskKeyReserver {
public:
    explicit ProjectServiceKeyReserver(std::shared_ptr<ProjectService> projects) : m_projects(std::move(projects)) {}
    QCoro::Task<ReservedTaskKey> reserveTaskKey(QString projectId) override {
        auto pending = m_projects->reserveTaskKey(std::move(projectId));
        co_return co_await std::move(pending);
    }

private:
    std::shared_ptr<ProjectService> m_projects;
};

} // namespace tovrin
