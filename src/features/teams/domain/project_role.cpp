/*
 * Turns a project role into its stored name, label and description, and a stored name back into a
 * role. fromName compares against name(), so each stored spelling is written in one place for both
 * directions.
 */
#include "features/teams/domain/project_role.h"

namespace tovrin {

QString ProjectRoleText::name(ProjectRole role) {
    switch (role) {
    case ProjectRole::viewer: return QStringLiteral("viewer");
    case ProjectRole::contributor: return QStringLiteral("contributor");
    case ProjectRole::maintainer: return QStringLiteral("maintainer");
    case ProjectRole::owner: return QStringLiteral("owner");
    }
    // Reached only by a value outside the enum, which gets the name of the lowest rank.
    return QStringLiteral("viewer");
}

ProjectRole ProjectRoleText::fromName(const QString &name) {
    // viewer is not in the list because it is the fallback: "viewer" matches nothing and ends at
    // the return below. A role added to the enum must be added here, or its name reads as viewer.
    for (ProjectRole role : {ProjectRole::contributor, ProjectRole::maintainer, ProjectRole::owner})
        if (name == ProjectRoleText::name(role))
            return role;
    return ProjectRole::viewer;
}

QString ProjectRoleText::label(ProjectRole role) {
    switch (role) {
    case ProjectRole::viewer: return QStringLiteral("Viewer");
    case ProjectRole::contributor: return QStringLiteral("Contributor");
    case ProjectRole::maintainer: return QStringLiteral("Maintainer");
    case ProjectRole::owner: return QStringLiteral("Owner");
    }
    return QStringLiteral("Viewer");
}

QString ProjectRoleText::description(ProjectRole role) {
    switch (role) {
    case ProjectRole::viewer: return QStringLiteral("Read and comment.");
    case ProjectRole::contributor: return QStringLiteral("Create and edit work, and put a version up for approval.");
    case ProjectRole::maintainer: return QStringLiteral("Manage people, set the approval steps, sign off a release.");
    case ProjectRole::owner: return QStringLiteral("Everything, including deleting the project.");
    }
    return {};
}

} // namespace tovrin
