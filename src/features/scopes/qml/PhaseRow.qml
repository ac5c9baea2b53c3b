import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// One phase: status icon, name, the version it ships in, goal, deadline, progress and its
// actions. A released phase shows "Released" in place of every button.
VaskCard {
    id: card

    // The phase model's roles. The handlers get the phase (edit, add tasks), or its id (reopen),
    // or its id and this row (finish).
    property var phase
    property var finishHandler: null
    property var reopenHandler: null
    property var editHandler: null
    property var addTasksHandler: null

    readonly property string phaseId: phase ? phase.phaseId : ""
    readonly property bool released: phase ? phase.released === true : false
    readonly property bool finished: phase ? phase.status === "finished" : false
    readonly property bool hasDeadline: phase ? (phase.deadline !== undefined && phase.deadline !== null) : false
    // Reads today so the mark turns at midnight while the roadmap stays open.
    readonly property bool overdue: RoadmapFormat.today.getTime() > 0 && hasDeadline
                                    && RoadmapFormat.isOverdue(phase.deadline, phase.status)
    readonly property int done: phase ? phase.doneCount : 0
    readonly property int total: phase ? phase.taskCount : 0
    readonly property color tone: released ? Theme.tovrin.success : finished ? Theme.primary : Theme.onSurfaceVariant

    objectName: "phase-row-" + phaseId
    level: VaskSurfaceLevel.Raised
    contentPadding: 14
    tapHandler: () => card.editHandler(card.phase)
    accessibleName: phase ? phase.name : ""

    Column {
        width: card.width - 2 * card.contentPadding
        spacing: 8

        Row {
            width: parent.width
            spacing: 8
            VaskIcon {
                name: card.released ? "verified" : card.finished ? "check_circle" : "radio_button_unchecked"
                size: 20
                color: card.tone
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "phase-name-" + card.phaseId
                width: Math.min(implicitWidth, parent.width - 28 - (chip.visible ? chip.width + 8 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: card.phase ? card.phase.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
            VaskChip {
                id: chip
                objectName: "phase-version-" + card.phaseId
                visible: card.phase !== undefined && card.phase !== null && !!card.phase.shipsInName
                anchors.verticalCenter: parent.verticalCenter
                label: visible ? card.phase.shipsInName : ""
                selected: card.released
                selectionHandler: () => card.editHandler(card.phase)
            }
        }

        Text {
            objectName: "phase-goal-" + card.phaseId
            visible: card.phase !== undefined && card.phase !== null && !!card.phase.goal
            width: parent.width
            text: visible ? card.phase.goal : ""
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
        }

        Row {
            visible: card.hasDeadline
            spacing: 6
            VaskIcon {
                name: "event"
                size: 16
                color: deadlineText.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: deadlineText
                objectName: "phase-deadline-" + card.phaseId
                text: card.hasDeadline && RoadmapFormat.today.getTime() > 0
                      ? RoadmapFormat.deadlineLabel(card.phase.deadline, card.phase.status) : ""
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: card.overdue ? Theme.error : Theme.onSurfaceVariant
            }
        }

        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: Theme.surfaceContainerHighest
            Rectangle {
                objectName: "phase-progress-" + card.phaseId
                width: card.total > 0 ? parent.width * card.done / card.total : 0
                height: parent.height
                radius: 3
                color: card.tone
            }
        }

        Text {
            objectName: "phase-progress-text-" + card.phaseId
            text: card.total > 0 ? card.done + " of " + card.total + " done" : "No tasks assigned yet"
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
        }

        Text {
            objectName: "phase-released-" + card.phaseId
            visible: card.released
            text: "Released"
            textFormat: Text.PlainText
            font: Theme.type.labelLarge
            color: Theme.tovrin.success
        }

        Flow {
            visible: !card.released
            width: parent.width
            spacing: 8
            VaskButton {
                objectName: "phase-add-tasks-" + card.phaseId
                label: "Add tasks"
                fullWidth: false
                emphasis: VaskButtonEmphasis.Secondary
                pressHandler: () => card.addTasksHandler(card.phase)
            }
            VaskButton {
                objectName: (card.finished ? "phase-reopen-" : "phase-finish-") + card.phaseId
                label: card.finished ? "Reopen" : "Finish"
                fullWidth: false
                emphasis: VaskButtonEmphasis.Secondary
                pressHandler: () => card.finished ? card.reopenHandler(card.phaseId) : card.finishHandler(card.phaseId, card)
            }
        }
    }
}
