#include "features/projects/project_roles_snapshot.h"

#include "features/projects/project_write_block.h"

namespace tovrin {

void ProjectRolesSnapshot::setRoles(std::optional<ProjectRoles> roles, QHash<QString, AccessEnded> ended) {
    if (roles == m_roles && ended == m_ended)
        return;
    m_roles = std::move(roles);
    m_ended = std::move(ended);
    Q_EMIT changed();
}

std::optional<QString> ProjectRolesSnapshot::readOnlyReason(const QString &projectId) const {
    const std::optional<QString> viewer = TeamUsecases::readOnlyReason(m_roles, projectId);
    const auto ended = m_ended.constFind(projectId);
    if (!viewer || ended == m_ended.cend())
        return viewer;
    return *ended == AccessEnded::archiveNotWritten ? TeamUsecases::kAccessEndedKeptReason
                                                    : TeamUsecases::kAccessEndedLeavingReason;
}

std::optional<QString> ProjectRolesSnapshot::refusal(const QString &projectId) const {
    if (TeamUsecases::canWriteProject(m_roles, projectId))
        return std::nullopt;
    return m_ended.contains(projectId) ? TeamUsecases::kAccessEndedRefusal : ProjectWriteBlock::kToast;
}

void ProjectRolesSnapshot::setSignedIn(bool signedIn) {
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT changed();
}

} // namespace tovrin
