#pragma once

#include "core/database/preferences_service.h"
#include "features/scopes/domain/scope_view_preferences_service.h"

#include <memory>

namespace tovrin {

// The expansion as a JSON text under "tovrin.scopes.view." and the project id in the preferences box.
class StoredScopeViewPreferencesRepository final : public ScopeViewPreferencesRepository {
public:
    explicit StoredScopeViewPreferencesRepository(std::shared_ptr<PreferencesService> preferences)
        : m_preferences(std::move(preferences)) {}

    ScopeViewPreferences load(const QString &projectId) const override;
    QCoro::Task<void> save(QString projectId, ScopeViewPreferences preferences) override;

private:
    std::shared_ptr<PreferencesService> m_preferences;
};

} // namespace tovrin
