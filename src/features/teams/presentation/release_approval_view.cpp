/*
 * Turns release approvals into maps of strings, booleans and lists for QML, without keeping any
 * state. The short card is also the base of the detailed map, so the fields they share are worked
 * out in one place. Status texts and tones are chosen here, while summaries, step and count labels
 * come from ReleaseApprovalUsecases. Optional texts that are missing become empty strings, so
 * their keys are still present.
 */
#include "features/teams/presentation/release_approval_view.h"

#include "core/utils/formatters.h"
#include "features/teams/domain/release_approval_usecases.h"

#include <QVariantList>

namespace tovrin {

// The stalled flag counts only while a request is pending: pending and stalled gives "Stuck", but
// approved and stalled still gives "Approved".
QString ReleaseApprovalView::statusLabel(ApprovalStatus status, bool stalled) {
    switch (status) {
    case ApprovalStatus::pending: return stalled ? QStringLiteral("Stuck") : QStringLiteral("Waiting");
    case ApprovalStatus::approved: return QStringLiteral("Approved");
    case ApprovalStatus::rejected: return QStringLiteral("Rejected");
    case ApprovalStatus::cancelled: return QStringLiteral("Withdrawn");
    }
    // Reached only by a value outside the enum. Leaving out a default case lets compilers warn
    // when a new status is not handled.
    return {};
}

// Branches exactly as statusLabel does, and the two must stay in step: "Stuck" goes with
// "warning", "Waiting" with "primary".
QString ReleaseApprovalView::statusTone(ApprovalStatus status, bool stalled) {
    switch (status) {
    case ApprovalStatus::pending: return stalled ? QStringLiteral("warning") : QStringLiteral("primary");
    case ApprovalStatus::approved: return QStringLiteral("success");
    case ApprovalStatus::rejected: return QStringLiteral("error");
    case ApprovalStatus::cancelled: return QStringLiteral("muted");
    }
    return {};
}

QVariantMap ReleaseApprovalView::card(const ReleaseApproval &r, bool showProject) {
    // Either label may be missing. Joining a list puts the separator only between two present
    // labels, and with neither the text is empty.
    QStringList labels;
    if (const auto step = ReleaseApprovalUsecases::stepLabel(r))
        labels.append(*step);
    if (const auto count = ReleaseApprovalUsecases::countLabel(r))
        labels.append(*count);
    return {{QStringLiteral("approvalId"), r.id},
            {QStringLiteral("title"), showProject ? r.versionName + QStringLiteral(" · ") + r.projectName : r.versionName},
            {QStringLiteral("summary"), ReleaseApprovalUsecases::summary(r)},
            {QStringLiteral("labels"), labels.join(QStringLiteral(" · "))},
            {QStringLiteral("statusLabel"), statusLabel(r.status, r.stalled)},
            {QStringLiteral("statusTone"), statusTone(r.status, r.stalled)}};
}

namespace {

QString stateName(StageState state) {
    switch (state) {
    case StageState::done: return QStringLiteral("done");
    case StageState::current: return QStringLiteral("current");
    // Shares the return below, so a value outside the enum reads as "waiting" too.
    case StageState::waiting: break;
    }
    return QStringLiteral("waiting");
}

QStringList labelsOf(const QList<ApprovalPerson> &people) {
    QStringList labels;
    for (const ApprovalPerson &p : people)
        labels.append(p.label());
    return labels;
}

} // namespace

// One value of now serves the request and all its decisions, so their days are relative to the
// same moment. The texts are fixed when the map is built and do not move on by themselves.
QVariantMap ReleaseApprovalView::detail(const ReleaseApproval &r, const QDateTime &now) {
    // The title carries the version alone, as the heading below names the project: version "1.4"
    // of project "Atlas" gives the title "1.4" and the heading "1.4 of Atlas".
    QVariantMap map = card(r, false);
    map.insert(QStringLiteral("heading"), r.versionName + QStringLiteral(" of ") + r.projectName);
    map.insert(QStringLiteral("versionName"), r.versionName);
    map.insert(QStringLiteral("projectId"), r.projectId);
    map.insert(QStringLiteral("requestedLine"), QStringLiteral("Put up by ") + r.requestedBy.label() + QStringLiteral(" · ") +
                                                    Formatters::relativeDay(r.requestedAt, now));
    map.insert(QStringLiteral("releaseNotes"), r.releaseNotes);
    QVariantList stages;
    for (const StageProgress &s : r.stages) {
        // Two approvers give "Approved by Ann, Bo"; none gives an empty string instead of a bare
        // "Approved by".
        const QStringList approvers = labelsOf(s.approvedBy);
        stages.append(QVariantMap{{QStringLiteral("name"), s.name},
                                  {QStringLiteral("description"), s.description},
                                  {QStringLiteral("state"), stateName(s.state)},
                                  {QStringLiteral("approvedBy"), approvers.isEmpty() ? QString()
                                                                                     : QStringLiteral("Approved by ") +
                                                                                           approvers.join(QStringLiteral(", "))}});
    }
    map.insert(QStringLiteral("stages"), stages);
    QVariantList decisions;
    for (const ApprovalDecision &d : r.decisions) {
        const bool rejected = d.verdict == ApprovalVerdict::reject;
        decisions.append(QVariantMap{
            {QStringLiteral("line"), d.person.label() + QStringLiteral(" · ") +
                                         (rejected ? QStringLiteral("Rejected") : QStringLiteral("Approved")) + QStringLiteral(" · ") +
                                         Formatters::relativeDay(d.decidedAt, now)},
            {QStringLiteral("reason"), d.reason.value_or(QString())},
            {QStringLiteral("rejected"), rejected}});
    }
    map.insert(QStringLiteral("decisions"), decisions);
    map.insert(QStringLiteral("overlapNote"), ReleaseApprovalUsecases::overlapNote(r.sharedApprovers).value_or(QString()));
    // Stays empty unless the request is open and this viewer cannot decide. A stalled one gets the
    // fixed sentence, because there is nobody to name as the one being waited on.
    QString hint;
    if (!r.canDecide && r.isOpen())
        hint = r.stalled ? QStringLiteral("Nobody left on this project can approve this step. A maintainer can change the steps or withdraw it.")
                         : ReleaseApprovalUsecases::waitingOn(r.pendingOn);
    map.insert(QStringLiteral("hint"), hint);
    map.insert(QStringLiteral("canDecide"), r.canDecide);
    map.insert(QStringLiteral("canCancel"), r.canCancel);
    map.insert(QStringLiteral("isOpen"), r.isOpen());
    // Covers the two endings without approval; a pending or approved request gives false.
    map.insert(QStringLiteral("canPutUpAgain"), r.status == ApprovalStatus::rejected || r.status == ApprovalStatus::cancelled);
    return map;
}

} // namespace tovrin
