/*
 * Turns the server's JSON on approval chains and release approvals into typed values, and a list
 * of stages back into a request body. Replies are checked to be JSON objects first, then read
 * field by field with the JsonFields helpers. A stage of a kind not known here travels as raw
 * text: stagesOf() keeps it as it was written, and chainBody() sends it back unchanged among the
 * stages it builds itself.
 */
#include "features/teams/domain/release_approval.h"

#include "core/network/api_failure.h"
#include "features/teams/domain/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

namespace tovrin {
namespace {

using namespace JsonFields;

// The position in the table becomes the enum value: "rejected" stands at index 2 of kStatusNames
// and gives the status with value 2. A name not in the table gives the fallback.
template <class E, std::size_t N>
E byName(const QString &name, const std::array<const char *, N> &names, E fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    return fallback;
}

// These tables are used in both directions, by byName() and by the name functions at the end, so
// their order must match the order of the enum values.
constexpr std::array<const char *, 4> kStatusNames{"pending", "approved", "rejected", "cancelled"};
constexpr std::array<const char *, 2> kVerdictNames{"approve", "reject"};
constexpr std::array<const char *, 2> kKindNames{"role", "people"};
constexpr std::array<const char *, 3> kStateNames{"done", "current", "waiting"};

// Positions count from 0 and names from 1: position 0 gives "Stage 1".
QString positionName(int position) { return QStringLiteral("Stage ") + QString::number(position + 1); }

QList<ApprovalPerson> people(const QJsonObject &json, const QString &key) {
    QList<ApprovalPerson> out;
    for (const QJsonObject &o : objects(json, key))
        out.append(ReleaseApprovalReplies::person(o));
    return out;
}

} // namespace

QString ApprovalPerson::label() const {
    // A name of blanks only counts as missing. The email then stands alone, and without one the
    // label is "Someone".
    const QString name = displayName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return email.isEmpty() ? QStringLiteral("Someone") : email;
    return name + QStringLiteral(" · ") + email;
}

// A value that is not an object is read as an empty object, so its fields count as missing.
ApprovalPerson ReleaseApprovalReplies::person(const QJsonValue &value) {
    const QJsonObject o = value.toObject();
    // The user id is not kept, but a wrong type still fails the reply.
    optionalText(o, QStringLiteral("userId"));
    return ApprovalPerson{text(o, QStringLiteral("email")), optionalText(o, QStringLiteral("displayName"))};
}

namespace {

// Broken JSON and a top-level array both fail here, before any field is read.
QJsonObject replyObject(const QByteArray &reply) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ApiFormatError(QStringLiteral("The server's reply is not a JSON object."));
    return document.object();
}

// Needs the reply both parsed and as bytes: QJsonObject does not keep the order in which members
// were written, so the text of an unknown stage has to come from the bytes.
QList<ApprovalStage> stagesOf(const QJsonObject &reply, const QByteArray &raw) {
    QList<ApprovalStage> out;
    // Read only when a step of an unknown kind needs its own text.
    std::optional<QList<QByteArray>> texts;
    // Counts the stages as they stand in the reply, unknown ones included, because it also picks
    // the raw text. For the kinds role, "quorum" and people, the second stage takes the text at 1.
    // Each path through the loop must advance it.
    int position = 0;
    for (const QJsonObject &o : objects(reply, QStringLiteral("stages"))) {
        ApprovalStage s;
        s.index = integer(o, QStringLiteral("index"), position);
        s.name = text(o, QStringLiteral("name"), positionName(position));
        s.description = text(o, QStringLiteral("description"));
        const QString kindName = text(o, QStringLiteral("kind"));
        // A missing or empty kind is not an unknown one: it passes on and is read as role.
        if (!kindName.isEmpty() && kindName != QLatin1String(kKindNames[0]) && kindName != QLatin1String(kKindNames[1])) {
            // Nothing else of it is read: what its values mean is not known here.
            if (!texts)
                texts = objectTexts(raw, QStringLiteral("stages"));
            // Fewer raw texts than parsed stages means the two readings disagree. The whole reply
            // fails, since a wrong text here would later be sent back as this stage.
            if (position >= texts->size())
                throw ApiFormatError(QStringLiteral("The reply's steps could not be read as written."));
            s.unknownKind = texts->at(position);
            out.append(s);
            ++position;
            continue;
        }
        s.kind = byName(kindName, kKindNames, StageKind::role);
        s.required = integer(o, QStringLiteral("required"), 1);
        // Without a minimum role in the reply the field stays unset, and chainBody() then sends
        // maintainer.
        if (const std::optional<QString> roleName = optionalText(o, QStringLiteral("minimumRole"))) {
            bool known = false;
            // ProjectRoleText::fromName() would not do here: it reads an unknown name as viewer,
            // the lowest rank, and could not tell that the name was unknown.
            for (ProjectRole r : {ProjectRole::viewer, ProjectRole::contributor, ProjectRole::maintainer, ProjectRole::owner})
                if (ProjectRoleText::name(r) == *roleName) {
                    s.minimumRole = r;
                    known = true;
                }
            if (!known) {
                // Fails closed: the strictest role, and the name goes back as it came.
                s.minimumRole = ProjectRole::owner;
                s.unknownMinimumRole = *roleName;
            }
        }
        // Qualified because the local variable texts hides the helper of the same name.
        s.userIds = JsonFields::texts(o, QStringLiteral("userIds"));
        out.append(s);
        ++position;
    }
    return out;
}

} // namespace

QList<ApprovalStage> ReleaseApprovalReplies::stages(const QByteArray &reply) { return stagesOf(replyObject(reply), reply); }

ApprovalChain ReleaseApprovalReplies::chain(const QByteArray &raw) {
    const QJsonObject reply = replyObject(raw);
    ApprovalChain c;
    c.canConfigure = flag(reply, QStringLiteral("canConfigure"));
    c.stages = stagesOf(reply, raw);
    c.sharedApprovers = people(reply, QStringLiteral("sharedApprovers"));
    return c;
}

ReleaseApproval ReleaseApprovalReplies::approval(const QJsonObject &reply) {
    ReleaseApproval a;
    a.id = text(reply, QStringLiteral("id"));
    a.projectId = text(reply, QStringLiteral("projectId"));
    a.versionId = text(reply, QStringLiteral("versionId"));
    a.versionName = text(reply, QStringLiteral("versionName"));
    a.projectName = text(reply, QStringLiteral("projectName"));
    a.releaseNotes = text(reply, QStringLiteral("releaseNotes"));
    a.requestedBy = person(reply.value(QStringLiteral("requestedBy")));
    a.requestedAt = time(reply, QStringLiteral("requestedAt"));
    // A status name not known here reads as pending.
    a.status = byName(text(reply, QStringLiteral("status")), kStatusNames, ApprovalStatus::pending);
    // Stages count from 0, so a missing current stage is given as -1 and cannot be taken for the
    // first one.
    a.currentStage = integer(reply, QStringLiteral("currentStage"), -1);
    a.approvals = integer(reply, QStringLiteral("approvals"), 0);
    a.required = integer(reply, QStringLiteral("required"), 0);
    int position = 0;
    for (const QJsonObject &o : objects(reply, QStringLiteral("stages"))) {
        // Neither number is kept; they are read for the type check alone, like the user id in
        // person().
        optionalInteger(o, QStringLiteral("index"));
        optionalInteger(o, QStringLiteral("required"));
        a.stages.append(StageProgress{text(o, QStringLiteral("name"), positionName(position)),
                                      text(o, QStringLiteral("description")),
                                      byName(text(o, QStringLiteral("state")), kStateNames, StageState::waiting),
                                      people(o, QStringLiteral("approvedBy"))});
        ++position;
    }
    a.pendingOn = people(reply, QStringLiteral("pendingOn"));
    for (const QJsonObject &o : objects(reply, QStringLiteral("decisions"))) {
        optionalInteger(o, QStringLiteral("stageIndex"));
        a.decisions.append(ApprovalDecision{person(o.value(QStringLiteral("person"))),
                                            byName(text(o, QStringLiteral("verdict")), kVerdictNames, ApprovalVerdict::approve),
                                            time(o, QStringLiteral("decidedAt")), optionalText(o, QStringLiteral("reason"))});
    }
    a.sharedApprovers = people(reply, QStringLiteral("sharedApprovers"));
    a.stalled = flag(reply, QStringLiteral("stalled"));
    a.canDecide = flag(reply, QStringLiteral("canDecide"));
    a.canCancel = flag(reply, QStringLiteral("canCancel"));
    return a;
}

QList<ReleaseApproval> ReleaseApprovalReplies::approvals(const QJsonObject &reply) {
    QList<ReleaseApproval> out;
    for (const QJsonObject &o : objects(reply, QStringLiteral("approvals"))) {
        // The entry is read in full before its id is looked at, so a field of the wrong type fails
        // the whole list even in an entry that would be dropped for having no id.
        ReleaseApproval a = approval(o);
        if (!a.id.isEmpty())
            out.append(std::move(a));
    }
    return out;
}

QByteArray ReleaseApprovalReplies::chainBody(const QList<ApprovalStage> &stages) {
    QList<QByteArray> list;
    for (const ApprovalStage &s : stages) {
        // Goes back in its old place in the list, with members this code never looked at.
        if (s.unknownKind) {
            list.append(*s.unknownKind);
            continue;
        }
        OrderedMembers o{{QStringLiteral("name"), s.name}, {QStringLiteral("kind"), kindName(s.kind)}, {QStringLiteral("required"), s.required}};
        // Only the member that belongs to the kind is sent, even if the stage holds both. An
        // unknown role name wins over minimumRole: "auditor" was read as owner with its name kept,
        // and "auditor" is sent. Code that sets a new minimum role must therefore clear
        // unknownMinimumRole, or the old name is sent again.
        if (s.kind == StageKind::role)
            o.append({QStringLiteral("minimumRole"),
                      s.unknownMinimumRole.value_or(ProjectRoleText::name(s.minimumRole.value_or(ProjectRole::maintainer)))});
        else
            o.append({QStringLiteral("userIds"), QJsonArray::fromStringList(s.userIds)});
        list.append(ordered(o));
    }
    return orderedList(QStringLiteral("stages"), list);
}

// The enum value is the index into the table, with no bounds check, so it must be one of the named
// values.
QString ReleaseApprovalReplies::statusName(ApprovalStatus status) { return QLatin1String(kStatusNames[std::size_t(status)]); }
QString ReleaseApprovalReplies::verdictName(ApprovalVerdict verdict) { return QLatin1String(kVerdictNames[std::size_t(verdict)]); }
QString ReleaseApprovalReplies::kindName(StageKind kind) { return QLatin1String(kKindNames[std::size_t(kind)]); }

} // namespace tovrin
