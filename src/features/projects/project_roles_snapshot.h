#pragma once

#include "core/providers/provider_container.h"
#include "features/teams/domain/project_role.h"
#include "features/teams/domain/team_usecases.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace tovrin {

// Why a project whose access ended is still on this device (read-only, held as a viewer's).
enum class AccessEnded {
    // It leaves once a sync of this run has finished, or once removing it works.
    leavingAtSync,
    // What only this device has of it could not be written to the folder for kept projects.
    archiveNotWritten,
};

// The roles the signed-in user holds: a map (empty when signed out) or nothing when none are
// known; and the projects whose access ended that are still here. Tells its readers when it
// changes.
class ProjectRolesSnapshot : public QObject {
    Q_OBJECT

public:
    explicit ProjectRolesSnapshot(std::optional<ProjectRoles> roles = ProjectRoles(), QObject *parent = nullptr)
        : QObject(parent), m_roles(std::move(roles)) {}

    const std::optional<ProjectRoles> &roles() const { return m_roles; }
    // The projects in `ended` are held in `roles` as a viewer's.
    void setRoles(std::optional<ProjectRoles> roles, QHash<QString, AccessEnded> ended = {});
    const QHash<QString, AccessEnded> &ended() const { return m_ended; }
    // The projects that left (or are leaving) this device in this run because the access ended,
    // so that a page still open on one can say so rather than that it was deleted. A project the
    // roles hold again is no longer among them.
    const QSet<QString> &left() const { return m_left; }
    void setLeft(const QString &projectId, bool left);
    // Why the project may not be changed, shown above it; nothing when it may be.
    std::optional<QString> readOnlyReason(const QString &projectId) const;
    // The short refusal of a change to the project; nothing when it may be changed.
    std::optional<QString> refusal(const QString &projectId) const;
    // Signed in with no roles known (the first read failed and nothing is kept): what the user
    // may do on a project the account holds is not known yet.
    bool unknown() const { return m_signedIn && !m_roles; }
    void setSignedIn(bool signedIn);

Q_SIGNALS:
    void changed();
    void leftChanged();

private:
    std::optional<ProjectRoles> m_roles;
    QHash<QString, AccessEnded> m_ended;
    QSet<QString> m_left;
    bool m_signedIn = false;
};

// What every access check reads. The program wires it to the teams feature's roles loader
// (teamRolesSnapshotWiring); a container without that wiring holds the signed-out empty map.
inline const Provider<ProjectRolesSnapshot> projectRolesSnapshotProvider{
    QStringLiteral("projectRolesSnapshotProvider"),
    [](ProviderContainer &) { return std::make_shared<ProjectRolesSnapshot>(); }};

} // namespace tovrin
