import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// The kit's tooltip: inverse surface, radius 12, labelMedium. Shown once its control has
// wanted it for `wait` ms. The wait is a timer of its own, not the popup's delay: a control taken
// out of the window with its page (a Loader switching pages drops the page's bindings first)
// never says it stopped wanting it, and the popup's own timer would then open it with no window.
ToolTip {
    id: tip

    property bool wanted: false
    property int wait: 500
    property bool due: false

    delay: 0
    visible: wanted && due
    onWantedChanged: if (!wanted) due = false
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

    Timer {
        interval: tip.wait
        running: tip.wanted && !tip.due
        onTriggered: tip.due = true
    }
}
