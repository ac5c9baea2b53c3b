import QtQuick
import Tovrin.Core

// A round weekday choice of the block editor, on the kit's press target like every other
// tappable surface: it takes Tab focus and Enter or Space toggle it.
VaskPressable {
    id: root
    property string label
    property bool selected: false
    // Receives the new selected value.
    property var changeHandler: null
    width: 40
    height: 40
    radius: 20
    accessibleName: label
    accessibleSelectable: true
    accessibleSelected: selected
    primaryFill: selected
    tapHandler: () => { if (typeof root.changeHandler === "function") root.changeHandler(!root.selected) }

    Rectangle {
        radius: 20
        color: root.selected ? Theme.primary : "transparent"
        border.width: 1.5
        border.color: root.selected ? Theme.primary : Theme.outlineVariant
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Text {
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            font.family: Theme.textFont
            font.pixelSize: 14
            font.weight: root.selected ? Font.Bold : Font.Medium
            color: root.selected ? Theme.onPrimary : Theme.tovrin.muted
        }
    }
}
