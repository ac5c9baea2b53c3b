import QtQuick
import Tovrin.Core

// One day of the week strip: its letter, its day of the month in a circle, a dot when planned.
VaskPressable {
    id: root
    required property date date
    required property string letter
    required property int dayNumber
    required property bool selected
    required property bool isToday
    required property bool planned
    required property int index
    property var selectHandler: null
    objectName: "planner-day-" + index
    height: 72
    tapHandler: () => { if (root.selectHandler) root.selectHandler(root.date) }
    Accessible.role: Accessible.Button
    // The weekday and date in full: a letter and a number say little when read out.
    Accessible.name: Qt.formatDate(date, "dddd d MMMM") + (planned ? ", planned time" : "")
    Accessible.selected: selected

    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.letter
            textFormat: Text.PlainText
            font: Theme.type.labelSmall
            color: Theme.onSurfaceVariant
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34
            height: 34
            radius: 17
            color: root.selected ? Theme.primary : "transparent"
            border.width: root.isToday && !root.selected ? 1.5 : 0
            border.color: Theme.primary
            Text {
                anchors.centerIn: parent
                text: root.dayNumber
                textFormat: Text.PlainText
                font: Theme.type.titleSmall
                color: root.selected ? Theme.onPrimary : Theme.onSurface
            }
        }
        Rectangle {
            objectName: "planner-dot-" + root.index
            anchors.horizontalCenter: parent.horizontalCenter
            width: 5
            height: 5
            radius: 2.5
            color: Theme.primary
            opacity: root.planned ? 1 : 0
        }
    }
}
