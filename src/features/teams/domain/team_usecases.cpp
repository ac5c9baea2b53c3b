/*
 * Answers what a role permits, as pure functions over a roles map that may be absent, and words
 * the invitation checks. Most rules build on roleIn(), which folds "no map", "no entry" and "empty
 * id" into one empty answer, and they read that answer as permission. canManageProject() and
 * isSharedProject() look at the map themselves because there a missing map has to refuse.
 */
#include "features/teams/domain/team_usecases.h"

#include <QRegularExpression>

namespace tovrin {

std::optional<ProjectRole> TeamUsecases::roleIn(const std::optional<ProjectRoles> &roles, const QString &projectId) {
    if (!roles || projectId.isEmpty())
        return std::nullopt;
    const auto it = roles->constFind(projectId);
    if (it == roles->constEnd())
        return std::nullopt;
    return *it;
}

bool TeamUsecases::canWriteProject(const std::optional<ProjectRoles> &roles, const QString &projectId) {
    // An empty optional compares unequal to any role, so an unknown role or a project outside the
    // map counts as writable.
    return roleIn(roles, projectId) != ProjectRole::viewer;
}

std::optional<QString> TeamUsecases::readOnlyReason(const std::optional<ProjectRoles> &roles, const QString &projectId) {
    if (canWriteProject(roles, projectId))
        return std::nullopt;
    return kViewOnlyReason;
}

bool TeamUsecases::canDeleteProject(const std::optional<ProjectRoles> &roles, const QString &projectId) {
    const auto role = roleIn(roles, projectId);
    return !role || *role == ProjectRole::owner;
}

std::optional<QString> TeamUsecases::reapplyRefusal(const std::optional<ProjectRoles> &roles, bool rolesUnknown, const QString &kind,
                                                    const QString &projectId, bool restores) {
    // The viewer's refusal comes first and holds for any kind of record. After it only a project
    // being brought back needs more: a contributor who edits an existing project gets nothing, and
    // one who restores it gets the owner's sentence.
    if (!canWriteProject(roles, projectId))
        return kReapplyViewOnly;
    if (kind != QStringLiteral("project") || !restores)
        return std::nullopt;
    // This has to come before canDeleteProject(), which says yes when there is no role and would
    // let a restore through while the roles are still unread.
    if (rolesUnknown)
        return kRolesUnread;
    return canDeleteProject(roles, projectId) ? std::nullopt : std::optional<QString>(kReapplyOwnerRestores);
}

QSet<QString> TeamUsecases::viewOnlyProjects(const std::optional<ProjectRoles> &roles) {
    QSet<QString> out;
    if (!roles)
        return out;
    for (auto it = roles->constBegin(); it != roles->constEnd(); ++it)
        if (it.value() == ProjectRole::viewer && !it.key().isEmpty())
            out.insert(it.key());
    return out;
}

std::optional<QHash<QString, bool>> TeamUsecases::owners(const std::optional<ProjectRoles> &roles) {
    if (!roles)
        return std::nullopt;
    QHash<QString, bool> out;
    for (auto it = roles->constBegin(); it != roles->constEnd(); ++it)
        out.insert(it.key(), it.value() == ProjectRole::owner);
    return out;
}

std::optional<QHash<QString, SyncProjectAccess>> TeamUsecases::syncAccess(const std::optional<ProjectRoles> &roles,
                                                                          const QSet<QString> &ended) {
    if (!roles)
        return std::nullopt;
    QHash<QString, SyncProjectAccess> out;
    // With a as viewer, b as maintainer and a in `ended`, the result holds only b, as Change.
    for (auto it = roles->constBegin(); it != roles->constEnd(); ++it)
        if (!ended.contains(it.key()))
            out.insert(it.key(), it.value() == ProjectRole::viewer ? SyncProjectAccess::View : SyncProjectAccess::Change);
    return out;
}

bool TeamUsecases::canRequestRelease(const std::optional<ProjectRoles> &roles, const QString &projectId) {
    const auto role = roleIn(roles, projectId);
    return !role || rankOf(*role) >= rankOf(ProjectRole::contributor);
}

// Only the ids count: cached a and b against fresh b and c gives a, and a changed role on b is not
// a removal.
QSet<QString> TeamUsecases::removedFrom(const ProjectRoles &fresh, const std::optional<ProjectRoles> &cached) {
    QSet<QString> removed;
    if (!cached)
        return removed;
    for (auto it = cached->constBegin(); it != cached->constEnd(); ++it)
        if (!fresh.contains(it.key()))
            removed.insert(it.key());
    return removed;
}

bool TeamUsecases::canManageProject(bool signedIn, const std::optional<ProjectRoles> &roles, const QString &projectId) {
    if (!signedIn || !roles)
        return false;
    const auto it = roles->constFind(projectId);
    // A project without an entry is not shared, so the signed-in user manages it. roleIn() would
    // not do here, since it gives the same answer for a missing map.
    return it == roles->constEnd() || rankOf(*it) >= rankOf(ProjectRole::maintainer);
}

bool TeamUsecases::isSharedProject(bool signedIn, const std::optional<ProjectRoles> &roles, const QString &projectId) {
    return signedIn && roles && roles->contains(projectId);
}

std::optional<QString> TeamUsecases::validateEmail(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+\\.[^@\\s]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString email = text.trimmed();
    if (email.isEmpty())
        return QStringLiteral("Enter an email address");
    if (!pattern.match(email).hasMatch())
        return QStringLiteral("That does not look like an email");
    return std::nullopt;
}

QString TeamUsecases::expiryLabel(const QDateTime &expiresAt, const QDateTime &now) {
    constexpr qint64 kHourMs = 3600LL * 1000;
    constexpr qint64 kDayMs = 24 * kHourMs;
    const qint64 remaining = now.msecsTo(expiresAt);
    // Tested before the divisions, which round toward zero: half an hour past would otherwise give
    // 0 hours and read as "Expires within the hour".
    if (remaining < 0)
        return QStringLiteral("Expired");
    // Whole units, rounded down: 47 hours left reads as 1 day, 23 and a half hours as 23 hours,
    // and 59 minutes falls through to the last sentence.
    if (const qint64 days = remaining / kDayMs; days >= 1)
        return QStringLiteral("Expires in %1 %2").arg(days).arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    if (const qint64 hours = remaining / kHourMs; hours >= 1)
        return QStringLiteral("Expires in %1 %2").arg(hours).arg(hours == 1 ? QStringLiteral("hour") : QStringLiteral("hours"));
    return QStringLiteral("Expires within the hour");
}

} // namespace tovrin
