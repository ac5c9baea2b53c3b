/*
 * Reads the JSON replies about teams and invitations into the team structs, and works out how a
 * member is shown. Fields mostly go through the JsonFields helpers, and role names through role().
 * memberships() walks its array itself, because it has to tell an unusable answer from an empty
 * one. State and relationship names are looked up in constant tables, where a name not listed gets
 * a fixed fallback.
 */
#include "features/teams/domain/team_entities.h"

#include "features/teams/domain/json_fields.h"

namespace tovrin {
namespace {

using JsonFields::flag;
using JsonFields::objects;
using JsonFields::optionalText;
using JsonFields::text;
using JsonFields::time;

ProjectRole role(const QJsonObject &json, const QString &key = QStringLiteral("role")) {
    return ProjectRoleText::fromName(text(json, key));
}

} // namespace

QString ProjectMember::label() const {
    // A display name of blanks only counts as missing, so the label falls back to the e-mail.
    const QString name = displayName.value_or(QString()).trimmed();
    return name.isEmpty() ? email : name;
}

std::optional<QString> ProjectMember::secondary() const {
    // Comparing with the label covers two cases at once: no display name, and a display name equal
    // to the e-mail. In neither is the address shown twice.
    if (email == label())
        return std::nullopt;
    return email;
}

// An empty list is a real answer, no shared projects, and gives an empty ProjectRoles. Callers
// must keep that apart from nullopt, which says nothing about the user's projects.
std::optional<ProjectRoles> TeamReplies::memberships(const QJsonObject &reply) {
    const QJsonValue list = reply.value(QStringLiteral("memberships"));
    if (!list.isArray())
        return std::nullopt;
    // An element that cannot be read (not an object, a renamed or empty project id) makes the
    // whole list no answer: read as "not a member", it would forget the user's shared projects.
    ProjectRoles roles;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject entry = element.toObject();
        // A missing id becomes an empty one, so a single check below covers both.
        const QString projectId = optionalText(entry, QStringLiteral("projectId")).value_or(QString());
        if (projectId.isEmpty())
            return std::nullopt;
        roles.insert(projectId, role(entry));
    }
    return roles;
}

QList<WaitingInvite> TeamReplies::waitingInvites(const QJsonObject &reply) {
    QList<WaitingInvite> out;
    for (const QJsonObject &e : objects(reply, QStringLiteral("invites")))
        out.append(WaitingInvite{text(e, QStringLiteral("id")), text(e, QStringLiteral("projectName")),
                                 text(e, QStringLiteral("invitedByName")), role(e), time(e, QStringLiteral("expiresAt"))});
    return out;
}

ProjectTeam TeamReplies::team(const QJsonObject &reply) {
    ProjectTeam team;
    const QJsonValue myRole = reply.value(QStringLiteral("myRole"));
    // An absent or null role leaves myRole empty. Going through role() would turn it into some
    // role and lose that difference.
    if (!myRole.isUndefined() && !myRole.isNull())
        team.myRole = role(reply, QStringLiteral("myRole"));
    team.canManage = flag(reply, QStringLiteral("canManage"));
    for (const QJsonObject &e : objects(reply, QStringLiteral("members")))
        team.members.append(ProjectMember{text(e, QStringLiteral("userId")), text(e, QStringLiteral("email")), role(e),
                                          flag(e, QStringLiteral("isYou")), optionalText(e, QStringLiteral("displayName"))});
    // The same key as in waitingInvites(), but with other fields: here the entry names the invited
    // address, there the project and who invited.
    for (const QJsonObject &e : objects(reply, QStringLiteral("invites")))
        team.invites.append(PendingInvite{text(e, QStringLiteral("id")), text(e, QStringLiteral("email")), role(e),
                                          time(e, QStringLiteral("expiresAt"))});
    return team;
}

AcceptedInvite TeamReplies::accepted(const QJsonObject &reply) {
    return AcceptedInvite{text(reply, QStringLiteral("projectName"))};
}

InvitePreview TeamReplies::preview(const QJsonObject &reply) {
    InvitePreview preview;
    preview.state = stateFromName(text(reply, QStringLiteral("state")));
    // For an unknown state the other fields are not read. They keep their defaults, empty names
    // and viewer, and a wrong type in one of them cannot fail the reply.
    if (preview.state == InviteState::unknown)
        return preview;
    preview.projectName = text(reply, QStringLiteral("projectName"));
    preview.invitedByName = text(reply, QStringLiteral("invitedByName"));
    preview.role = role(reply);
    return preview;
}

InviteRecipient TeamReplies::recipient(const QJsonObject &reply) {
    return InviteRecipient{text(reply, QStringLiteral("email")),
                           relationshipFromName(text(reply, QStringLiteral("relationship")))};
}

InviteState TeamReplies::stateFromName(const QString &name) {
    // Built once, on the first call, and only read afterwards. The match is exact, including case:
    // "Pending" gives unknown.
    static const QHash<QString, InviteState> states{{QStringLiteral("pending"), InviteState::pending},
                                                    {QStringLiteral("accepted"), InviteState::accepted},
                                                    {QStringLiteral("revoked"), InviteState::revoked},
                                                    {QStringLiteral("expired"), InviteState::expired}};
    return states.value(name, InviteState::unknown);
}

InviteEmailRelationship TeamReplies::relationshipFromName(const QString &name) {
    static const QHash<QString, InviteEmailRelationship> values{
        {QStringLiteral("primary"), InviteEmailRelationship::primary},
        {QStringLiteral("secondary"), InviteEmailRelationship::secondary},
        {QStringLiteral("available"), InviteEmailRelationship::available}};
    // "used" has no entry of its own, so that name and an unlisted one both end here.
    return values.value(name, InviteEmailRelationship::used);
}

} // namespace tovrin
