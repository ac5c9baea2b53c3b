import QtQuick
import Tovrin.Core

// One approval step: its place, name and description, and (when the chain may be changed) the
// buttons that move or remove it. Tapping it edits it.
VaskCard {
    id: row

    property int place
    property string label
    property string detail
    // The chain may be changed: the buttons show.
    property bool editable: false
    // Tapping edits the step (a step this version cannot edit faithfully only moves or goes).
    property bool opens: editable
    property bool isFirst: false
    property bool isLast: false
    // Nothing runs while a save of the steps is under way.
    property bool busy: false
    property var editHandler: null
    property var removeHandler: null
    property var moveEarlierHandler: null
    property var moveLaterHandler: null

    contentPadding: 14
    tapHandler: row.opens && !row.busy && typeof row.editHandler === "function" ? row.editHandler : null
    Accessible.role: row.opens ? Accessible.Button : Accessible.StaticText
    Accessible.name: row.label + ", " + row.detail

    Row {
        width: parent ? parent.width : 0
        spacing: 12

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 16
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
            Text {
                anchors.centerIn: parent
                text: String(row.place + 1)
                textFormat: Text.PlainText
                font.family: Theme.type.labelLarge.family
                font.pixelSize: Theme.type.labelLarge.pixelSize
                font.weight: Font.Bold
                color: Theme.primary
            }
        }
        Column {
            width: parent.width - 32 - buttons.width - 2 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.type.bodyLarge.family
                font.pixelSize: Theme.type.bodyLarge.pixelSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
        }
        Row {
            id: buttons
            visible: row.editable
            width: visible ? implicitWidth : 0
            anchors.verticalCenter: parent.verticalCenter
            VaskIconButton {
                objectName: "stage-up-" + row.place
                size: 36
                icon: "arrow_upward"
                tooltip: "Move earlier"
                pressHandler: !row.isFirst && !row.busy ? row.moveEarlierHandler : null
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
            VaskIconButton {
                objectName: "stage-down-" + row.place
                size: 36
                icon: "arrow_downward"
                tooltip: "Move later"
                pressHandler: !row.isLast && !row.busy ? row.moveLaterHandler : null
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
            VaskIconButton {
                objectName: "stage-remove-" + row.place
                size: 36
                icon: "delete_outline"
                tooltip: "Remove"
                pressHandler: !row.busy ? row.removeHandler : null
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        }
    }
}
