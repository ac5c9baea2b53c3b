#pragma once

#include "features/teams/domain/release_approval.h"

#include <QVariantMap>

namespace tovrin {

// What the approval views show of a request, as values for QML.
class ReleaseApprovalView {
public:
    // The status chip: "Stuck", "Waiting", "Approved", "Rejected" or "Withdrawn", and its tone
    // ("warning", "primary", "success", "error", "muted").
    static QString statusLabel(ApprovalStatus status, bool stalled);
    static QString statusTone(ApprovalStatus status, bool stalled);
    // The card: approvalId, title, summary, labels, statusLabel, statusTone.
    static QVariantMap card(const ReleaseApproval &request, bool showProject);
    // Everything the request page and the version section show: the card's fields and heading,
    // requestedLine, releaseNotes, stages [{name, description, state, approvedBy}], decisions
    // [{line, reason, rejected}], overlapNote, hint, canDecide, canCancel, isOpen, canPutUpAgain.
    static QVariantMap detail(const ReleaseApproval &request, const QDateTime &now = QDateTime::currentDateTime());

    ReleaseApprovalView() = delete;
};

} // namespace tovrin
