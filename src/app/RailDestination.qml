import QtQuick
import Tovrin.Core

// One entry of the side rail, on the kit's press target (no haptics): it shrinks while pressed
// and shows the hover tint and focus ring, also when selected.
Item {
    id: entry

    property string label
    property string shortcutHint
    property string icon
    property string selectedIcon
    property bool selected: false
    property bool extended: false
    readonly property string tooltip: shortcutHint.length > 0 ? label + " (" + shortcutHint + ")" : label
    readonly property color contentColor: selected ? Theme.components.navigationSelected
                                                    : Theme.components.navigationUnselected

    signal tapped()

    implicitHeight: 56

    VaskPressable {
        id: press
        objectName: entry.objectName.length > 0 ? entry.objectName + "-press" : ""
        x: 8
        y: 2
        width: parent.width - 16
        height: 52
        radius: 16
        haptics: false
        tapHandler: () => entry.tapped()
        accessibleName: entry.label
        accessibleSelectable: true
        accessibleSelected: entry.selected

        Rectangle {
            id: box
            radius: 16
            color: entry.selected ? Qt.alpha(Theme.primaryContainer, 0.55) : "transparent"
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
                    // The outline form when not selected, the filled one when selected.
                    outlined: !entry.selected
                    size: 22
                    color: entry.contentColor
                }
                Text {
                    visible: entry.extended
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, row.width - 3 - 22 - 2 * row.spacing)
                    text: entry.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.type.labelLarge.family
                    font.pixelSize: Theme.type.labelLarge.pixelSize
                    font.weight: entry.selected ? Font.Bold : Font.DemiBold
                    color: entry.contentColor
                }
            }
        }
    }

    // The tooltip is made on the first hover: seven popups built with the rail cost the first
    // frame, and most are never shown.
    property VaskToolTip tip: null
    readonly property bool tipWanted: press.Window.window !== null && press.hoveredNow && entry.tooltip.length > 0
    onTipWantedChanged: {
        if (tipWanted && !tip)
            tip = tipComponent.createObject(press)
    }
    Component {
        id: tipComponent
        VaskToolTip {
            objectName: "vask-rail-tooltip"
            parent: press
            wanted: entry.tipWanted
            wait: 320
            text: entry.tooltip
        }
    }
}
