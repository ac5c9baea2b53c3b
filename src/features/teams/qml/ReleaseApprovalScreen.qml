import QtQuick
import Tovrin.Core
import Tovrin.Teams

// One approval request: where it stands, its notes, its steps, what people said, and what the
// signed-in user may do about it.
Rectangle {
    id: root
    objectName: "release-approval-screen"

    property Router router: null
    property string approvalId
    readonly property ReleaseDetailNotifier release: view.notifier
    readonly property var request: release ? release.approval : ({})
    readonly property bool hasRequest: release !== null && release.hasApproval
    // Cleared when the page goes, so an answer that arrives later shows no toast.
    readonly property var life: ({ open: true })

    color: Theme.surface
    Component.onDestruction: life.open = false

    ReleaseScreenState { id: view; approvalId: root.approvalId }

    function reportFailure(failure) {
        if (root.life.open && failure.length > 0)
            Toasts.showErrorToast(failure)
    }

    function approve() {
        root.release.startDecide("approve", "", root.reportFailure)
    }

    function reject() {
        const life = root.life
        VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Teams/qml/RejectReleaseSheet.qml"),
                       { versionName: root.request.versionName || "" }, reason => {
            if (reason !== undefined && life.open)
                root.release.startDecide("reject", reason, root.reportFailure)
        })
    }

    function withdraw() {
        const life = root.life
        VaskDialogs.showVaskConfirm(root, "Withdraw this release?",
                                    "The approvals given so far are kept in its history, but the chain stops.",
                                    "Withdraw", true, confirmed => {
            if (confirmed === true && life.open)
                root.release.startCancel(root.reportFailure)
        })
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: root.hasRequest ? (root.request.versionName || "Release") : "Release"
        contentWidth: VaskContentWidth.Working
        actions: [
            VaskIconButton {
                objectName: "refresh-release"
                icon: "refresh"
                tooltip: "Refresh"
                pressHandler: root.release && !root.release.isLoading ? () => root.release.startLoad() : null
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        ]

        Item {
            VaskSpinner {
                objectName: "release-loading"
                visible: !root.hasRequest && (root.release === null || root.release.isLoading)
                anchors.centerIn: parent
                width: 32
                height: 32
                color: Theme.primary
            }

            EmptyState {
                objectName: "release-missing"
                visible: !root.hasRequest && root.release !== null && !root.release.isLoading
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 480)
                icon: "help_outline"
                title: "Cannot open this release"
                message: root.release && root.release.message.length > 0
                         ? root.release.message
                         : "It may have been withdrawn, or you may not be on the project it belongs to."
            }

            Flickable {
                id: page
                objectName: "release-page"
                visible: root.hasRequest
                anchors.fill: parent
                contentHeight: content.height + 48
                boundsBehavior: Flickable.DragOverBounds
                clip: true

                Column {
                    id: content
                    x: 20
                    y: 8
                    width: parent.width - 40
                    spacing: 16

                    // A refresh that failed: what follows is what was read before.
                    InfoHint {
                        objectName: "release-refresh-failed"
                        visible: root.release !== null && !root.release.isLoading && root.release.message.length > 0
                        width: parent.width
                        icon: "cloud_off"
                        text: root.release ? root.release.message : ""
                    }

                    VaskCard {
                        objectName: "release-header"
                        width: parent.width
                        Column {
                            width: parent ? parent.width : 0
                            spacing: 6
                            Row {
                                width: parent.width
                                spacing: 12
                                Text {
                                    objectName: "release-heading"
                                    width: parent.width - chip.width - parent.spacing
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.request.heading || ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.family: Theme.type.titleMedium.family
                                    font.pixelSize: Theme.type.titleMedium.pixelSize
                                    font.weight: Font.Bold
                                    color: Theme.onSurface
                                }
                                ApprovalStatusChip {
                                    id: chip
                                    objectName: "release-status"
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: root.request.statusLabel || ""
                                    statusTone: root.request.statusTone || "primary"
                                }
                            }
                            Text {
                                width: parent.width
                                text: root.request.requestedLine || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Theme.type.bodySmall
                                color: Theme.tovrin.muted
                            }
                            Text {
                                objectName: "release-summary"
                                width: parent.width
                                text: root.request.summary || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Theme.type.bodyMedium
                                color: Theme.onSurfaceVariant
                            }
                        }
                    }

                    ApprovalReleaseNotes {
                        width: parent.width
                        notes: root.request.releaseNotes || ""
                    }

                    Column {
                        width: parent.width
                        spacing: 8
                        SectionHeader { width: parent.width; title: "The chain"; rightInset: 0 }
                        InfoHint {
                            objectName: "release-overlap"
                            visible: (root.request.overlapNote || "").length > 0
                            width: parent.width
                            icon: "info"
                            text: root.request.overlapNote || ""
                        }
                        VaskCard {
                            width: parent.width
                            Column {
                                width: parent ? parent.width : 0
                                Repeater {
                                    model: root.request.stages || []
                                    delegate: StageProgressRow {
                                        required property var modelData
                                        required property int index
                                        width: parent.width
                                        step: modelData
                                        isLast: index === (root.request.stages || []).length - 1
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        visible: (root.request.decisions || []).length > 0
                        width: parent.width
                        spacing: 8
                        SectionHeader { width: parent.width; title: "What people said"; rightInset: 0 }
                        VaskCard {
                            width: parent.width
                            Column {
                                width: parent ? parent.width : 0
                                spacing: 12
                                Repeater {
                                    model: root.request.decisions || []
                                    delegate: ApprovalDecisionRow {
                                        required property var modelData
                                        width: parent.width
                                        decision: modelData
                                    }
                                }
                            }
                        }
                    }

                    InfoHint {
                        objectName: "release-hint"
                        visible: (root.request.hint || "").length > 0
                        width: parent.width
                        icon: "hourglass_empty"
                        text: root.request.hint || ""
                    }

                    ReleaseApprovalActions {
                        width: parent.width
                        request: root.request
                        pendingAction: root.release ? root.release.pendingAction : ""
                        keySuffix: "-detail"
                        approveHandler: root.approve
                        rejectHandler: root.reject
                        withdrawHandler: root.withdraw
                    }
                }
            }

            VaskPullToRefresh {
                flickable: page
                refreshing: root.release !== null && root.release.isLoading
                refreshHandler: () => root.release.startLoad()
            }
        }
    }
}
