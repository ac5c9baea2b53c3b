import QtQuick
import Tovrin.Core

// One cell of the bottom bar; `selection` (0 to 1) blends its colour and icon size as the
// indicator passes.
Item {
    id: cell

    property string label
    property string icon
    property string selectedIcon
    property real selection: 0
    readonly property bool selected: selection > 0.5
    readonly property color contentColor: Qt.rgba(
        Theme.onSurfaceVariant.r + (Theme.primary.r - Theme.onSurfaceVariant.r) * selection,
        Theme.onSurfaceVariant.g + (Theme.primary.g - Theme.onSurfaceVariant.g) * selection,
        Theme.onSurfaceVariant.b + (Theme.primary.b - Theme.onSurfaceVariant.b) * selection,
        1)

    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected
    activeFocusOnTab: true
    Keys.onReturnPressed: cell.tapped()
    Keys.onSpacePressed: cell.tapped()

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 2
        scale: mouse.pressed ? 0.97 : 1

        VaskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: cell.selected ? cell.selectedIcon : cell.icon
            size: Math.round(21 + cell.selection)
            color: cell.contentColor
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: cell.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.type.labelSmall.family
            font.pointSize: 7.875
            font.weight: cell.selected ? Font.Bold : Font.Medium
            color: cell.contentColor
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: "transparent"
        border.width: cell.activeFocus ? 2 : 0
        border.color: Theme.primary
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: cell.tapped()
    }
}
