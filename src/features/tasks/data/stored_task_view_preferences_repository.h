#pragma once

#include "core/database/preferences_service.h"
#include "features/tasks/domain/task_view_preferences_service.h"

#include <memory>

namespace tovrin {

// One JSON text per project in the preferences box, under "tovrin.tasks.view." and the id.
class StoredTaskViewPreferencesRepository final : public TaskViewPreferencesRepository {
public:
    explicit StoredTaskViewPreferencesRepository(std::shared_ptr<PreferencesService> preferences)
        : m_preferences(std::move(preferences)) {}

    TaskViewPreferences load(const QString &projectId) const override;
    QCoro::Task<void> save(QString projectId, TaskViewPreferences preferences) override;

private:
    std::shared_ptr<PreferencesService> m_preferences;
};

} // namespace tovrin
