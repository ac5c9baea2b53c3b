#include "features/tasks/data/stored_task_view_preferences_repository.h"

#include "core/database/storage_error.h"

namespace tovrin {

TaskViewPreferences StoredTaskViewPreferencesRepository::load(const QString &projectId) const {
    std::optional<QString> stored;
    try {
        stored = m_preferences->readRaw(TaskViewPreferences::storageKey(projectId));
    } catch (const PreferenceTypeError &) {
        // A value that is not a text (a hand-edited file) is as unusable as bad JSON.
        return {};
    }
    return stored ? TaskViewPreferences::fromJson(*stored) : TaskViewPreferences();
}

QCoro::Task<void> StoredTaskViewPreferencesRepository::save(QString projectId, TaskViewPreferences preferences) {
    auto write = m_preferences->writeRaw(TaskViewPreferences::storageKey(projectId), preferences.toJson());
    co_await write;
}

} // namespace tovrin
