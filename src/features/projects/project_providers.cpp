/*
 * Builds the project objects from what the container supplies: the repository on the database, the
 * service on the repository, and the service and write blocks on the roles snapshot.
 */
#include "features/projects/project_providers.h"

#include "core/db/app_database.h"
#include "features/projects/data/sql_project_repository.h"

namespace tovrin {

std::shared_ptr<ProjectRepository> createProjectRepository(ProviderContainer &container) {
    return std::make_shared<SqlProjectRepository>(container.get(appDatabaseProvider));
}

std::shared_ptr<ProjectService> createProjectService(ProviderContainer &container) {
    auto service = std::make_shared<ProjectService>(container.get(projectRepositoryProvider));
    // Set before the service is returned, so callers never receive it without roles.
    service->setRoles(container.get(projectRolesSnapshotProvider));
    return service;
}

std::shared_ptr<ProjectWriteBlock> createProjectWriteBlock(ProviderContainer &container, const QString &projectId) {
    return std::make_shared<ProjectWriteBlock>(projectId, container.get(projectRolesSnapshotProvider));
}

} // namespace tovrin
