import QtQuick
import Tovrin.Core

// A round weekday choice of the block editor.
Rectangle {
    id: root
    property string label
    property bool selected: false
    // Receives the new selected value.
    property var changeHandler: null
    width: 40
    height: 40
    radius: 20
    color: selected ? Theme.primary : "transparent"
    border.width: 1.5
    border.color: selected ? Theme.primary : Theme.outlineVariant
    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tap.tapped(null)

    Text {
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.textFont
        font.pixelSize: 14
        font.weight: root.selected ? Font.Bold : Font.Medium
        color: root.selected ? Theme.onPrimary : Theme.tovrin.muted
    }
    TapHandler {
        id: tap
        onTapped: if (root.changeHandler) root.changeHandler(!root.selected)
    }
}
