#pragma once

#include "features/teams/domain/project_role.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// In declaration order; a name of no state reads as unknown.
enum class InviteState { pending, accepted, revoked, expired, unknown };
// How the invited address relates to the signed-in account; a name of no value reads as used.
enum class InviteEmailRelationship { primary, secondary, available, used };

struct ProjectMember {
    QString userId;
    QString email;
    ProjectRole role = ProjectRole::viewer;
    bool isYou = false;
    std::optional<QString> displayName;

    // The trimmed display name, else the e-mail.
    QString label() const;
    // The e-mail when the label is something else.
    std::optional<QString> secondary() const;
    bool operator==(const ProjectMember &) const = default;
};

struct PendingInvite {
    QString id;
    QString email;
    ProjectRole role = ProjectRole::viewer;
    QDateTime expiresAt;
    bool operator==(const PendingInvite &) const = default;
};

struct WaitingInvite {
    QString id;
    QString projectName;
    QString invitedByName;
    ProjectRole role = ProjectRole::viewer;
    QDateTime expiresAt;
    bool operator==(const WaitingInvite &) const = default;
};

struct ProjectTeam {
    QList<ProjectMember> members;
    QList<PendingInvite> invites;
    std::optional<ProjectRole> myRole;
    bool canManage = false;

    bool isEmpty() const { return members.isEmpty() && invites.isEmpty(); }
    bool operator==(const ProjectTeam &) const = default;
};

struct AcceptedInvite {
    QString projectName;
    bool operator==(const AcceptedInvite &) const = default;
};

struct InvitePreview {
    InviteState state = InviteState::unknown;
    QString projectName;
    QString invitedByName;
    ProjectRole role = ProjectRole::viewer;
    bool operator==(const InvitePreview &) const = default;
};

struct InviteRecipient {
    QString email;
    InviteEmailRelationship relationship = InviteEmailRelationship::used;
    bool operator==(const InviteRecipient &) const = default;
};

// One team call's result: a value, or a sentence for the user; neither for a call without value
// that succeeded.
template <class T>
struct TeamOutcome {
    std::optional<T> value;
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }
};
struct TeamDone {};
using TeamResult = TeamOutcome<TeamDone>;

// Readers of the team replies: lenient defaults for absent values, a wrong JSON type fails the
// reply (ApiFormatError).
class TeamReplies {
public:
    // Nothing for a reply without a "memberships" list: that is no answer.
    static std::optional<ProjectRoles> memberships(const QJsonObject &reply);
    static QList<WaitingInvite> waitingInvites(const QJsonObject &reply);
    static ProjectTeam team(const QJsonObject &reply);
    static AcceptedInvite accepted(const QJsonObject &reply);
    static InvitePreview preview(const QJsonObject &reply);
    static InviteRecipient recipient(const QJsonObject &reply);

    static InviteState stateFromName(const QString &name);
    static InviteEmailRelationship relationshipFromName(const QString &name);

    TeamReplies() = delete;
};

} // namespace tovrin
