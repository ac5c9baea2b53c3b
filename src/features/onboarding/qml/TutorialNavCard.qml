import QtQuick
import Tovrin.Core

// One entry of the guide's step list: "n. Title", and "Skipped" once the step was skipped.
VaskPressable {
    id: card
    required property int index
    required property string stepId
    required property int number
    required property string title
    required property bool skipped
    property bool current: false
    property var pressHandler: null

    objectName: "tutorial-nav-" + stepId
    tapHandler: pressHandler
    accessibleName: number + ". " + title + (skipped ? ", skipped" : "")
    accessibleSelectable: true
    accessibleSelected: current
    radius: 14
    pressedScale: 0.98

    Rectangle {
        implicitWidth: 210
        implicitHeight: column.implicitHeight + 20
        radius: 14
        color: card.current ? Qt.alpha(Theme.primaryContainer, 0.35)
                            : card.hoveredNow ? Theme.surfaceContainerHigh : "transparent"
        border.width: 1
        border.color: card.current ? Theme.primary : "transparent"

        Column {
            id: column
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 2

            Text {
                width: parent.width
                text: card.number + ". " + card.title
                textFormat: Text.PlainText
                font.family: Theme.type.bodyMedium.family
                font.pixelSize: Theme.type.bodyMedium.pixelSize
                font.weight: card.current ? 700 : 500
                color: card.current ? Theme.primary : Theme.onSurface
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "tutorial-nav-skipped-" + card.stepId
                visible: card.skipped
                text: "Skipped"
                textFormat: Text.PlainText
                font: Theme.type.labelSmall
                color: Theme.tovrin.muted
            }
        }
    }
}
