import QtQuick
import Tovrin.Core

// The twelve project colours; the chosen one is ringed (none when the colour is not among them).
Flow {
    id: root

    property var choices: []
    property color selected
    property var selectHandler: null

    spacing: 10

    Repeater {
        model: root.choices
        Rectangle {
            id: swatch
            required property int index
            required property color modelData
            readonly property bool chosen: Qt.colorEqual(modelData, root.selected)
            objectName: "project-editor-color-" + index
            width: 36
            height: 36
            radius: 18
            color: "transparent"
            border.width: chosen ? 2 : 0
            border.color: Theme.onSurface
            Accessible.role: Accessible.RadioButton
            Accessible.name: "Colour " + (index + 1)
            Accessible.checkable: true
            Accessible.checked: chosen

            Rectangle {
                anchors.centerIn: parent
                width: 28
                height: 28
                radius: 14
                color: swatch.modelData
            }
            TapHandler {
                onTapped: root.selectHandler(swatch.modelData)
            }
        }
    }
}
