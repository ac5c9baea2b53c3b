#include "features/scopes/data/stored_scope_view_preferences_repository.h"

#include "core/database/storage_error.h"

namespace tovrin {

ScopeViewPreferences StoredScopeViewPreferencesRepository::load(const QString &projectId) const {
    std::optional<QString> stored;
    try {
        stored = m_preferences->readRaw(ScopeViewPreferences::storageKey(projectId));
    } catch (const PreferenceTypeError &) {
        // A value that is not a text (a hand-edited file) is as unusable as bad JSON.
        return {};
    }
    if (!stored)
        return {};
    return ScopeViewPreferences::fromJson(*stored);
}

QCoro::Task<void> StoredScopeViewPreferencesRepository::save(QString projectId, ScopeViewPreferences preferences) {
    auto write = m_preferences->writeRaw(ScopeViewPreferences::storageKey(projectId), preferences.toJson());
    co_await write;
}

} // namespace tovrin
