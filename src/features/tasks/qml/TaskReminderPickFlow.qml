import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The reminder's day, then its time, on the kit's own pickers. Closes with {date, hour, minute}
// once both are chosen; without a result when dismissed.
VaskSheetLayout {
    id: flow
    objectName: "task-reminder-pick-flow"

    property date selectedDate
    property date firstDate
    property date lastDate
    property int hour: 9
    property int minute: 0
    property bool choosingTime: false

    title: choosingTime ? "Pick a time" : "Pick a day"
    subtitle: choosingTime ? Qt.formatDate(selectedDate, "ddd, MMM d, yyyy") : ""

    Item {
        visible: !flow.choosingTime
        width: parent ? parent.width : 0
        height: visible ? days.implicitHeight : 0

        VaskDatePicker {
            id: days
            objectName: "task-reminder-date-picker"
            anchors.horizontalCenter: parent.horizontalCenter
            selectedDate: flow.selectedDate
            minimumDate: flow.firstDate
            maximumDate: flow.lastDate
            returnFocus: time.firstWheel
            dateHandler: d => {
                flow.selectedDate = d
                flow.choosingTime = true
            }
        }
    }

    Column {
        visible: flow.choosingTime
        width: parent ? parent.width : 0
        spacing: 14

        VaskTimePicker {
            id: time
            objectName: "task-reminder-time-picker"
            anchors.horizontalCenter: parent.horizontalCenter
            hour: flow.hour
            minute: flow.minute
            minuteStep: 1
            changeHandler: (h, m) => {
                flow.hour = h
                flow.minute = m
            }
        }
        VaskButton {
            objectName: "task-reminder-pick-confirm"
            width: parent.width
            label: "Set reminder"
            pressHandler: () => VaskSheet.close(flow, { date: flow.selectedDate, hour: flow.hour, minute: flow.minute })
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskButton {
            objectName: "task-reminder-pick-back"
            width: parent.width
            label: "Another day"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => flow.choosingTime = false
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}
