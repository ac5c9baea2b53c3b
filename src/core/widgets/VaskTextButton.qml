import QtQuick
import Tovrin.Core

// The flat text button of alert dialogs: labelLarge in primary (or the given colour).
VaskPressable {
    id: root

    property string label
    property var pressHandler: null
    property color textColor: Theme.primary

    tapHandler: pressHandler
    accessibleName: label
    radius: Theme.radii.button

    Item {
        implicitWidth: text.implicitWidth + 24
        implicitHeight: 40

        Text {
            id: text
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            font: Theme.type.labelLarge
            color: root.textColor
        }
    }
}
