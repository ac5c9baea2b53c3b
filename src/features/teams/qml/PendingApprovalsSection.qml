import QtQuick
import Tovrin.Core
import Tovrin.Teams

// The releases that wait on the signed-in user's decision, for every project or one. Shows
// nothing when none waits, or when they cannot be read.
Column {
    id: section
    objectName: "pending-approvals-section"

    property Router router: null
    // Empty for every project.
    property string projectId
    property real leftInset: 0
    property real rightInset: 0

    visible: waiting.cards.count > 0
    height: visible ? implicitHeight : 0
    spacing: 8

    PendingApprovalsSectionState {
        id: waiting
        projectId: section.projectId
    }

    SectionHeader {
        objectName: "pending-approvals-header"
        x: section.leftInset
        width: section.width - section.leftInset - section.rightInset
        title: waiting.header
        rightInset: 0
    }
    Repeater {
        model: waiting.cards
        delegate: ReleaseApprovalCard {
            required property string approvalId
            required property var card
            objectName: "pending-approval-" + approvalId
            x: section.leftInset
            width: section.width - section.leftInset - section.rightInset
            request: card
            tapHandler: section.router ? () => section.router.pushNamed("release", { id: approvalId }) : null
        }
    }
}
