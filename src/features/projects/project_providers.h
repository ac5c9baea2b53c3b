/*
 * Declares the creation functions and binds them to the providers through which the rest of the
 * program gets these objects. Getting the service runs createProjectService, which in turn gets
 * the repository and the roles from the same container. The functions are declared first because
 * the providers below take their addresses.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "features/projects/domain/project_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_write_block.h"

namespace tovrin {

std::shared_ptr<ProjectRepository> createProjectRepository(ProviderContainer &container);
std::shared_ptr<ProjectService> createProjectService(ProviderContainer &container);
// The second parameter is the family's key, so its type has to match the QString key of
// projectWriteBlockProvider.
std::shared_ptr<ProjectWriteBlock> createProjectWriteBlock(ProviderContainer &container, const QString &projectId);

// A SqlProjectRepository on the application database.
inline const Provider<ProjectRepository> projectRepositoryProvider{QStringLiteral("projectRepositoryProvider"),
                                                                   &createProjectRepository};
// The ProjectService on that repository.
inline const Provider<ProjectService> projectServiceProvider{QStringLiteral("projectServiceProvider"),
                                                             &createProjectService};
// One write block per project id, following projectRolesSnapshotProvider.
inline const ProviderFamily<QString, ProjectWriteBlock> projectWriteBlockProvider{
    QStringLiteral("projectWriteBlockProvider"), &createProjectWriteBlock};

} // namespace tovrin
