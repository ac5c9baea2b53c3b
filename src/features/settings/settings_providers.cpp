/*
 * Assembles the local data reset from the database, repository connections, token store,
 * preferences and reminder service that the container resolves.
 */
#include "features/settings/settings_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/planner/planner_providers.h"
#include "features/repos/repos_providers.h"
#include "features/settings/domain/local_data_service.h"

namespace tovrin {

std::shared_ptr<LocalDataClearer> makeLocalDataService(ProviderContainer &c) {
    // The attachment file store is built here without arguments, so it uses the default folders,
    // whatever attachmentFileStoreProvider returns.
    return std::make_shared<LocalDataService>(c.get(appDatabaseProvider), c.get(repoConnectionRepositoryProvider),
                                              c.get(repoTokenStoreProvider),
                                              std::make_shared<AttachmentFileStore>(),
                                              c.get(preferencesServiceProvider), c.get(reminderServiceProvider));
}

} // namespace tovrin
