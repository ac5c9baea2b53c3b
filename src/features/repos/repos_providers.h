#pragma once

#include "core/providers/provider_container.h"
#include "features/repos/domain/github_repository.h"
#include "features/repos/domain/repo_connection_repository.h"
#include "features/repos/domain/repo_service.h"
#include "features/repos/domain/repo_token_store.h"
#include "features/repos/presentation/github_authorization_return_notifier.h"
#include "features/repos/presentation/repos_notifier.h"

namespace tovrin {

// A SqlRepoConnectionRepository on the application database.
extern const Provider<RepoConnectionRepository> repoConnectionRepositoryProvider;
// A LocalRepoTokenStore on deviceStorageProvider.
extern const Provider<RepoTokenStore> repoTokenStoreProvider;
// A GitHubApiRepository on the main server client (tovrinApiClientProvider).
extern const Provider<GitHubRepository> githubRepositoryProvider;
extern const Provider<RepoService> repoServiceProvider;
// Made on first use and kept for the rest of the run.
extern const Provider<ReposNotifier> reposNotifierProvider;
// Made on first use and kept: the returns from GitHub's installation page.
extern const Provider<GitHubAuthorizationReturnNotifier> githubAuthorizationReturnProvider;

// The wiring of Home's repositories card place (declared by the dashboard) to RepositorySnapshotCard.
ProviderOverride reposDashboardCardWiring();

} // namespace tovrin
