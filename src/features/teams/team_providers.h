#pragma once

#include "core/providers/provider_container.h"
#include "features/teams/domain/lost_project_keeper.h"
#include "features/teams/domain/membership_cache.h"
#include "features/teams/domain/project_roles_loader.h"
#include "features/teams/domain/team_repository.h"
#include "features/teams/domain/release_approval_service.h"
#include "features/teams/domain/team_service.h"

namespace tovrin {

// Null when the local database cannot be had: the roles then live without a copy.
extern const Provider<MembershipCache> membershipCacheProvider;
// ApiTeamRepository over TeamClient over the main server client.
extern const Provider<TeamRepository> teamRepositoryProvider;
extern const Provider<TeamService> teamServiceProvider;
// ApiReleaseApprovalRepository over ReleaseApprovalClient over the main server client.
extern const Provider<ReleaseApprovalRepository> releaseApprovalRepositoryProvider;
extern const Provider<ReleaseApprovalService> releaseApprovalServiceProvider;
// Keeps what only this device has of a project the user lost, then forgets the project.
extern const Provider<LostProjectKeeper> lostProjectKeeperProvider;
// The roles loader; it owns the snapshot that projectRolesSnapshotProvider gives.
extern const Provider<ProjectRolesLoader> projectRolesProvider;

// The wiring of projectRolesSnapshotProvider (declared by the projects feature) to the loader's snapshot.
ProviderOverride teamRolesSnapshotWiring();
// The sync's list tells a refused change by the account's role on its project, as loaded here.
ProviderOverride teamSyncRolesWiring();
// The sync keeps what only this device has of a project the account deleted, as the keeper keeps
// it when access ends.
ProviderOverride teamSyncServiceWiring();
// The held list's "Apply mine again" follows the user's roles.
ProviderOverride teamSyncHeldRolesWiring();

} // namespace tovrin
