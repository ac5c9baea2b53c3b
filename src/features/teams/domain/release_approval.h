#pragma once

#include "features/teams/domain/project_role.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

// In declaration order; a name of no value reads as the first.
enum class ApprovalStatus { pending, approved, rejected, cancelled };
enum class ApprovalVerdict { approve, reject };
enum class StageKind { role, people };
// A name of no value reads as waiting.
enum class StageState { done, current, waiting };
// The one approval action a page has in flight.
enum class ReleaseAction { request, approve, reject, withdraw };

struct ApprovalPerson {
    QString email;
    std::optional<QString> displayName;

    // "Name · email" with a display name, else the e-mail; "Someone" when the reply named nobody.
    QString label() const;
    bool operator==(const ApprovalPerson &) const = default;
};

struct ApprovalStage {
    int index = 0;
    QString name;
    StageKind kind = StageKind::role;
    int required = 1;
    QString description;
    std::optional<ProjectRole> minimumRole;
    // A least role the server named that this version does not know, kept as it came: such a
    // step counts as needing an owner and is written back unchanged, never weakened to a viewer.
    std::optional<QString> unknownMinimumRole;
    QStringList userIds;
    // A step of a kind this version does not know: its text as the server wrote it (member
    // order and numbers as written). Shown, never edited, and written back unchanged.
    std::optional<QByteArray> unknownKind;

    // A step that cannot be edited here without losing what the server said.
    bool isReadOnly() const { return unknownMinimumRole.has_value() || unknownKind.has_value(); }
    bool operator==(const ApprovalStage &) const = default;
};

struct ApprovalChain {
    QList<ApprovalStage> stages;
    bool canConfigure = false;
    QList<ApprovalPerson> sharedApprovers;

    bool isEmpty() const { return stages.isEmpty(); }
    bool operator==(const ApprovalChain &) const = default;
};

struct StageProgress {
    QString name;
    QString description;
    StageState state = StageState::waiting;
    QList<ApprovalPerson> approvedBy;
    bool operator==(const StageProgress &) const = default;
};

struct ApprovalDecision {
    ApprovalPerson person;
    ApprovalVerdict verdict = ApprovalVerdict::approve;
    QDateTime decidedAt;
    std::optional<QString> reason;
    bool operator==(const ApprovalDecision &) const = default;
};

struct ReleaseApproval {
    QString id;
    QString projectId;
    QString versionId;
    QString versionName;
    QString projectName;
    QString releaseNotes;
    ApprovalPerson requestedBy;
    QDateTime requestedAt;
    ApprovalStatus status = ApprovalStatus::pending;
    int currentStage = -1;
    int approvals = 0;
    int required = 0;
    QList<StageProgress> stages;
    QList<ApprovalPerson> pendingOn;
    QList<ApprovalDecision> decisions;
    QList<ApprovalPerson> sharedApprovers;
    bool stalled = false;
    bool canDecide = false;
    bool canCancel = false;

    bool isOpen() const { return status == ApprovalStatus::pending; }
    bool operator==(const ReleaseApproval &) const = default;
};

// One approval call's result: a value, or a sentence for the user; neither for a call without
// value that succeeded.
template <class T>
struct ReleaseOutcome {
    std::optional<T> value;
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }
};
struct ReleaseDone {};
using ReleaseResult = ReleaseOutcome<ReleaseDone>;

// Readers and writers of the approval replies, through the checked JSON reader: lenient
// defaults for absent values, a wrong JSON type fails the reply (ApiFormatError).
class ReleaseApprovalReplies {
public:
    static ApprovalPerson person(const QJsonValue &value);
    // Read from the reply's text, so a step of an unknown kind keeps its own.
    static ApprovalChain chain(const QByteArray &reply);
    // The steps of a chain reply, positions counted over the kept objects.
    static QList<ApprovalStage> stages(const QByteArray &reply);
    static ReleaseApproval approval(const QJsonObject &reply);
    // Requests without an id are left out: they can be neither opened nor acted on.
    static QList<ReleaseApproval> approvals(const QJsonObject &reply);
    // The body of a chain save: the steps in chain order, each with its members in the order
    // the server documents.
    static QByteArray chainBody(const QList<ApprovalStage> &stages);

    static QString statusName(ApprovalStatus status);
    static QString verdictName(ApprovalVerdict verdict);
    static QString kindName(StageKind kind);

    ReleaseApprovalReplies() = delete;
};

} // namespace tovrin
