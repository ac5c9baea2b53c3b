#pragma once

// Stand-in for the teams feature's roles snapshot and read-only rule, until that feature
// provides them; the write block only needs what is declared here.

#include "core/providers/provider_container.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace tovrin {

// A member's role in a shared project, in rank order.
enum class ProjectRole { viewer, contributor, maintainer, owner };

// Project id to the signed-in user's role there.
using ProjectRoles = QHash<QString, ProjectRole>;

// The roles the signed-in user holds: a map (empty when signed out) or nothing when none are
// known. Tells its readers when it changes.
class ProjectRolesSnapshot : public QObject {
    Q_OBJECT

public:
    explicit ProjectRolesSnapshot(std::optional<ProjectRoles> roles = ProjectRoles(), QObject *parent = nullptr)
        : QObject(parent), m_roles(std::move(roles)) {}

    const std::optional<ProjectRoles> &roles() const { return m_roles; }
    void setRoles(std::optional<ProjectRoles> roles);

Q_SIGNALS:
    void changed();

private:
    std::optional<ProjectRoles> m_roles;
};

// Signed out until the teams feature loads memberships: an empty map.
inline const Provider<ProjectRolesSnapshot> projectRolesSnapshotProvider{
    QStringLiteral("projectRolesSnapshotProvider"),
    [](ProviderContainer &) { return std::make_shared<ProjectRolesSnapshot>(); }};

class TeamUsecases {
public:
    // Nothing when the user may change the project (no roles known, an empty project id, a
    // project that is not shared, or a role above viewer); otherwise the viewer's explanation.
    static std::optional<QString> readOnlyReason(const std::optional<ProjectRoles> &roles, const QString &projectId);

    TeamUsecases() = delete;
};

} // namespace tovrin
