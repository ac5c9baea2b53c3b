import QtQuick
import Tovrin.Core

// A small label chip in one colour (onSurfaceVariant unless given), on that colour at 0.12.
Rectangle {
    id: root

    property string label
    property string icon
    property var chipColor
    readonly property color tone: chipColor !== undefined && chipColor !== null ? chipColor : Theme.onSurfaceVariant

    readonly property real iconSpace: icon.length > 0 ? 17 : 0

    implicitWidth: iconSpace + chipText.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: 12
    color: Qt.alpha(tone, 0.12 * tone.a)

    Row {
        id: row
        x: 8
        y: 4
        spacing: 4

        VaskIcon {
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 13
            color: root.tone
        }
        Text {
            id: chipText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, root.width - 16 - root.iconSpace))
            text: root.label
            textFormat: Text.PlainText
            font.family: Theme.type.labelSmall.family
            font.pixelSize: Theme.type.labelSmall.pixelSize
            font.weight: 600
            color: root.tone
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
