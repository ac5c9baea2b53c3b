#pragma once

#include "support/standin/standin_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <functional>
#include <optional>

namespace tovrin::test {

// The sharing routes of the stand-in server, in memory: project teams with four roles,
// invitations by token (seven days), members, role changes, removal and hand-over. The server
// decides every right from its own teams: managing people needs a maintainer, handing over the
// owner; a project without a team may be shared by the account that synced it. It also rules
// on synced records of shared projects (sharing()): a viewer's record is refused one by one,
// and the records of a shared project live in one copy that every member pulls. Routes that
// name a project without a team answer 404 and create nothing.
class StandInTeams {
public:
    static constexpr int kInviteLifetimeDays = 7;

    explicit StandInTeams(StandInServer &server);

    // Where invitation links go: (address, "tovrin://invite/<token>").
    using LinkSink = std::function<void(const QString &email, const QString &link)>;
    void setLinkSink(LinkSink sink) { m_linkSink = std::move(sink); }
    std::optional<QString> lastLink(const QString &email) const;
    std::optional<QString> lastToken(const QString &email) const;

    // The account's role on the project ("viewer" … "owner"), nothing when not a member.
    std::optional<QString> roleOf(const QString &userId, const QString &projectId) const;
    // Moves an invitation's end, for tests of expired invitations.
    void setInviteExpiry(const QString &token, const QDateTime &expiresAt);

    // The sync's questions: where a pushed record is kept (nothing: refused), and which shared
    // projects (keeping account, project id) a user also pulls.
    std::optional<QString> storeFor(const QString &userId, const QJsonObject &record) const;
    QList<QPair<QString, QString>> sharedWith(const QString &userId) const;
    // Notes the project deletions of a push that are refused, before any record of it is judged.
    void notePush(const QString &userId, const QJsonArray &records) const;
    // The project a synced record belongs to; empty for records of no project.
    static QString projectOf(const QJsonObject &record);

private:
    struct Team {
        // The account whose copy holds the project's records (who shared it first).
        QString homeId;
        QString projectName;
        QMap<QString, QString> roles; // userId -> role name
    };
    struct Invite {
        QString id;
        QString token;
        QString projectId;
        QString projectName;
        QString email;
        QString role;
        QString invitedByName;
        QDateTime expiresAt;
        QString state = QStringLiteral("pending");
    };

    // Release approvals (see README.md for the rules this stand-in chose).
    struct Stage {
        QString name;
        QString kind; // "role" or "people"
        int required = 1;
        QString minimumRole;
        QStringList userIds;
    };
    struct Decision {
        QString userId;
        QString verdict;
        QString reason;
        int stageIndex = 0;
        QDateTime decidedAt;
    };
    struct Request {
        QString id;
        QString projectId;
        QString versionId;
        QString versionName;
        QString projectName;
        QString releaseNotes;
        QString requestedBy;
        QDateTime requestedAt;
        QString status = QStringLiteral("pending");
        int currentStage = 0;
        QList<Stage> stages;
        QList<Decision> decisions;
        QDateTime decidedAt;
    };

    void installRoutes(StandInServer &server);
    void installApprovalRoutes(const std::function<void(const char *, const char *,
                                                        std::function<StandInReply(const StandInRequest &, const QString &)>)> &route);
    // The team role, or "owner" for the caller's own project that is not shared yet.
    std::optional<QString> effectiveRole(const QString &userId, const QString &projectId) const;
    QStringList membersOf(const QString &projectId) const;
    // Who may approve the step now: members holding the role (or chosen), never the requester.
    QStringList eligible(const Request &request, int stageIndex) const;
    int approvalsOn(const Request &request, int stageIndex) const;
    bool canDecide(const Request &request, const QString &userId) const;
    QJsonObject person(const QString &userId);
    QJsonObject stageJson(const Stage &stage, int index) const;
    QJsonObject requestJson(const Request &request, const QString &userId);
    QJsonArray sharedApprovers(const QList<Stage> &stages, const QString &projectId, const QString &except);
    StandInReply invite(const StandInRequest &request, const QString &userId);
    StandInReply accept(Invite &invite, const QString &userId);
    StandInReply members(const QString &projectId, const QString &userId);
    // Nothing when the user may manage the project's people; else the refusal.
    std::optional<StandInReply> refuseUnlessManager(const QString &projectId, const QString &userId) const;
    QString stateOf(const Invite &invite) const;
    Invite *inviteByToken(const QString &token);
    QString nameOf(const QString &userId);

    StandInServer &m_server;
    QHash<QString, Team> m_teams;
    // "userId/projectId" -> when that member's deletion of the project was refused.
    mutable QHash<QString, QDateTime> m_refusedProjectDeletions;
    QHash<QString, Invite> m_invites; // by id
    QHash<QString, QString> m_lastTokens; // address -> token
    LinkSink m_linkSink;
    int m_nextInvite = 0;
    QHash<QString, QList<Stage>> m_chains;
    QList<Request> m_requests; // newest first
    int m_nextRequest = 0;
};

} // namespace tovrin::test
