#pragma once

#include "core/sync/sync_project_access.h"
#include "features/teams/domain/project_role.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// The access rules over a roles map (absent: no answer yet) and the invitation texts.
class TeamUsecases {
public:
    static inline const QString kViewOnlyReason = QStringLiteral(
        "You have view-only access to this project. Ask an owner or maintainer for contributor access to make changes.");

    // A project whose access ended that is still on this device: why, above it, and the refusal
    // of a change.
    static inline const QString kAccessEndedKeptReason = QStringLiteral(
        "Your access to this project ended. It stays on this device, read-only, until its unsynced changes and files "
        "can be kept: try again on the account page.");
    static inline const QString kAccessEndedLeavingReason =
        QStringLiteral("Your access to this project ended. It leaves this device after the next sync.");
    static inline const QString kAccessEndedRefusal = QStringLiteral("Access ended — you cannot change this project");

    static inline const QString kOwnerDeletes = QStringLiteral("Only the owner can delete a shared project.");
    static inline const QString kRolesUnread =
        QStringLiteral("This project's roles could not be read yet. Try again after the next sync.");

    // Nothing without a map or for an empty id; else the entry, if any.
    static std::optional<ProjectRole> roleIn(const std::optional<ProjectRoles> &roles, const QString &projectId);
    // False only for a viewer's entry.
    static bool canWriteProject(const std::optional<ProjectRoles> &roles, const QString &projectId);
    // Nothing when the user may change the project; otherwise the viewer's explanation.
    static std::optional<QString> readOnlyReason(const std::optional<ProjectRoles> &roles, const QString &projectId);
    // False for an entry below owner: deleting a shared project, and so every record under it, is
    // the owner's.
    static bool canDeleteProject(const std::optional<ProjectRoles> &roles, const QString &projectId);
    // Why "Apply mine again" may not write my version of a `kind` record of the project back, or
    // nothing when the role allows it: a viewer changes nothing, and bringing back a project the
    // account deleted is, like deleting it, the owner's. `restores`: the record is no longer here.
    static std::optional<QString> reapplyRefusal(const std::optional<ProjectRoles> &roles, bool rolesUnknown, const QString &kind,
                                                 const QString &projectId, bool restores);
    static inline const QString kReapplyViewOnly =
        QStringLiteral("You can view this project but not change it, so your version cannot be applied again.");
    static inline const QString kReapplyOwnerRestores =
        QStringLiteral("Only the owner can delete a shared project, so only the owner can bring it back.");
    // Each project the map names, with whether the user owns it (a lower role: another
    // account's); nothing when the roles are not known.
    static std::optional<QHash<QString, bool>> owners(const std::optional<ProjectRoles> &roles);
    // The access the sync's list tells refusals by; nothing when the roles are not known. A
    // project whose access ended is held here as a viewer's, but the account has no role on it.
    static std::optional<QHash<QString, SyncProjectAccess>> syncAccess(const std::optional<ProjectRoles> &roles,
                                                                       const QSet<QString> &ended);
    // The projects the map holds as viewer's; none without a map.
    static QSet<QString> viewOnlyProjects(const std::optional<ProjectRoles> &roles);
    static bool canRequestRelease(const std::optional<ProjectRoles> &roles, const QString &projectId);
    // Ids held in the cached map and missing from the fresh one; none without a cached map.
    static QSet<QString> removedFrom(const ProjectRoles &fresh, const std::optional<ProjectRoles> &cached);
    // The screens' checks: they also need the signed-in flag.
    static bool canManageProject(bool signedIn, const std::optional<ProjectRoles> &roles, const QString &projectId);
    static bool isSharedProject(bool signedIn, const std::optional<ProjectRoles> &roles, const QString &projectId);

    // Nothing when valid (after trimming); else the sentence to show.
    static std::optional<QString> validateEmail(const QString &text);
    // "Expired", "Expires in 2 days", "Expires in 1 hour", "Expires within the hour".
    static QString expiryLabel(const QDateTime &expiresAt, const QDateTime &now = QDateTime::currentDateTime());

    TeamUsecases() = delete;
};

} // namespace tovrin
