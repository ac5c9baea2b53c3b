#pragma once

#include "core/providers/provider_container.h"
#include "features/teams/domain/project_role.h"
#include "features/teams/domain/team_usecases.h"

#include <QObject>

#include <optional>

namespace tovrin {

// The roles the signed-in user holds: a map (empty when signed out) or nothing when none are
// known. Tells its readers when it changes.
class ProjectRolesSnapshot : public QObject {
    Q_OBJECT

public:
    explicit ProjectRolesSnapshot(std::optional<ProjectRoles> roles = ProjectRoles(), QObject *parent = nullptr)
        : QObject(parent), m_roles(std::move(roles)) {}

    const std::optional<ProjectRoles> &roles() const { return m_roles; }
    void setRoles(std::optional<ProjectRoles> roles);
    // Signed in with no roles known (the first read failed and nothing is kept): what the user
    // may do on a project the account holds is not known yet.
    bool unknown() const { return m_signedIn && !m_roles; }
    void setSignedIn(bool signedIn);

Q_SIGNALS:
    void changed();

private:
    std::optional<ProjectRoles> m_roles;
    bool m_signedIn = false;
};

// What every access check reads. The program wires it to the teams feature's roles loader
// (teamRolesSnapshotWiring); a container without that wiring holds the signed-out empty map.
inline const Provider<ProjectRolesSnapshot> projectRolesSnapshotProvider{
    QStringLiteral("projectRolesSnapshotProvider"),
    [](ProviderContainer &) { return std::make_shared<ProjectRolesSnapshot>(); }};

} // namespace tovrin
