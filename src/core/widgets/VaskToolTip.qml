import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// The kit's tooltip: inverse surface, radius 12, labelMedium.
ToolTip {
    id: tip

    delay: 500
    padding: 8
    leftPadding: 10
    rightPadding: 10

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font.family: Theme.type.labelMedium.family
        font.pixelSize: Theme.type.labelMedium.pixelSize
        font.weight: Theme.type.labelMedium.weight
        color: Theme.components.tooltipText
    }
    background: Rectangle {
        radius: Theme.components.tooltipRadius
        color: Theme.components.tooltipBackground
    }
}
