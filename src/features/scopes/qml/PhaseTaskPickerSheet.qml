import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// Chooses the tasks that ship in one phase. Picks are checked against the phase-order rule as
// they are made; saving moves tasks in and out of the phase.
VaskSheetLayout {
    id: sheet

    property alias projectId: picker.projectId
    property alias phaseId: picker.phaseId
    readonly property PhaseTaskPicker picker: picker
    property bool alive: true

    objectName: "phase-task-picker"
    title: picker.phaseName
    subtitle: "Choose the tasks that ship in this phase."
    Component.onDestruction: alive = false

    PhaseTaskPicker { id: picker }

    function toggle(taskId) {
        const answer = picker.toggle(taskId)
        if (answer.action === "refuse") {
            VaskDialogs.showVaskWarning(sheet, answer.title, answer.message, () => {})
        } else if (answer.action === "confirm") {
            VaskDialogs.showVaskConfirm(sheet, answer.title, answer.message, "Move on save", false, confirmed => {
                if (confirmed === true && sheet.alive)
                    picker.select(taskId)
            })
        }
    }

    body: Item {
        Column {
            id: controls
            x: 20
            width: parent.width - 40
            spacing: 10
            topPadding: 12

            VaskTextField {
                objectName: "phase-task-search"
                width: parent.width
                hint: "Search tasks"
                prefixIcon: "search"
                changeHandler: value => picker.query = value
            }
            Flickable {
                width: parent.width
                height: chips.height
                contentWidth: chips.width
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Row {
                    id: chips
                    spacing: 8
                    Repeater {
                        model: [{ name: "open", label: "Open" }, { name: "closed", label: "Closed" },
                                { name: "all", label: "All" }]
                        delegate: VaskChip {
                            required property var modelData
                            objectName: "phase-task-status-" + modelData.name
                            label: modelData.label
                            selected: picker.statusFilter === modelData.name
                            selectionHandler: () => picker.statusFilter = modelData.name
                        }
                    }
                    VaskChip {
                        objectName: "phase-task-unphased"
                        label: "No phase"
                        accentColor: Theme.tovrin.warning
                        selected: picker.withoutPhaseOnly
                        selectionHandler: on => picker.withoutPhaseOnly = on
                    }
                }
            }
        }

        ListView {
            objectName: "phase-task-list"
            anchors {
                top: controls.bottom
                topMargin: 10
                left: parent.left
                right: parent.right
                bottom: parent.bottom
            }
            leftMargin: 20
            rightMargin: 20
            bottomMargin: 12
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            visible: picker.loadState === LoadState.Ready
            model: picker.rows
            delegate: PickerTaskRow {
                width: ListView.view.width - 40
                onToggled: taskId => sheet.toggle(taskId)
            }
        }

        VaskLoadState {
            objectName: "phase-task-load"
            anchors.centerIn: parent
            width: parent.width - 40
            compact: true
            load: picker.loadState
            errorTitle: "The project's tasks could not be read"
            retryHandler: () => picker.retry()
        }
        Text {
            objectName: "phase-task-empty"
            visible: picker.loadState === LoadState.Ready && picker.rows.count === 0
            anchors.centerIn: parent
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: picker.emptyText
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
    }

    footer: VaskButton {
        objectName: "phase-task-save"
        label: picker.saveLabel
        loading: picker.saving
        // Nothing is saved from a list that could not be read.
        pressHandler: picker.loadState !== LoadState.Ready ? null : () => picker.save(refusals => {
            for (const refusal of refusals)
                Toasts.showErrorToast(refusal)
            if (sheet.alive)
                VaskSheet.close(sheet, true)
        })
    }
}
