/*
 * Puts a thin service between callers and the store of roadmap expansions. Both calls go straight
 * to the repository given at construction, which must not be null; loading answers at once, saving
 * returns a task.
 */
#pragma once

#include "features/scopes/domain/scope_view_preferences.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

// Where each project's roadmap expansion is remembered.
class ScopeViewPreferencesRepository {
public:
    virtual ~ScopeViewPreferencesRepository() = default;
    // The default when nothing, or nothing readable, is stored.
    virtual ScopeViewPreferences load(const QString &projectId) const = 0;
    // Arguments come by value, so a coroutine implementation owns them across its suspensions.
    virtual QCoro::Task<void> save(QString projectId, ScopeViewPreferences preferences) = 0;
};

class ScopeViewPreferencesService {
public:
    explicit ScopeViewPreferencesService(std::shared_ptr<ScopeViewPreferencesRepository> repository)
        : m_repository(std::move(repository)) {}

    ScopeViewPreferences load(const QString &projectId) const { return m_repository->load(projectId); }
    // Not a coroutine itself: it hands the repository's task on.
    QCoro::Task<void> save(QString projectId, ScopeViewPreferences preferences) {
        return m_repository->save(std::move(projectId), std::move(preferences));
    }

private:
    std::shared_ptr<ScopeViewPreferencesRepository> m_repository;
};

} // namespace tovrin
