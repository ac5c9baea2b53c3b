import QtQuick
import Tovrin.Core

// One entry of the side rail.
Item {
    id: entry

    property string label
    property string shortcutHint
    property string icon
    property string selectedIcon
    property bool selected: false
    property bool extended: false
    readonly property string tooltip: shortcutHint.length > 0 ? label + " (" + shortcutHint + ")" : label
    readonly property color contentColor: selected ? Theme.primary : Theme.onSurfaceVariant

    signal tapped()

    implicitHeight: 56
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected
    activeFocusOnTab: true
    Keys.onReturnPressed: entry.tapped()
    Keys.onSpacePressed: entry.tapped()

    Rectangle {
        id: box
        x: 8
        y: 2
        width: parent.width - 16
        height: 52
        radius: 16
        color: entry.selected ? Qt.rgba(Theme.primaryContainer.r, Theme.primaryContainer.g, Theme.primaryContainer.b, 0.55)
                              : mouse.containsMouse ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.05)
                                                    : "transparent"
        border.width: entry.activeFocus ? 2 : 0
        border.color: Theme.primary
        scale: mouse.pressed ? 0.97 : 1
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: entry.extended ? 12 : (parent.width - width) / 2
            width: entry.extended ? parent.width - 24 : implicitWidth
            spacing: entry.extended ? 12 : 0

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: entry.selected ? 24 : 0
                radius: 1.5
                color: Theme.primary
                Behavior on height { NumberAnimation { duration: 180 } }
            }
            VaskIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.selected ? entry.selectedIcon : entry.icon
                size: 22
                color: entry.contentColor
            }
            Text {
                visible: entry.extended
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, row.width - 3 - 22 - 2 * row.spacing)
                text: entry.label
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.type.labelLarge.family
                font.pixelSize: Theme.type.labelLarge.pixelSize
                font.weight: entry.selected ? Font.Bold : Font.DemiBold
                color: entry.contentColor
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: box
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: entry.tapped()
    }

    VaskToolTip {
        visible: mouse.containsMouse && text.length > 0
        delay: 320
        text: entry.tooltip
    }
}
