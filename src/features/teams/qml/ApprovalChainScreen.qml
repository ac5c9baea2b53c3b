import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Approval steps": who has to sign off a version, in order. Every change sends the whole new
// list and reads the chain again; nothing can be changed while a save runs.
Rectangle {
    id: root
    objectName: "approval-chain-screen"

    property Router router: null
    property string projectId
    readonly property ApprovalChainNotifier chain: view.notifier
    readonly property bool saving: chain !== null && chain.isSaving
    readonly property var life: ({ open: true })

    color: Theme.surface
    Component.onDestruction: life.open = false

    ApprovalChainScreenState { id: view; projectId: root.projectId }

    // A dropped save (another one was running) says nothing.
    function reportSave(verdict, failure) {
        if (!root.life.open)
            return
        if (verdict === "saved")
            Toasts.showSuccessToast("Approval steps saved")
        else if (verdict === "failed")
            Toasts.showErrorToast(failure)
    }

    function openEditor(position, stage, onStep) {
        const life = root.life
        VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Teams/qml/StageEditorSheet.qml"),
                       { projectId: root.projectId, position: position, stage: stage }, step => {
            if (step !== undefined && life.open)
                onStep(step)
        })
    }

    function add() {
        if (root.saving)
            return
        openEditor(root.chain.stages.count, ({}), step => root.chain.startAdd(step, root.reportSave))
    }

    function edit(position) {
        if (root.saving)
            return
        openEditor(position, root.chain.stage(position), step => root.chain.startReplace(position, step, root.reportSave))
    }

    function remove(position, name) {
        const life = root.life
        VaskDialogs.showVaskConfirm(root, "Remove " + name + "?",
                                    "Releases already going through the chain keep the steps they were put up with. Only new ones use the shortened chain.",
                                    "Remove", true, confirmed => {
            if (confirmed === true && life.open)
                root.chain.startRemove(position, root.reportSave)
        })
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "Approval steps"
        contentWidth: VaskContentWidth.Working
        actions: [
            VaskIconButton {
                objectName: "add-approval-stage"
                visible: root.chain !== null && root.chain.canAdd
                icon: "add"
                tooltip: "Add a step"
                pressHandler: root.saving ? null : root.add
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        ]

        Item {
            VaskSpinner {
                objectName: "approval-chain-loading"
                visible: root.chain === null || root.chain.isLoading
                anchors.centerIn: parent
                width: 32
                height: 32
                color: Theme.primary
            }

            // Nothing was read: the page cannot say whether there are steps.
            Column {
                visible: root.chain !== null && !root.chain.isLoading && !root.chain.loaded
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 480)
                spacing: 16
                VaskIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "cloud_off"
                    size: 40
                    color: Theme.onSurfaceVariant
                }
                Text {
                    objectName: "approval-chain-failed"
                    width: parent.width
                    text: root.chain ? root.chain.message : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Theme.type.titleMedium
                    color: Theme.onSurface
                }
                VaskButton {
                    objectName: "approval-chain-retry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    emphasis: VaskButtonEmphasis.Secondary
                    icon: "refresh"
                    label: "Try again"
                    pressHandler: () => root.chain.startLoad()
                    Accessible.role: Accessible.Button
                    Accessible.name: label
                }
            }

            Flickable {
                objectName: "approval-chain-list"
                visible: root.chain !== null && !root.chain.isLoading && root.chain.loaded
                anchors.fill: parent
                contentHeight: content.height + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: content
                    x: 20
                    y: 8
                    width: parent.width - 40
                    spacing: 12

                    Text {
                        width: parent.width
                        text: "A version goes through these in order. Each step waits until it has the approvals it asks for, and one rejection ends the chain."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium
                        color: Theme.onSurfaceVariant
                    }

                    InfoHint {
                        objectName: "approval-chain-overlap"
                        visible: root.chain !== null && root.chain.overlapNote.length > 0
                        width: parent.width
                        icon: "info"
                        text: root.chain ? root.chain.overlapNote : ""
                    }

                    EmptyState {
                        objectName: "approval-chain-empty"
                        visible: root.chain !== null && root.chain.isEmpty
                        width: parent.width
                        icon: "account_tree"
                        title: "No steps yet"
                        message: root.chain && root.chain.canConfigure
                                 ? "Without a step, a version ships whenever somebody decides it is done. Add the first person or role who has to agree."
                                 : "This project has no approval steps. Its owner or a maintainer can add them."
                        actionLabel: root.chain && root.chain.canConfigure ? "Add a step" : ""
                        actionHandler: root.saving ? null : root.add
                    }

                    Repeater {
                        model: root.chain ? root.chain.stages : null
                        delegate: ChainStageRow {
                            required property int position
                            required property string stageName
                            required property string stageDescription
                            required property bool stageIsFirst
                            required property bool stageIsLast
                            required property bool stageOpens
                            objectName: "approval-stage-" + position
                            width: content.width
                            place: position
                            label: stageName
                            detail: stageDescription
                            editable: root.chain.canConfigure
                            opens: stageOpens
                            isFirst: stageIsFirst
                            isLast: stageIsLast
                            busy: root.saving
                            editHandler: () => root.edit(position)
                            removeHandler: () => root.remove(position, stageName)
                            moveEarlierHandler: () => root.chain.startMove(position, -1, root.reportSave)
                            moveLaterHandler: () => root.chain.startMove(position, 1, root.reportSave)
                        }
                    }

                    InfoHint {
                        objectName: "approval-chain-message"
                        visible: root.chain !== null && root.chain.message.length > 0
                        width: parent.width
                        icon: "cloud_off"
                        text: root.chain ? root.chain.message : ""
                    }
                }
            }
        }
    }
}
