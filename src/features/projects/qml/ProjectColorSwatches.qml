import QtQuick
import Tovrin.Core

// The twelve project colours; the chosen one is ringed (none when the colour is not among them),
// and the keyboard's ring stands outside that one.
// Each stands on the kit's press target, so Tab reaches it and Enter or Space choose it.
Flow {
    id: root

    property var choices: []
    property color selected
    property var selectHandler: null

    spacing: 10

    Repeater {
        model: root.choices
        VaskPressable {
            id: swatch
            required property int index
            required property color modelData
            readonly property bool chosen: Qt.colorEqual(modelData, root.selected)
            objectName: "project-editor-color-" + index
            width: 36
            height: 36
            radius: 18
            ringOutside: true
            accessibleName: "Colour " + (index + 1)
            accessibleSelectable: true
            accessibleSelected: chosen
            tapHandler: () => { if (typeof root.selectHandler === "function") root.selectHandler(swatch.modelData) }

            Rectangle {
                radius: 18
                color: "transparent"
                border.width: swatch.chosen ? 2 : 0
                border.color: Theme.onSurface

                Rectangle {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    radius: 14
                    color: swatch.modelData
                }
            }
        }
    }
}
