#include "features/projects/project_roles_snapshot.h"

namespace tovrin {

void ProjectRolesSnapshot::setRoles(std::optional<ProjectRoles> roles) {
    if (roles == m_roles)
        return;
    m_roles = std::move(roles);
    Q_EMIT changed();
}

void ProjectRolesSnapshot::setSignedIn(bool signedIn) {
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT changed();
}

} // namespace tovrin
