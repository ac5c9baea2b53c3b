import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// "Ships in": the open phases of each scope (and the task's own, even when finished). A tap on
// the selected phase takes the task out of it; another phase is checked against the phase-order
// rule first and, when the task already has a phase, confirmed.
Column {
    id: picker

    required property TaskDetailState detail

    spacing: 12

    function pick(phaseId) {
        const target = detail.pickTarget(phaseId)
        if (target.length > 0) {
            const refusal = detail.phaseRefusal(target)
            if (refusal.length > 0) {
                VaskDialogs.showVaskWarning(picker, "Cannot go in that phase", refusal)
                return
            }
            const question = detail.moveConfirmation(target)
            if (question.length > 0) {
                VaskDialogs.showVaskConfirm(picker, "Move to another phase?", question, "Move", false, confirmed => {
                    if (confirmed === true)
                        picker.detail.assignPhase(target)
                })
                return
            }
        }
        detail.assignPhase(target)
    }

    VaskLoadState {
        objectName: "task-phase-picker-load"
        width: parent.width
        compact: true
        load: picker.detail.phasesLoad
        errorTitle: "This project\u2019s phases could not be read"
        retryHandler: () => picker.detail.retryPhases()
    }
    Text {
        objectName: "task-phase-picker-note"
        visible: picker.detail.phaseNote.length > 0
        width: parent.width
        text: picker.detail.phaseNote
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }

    Repeater {
        model: picker.detail.phasesLoad === LoadState.Ready ? picker.detail.phaseGroups : null
        Column {
            id: group
            required property var modelData
            width: picker.width
            spacing: 6
            Text {
                width: parent.width
                text: group.modelData.scope
                textFormat: Text.PlainText
                font.family: Theme.type.labelMedium.family
                font.pixelSize: Theme.type.labelMedium.pixelSize
                font.weight: 600
                color: Theme.tovrin.muted
                elide: Text.ElideRight
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: group.modelData.phases
                    VaskChip {
                        required property var modelData
                        objectName: "task-phase-" + modelData.id
                        label: modelData.name
                        selected: modelData.selected
                        selectionHandler: () => picker.pick(modelData.id)
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: label
                    }
                }
            }
        }
    }
}
