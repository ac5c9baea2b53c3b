/*
 * Holds the access facts and turns them into the sentences shown to the user. Each setter returns
 * early when nothing differs and otherwise stores first and signals last, so a slot reads the new
 * values.
 */
#include "features/projects/project_roles_snapshot.h"

#include "features/projects/project_write_block.h"

namespace tovrin {

void ProjectRolesSnapshot::setRoles(std::optional<ProjectRoles> roles, QHash<QString, AccessEnded> ended) {
    if (roles == m_roles && ended == m_ended)
        return;
    m_roles = std::move(roles);
    m_ended = std::move(ended);
    bool regained = false;
    if (m_roles) {
        // Without known roles the set is left alone, since nothing shows that access came back.
        // erase() returns the next position, so only the other branch advances.
        for (auto it = m_left.begin(); it != m_left.end();) {
            if (m_roles->contains(*it)) {
                it = m_left.erase(it);
                regained = true;
            } else {
                ++it;
            }
        }
    }
    Q_EMIT changed();
    if (regained)
        Q_EMIT leftChanged();
}

void ProjectRolesSnapshot::setLeft(const QString &projectId, bool left) {
    if (left == m_left.contains(projectId))
        return;
    if (left)
        m_left.insert(projectId);
    else
        m_left.remove(projectId);
    Q_EMIT leftChanged();
}

std::optional<QString> ProjectRolesSnapshot::readOnlyReason(const QString &projectId) const {
    const std::optional<QString> viewer = TeamUsecases::readOnlyReason(m_roles, projectId);
    const auto ended = m_ended.constFind(projectId);
    // An ended entry only replaces the wording of an existing viewer's reason; it never makes a
    // writable project read-only.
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
    // unknown() depends on this flag as well as on the roles, so readers are told here too.
    Q_EMIT changed();
}

} // namespace tovrin
