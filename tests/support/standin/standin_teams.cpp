/*
 * Answers the routes for sharing a project, inviting people to it and approving its releases, all
 * from state in memory. Every route but the invitation preview passes a wrapper that resolves the
 * account first. A project's first invitation makes it a team, whose homeId names the account
 * whose sync copy holds the shared records; storeFor, notePush, sharedWith and projectOf fit the
 * sharing hooks of StandInSync and steer pushes and pulls by that team. A release request copies
 * the project's approval chain when it is made and moves through those stages as decisions arrive.
 * Until a project is a team, holding its synced record counts as owning it.
 */
#include "support/standin/standin_teams.h"

#include "support/standin/standin_accounts.h"
#include "support/standin/standin_sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace tovrin::test {
namespace {

const QString kTeamsBase = QStringLiteral("/api/v1/tovrin");
// The order is the ranking: viewer 0, contributor 1, maintainer 2, owner 3. Permission checks
// compare these positions, so a role put in at the wrong place changes who may do what.
const QStringList kRoles{QStringLiteral("viewer"), QStringLiteral("contributor"), QStringLiteral("maintainer"),
                         QStringLiteral("owner")};

// An unknown or empty role gives -1. It thereby fails every "at least" comparison with a known
// role, and the handlers use rank(...) < 0 to turn down role names from outside.
int rank(const QString &role) { return int(kRoles.indexOf(role)); }

// Nothing for a body that is no JSON and also for valid JSON that is not an object, such as an
// array; callers answer both alike.
std::optional<QJsonObject> jsonBodyOf(const StandInRequest &request) {
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// 24 random bytes become 32 characters, four for every three bytes, so no padding is due. The URL
// alphabet has "-" and "_" in place of "+" and "/", which lets the token stand as one path segment
// in the invitation routes.
QString newToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

StandInReply signInFirst() { return StandInReply::error(401, QStringLiteral("Sign in first.")); }
// Stands for both a project without a team and one the caller is not in, so the answer does not
// tell the two apart.
StandInReply notAMember() { return StandInReply::error(404, QStringLiteral("That project is not shared with you.")); }

} // namespace

StandInTeams::StandInTeams(StandInServer &server) : m_server(server) { installRoutes(server); }

// A project record is its own project and is known by its clientId; other kinds point to theirs
// with projectId. The result is empty for a record that belongs to no project.
QString StandInTeams::projectOf(const QJsonObject &record) {
    if (record.value(QStringLiteral("kind")).toString() == QLatin1String("project"))
        return record.value(QStringLiteral("clientId")).toString();
    return record.value(QStringLiteral("projectId")).toString();
}

// Knows teams alone: for a project not shared yet it returns nothing even to the account that
// holds it. effectiveRole() covers that case.
std::optional<QString> StandInTeams::roleOf(const QString &userId, const QString &projectId) const {
    const auto team = m_teams.constFind(projectId);
    if (team == m_teams.constEnd() || !team->roles.contains(userId))
        return std::nullopt;
    return team->roles.value(userId);
}

// Picks the account whose copy takes a pushed record, or nothing to refuse it. If account A shares
// a project and B is a contributor, B's record is stored with A, while a viewer's record is
// refused. Deletions get a further check, which relies on notePush having seen the same push
// first.
std::optional<QString> StandInTeams::storeFor(const QString &userId, const QJsonObject &record) const {
    const QString projectId = projectOf(record);
    const auto team = m_teams.constFind(projectId);
    // Records outside any project, and those of projects nobody shares, stay with the account that
    // sent them.
    if (projectId.isEmpty() || team == m_teams.constEnd())
        return userId;
    const std::optional<QString> role = roleOf(userId, projectId);
    if (!role || rank(*role) < rank(QStringLiteral("contributor")))
        return std::nullopt;
    // Deleting the project itself is the owner's, and so is the cascade of such a deletion: the
    // deletions of its records made at the moment of a refused project deletion (noted by
    // notePush, so the order of the records in the push does not matter).
    const QJsonValue deletedAt = record.value(QStringLiteral("deletedAt"));
    // An owner's deletions skip this block and are stored like any other change.
    if (deletedAt.isString() && *role != QLatin1String("owner")) {
        if (record.value(QStringLiteral("kind")).toString() == QLatin1String("project"))
            return std::nullopt;
        const QDateTime at = QDateTime::fromString(deletedAt.toString(), Qt::ISODateWithMs);
        const auto refused = m_refusedProjectDeletions.constFind(userId + u'/' + projectId);
        // secsTo drops the fraction of a second, so a record deleted 1.9 seconds from the refused
        // project deletion still counts as part of it, and one 2 seconds away does not. The
        // caller's other deletions in the project go through.
        if (refused != m_refusedProjectDeletions.constEnd() && at.isValid() && std::abs(refused->secsTo(at)) <= 1)
            return std::nullopt;
    }
    return team->homeId;
}

// Goes through the whole push before its records are judged and notes, per user and project, when
// a project deletion was tried by someone who is not the owner. storeFor reads the note to refuse
// the deletions that came with it.
void StandInTeams::notePush(const QString &userId, const QJsonArray &records) const {
    for (const QJsonValue &entry : records) {
        const QJsonObject record = entry.toObject();
        const QJsonValue deletedAt = record.value(QStringLiteral("deletedAt"));
        if (record.value(QStringLiteral("kind")).toString() != QLatin1String("project") || !deletedAt.isString())
            continue;
        const QString projectId = projectOf(record);
        const std::optional<QString> role = roleOf(userId, projectId);
        // A missing role also differs from "owner", so an outsider's attempt is noted too. Without
        // the team check, deleting one's own unshared project would count as refused, because
        // roleOf finds no role there.
        if (m_teams.contains(projectId) && role != QStringLiteral("owner"))
            m_refusedProjectDeletions.insert(userId + u'/' + projectId,
                                             QDateTime::fromString(deletedAt.toString(), Qt::ISODateWithMs));
    }
}

// Leaves out teams whose records the user's own account keeps, since a pull brings those already
// as the user's own.
QList<QPair<QString, QString>> StandInTeams::sharedWith(const QString &userId) const {
    QList<QPair<QString, QString>> out;
    for (auto it = m_teams.constBegin(); it != m_teams.constEnd(); ++it)
        if (it->homeId != userId && it->roles.contains(userId))
            out.append({it->homeId, it.key()});
    return out;
}

std::optional<QString> StandInTeams::lastToken(const QString &email) const {
    // Trimmed and lower-cased just as invite() does before it files the token, so the caller may
    // write the address in any case.
    const auto it = m_lastTokens.constFind(email.trimmed().toLower());
    if (it == m_lastTokens.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> StandInTeams::lastLink(const QString &email) const {
    const auto token = lastToken(email);
    if (!token)
        return std::nullopt;
    return QStringLiteral("tovrin://invite/") + *token;
}

// An unknown token is ignored. A time in the past makes a pending invitation count as expired from
// the next look, as stateOf() compares with the clock.
void StandInTeams::setInviteExpiry(const QString &token, const QDateTime &expiresAt) {
    if (Invite *i = inviteByToken(token))
        i->expiresAt = expiresAt;
}

// Invitations are filed by id, so finding one by token means walking them all. The pointer leads
// into m_invites and is good for changing the invitation in place, until the container itself
// changes.
StandInTeams::Invite *StandInTeams::inviteByToken(const QString &token) {
    for (Invite &i : m_invites)
        if (i.token == token)
            return &i;
    return nullptr;
}

// Expiry is worked out on each look and not written back, so moving expiresAt forward makes an
// expired invitation pending again. Accepted and revoked ones keep their state past that time.
// Code that asks whether an invitation is open has to go through here and not read the field.
QString StandInTeams::stateOf(const Invite &invite) const {
    if (invite.state == QLatin1String("pending") && invite.expiresAt < QDateTime::currentDateTimeUtc())
        return QStringLiteral("expired");
    return invite.state;
}

QString StandInTeams::nameOf(const QString &userId) {
    const QJsonObject profile = m_server.accounts().profileOf(userId);
    const QString name = profile.value(QStringLiteral("displayName")).toString().trimmed();
    // A display name of nothing but spaces is empty after trimming, and the address is used in its
    // place.
    return name.isEmpty() ? profile.value(QStringLiteral("email")).toString() : name;
}

// Returns the reply to send, or nothing when the caller may go on. People outside the team get
// 404, viewers and contributors 403. A project that is not a team has no roles, so it ends in the
// 404 as well.
std::optional<StandInReply> StandInTeams::refuseUnlessManager(const QString &projectId, const QString &userId) const {
    const std::optional<QString> role = roleOf(userId, projectId);
    if (!role)
        return notAMember();
    if (rank(*role) < rank(QStringLiteral("maintainer")))
        return StandInReply::error(403, QStringLiteral("Only a maintainer or the owner can manage people here."));
    return std::nullopt;
}

void StandInTeams::installRoutes(StandInServer &server) {
    // Wraps a handler so that it runs for a signed-in account and receives its id as second
    // argument; without an account the request ends in 401. The registered function copies `this`
    // and the handler, so nothing of this call's stack is needed once the routes are in place.
    const auto route = [&server, this](const char *method, const char *path, auto handler) {
        // Method, base and path make the route key, for example "GET /api/v1/tovrin/memberships".
        server.addRoute(QLatin1String(method) + u' ' + kTeamsBase + QLatin1String(path), [this, handler](const StandInRequest &r) {
            const std::optional<QString> userId = m_server.accounts().userFor(r);
            if (!userId)
                return signInFirst();
            return handler(r, *userId);
        });
    };

    route("GET", "/memberships", [this](const StandInRequest &, const QString &userId) {
        QJsonArray list;
        // Lists teams alone, so a project the user holds but has not shared does not appear.
        for (auto it = m_teams.constBegin(); it != m_teams.constEnd(); ++it)
            if (it->roles.contains(userId))
                list.append(QJsonObject{{QStringLiteral("projectId"), it.key()}, {QStringLiteral("role"), it->roles.value(userId)}});
        return StandInReply::json({{QStringLiteral("memberships"), list}});
    });

    route("GET", "/invites", [this](const StandInRequest &, const QString &userId) {
        QJsonArray list;
        for (const Invite &i : std::as_const(m_invites)) {
            // The address is resolved to its account instead of being compared as text, so an
            // invitation to another address of the same account is listed too. An address no
            // account has resolves to nothing and is skipped.
            if (stateOf(i) != QLatin1String("pending") || m_server.accounts().ownerOfEmail(i.email) != userId)
                continue;
            list.append(QJsonObject{{QStringLiteral("id"), i.id},
                                    {QStringLiteral("projectName"), i.projectName},
                                    {QStringLiteral("invitedByName"), i.invitedByName},
                                    {QStringLiteral("role"), i.role},
                                    {QStringLiteral("expiresAt"), i.expiresAt.toString(Qt::ISODateWithMs)}});
        }
        return StandInReply::json({{QStringLiteral("invites"), list}});
    });

    route("POST", "/invites/accept", [this](const StandInRequest &r, const QString &userId) {
        const auto body = jsonBodyOf(r);
        if (!body || !body->value(QStringLiteral("token")).isString())
            return StandInReply::error(400, QStringLiteral("Expected {\"token\": ...}."));
        // The token alone is enough here: the account that accepts need not have the invited
        // address. That differs from the route by id below, which looks up whose address it is.
        Invite *i = inviteByToken(body->value(QStringLiteral("token")).toString());
        if (!i)
            return StandInReply::error(404, QStringLiteral("That invitation does not exist."));
        return accept(*i, userId);
    });

    route("POST", "/invites/:inviteId/accept", [this](const StandInRequest &r, const QString &userId) {
        auto it = m_invites.find(r.params.value(QStringLiteral("inviteId")));
        // Someone else's invitation gets the same 404 as one that does not exist.
        if (it == m_invites.end() || m_server.accounts().ownerOfEmail(it->email) != userId)
            return StandInReply::error(404, QStringLiteral("That invitation does not exist."));
        return accept(*it, userId);
    });

    route("GET", "/invites/:token/recipient", [this](const StandInRequest &r, const QString &userId) {
        Invite *i = inviteByToken(r.params.value(QStringLiteral("token")));
        if (!i)
            return StandInReply::error(404, QStringLiteral("That invitation does not exist."));
        const QJsonObject profile = m_server.accounts().profileOf(userId);
        // "available" stays when no account has the invited address. "primary" means it is the
        // address in the caller's profile, "secondary" that it otherwise resolves to the caller's
        // account, and "used" that it belongs to someone else.
        QString relationship = QStringLiteral("available");
        if (profile.value(QStringLiteral("email")).toString() == i->email)
            relationship = QStringLiteral("primary");
        else if (const auto owner = m_server.accounts().ownerOfEmail(i->email))
            relationship = *owner == userId ? QStringLiteral("secondary") : QStringLiteral("used");
        return StandInReply::json({{QStringLiteral("email"), i->email}, {QStringLiteral("relationship"), relationship}});
    });

    // The preview needs no account.
    server.addRoute(QStringLiteral("GET ") + kTeamsBase + QStringLiteral("/invites/:token"), [this](const StandInRequest &r) {
        Invite *i = inviteByToken(r.params.value(QStringLiteral("token")));
        if (!i)
            return StandInReply::error(404, QStringLiteral("That invitation does not exist."));
        // Tells the state whatever it is, unlike the list of invitations, which leaves out those
        // no longer pending; a revoked or expired link can thus say so.
        return StandInReply::json({{QStringLiteral("state"), stateOf(*i)},
                                   {QStringLiteral("projectName"), i->projectName},
                                   {QStringLiteral("invitedByName"), i->invitedByName},
                                   {QStringLiteral("role"), i->role}});
    });

    route("GET", "/projects/:projectId/members", [this](const StandInRequest &r, const QString &userId) {
        return members(r.params.value(QStringLiteral("projectId")), userId);
    });

    route("POST", "/projects/:projectId/invites", [this](const StandInRequest &r, const QString &userId) {
        return invite(r, userId);
    });

    route("DELETE", "/projects/:projectId/invites/:inviteId", [this](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        if (auto refused = refuseUnlessManager(projectId, userId))
            return *refused;
        auto it = m_invites.find(r.params.value(QStringLiteral("inviteId")));
        // The project is compared as well, because the right to manage was checked for the project
        // in the path. Without it a manager of one project could revoke another project's
        // invitation by its id.
        if (it == m_invites.end() || it->projectId != projectId)
            return StandInReply::error(404, QStringLiteral("That invitation does not exist."));
        // The invitation stays filed with its new state, so its token is still found and accept()
        // can answer that it is revoked.
        it->state = QStringLiteral("revoked");
        return StandInReply::json({});
    });

    route("DELETE", "/projects/:projectId/members/:userId", [this](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        const QString target = r.params.value(QStringLiteral("userId"));
        // Has to come before the m_teams[projectId] below, which would otherwise add an empty team
        // for an unknown id. The manager check does not cover this, as it is skipped for someone
        // who leaves.
        if (!m_teams.contains(projectId))
            return notAMember();
        // Anyone may leave; removing others needs a manager.
        if (target != userId)
            if (auto refused = refuseUnlessManager(projectId, userId))
                return *refused;
        Team &team = m_teams[projectId];
        if (!team.roles.contains(target))
            return StandInReply::error(404, QStringLiteral("They are not on this project."));
        // Holds for an owner who wants to leave as well, so a team does not lose its owner on this
        // route.
        if (team.roles.value(target) == QLatin1String("owner"))
            return StandInReply::error(409, QStringLiteral("The owner cannot be removed. Hand the project on first."));
        team.roles.remove(target);
        return StandInReply::json({});
    });

    route("POST", "/projects/:projectId/transfer/:userId", [this](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        const QString target = r.params.value(QStringLiteral("userId"));
        if (!m_teams.contains(projectId))
            return notAMember();
        // An outsider has no role, which also differs from "owner", and so gets this 403 and not a
        // 404.
        if (roleOf(userId, projectId) != QStringLiteral("owner"))
            return StandInReply::error(403, QStringLiteral("Only the owner can hand the project on."));
        Team &team = m_teams[projectId];
        // Handing on to oneself is turned down here because the two inserts below would write the
        // same entry twice, ending in "maintainer" and leaving the team without an owner.
        if (!team.roles.contains(target) || target == userId)
            return StandInReply::error(404, QStringLiteral("They are not on this project."));
        team.roles.insert(target, QStringLiteral("owner"));
        team.roles.insert(userId, QStringLiteral("maintainer"));
        // The records go with the project: the new owner's copy holds them from now on.
        if (team.homeId != target) {
            // Runs while homeId still names the old account, which is where the records are taken
            // from. moveRecords gives them new numbers, so members pull them again, and storeFor
            // sends later pushes to the new owner's copy once homeId has changed.
            m_server.sync().moveRecords(team.homeId, target,
                                        [projectId](const QJsonObject &record) { return projectOf(record) == projectId; });
            team.homeId = target;
        }
        return StandInReply::json({});
    });

    route("PATCH", "/projects/:projectId/members/:userId", [this](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        const QString target = r.params.value(QStringLiteral("userId"));
        if (!m_teams.contains(projectId))
            return notAMember();
        if (auto refused = refuseUnlessManager(projectId, userId))
            return *refused;
        const auto body = jsonBodyOf(r);
        const QString role = body ? body->value(QStringLiteral("role")).toString() : QString();
        // A missing body or role arrives as an empty string with rank -1 and gets the same 422 as
        // an unknown role. "owner" is a known role but is passed on through the transfer route
        // alone.
        if (rank(role) < 0 || role == QLatin1String("owner"))
            return StandInReply::error(422, QStringLiteral("Choose viewer, contributor or maintainer."));
        Team &team = m_teams[projectId];
        if (!team.roles.contains(target))
            return StandInReply::error(404, QStringLiteral("They are not on this project."));
        if (team.roles.value(target) == QLatin1String("owner"))
            return StandInReply::error(409, QStringLiteral("The owner's role changes only by handing the project on."));
        team.roles.insert(target, role);
        return StandInReply::json({});
    });

    // `route` is a lambda that takes any handler type, while installApprovalRoutes expects one
    // fixed signature, so this adapter sits between them. Capturing `route` by reference is enough
    // as long as the adapter is called within installApprovalRoutes and not kept.
    installApprovalRoutes([&route](const char *method, const char *path,
                                   std::function<StandInReply(const StandInRequest &, const QString &)> handler) {
        route(method, path, std::move(handler));
    });
}

// Checks address and role, makes the project a team if it is not one yet, then files a pending
// invitation under its id and hands its link to the sink. Address and role come first so that a
// request turned down for them does not create a team.
StandInReply StandInTeams::invite(const StandInRequest &request, const QString &userId) {
    const QString projectId = request.params.value(QStringLiteral("projectId"));
    const auto body = jsonBodyOf(request);
    if (!body)
        return StandInReply::error(400, QStringLiteral("Expected {\"email\", \"role\", \"projectName\"}."));
    // One spelling for the address matters later: m_lastTokens is keyed by it, and the recipient
    // route compares it with the profile's address as text.
    const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString role = body->value(QStringLiteral("role")).toString();
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s.]+\\.[^@\\s]+$"));
    if (!address.match(email).hasMatch())
        return StandInReply::error(422, QStringLiteral("That does not look like an email."));
    if (rank(role) < 0 || role == QLatin1String("owner"))
        return StandInReply::error(422, QStringLiteral("Choose viewer, contributor or maintainer."));
    if (!m_teams.contains(projectId)) {
        // Only the account that synced the project may start sharing it.
        if (!m_server.sync().record(userId, QStringLiteral("project"), projectId))
            return StandInReply::error(404, QStringLiteral("That project is not on your account."));
        Team team;
        // The account that starts the sharing becomes both the owner and the home of the records.
        // These two go together, and the transfer route moves both.
        team.homeId = userId;
        team.roles.insert(userId, QStringLiteral("owner"));
        const auto record = m_server.sync().record(userId, QStringLiteral("project"), projectId);
        // The record was found just above, so it can be read without another check. The name is
        // empty if the record's data has none.
        team.projectName = record->value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString();
        m_teams.insert(projectId, team);
    } else if (auto refused = refuseUnlessManager(projectId, userId)) {
        return *refused;
    }
    // An address that no account has passes this test, so people can be invited before they have
    // an account.
    if (m_server.accounts().ownerOfEmail(email) == userId)
        return StandInReply::error(409, QStringLiteral("That address is already yours."));
    // The server's own name for the project, not the one the client sent.
    Invite invite;
    // The id serves the routes that list, revoke or accept an invitation from inside the program,
    // while the token is the part that goes into the link.
    invite.id = QStringLiteral("inv-%1").arg(++m_nextInvite);
    invite.token = newToken();
    invite.projectId = projectId;
    invite.projectName = m_teams.value(projectId).projectName;
    // The client's name is used just when the synced project had none.
    if (invite.projectName.isEmpty())
        invite.projectName = body->value(QStringLiteral("projectName")).toString();
    invite.email = email;
    invite.role = role;
    invite.invitedByName = nameOf(userId);
    invite.expiresAt = QDateTime::currentDateTimeUtc().addDays(kInviteLifetimeDays);
    m_invites.insert(invite.id, invite);
    // A further invitation to the same address replaces the token remembered here; the earlier
    // invitation stays in m_invites and can still be accepted.
    m_lastTokens.insert(email, invite.token);
    if (m_linkSink)
        m_linkSink(email, QStringLiteral("tovrin://invite/") + invite.token);
    // The reply carries the id but not the token, which can be had from the link sink, lastToken()
    // or lastLink().
    return StandInReply::json({{QStringLiteral("id"), invite.id}}, 201);
}

// Both accept routes end here once they have found the invitation. Anything but a pending one is
// answered 409, so an invitation works once.
StandInReply StandInTeams::accept(Invite &invite, const QString &userId) {
    const QString state = stateOf(invite);
    // "revoked" and "expired" complete the sentence as they are; "accepted" is put as "already
    // used".
    if (state != QLatin1String("pending"))
        return StandInReply::error(409, QStringLiteral("This invitation is %1.").arg(state == QLatin1String("accepted") ? QStringLiteral("already used") : state));
    Team &team = m_teams[invite.projectId];
    // An owner who opens an invitation to their own project stays owner. Another member's role is
    // replaced by the invited one, so a viewer invited again as contributor becomes a contributor.
    if (team.roles.value(userId) != QLatin1String("owner"))
        team.roles.insert(userId, invite.role);
    invite.state = QStringLiteral("accepted");
    return StandInReply::json({{QStringLiteral("projectName"), invite.projectName}});
}

StandInReply StandInTeams::members(const QString &projectId, const QString &userId) {
    const std::optional<QString> myRole = roleOf(userId, projectId);
    // No role can mean two things: the project has no team yet, or the caller is outside it. A
    // caller who holds the record of a project without a team gets an empty list with canManage
    // true and a null role; the rest get 404.
    if (!myRole) {
        // The caller's own project, not shared yet: just them, and theirs to share.
        if (!m_teams.contains(projectId) && m_server.sync().record(userId, QStringLiteral("project"), projectId))
            return StandInReply::json({{QStringLiteral("members"), QJsonArray()},
                                       {QStringLiteral("invites"), QJsonArray()},
                                       {QStringLiteral("myRole"), QJsonValue::Null},
                                       {QStringLiteral("canManage"), true}});
        return notAMember();
    }
    const bool manager = rank(*myRole) >= rank(QStringLiteral("maintainer"));
    // Highest role first, then by address.
    QList<QJsonObject> listed;
    const Team team = m_teams.value(projectId);
    for (auto it = team.roles.constBegin(); it != team.roles.constEnd(); ++it) {
        const QJsonObject profile = m_server.accounts().profileOf(it.key());
        QJsonObject member{{QStringLiteral("userId"), it.key()},
                           {QStringLiteral("email"), profile.value(QStringLiteral("email"))},
                           {QStringLiteral("role"), it.value()},
                           {QStringLiteral("isYou"), it.key() == userId}};
        // The key is left out, and not sent empty, when the profile has no display name.
        if (profile.contains(QStringLiteral("displayName")))
            member.insert(QStringLiteral("displayName"), profile.value(QStringLiteral("displayName")));
        listed.append(member);
    }
    std::sort(listed.begin(), listed.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const int ra = rank(a.value(QStringLiteral("role")).toString()), rb = rank(b.value(QStringLiteral("role")).toString());
        return ra != rb ? ra > rb : a.value(QStringLiteral("email")).toString() < b.value(QStringLiteral("email")).toString();
    });
    QJsonArray members;
    for (const QJsonObject &m : listed)
        members.append(m);
    QJsonArray invites;
    // Members who cannot manage get the "invites" key with an empty list, whatever is pending.
    for (const Invite &i : std::as_const(m_invites))
        if (manager && i.projectId == projectId && stateOf(i) == QLatin1String("pending"))
            invites.append(QJsonObject{{QStringLiteral("id"), i.id},
                                       {QStringLiteral("email"), i.email},
                                       {QStringLiteral("role"), i.role},
                                       {QStringLiteral("expiresAt"), i.expiresAt.toString(Qt::ISODateWithMs)}});
    return StandInReply::json({{QStringLiteral("members"), members},
                               {QStringLiteral("invites"), invites},
                               {QStringLiteral("myRole"), *myRole},
                               {QStringLiteral("canManage"), manager}});
}

// The role that counts for approvals. Once a team exists it alone decides, and holding the
// project's record no longer matters; before that, the account with the record acts as owner.
std::optional<QString> StandInTeams::effectiveRole(const QString &userId, const QString &projectId) const {
    if (m_teams.contains(projectId))
        return roleOf(userId, projectId);
    if (m_server.sync().record(userId, QStringLiteral("project"), projectId))
        return QStringLiteral("owner");
    return std::nullopt;
}

// An empty list means the project is not shared, which eligible() takes as its sign to fall back
// on the requester.
QStringList StandInTeams::membersOf(const QString &projectId) const {
    if (!m_teams.contains(projectId))
        return {};
    return m_teams.value(projectId).roles.keys();
}

// Who may decide on a stage, judged by today's members and roles and not by those at the time of
// the request. The requester is left out, so nobody can approve their own release. In a project
// without a team the requester is the one candidate, which leaves the list empty.
QStringList StandInTeams::eligible(const Request &request, int stageIndex) const {
    QStringList out;
    // The index equals the number of stages once the last stage is done, so this guards the access
    // below.
    if (stageIndex < 0 || stageIndex >= request.stages.size())
        return out;
    const Stage &stage = request.stages[stageIndex];
    QStringList candidates = membersOf(request.projectId);
    if (candidates.isEmpty())
        candidates = {request.requestedBy};
    for (const QString &userId : candidates) {
        if (userId == request.requestedBy)
            continue;
        const QString role = effectiveRole(userId, request.projectId).value_or(QString());
        // A "people" stage names its approvers, but they are drawn from the members, so someone
        // who has left the project no longer fits. For other stages a minimum of "contributor"
        // lets in contributors, maintainers and the owner.
        const bool fits = stage.kind == QLatin1String("people") ? stage.userIds.contains(userId)
                                                                : rank(role) >= rank(stage.minimumRole);
        if (fits && !role.isEmpty())
            out.append(userId);
    }
    return out;
}

// Each match adds 1. Rejections and the approvals of other stages do not count.
int StandInTeams::approvalsOn(const Request &request, int stageIndex) const {
    int n = 0;
    for (const Decision &d : request.decisions)
        n += d.stageIndex == stageIndex && d.verdict == QLatin1String("approve");
    return n;
}

// True while the request is pending, the user is eligible for the current stage and has not
// decided on it yet. Someone who approved an earlier stage can decide again on a later one.
bool StandInTeams::canDecide(const Request &request, const QString &userId) const {
    if (request.status != QLatin1String("pending") || !eligible(request, request.currentStage).contains(userId))
        return false;
    for (const Decision &d : request.decisions)
        if (d.stageIndex == request.currentStage && d.userId == userId)
            return false;
    return true;
}

QJsonObject StandInTeams::person(const QString &userId) {
    const QJsonObject profile = m_server.accounts().profileOf(userId);
    QJsonObject p{{QStringLiteral("userId"), userId}, {QStringLiteral("email"), profile.value(QStringLiteral("email"))}};
    if (profile.value(QStringLiteral("displayName")).isString())
        p.insert(QStringLiteral("displayName"), profile.value(QStringLiteral("displayName")));
    return p;
}

QJsonObject StandInTeams::stageJson(const Stage &stage, int index) const {
    QJsonObject o{{QStringLiteral("index"), index},
                  {QStringLiteral("name"), stage.name},
                  {QStringLiteral("kind"), stage.kind},
                  {QStringLiteral("required"), stage.required}};
    if (stage.kind == QLatin1String("people"))
        o.insert(QStringLiteral("userIds"), QJsonArray::fromStringList(stage.userIds));
    else
        o.insert(QStringLiteral("minimumRole"), stage.minimumRole);
    return o;
}

// Finds people who could approve more than one stage, by asking eligible() about a request made up
// for the purpose. If stage 0 wants a maintainer and stage 1 names B, who is a maintainer, B is
// counted twice and listed; another maintainer is counted once and is not. `except` takes the
// requester's place and is left out.
QJsonArray StandInTeams::sharedApprovers(const QList<Stage> &stages, const QString &projectId, const QString &except) {
    Request probe;
    probe.projectId = projectId;
    probe.requestedBy = except;
    probe.stages = stages;
    QHash<QString, int> steps;
    for (int i = 0; i < stages.size(); ++i)
        for (const QString &userId : eligible(probe, i))
            ++steps[userId];
    QJsonArray out;
    for (auto it = steps.constBegin(); it != steps.constEnd(); ++it)
        if (it.value() > 1)
            out.append(person(it.key()));
    return out;
}

// Builds the request as one user sees it: canDecide and canCancel depend on userId, the rest does
// not. The stages are those copied into the request, but who is still waited for follows from the
// current roles.
QJsonObject StandInTeams::requestJson(const Request &r, const QString &userId) {
    const bool pending = r.status == QLatin1String("pending");
    QJsonArray stages;
    for (int i = 0; i < r.stages.size(); ++i) {
        QJsonArray approvedBy;
        for (const Decision &d : r.decisions)
            if (d.stageIndex == i && d.verdict == QLatin1String("approve"))
                approvedBy.append(person(d.userId));
        // With three stages and currentStage 1, a pending request shows done, current, waiting.
        // Rejected at that point it shows done, waiting, waiting, and once approved all three are
        // done.
        const QString state = i < r.currentStage || r.status == QLatin1String("approved") ? QStringLiteral("done")
                              : i == r.currentStage && pending                            ? QStringLiteral("current")
                                                                                          : QStringLiteral("waiting");
        stages.append(QJsonObject{{QStringLiteral("index"), i},
                                  {QStringLiteral("name"), r.stages[i].name},
                                  {QStringLiteral("description"), QString()},
                                  {QStringLiteral("required"), r.stages[i].required},
                                  {QStringLiteral("state"), state},
                                  {QStringLiteral("approvedBy"), approvedBy}});
    }
    QJsonArray pendingOn;
    int stillNeeded = 0;
    // The bound is tested before r.stages is indexed; a request that is no longer pending waits on
    // nobody and needs nothing.
    if (pending && r.currentStage < r.stages.size()) {
        for (const QString &u : eligible(r, r.currentStage)) {
            bool decided = false;
            for (const Decision &d : r.decisions)
                decided = decided || (d.stageIndex == r.currentStage && d.userId == u);
            if (!decided)
                pendingOn.append(person(u));
        }
        // Compared with pendingOn for "stalled": with 3 approvals required and 1 given, 2 are
        // still needed, so a single person left to decide means the stage cannot be completed with
        // the present members.
        stillNeeded = r.stages[r.currentStage].required - approvalsOn(r, r.currentStage);
    }
    QJsonArray decisions;
    for (const Decision &d : r.decisions) {
        QJsonObject o{{QStringLiteral("person"), person(d.userId)},
                      {QStringLiteral("verdict"), d.verdict},
                      {QStringLiteral("decidedAt"), d.decidedAt.toString(Qt::ISODateWithMs)},
                      {QStringLiteral("stageIndex"), d.stageIndex}};
        if (!d.reason.isEmpty())
            o.insert(QStringLiteral("reason"), d.reason);
        decisions.append(o);
    }
    const std::optional<QString> role = effectiveRole(userId, r.projectId);
    // currentStage may lie past the last stage, so "approvals" and "required" index the stages
    // just when this holds. For a request that is no longer pending they are 0 and currentStage is
    // -1.
    const bool inStages = r.currentStage < r.stages.size();
    return QJsonObject{
        {QStringLiteral("id"), r.id},
        {QStringLiteral("projectId"), r.projectId},
        {QStringLiteral("versionId"), r.versionId},
        {QStringLiteral("versionName"), r.versionName},
        {QStringLiteral("projectName"), r.projectName},
        {QStringLiteral("releaseNotes"), r.releaseNotes},
        {QStringLiteral("requestedBy"), person(r.requestedBy)},
        {QStringLiteral("requestedAt"), r.requestedAt.toString(Qt::ISODateWithMs)},
        {QStringLiteral("status"), r.status},
        {QStringLiteral("currentStage"), pending ? r.currentStage : -1},
        {QStringLiteral("approvals"), pending && inStages ? approvalsOn(r, r.currentStage) : 0},
        {QStringLiteral("required"), pending && inStages ? r.stages[r.currentStage].required : 0},
        {QStringLiteral("stages"), stages},
        {QStringLiteral("pendingOn"), pendingOn},
        {QStringLiteral("decisions"), decisions},
        {QStringLiteral("sharedApprovers"), sharedApprovers(r.stages, r.projectId, r.requestedBy)},
        {QStringLiteral("stalled"), pending && pendingOn.size() < stillNeeded},
        {QStringLiteral("canDecide"), canDecide(r, userId)},
        {QStringLiteral("canCancel"), pending && (r.requestedBy == userId || rank(role.value_or(QString())) >= rank(QStringLiteral("maintainer")))},
        {QStringLiteral("decidedAt"), r.decidedAt.isValid() ? QJsonValue(r.decidedAt.toString(Qt::ISODateWithMs)) : QJsonValue()},
    };
}

void StandInTeams::installApprovalRoutes(
    const std::function<void(const char *, const char *, std::function<StandInReply(const StandInRequest &, const QString &)>)> &route) {
    // The answer of both chain routes, so that setting a chain returns just what reading it would.
    // It is a local, so the handlers capture it by value to outlive this call.
    const auto chainReply = [this](const QString &projectId, const QString &userId) {
        QJsonArray stages;
        const QList<Stage> chain = m_chains.value(projectId);
        for (int i = 0; i < chain.size(); ++i)
            stages.append(stageJson(chain[i], i));
        const QString role = effectiveRole(userId, projectId).value_or(QString());
        return StandInReply::json({{QStringLiteral("stages"), stages},
                                   {QStringLiteral("canConfigure"), rank(role) >= rank(QStringLiteral("maintainer"))},
                                   {QStringLiteral("sharedApprovers"), sharedApprovers(chain, projectId, QString())}});
    };

    route("GET", "/projects/:projectId/approval-chain", [this, chainReply](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        // effectiveRole is used here instead of roleOf so that the holder of an unshared project
        // can work with its chain as well.
        if (!effectiveRole(userId, projectId))
            return notAMember();
        return chainReply(projectId, userId);
    });

    route("PUT", "/projects/:projectId/approval-chain", [this, chainReply](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        const std::optional<QString> role = effectiveRole(userId, projectId);
        if (!role)
            return notAMember();
        if (rank(*role) < rank(QStringLiteral("maintainer")))
            return StandInReply::error(403, QStringLiteral("Only a maintainer or the owner can set the approval steps."));
        const auto body = jsonBodyOf(r);
        if (!body || !body->value(QStringLiteral("stages")).isArray())
            return StandInReply::error(400, QStringLiteral("Expected {\"stages\": [...]}."));
        const QJsonArray list = body->value(QStringLiteral("stages")).toArray();
        // The stages are gathered in a local list and stored after the loop, so a fault in the
        // last one leaves the project's present chain as it was.
        if (list.size() > 8)
            return StandInReply::error(422, QStringLiteral("A chain has at most 8 steps."));
        QList<Stage> chain;
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            Stage s;
            s.name = o.value(QStringLiteral("name")).toString().trimmed().left(60);
            // The number is the stage's position: a nameless third stage becomes "Stage 3".
            if (s.name.isEmpty())
                s.name = QStringLiteral("Stage %1").arg(chain.size() + 1);
            s.kind = o.value(QStringLiteral("kind")).toString();
            // A value that is missing, no number or not whole becomes 0 and is turned down by the
            // check below.
            s.required = o.value(QStringLiteral("required")).toInt(0);
            if ((s.kind != QLatin1String("role") && s.kind != QLatin1String("people")) || s.required < 1)
                return StandInReply::error(422, QStringLiteral("Each step needs a kind and at least one approval."));
            if (s.kind == QLatin1String("role")) {
                s.minimumRole = o.value(QStringLiteral("minimumRole")).toString();
                if (rank(s.minimumRole) < 0)
                    return StandInReply::error(422, QStringLiteral("A role step names viewer, contributor, maintainer or owner."));
            } else {
                // The ids are not compared with the members here; eligible() does that whenever
                // the stage is looked at, so a person may be named before joining.
                for (const QJsonValue &id : o.value(QStringLiteral("userIds")).toArray())
                    s.userIds.append(id.toString());
            }
            chain.append(s);
        }
        // Applies to requests made from now on, as an open request works from its own copy. An
        // empty list is accepted and means that new requests need no approval.
        m_chains.insert(projectId, chain);
        return chainReply(projectId, userId);
    });

    route("GET", "/projects/:projectId/releases", [this](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        if (!effectiveRole(userId, projectId))
            return notAMember();
        QJsonArray list;
        // New requests are put in front, so the list runs from the newest to the oldest.
        for (const Request &request : std::as_const(m_requests))
            if (request.projectId == projectId)
                list.append(requestJson(request, userId));
        return StandInReply::json({{QStringLiteral("approvals"), list}});
    });

    route("POST", "/projects/:projectId/releases", [this](const StandInRequest &r, const QString &userId) {
        const QString projectId = r.params.value(QStringLiteral("projectId"));
        const std::optional<QString> role = effectiveRole(userId, projectId);
        if (!role)
            return notAMember();
        if (rank(*role) < rank(QStringLiteral("contributor")))
            return StandInReply::error(403, QStringLiteral("Viewers cannot put a version up for approval."));
        const auto body = jsonBodyOf(r);
        const QString notes = body ? body->value(QStringLiteral("releaseNotes")).toString().trimmed() : QString();
        // The notes are measured after trimming, so notes of spaces alone count as missing, and
        // exactly 20,000 characters still pass.
        if (!body || body->value(QStringLiteral("versionId")).toString().isEmpty() || notes.isEmpty() || notes.size() > 20000)
            return StandInReply::error(422, QStringLiteral("A request needs a version and release notes of at most 20,000 characters."));
        Request request;
        request.id = QStringLiteral("rel-%1").arg(++m_nextRequest);
        request.projectId = projectId;
        request.versionId = body->value(QStringLiteral("versionId")).toString();
        request.versionName = body->value(QStringLiteral("versionName")).toString();
        request.projectName = m_teams.value(projectId).projectName;
        if (request.projectName.isEmpty())
            request.projectName = body->value(QStringLiteral("projectName")).toString();
        request.releaseNotes = notes;
        request.requestedBy = userId;
        request.requestedAt = QDateTime::currentDateTimeUtc();
        // A copy, so that changing the chain later does not move the stages under a request that
        // is being decided.
        request.stages = m_chains.value(projectId);
        // With no stages there is nobody to wait for: the request is approved on the spot, with
        // the time of asking as its time of decision.
        if (request.stages.isEmpty()) {
            request.status = QStringLiteral("approved");
            request.decidedAt = request.requestedAt;
        }
        // A new request replaces the version's open one.
        for (Request &older : m_requests)
            if (older.projectId == projectId && older.versionId == request.versionId && older.status == QLatin1String("pending")) {
                // Happens also when the new request was approved at once, so an older one for that
                // version does not stay open beside it. Both share one moment: the old request's
                // decision time is the new one's request time.
                older.status = QStringLiteral("cancelled");
                older.decidedAt = request.requestedAt;
            }
        // Added after the loop above, which would otherwise find the new request pending for the
        // same version and cancel it.
        m_requests.prepend(request);
        return StandInReply::json(requestJson(request, userId), 201);
    });

    route("GET", "/releases/pending", [this](const StandInRequest &, const QString &userId) {
        QJsonArray list;
        // Runs over the requests of all projects; canDecide already leaves out those the user has
        // no part in.
        for (const Request &request : std::as_const(m_requests))
            if (canDecide(request, userId))
                list.append(requestJson(request, userId));
        return StandInReply::json({{QStringLiteral("approvals"), list}});
    });

    // Returns a pointer into m_requests so that handlers can change the request in place. It holds
    // until the list changes, so it is looked up anew for every call and not kept.
    const auto find = [this](const QString &id) -> Request * {
        for (Request &request : m_requests)
            if (request.id == id)
                return &request;
        return nullptr;
    };

    route("GET", "/releases/:id", [this, find](const StandInRequest &r, const QString &userId) {
        Request *request = find(r.params.value(QStringLiteral("id")));
        // A request in a project the caller has no role in gets the same answer as an unknown id.
        if (!request || !effectiveRole(userId, request->projectId))
            return StandInReply::error(404, QStringLiteral("That release request does not exist."));
        return StandInReply::json(requestJson(*request, userId));
    });

    route("DELETE", "/releases/:id", [this, find](const StandInRequest &r, const QString &userId) {
        Request *request = find(r.params.value(QStringLiteral("id")));
        if (!request || !effectiveRole(userId, request->projectId))
            return StandInReply::error(404, QStringLiteral("That release request does not exist."));
        // Reads the flag the client is shown, which keeps the rule for withdrawing in one place,
        // in requestJson. The flag is false for a decided request and for a caller without the
        // right, so the status then picks between 409 and 403.
        if (!requestJson(*request, userId).value(QStringLiteral("canCancel")).toBool())
            return request->status == QLatin1String("pending")
                       ? StandInReply::error(403, QStringLiteral("Only who asked, a maintainer or the owner can withdraw it."))
                       : StandInReply::error(409, QStringLiteral("This request is already decided."));
        request->status = QStringLiteral("cancelled");
        request->decidedAt = QDateTime::currentDateTimeUtc();
        return StandInReply::json({});
    });

    route("POST", "/releases/:id/decision", [this, find](const StandInRequest &r, const QString &userId) {
        Request *request = find(r.params.value(QStringLiteral("id")));
        if (!request || !effectiveRole(userId, request->projectId))
            return StandInReply::error(404, QStringLiteral("That release request does not exist."));
        // Besides the right to decide, this makes sure that the request is pending and
        // currentStage is within the chain, on which the indexing further down relies.
        if (!canDecide(*request, userId))
            return StandInReply::error(403, QStringLiteral("This step does not wait on you."));
        const auto body = jsonBodyOf(r);
        const QString verdict = body ? body->value(QStringLiteral("verdict")).toString() : QString();
        const QString reason = body ? body->value(QStringLiteral("reason")).toString().trimmed() : QString();
        if (verdict != QLatin1String("approve") && verdict != QLatin1String("reject"))
            return StandInReply::error(422, QStringLiteral("Approve or reject."));
        // A rejection needs a reason of 1 to 1000 characters after trimming; with an approval it
        // is optional and stored as sent, apart from the trimming.
        if (verdict == QLatin1String("reject") && (reason.isEmpty() || reason.size() > 1000))
            return StandInReply::error(422, QStringLiteral("Say why you are rejecting this release"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Has to come before the count below, which reads the decisions: with 2 approvals
        // required, the second one completes the stage just because it is already in the list.
        request->decisions.append({userId, verdict, reason, request->currentStage, now});
        if (verdict == QLatin1String("reject")) {
            // One rejection ends the request.
            request->status = QStringLiteral("rejected");
            request->decidedAt = now;
        } else if (approvalsOn(*request, request->currentStage) >= request->stages[request->currentStage].required) {
            // In a chain of two stages, completing the first moves the index from 0 to 1 and the
            // request stays pending. Completing the second makes it 2, equal to the number of
            // stages, and the request is approved.
            ++request->currentStage;
            if (request->currentStage >= request->stages.size()) {
                request->status = QStringLiteral("approved");
                request->decidedAt = now;
            }
        }
        return StandInReply::json(requestJson(*request, userId));
    });
}

} // namespace tovrin::test
