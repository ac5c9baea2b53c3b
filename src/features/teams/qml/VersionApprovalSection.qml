import QtQuick
import Tovrin.Core
import Tovrin.Projects
import Tovrin.Teams

// "Release approval" on a version's release notes page: where the version stands in its
// project's approval chain, and where it is put up, signed off or withdrawn. Shows nothing for a
// project without steps whose chain the user may not change, while the version has no request.
Column {
    id: section
    objectName: "version-approval-section"

    property Router router: null
    property string projectId
    property string versionId
    property string versionName
    // Gives the release notes to send: the editor's text, saved or not.
    property var releaseNotes: null

    readonly property string mode: approval.mode
    readonly property var request: approval.request
    readonly property ProjectReleasesNotifier releases: approval.releases
    readonly property string pendingAction: releases ? releases.pendingAction : ""
    readonly property bool idle: pendingAction.length === 0
    readonly property bool locked: TeamAccess.revision >= 0 && !TeamAccess.canRequestRelease(projectId)
    readonly property string lockMessage: TeamAccess.revision >= 0 && TeamAccess.accessEnded(projectId)
                                          ? TeamAccess.writeRefusal(projectId) : "View-only access — ask a contributor to put this up"
    readonly property var life: ({ open: true })

    visible: mode !== "hidden"
    spacing: 8
    Component.onDestruction: life.open = false

    VersionApprovalSectionState {
        id: approval
        projectId: section.projectId
        versionId: section.versionId
    }

    function reportFailure(failure) {
        if (section.life.open && failure.length > 0)
            Toasts.showErrorToast(failure)
    }

    function putUp() {
        const notes = typeof section.releaseNotes === "function" ? section.releaseNotes() : ""
        section.releases.startRequest(section.versionId, section.versionName, notes, section.reportFailure)
    }

    function approve() {
        section.releases.startDecide(section.request.approvalId, "approve", "", section.reportFailure)
    }

    function reject() {
        const life = section.life
        const id = section.request.approvalId
        VaskSheet.show(section, Qt.createComponent("qrc:/Tovrin/Teams/qml/RejectReleaseSheet.qml"),
                       { versionName: section.request.versionName || "" }, reason => {
            if (reason !== undefined && life.open)
                section.releases.startDecide(id, "reject", reason, section.reportFailure)
        })
    }

    function withdraw() {
        const life = section.life
        const id = section.request.approvalId
        VaskDialogs.showVaskConfirm(section, "Withdraw this release?",
                                    "The approvals given so far are kept in its history, but the chain stops. You can put the version up again afterwards.",
                                    "Withdraw", true, confirmed => {
            if (confirmed === true && life.open)
                section.releases.startCancel(id, section.reportFailure)
        })
    }

    component PutUpButton: LockedAction {
        id: putUpAction
        property string key
        property string text
        property bool primary: true
        locked: section.locked
        message: section.lockMessage
        VaskButton {
            objectName: putUpAction.key
            emphasis: putUpAction.primary ? VaskButtonEmphasis.Primary : VaskButtonEmphasis.Secondary
            icon: putUpAction.primary ? "send" : ""
            label: putUpAction.text
            loading: section.pendingAction === "request"
            pressHandler: section.idle ? () => putUpAction.run(section.putUp) : null
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }

    SectionHeader { width: parent.width; title: "Release approval"; rightInset: 0 }

    VaskCard {
        objectName: "version-approval-card"
        width: parent.width
        accessibleName: section.mode === "requested" ? "Release approval of " + section.versionName + ": " + (section.request.summary || "")
                      : section.mode === "notRequested" ? section.versionName + " has not been put up yet"
                      : section.mode === "noSteps" ? "No approval steps yet"
                      : section.mode === "failed" ? "Release approval of " + section.versionName + ": " + approval.failure
                      : "Release approval of " + section.versionName
        tapHandler: section.mode === "requested" && section.router
                    ? () => section.router.pushNamed("release", { id: section.request.approvalId }) : null

        Column {
            width: parent ? parent.width : 0
            spacing: 10

            // The requests are not read yet, or could not be: nothing is offered meanwhile.
            VaskSpinner {
                objectName: "version-approval-loading"
                visible: section.mode === "loading"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                color: Theme.primary
            }
            Text {
                objectName: "version-approval-failed"
                visible: section.mode === "failed"
                width: parent.width
                text: approval.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.error
            }
            VaskButton {
                objectName: "version-approval-retry"
                visible: section.mode === "failed"
                width: parent.width
                emphasis: VaskButtonEmphasis.Secondary
                icon: "refresh"
                label: "Try again"
                pressHandler: () => approval.retry()
                Accessible.role: Accessible.Button
                Accessible.name: label
            }

            // No steps yet, and the user may set them.
            Text {
                visible: section.mode === "noSteps"
                width: parent.width
                text: "No approval steps yet"
                textFormat: Text.PlainText
                font.family: Theme.type.titleMedium.family
                font.pixelSize: Theme.type.titleMedium.pixelSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            Text {
                visible: section.mode === "noSteps"
                width: parent.width
                text: "Set who has to sign off before a version ships, and in what order."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.onSurfaceVariant
            }
            VaskButton {
                objectName: "configure-approval-chain"
                visible: section.mode === "noSteps"
                width: parent.width
                emphasis: VaskButtonEmphasis.Secondary
                label: "Set the approval steps"
                pressHandler: section.router ? () => section.router.pushNamed("approval-chain", { id: section.projectId }) : null
                Accessible.role: Accessible.Button
                Accessible.name: label
            }

            // Steps, and no request of this version yet.
            Text {
                objectName: "version-not-requested"
                visible: section.mode === "notRequested"
                width: parent.width
                text: section.versionName + " has not been put up yet"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.type.titleMedium.family
                font.pixelSize: Theme.type.titleMedium.pixelSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            Repeater {
                model: section.mode === "notRequested" ? approval.stageLines : []
                delegate: Text {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.bodySmall
                    color: Theme.tovrin.muted
                }
            }
            PutUpButton {
                visible: section.mode === "notRequested"
                width: parent.width
                key: "request-release-approval"
                text: "Put up for approval"
            }

            // The version's latest request; a refresh that failed says so above what was read before.
            Text {
                objectName: "version-approval-refresh-failed"
                visible: section.mode === "requested" && approval.failure.length > 0
                width: parent.width
                text: approval.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall
                color: Theme.error
            }
            Row {
                visible: section.mode === "requested"
                width: parent.width
                spacing: 12
                Text {
                    objectName: "version-approval-summary"
                    width: parent.width - chip.width - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.request.summary || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.type.bodyLarge.family
                    font.pixelSize: Theme.type.bodyLarge.pixelSize
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
                ApprovalStatusChip {
                    id: chip
                    objectName: "version-approval-status"
                    anchors.verticalCenter: parent.verticalCenter
                    label: section.request.statusLabel || ""
                    statusTone: section.request.statusTone || "primary"
                }
            }
            Text {
                visible: section.mode === "requested" && text.length > 0
                width: parent.width
                text: section.request.labels || ""
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
            Column {
                visible: section.mode === "requested"
                width: parent.width
                Repeater {
                    model: section.mode === "requested" ? section.request.stages || [] : []
                    delegate: StageProgressRow {
                        required property var modelData
                        required property int index
                        width: parent.width
                        step: modelData
                        isLast: index === (section.request.stages || []).length - 1
                    }
                }
            }
            // Made only for a request, so the notes' own view is not there otherwise.
            Loader {
                active: section.mode === "requested"
                visible: active
                width: parent.width
                sourceComponent: ApprovalReleaseNotes { notes: section.request.releaseNotes || "" }
            }
            ReleaseApprovalActions {
                visible: section.mode === "requested"
                width: parent.width
                request: section.request
                pendingAction: section.pendingAction
                approveHandler: section.approve
                rejectHandler: section.reject
                withdrawHandler: section.withdraw
            }
            PutUpButton {
                visible: section.mode === "requested" && section.request.canPutUpAgain === true
                width: parent.width
                key: "request-release-approval-again"
                text: "Put up again"
                primary: false
            }
        }
    }
}
