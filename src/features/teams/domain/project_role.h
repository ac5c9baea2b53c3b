#pragma once

#include <QHash>
#include <QString>

namespace tovrin {

// A member's role in a shared project, in rank order: the rules compare ranks.
enum class ProjectRole { viewer, contributor, maintainer, owner };

// Project id to the signed-in user's role there.
using ProjectRoles = QHash<QString, ProjectRole>;

// The names, labels and descriptions of the roles.
class ProjectRoleText {
public:
    // The wire and stored name ("viewer", ...).
    static QString name(ProjectRole role);
    // Exact, case-sensitive; anything else (empty, "Owner", "admin") reads as viewer.
    static ProjectRole fromName(const QString &name);
    // "Viewer", ...; lower-cased inside a sentence.
    static QString label(ProjectRole role);
    static QString description(ProjectRole role);

    ProjectRoleText() = delete;
};

inline int rankOf(ProjectRole role) { return static_cast<int>(role); }

} // namespace tovrin
