#include "features/scopes/data/stored_scope_view_preferences_repository.h"

namespace tovrin {

ScopeViewPreferences StoredScopeViewPreferencesRepository::load(const QString &projectId) const {
    const std::optional<QString> stored = m_preferences->readRaw(ScopeViewPreferences::storageKey(projectId));
    if (!stored)
        return {};
    return ScopeViewPreferences::fromJson(*stored);
}

QCoro::Task<void> StoredScopeViewPreferencesRepository::save(QString projectId, ScopeViewPreferences preferences) {
    auto write = m_preferences->writeRaw(ScopeViewPreferences::storageKey(projectId), preferences.toJson());
    co_await write;
}

} // namespace tovrin
