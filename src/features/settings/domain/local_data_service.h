#pragma once

#include "core/database/local_data_clearer.h"
#include "core/database/preferences_service.h"
#include "core/db/app_database.h"
#include "features/planner/reminders/reminder_service.h"
#include "features/repos/domain/repo_connection_repository.h"
#include "features/repos/domain/repo_token_store.h"
#include "features/tasks/data/attachment_file_store.h"

#include <memory>

namespace tovrin {

// The local data reset: repository tokens, attachment files, per-project view settings, the
// user's rows with the whole change registry, then the planned notifications. Each step is
// awaited before the next; the first failure of the first four ends the reset as a
// LocalDataClearError saying what is still on this device. Everything already removed stays
// removed, so running the reset again finishes it.
class LocalDataService : public LocalDataClearer {
public:
    static inline const QString kTaskViewPrefix = QStringLiteral("tovrin.tasks.view.");
    static inline const QString kScopeViewPrefix = QStringLiteral("tovrin.scopes.view.");

    LocalDataService(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<RepoConnectionRepository> repositories,
                     std::shared_ptr<RepoTokenStore> tokens, std::shared_ptr<AttachmentFileStore> files, std::shared_ptr<PreferencesService> preferences,
                     std::shared_ptr<ReminderService> reminders);

    QCoro::Task<void> clear() override;

private:
    QCoro::Task<void> removeRepositoryTokens();
    QCoro::Task<void> removeViewSettings();

    const std::shared_ptr<db::AppDatabase> m_database;
    const std::shared_ptr<RepoConnectionRepository> m_repositories;
    const std::shared_ptr<RepoTokenStore> m_tokens;
    const std::shared_ptr<AttachmentFileStore> m_files;
    const std::shared_ptr<PreferencesService> m_preferences;
    const std::shared_ptr<ReminderService> m_reminders;
};

} // namespace tovrin
