/*
 * Keeps the account's access per project and answers lookups from it, emitting changed() only when
 * the map set differs from the stored one.
 */
#include "core/sync/sync_project_access.h"

namespace tovrin {

void SyncProjectRoles::setAccess(std::optional<QHash<QString, SyncProjectAccess>> access) {
    if (access == m_access)
        return;
    m_access = std::move(access);
    emit changed();
}

SyncProjectAccess SyncProjectRoles::of(const QString &projectId) const {
    // An empty map still counts as known, so it gives None, not Unknown.
    if (!m_access || projectId.isEmpty())
        return SyncProjectAccess::Unknown;
    return m_access->value(projectId, SyncProjectAccess::None);
}

const Provider<SyncProjectRoles> syncProjectRolesProvider{QStringLiteral("syncProjectRolesProvider"),
                                                          [](ProviderContainer &) { return std::make_shared<SyncProjectRoles>(); }};

} // namespace tovrin
