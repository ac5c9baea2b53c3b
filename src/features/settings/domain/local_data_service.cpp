#include "features/settings/domain/local_data_service.h"

#include "core/db/connection.h"
#include "core/db/sql_value.h"
#include "core/utils/app_logger.h"

#include <QStringList>

#include <exception>
#include <utility>

namespace tovrin {

namespace {

// What the user still finds on this device when a step fails; the steps before it are done.
const char *const kRemains[] = {
    "Could not clear the data on this device: the repository access tokens could not be removed. "
    "Your projects, tasks, attachment files and view settings are all still here. Try again to finish.",
    "Could not clear the data on this device: the attachment files could not be deleted. "
    "Your projects and tasks, and some attachment files, are still here. Try again to finish.",
    "Could not clear the data on this device: the project view settings could not be removed. "
    "Your projects and tasks are still here. Try again to finish.",
    "Could not clear the data on this device: the database could not be cleared. "
    "Your projects, tasks and unsynced changes are still here. Try again to finish.",
};

[[noreturn]] void failStep(int step, std::exception_ptr error) {
    AppLogger::warn(QStringLiteral("Local data reset stopped at step %1: %2").arg(step).arg(AppLogger::describe(error)));
    throw LocalDataClearError(kRemains[step - 1]);
}

} // namespace

LocalDataService::LocalDataService(std::shared_ptr<db::AppDatabase> database,
                                   std::shared_ptr<DeviceStorageService> deviceStorage,
                                   std::shared_ptr<AttachmentFileStore> files,
                                   std::shared_ptr<PreferencesService> preferences,
                                   std::shared_ptr<ReminderService> reminders)
    : m_database(std::move(database)), m_deviceStorage(std::move(deviceStorage)), m_files(std::move(files)),
      m_preferences(std::move(preferences)), m_reminders(std::move(reminders)) {}

QCoro::Task<void> LocalDataService::removeRepositoryTokens() {
    // Read straight from the table: the links' own store is not part of this program yet.
    auto reading = m_database->read([](db::Connection &c) {
        QStringList ids;
        const auto statement = c.cached(QStringLiteral("SELECT id FROM repo_connections ORDER BY created_at, id"));
        while (statement->step())
            ids.append(db::textFromSql(statement->value(0)).value_or(QString()));
        statement->reset();
        return ids;
    });
    const QStringList ids = co_await reading;
    for (const QString &id : ids) {
        auto removed = m_deviceStorage->remove(tokenKeyFor(id));
        co_await removed;
    }
}

QCoro::Task<void> LocalDataService::clear() {
    // Each step is awaited outside the catch, since co_await is not allowed inside a handler.
    std::exception_ptr error;
    try {
        co_await removeRepositoryTokens();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        failStep(1, error);

    try {
        auto cleared = m_files->clearAll();
        co_await cleared;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        failStep(2, error);

    try {
        auto tasks = m_preferences->deleteRawKeysStartingWith(kTaskViewPrefix);
        co_await tasks;
        auto scopes = m_preferences->deleteRawKeysStartingWith(kScopeViewPrefix);
        co_await scopes;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        failStep(3, error);

    try {
        auto cleared = m_database->clearUserData();
        co_await cleared;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        failStep(4, error);

    try {
        auto cancelled = m_reminders->cancelAll();
        co_await cancelled;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        AppLogger::warn(QStringLiteral("Could not cancel reminders after local-data reset: ") + AppLogger::describe(error));
}

} // namespace tovrin
