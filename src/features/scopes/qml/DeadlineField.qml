import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// "Deadline (optional)": a button that shows the chosen date and opens the calendar, and a
// button that clears it. The calendar runs from January 1 of last year to January 1 ten years on.
Column {
    id: field

    // A local-midnight Date, or null.
    property var deadline: null
    property bool picking: false
    readonly property var range: RoadmapFormat.deadlineRange()

    spacing: 8
    topPadding: 8

    Text {
        text: "Deadline (optional)"
        textFormat: Text.PlainText
        font: Theme.type.labelLarge
        color: Theme.onSurface
    }

    Row {
        width: parent.width
        spacing: 4
        VaskButton {
            id: opener
            objectName: "phase-deadline-button"
            width: parent.width - (clear.visible ? clear.width + 4 : 0)
            label: field.deadline ? RoadmapFormat.mediumDate(field.deadline) : "No deadline"
            icon: "event"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => field.picking = !field.picking
        }
        VaskIconButton {
            id: clear
            objectName: "phase-deadline-clear"
            visible: field.deadline !== null && field.deadline !== undefined
            icon: "close"
            tooltip: "Clear phase deadline"
            pressHandler: () => field.deadline = null
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    }

    VaskDatePicker {
        objectName: "phase-deadline-picker"
        visible: field.picking
        width: Math.min(parent.width, 360)
        selectedDate: field.deadline ? field.deadline : field.range.today
        minimumDate: field.range.first
        maximumDate: field.range.last
        returnFocus: opener
        dateHandler: date => {
            field.deadline = new Date(date.getFullYear(), date.getMonth(), date.getDate())
            field.picking = false
        }
    }
}
