#include "features/projects/project_roles_snapshot.h"

namespace tovrin {

void ProjectRolesSnapshot::setRoles(std::optional<ProjectRoles> roles) {
    if (roles == m_roles)
        return;
    m_roles = std::move(roles);
    Q_EMIT changed();
}

std::optional<QString> TeamUsecases::readOnlyReason(const std::optional<ProjectRoles> &roles,
                                                    const QString &projectId) {
    if (!roles || projectId.isEmpty())
        return std::nullopt;
    const auto role = roles->constFind(projectId);
    if (role == roles->constEnd() || *role != ProjectRole::viewer)
        return std::nullopt;
    return QStringLiteral("You have view-only access to this project. Ask an owner or maintainer for contributor "
                          "access to make changes.");
}

} // namespace tovrin
