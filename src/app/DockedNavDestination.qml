import QtQuick
import Tovrin.Core

// One cell of the bottom bar, on the kit's press target; `selection` (0 to 1) blends its colour
// and icon size as the indicator passes.
VaskPressable {
    id: cell

    property string label
    property string icon
    property string selectedIcon
    property real selection: 0
    readonly property bool selected: selection > 0.5
    readonly property color from: Theme.components.navigationUnselected
    readonly property color to: Theme.components.navigationSelected
    readonly property color contentColor: Qt.rgba(from.r + (to.r - from.r) * selection,
                                                  from.g + (to.g - from.g) * selection,
                                                  from.b + (to.b - from.b) * selection, 1)

    signal tapped()

    haptics: true
    tapHandler: () => cell.tapped()
    accessibleName: label
    accessibleSelectable: true
    accessibleSelected: selected

    Item {
        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 2

            VaskIcon {
                objectName: "docked-nav-icon"
                anchors.horizontalCenter: parent.horizontalCenter
                name: cell.selected ? cell.selectedIcon : cell.icon
                outlined: !cell.selected
                size: 21 + cell.selection
                color: cell.contentColor
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: cell.label
                textFormat: Text.PlainText
                // On one line; an overflow fades out rather than ending in an ellipsis.
                clip: true
                maximumLineCount: 1
                font.family: Theme.type.labelSmall.family
                font.pointSize: 7.875 // 10.5 px at the 96 dpi logical density
                font.weight: cell.selected ? Font.Bold : Font.Medium
                color: cell.contentColor
            }
        }
    }
}
