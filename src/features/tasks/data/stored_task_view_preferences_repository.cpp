#include "features/tasks/data/stored_task_view_preferences_repository.h"

namespace tovrin {

TaskViewPreferences StoredTaskViewPreferencesRepository::load(const QString &projectId) const {
    const std::optional<QString> stored = m_preferences->readRaw(TaskViewPreferences::storageKey(projectId));
    return stored ? TaskViewPreferences::fromJson(*stored) : TaskViewPreferences();
}

QCoro::Task<void> StoredTaskViewPreferencesRepository::save(QString projectId, TaskViewPreferences preferences) {
    auto write = m_preferences->writeRaw(TaskViewPreferences::storageKey(projectId), preferences.toJson());
    co_await write;
}

} // namespace tovrin
