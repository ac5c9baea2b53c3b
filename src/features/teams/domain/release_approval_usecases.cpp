/*
 * Builds the short texts the approval pages show and checks what the user typed, from the
 * arguments alone and without stored state. summary() chooses by status and passes a pending
 * request on to waitingOn(), which shares the shortening of name lists with overlapNote(). The two
 * validators return nothing for good text and a finished sentence otherwise. They measure with
 * characterCount(), whose way of counting clipped() repeats, so a text clipped to a limit also
 * passes that limit.
 */
#include "features/teams/domain/release_approval_usecases.h"

#include <algorithm>

namespace tovrin {
namespace {

// The first two labels, then how many more: "A, B and 3 others"; or all of them joined.
QString names(const QList<ApprovalPerson> &people) {
    if (people.size() > 2) {
        // At least 1 here, as the list has three or more people: three give "A, B and 1 other",
        // five give "A, B and 3 others".
        const qsizetype rest = people.size() - 2;
        return people[0].label() + QStringLiteral(", ") + people[1].label() + QStringLiteral(" and ") + QString::number(rest) +
               (rest == 1 ? QStringLiteral(" other") : QStringLiteral(" others"));
    }
    QStringList labels;
    for (const ApprovalPerson &p : people)
        labels.append(p.label());
    return ReleaseApprovalUsecases::join(labels);
}

} // namespace

QString ReleaseApprovalUsecases::join(const QStringList &list) {
    // value(0) gives an empty string for an empty list, where first() and last() below need at
    // least one element.
    if (list.size() <= 1)
        return list.value(0);
    return list.first(list.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + list.last();
}

QString ReleaseApprovalUsecases::summary(const ReleaseApproval &request) {
    switch (request.status) {
    case ApprovalStatus::approved: return QStringLiteral("Cleared to ship");
    case ApprovalStatus::cancelled: return QStringLiteral("Withdrawn");
    case ApprovalStatus::rejected:
        // Searches from the end of the list and names the person of the first entry found that
        // carries a reason; if no entry has one, the text stays without a name.
        for (auto it = request.decisions.crbegin(); it != request.decisions.crend(); ++it)
            if (it->reason)
                return QStringLiteral("Rejected by ") + it->person.label();
        return QStringLiteral("Rejected");
    case ApprovalStatus::pending: break;
    }
    // Checked before pendingOn, so a stalled request gets this text whatever that list holds.
    if (request.stalled)
        return QStringLiteral("Nobody left who can approve this step");
    return waitingOn(request.pendingOn);
}

QString ReleaseApprovalUsecases::waitingOn(const QList<ApprovalPerson> &people) {
    if (people.isEmpty())
        return QStringLiteral("Waiting on nobody");
    return QStringLiteral("Waiting on ") + names(people);
}

std::optional<QString> ReleaseApprovalUsecases::overlapNote(const QList<ApprovalPerson> &people) {
    if (people.isEmpty())
        return std::nullopt;
    // The verb follows the number of people, not the number of labels shown: "A covers", but "A
    // and B cover".
    return names(people) + (people.size() == 1 ? QStringLiteral(" covers") : QStringLiteral(" cover")) +
           QStringLiteral(" more than one step, so this chain can be signed off by fewer people than it has steps.");
}

std::optional<QString> ReleaseApprovalUsecases::countLabel(const ReleaseApproval &request) {
    if (!request.isOpen() || request.required <= 1)
        return std::nullopt;
    return QStringLiteral("%1 of %2 approvals").arg(request.approvals).arg(request.required);
}

std::optional<QString> ReleaseApprovalUsecases::stepLabel(const ReleaseApproval &request) {
    // currentStage counts from zero and is -1 by default, so both ends are checked before it is
    // shown. With three stages, 2 gives "Step 3 of 3", while -1 and 3 give nothing.
    if (request.status != ApprovalStatus::pending || request.stages.size() <= 1 || request.currentStage < 0 ||
        request.currentStage >= request.stages.size())
        return std::nullopt;
    return QStringLiteral("Step %1 of %2").arg(request.currentStage + 1).arg(request.stages.size());
}

// The index counts from zero: a blank name at index 0 becomes "Stage 1".
QString ReleaseApprovalUsecases::stageName(const QString &name, int index) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Stage ") + QString::number(index + 1) : trimmed;
}

QString ReleaseApprovalUsecases::describe(const ApprovalStage &stage) {
    // A count below one from the server still needs somebody's approval: it reads as one, never
    // as "-3 maintainers or above". The step itself keeps the count it came with.
    const int required = std::max(1, stage.required);
    if (stage.kind == StageKind::people) {
        const qsizetype count = stage.userIds.size();
        // Tested first, since an empty list would otherwise read "All 0 chosen". With three
        // people, a count of 2 gives "2 of 3 chosen", and a count of 3 or more gives "All 3
        // chosen".
        if (count == 0)
            return QStringLiteral("Nobody chosen yet");
        if (required < count)
            return QStringLiteral("%1 of %2 chosen").arg(required).arg(count);
        return QStringLiteral("All %1 chosen").arg(count);
    }
    // A step without a least role is described as needing a maintainer. A count of 1 then reads
    // "Any maintainer", a count of 2 "2 maintainers or above".
    const QString role = ProjectRoleText::label(stage.minimumRole.value_or(ProjectRole::maintainer)).toLower();
    if (required == 1)
        return QStringLiteral("Any ") + role;
    return QStringLiteral("%1 %2s or above").arg(required).arg(role);
}

std::optional<QString> ReleaseApprovalUsecases::validateReleaseNotes(const QString &notes) {
    const QString trimmed = notes.trimmed();
    if (trimmed.isEmpty())
        return kNotesMissing;
    // Blanks around the notes do not count towards the limit, and a text of exactly the limit
    // passes.
    if (characterCount(trimmed) > kMaxReleaseNotes)
        return kNotesTooLong;
    return std::nullopt;
}

std::optional<QString> ReleaseApprovalUsecases::validateReason(const std::optional<QString> &reason) {
    // A missing reason is treated as an empty one, so both get the same refusal.
    const QString trimmed = reason.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return kReasonMissing;
    // The field stops at the limit; this keeps a pasted or scripted reason within it too.
    if (characterCount(trimmed) > kMaxReason)
        return kReasonTooLong;
    return std::nullopt;
}

qsizetype ReleaseApprovalUsecases::characterCount(const QString &text) {
    qsizetype count = 0;
    // A high half followed by a low half advances by two units but counts once: a letter and one
    // pair are three units and two characters. A lone half counts as one.
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

QString ReleaseApprovalUsecases::clipped(const QString &text, qsizetype limit) {
    qsizetype count = 0;
    qsizetype i = 0;
    while (i < text.size() && count < limit) {
        // Steps over a whole pair or a single unit, so i always rests on a character boundary. For
        // a letter, a pair and a letter with limit 2, i goes to 1 and then 3, and the first three
        // units are kept.
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        ++count;
    }
    return text.left(i);
}

} // namespace tovrin
