import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// "Remind me": the reminder's summary with a bell, the presets, and the kit's own date and time
// pickers behind "Pick a time…" / "Change…".
Column {
    id: picker

    required property TaskDetailState detail

    spacing: 10

    function pick() {
        const start = detail.pickStart()
        VaskSheet.show(picker, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskReminderPickFlow.qml"), {
            selectedDate: start.date,
            firstDate: start.first,
            lastDate: start.last,
            hour: start.hour,
            minute: start.minute
        }, chosen => {
            if (chosen !== undefined && chosen !== null)
                picker.detail.pickReminder(chosen.date, chosen.hour, chosen.minute)
        })
    }

    VaskCard {
        width: parent.width
        contentPadding: 12
        Row {
            width: parent.width
            spacing: 10
            VaskIcon {
                id: bell
                anchors.verticalCenter: parent.verticalCenter
                name: picker.detail.hasReminder ? "notifications_active" : "notifications_none"
                outlined: !picker.detail.hasReminder
                color: !picker.detail.hasReminder ? Theme.tovrin.muted
                     : picker.detail.reminderPast ? Theme.error : Theme.primary
            }
            Text {
                objectName: "task-reminder-summary"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - bell.width - (clear.visible ? clear.width : 0) - 20
                text: picker.detail.reminderSummary
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            VaskIconButton {
                id: clear
                objectName: "task-reminder-clear"
                visible: picker.detail.hasReminder
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                tooltip: "Clear reminder"
                size: 36
                pressHandler: () => picker.detail.clearReminder()
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 6
        Repeater {
            model: picker.detail.reminderPresets
            VaskChip {
                required property var modelData
                required property int index
                objectName: "task-reminder-preset-" + index
                label: modelData.label
                selectionHandler: () => picker.detail.choosePreset(modelData.at)
                Accessible.role: Accessible.Button
                Accessible.name: label
            }
        }
        VaskChip {
            objectName: "task-reminder-pick"
            label: picker.detail.hasReminder ? "Change…" : "Pick a time…"
            selectionHandler: () => picker.pick()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}
