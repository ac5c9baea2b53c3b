import QtQuick
import Tovrin.Core
import Tovrin.Account

// Where a step stands in its flow: three bars, the first `position` of them in the primary
// colour. Nothing at the sign-in step.
Row {
    id: root

    property int position: 0

    objectName: "auth-step-progress"
    visible: position > 0
    spacing: 4
    height: visible ? 3 : 0

    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Step " + position + " of 3"

    Repeater {
        model: 3
        Rectangle {
            required property int index
            objectName: "auth-step-bar-" + index
            width: (root.width - 2 * root.spacing) / 3
            height: 3
            radius: 2
            color: index < root.position ? Theme.primary : Theme.surfaceContainerHighest
            Behavior on color { ColorAnimation { duration: 320; easing.type: Easing.OutCubic } }
        }
    }
}
