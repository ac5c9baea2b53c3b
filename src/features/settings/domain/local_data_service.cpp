/*
 * Wipes the user's local data in a fixed order of awaited steps. clear() runs each step through
 * attempt(), which turns an exception into a value, and failStep() logs it and throws the message
 * that matches the step. The order and the messages belong together, since each text lists what
 * later steps would have removed.
 */
#include "features/settings/domain/local_data_service.h"

#include "core/utils/app_logger.h"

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

// Steps count from 1 and the messages from 0, so step 3 throws kRemains[2]. Only 1 to 4 are valid;
// a new step needs its own message in the same position.
[[noreturn]] void failStep(int step, std::exception_ptr error) {
    AppLogger::warn(QStringLiteral("Local data reset stopped at step %1: %2").arg(step).arg(AppLogger::describe(error)));
    throw LocalDataClearError(kRemains[step - 1]);
}

// A step's failure as a value; empty when it finished.
struct StepOutcome {
    // Null when the step finished, which is why clear() can test it directly as a condition.
    std::exception_ptr error;
};

// Awaits one step (co_await is not allowed inside a handler, so the failure is handed out).
QCoro::Task<StepOutcome> attempt(QCoro::Task<void> step) {
    StepOutcome outcome;
    try {
        co_await std::move(step);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace

LocalDataService::LocalDataService(std::shared_ptr<db::AppDatabase> database,
                                   std::shared_ptr<RepoConnectionRepository> repositories,
                                   std::shared_ptr<RepoTokenStore> tokens, std::shared_ptr<AttachmentFileStore> files,
                                   std::shared_ptr<PreferencesService> preferences,
                                   std::shared_ptr<ReminderService> reminders)
    : m_database(std::move(database)), m_repositories(std::move(repositories)), m_tokens(std::move(tokens)),
      m_files(std::move(files)),
      m_preferences(std::move(preferences)), m_reminders(std::move(reminders)) {}

// Deletes one token at a time. An exception ends the loop and fails the step, with the tokens
// before it already gone; the next run goes through the stored connections again.
QCoro::Task<void> LocalDataService::removeRepositoryTokens() {
    auto reading = m_repositories->fetchConnections();
    const QList<RepoConnection> connections = co_await reading;
    for (const RepoConnection &connection : connections) {
        auto removed = m_tokens->deleteToken(connection.id);
        co_await removed;
    }
}

QCoro::Task<void> LocalDataService::removeViewSettings() {
    auto tasks = m_preferences->deleteRawKeysStartingWith(kTaskViewPrefix);
    co_await tasks;
    auto scopes = m_preferences->deleteRawKeysStartingWith(kScopeViewPrefix);
    co_await scopes;
}

QCoro::Task<void> LocalDataService::clear() {
    if (const StepOutcome tokens = co_await attempt(removeRepositoryTokens()); tokens.error)
        failStep(1, tokens.error);
    if (const StepOutcome files = co_await attempt(m_files->clearAll()); files.error)
        failStep(2, files.error);
    if (const StepOutcome views = co_await attempt(removeViewSettings()); views.error)
        failStep(3, views.error);
    // The database comes last of the steps that can fail the reset, so the messages of the first
    // three can truthfully say that projects and tasks are still here.
    if (const StepOutcome rows = co_await attempt(m_database->clearUserData()); rows.error)
        failStep(4, rows.error);
    // The data is already gone at this point, so a failure here is only logged and the reset still
    // counts as done.
    if (const StepOutcome reminders = co_await attempt(m_reminders->cancelAll()); reminders.error)
        AppLogger::warn(QStringLiteral("Could not cancel reminders after local-data reset: ") +
                        AppLogger::describe(reminders.error));
}

} // namespace tovrin
