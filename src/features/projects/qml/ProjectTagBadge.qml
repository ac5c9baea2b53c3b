import QtQuick
import Tovrin.Core

// A small label with a dot, tinted with the colour derived from the tag's name.
Rectangle {
    id: root

    property string name
    property string label
    property color tint: Theme.primary

    objectName: "project-tag-" + name
    implicitWidth: row.implicitWidth + 14
    implicitHeight: 24
    radius: 12
    color: Qt.alpha(tint, 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: root.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font: Theme.type.labelSmall
            color: Theme.onSurface
        }
    }
}
