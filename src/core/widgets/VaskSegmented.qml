import QtQuick
import Tovrin.Core

// One of a few exclusive options, chosen by a tap or by dragging the thumb. It never keeps the
// choice: a different index goes to `changeHandler`; the control shows it once passed back.
Item {
    id: root

    property var labels: []
    property int selectedIndex: 0
    property var changeHandler: null
    // What assistive technologies call the choice as a whole.
    property string accessibleName
    // The fractional thumb position while a drag is under way, else null.
    property var dragPosition: null

    signal hapticRequested(string kind)

    readonly property int count: Math.max(1, labels.length)
    readonly property real segmentWidth: Math.max(0, (width - 6) / count)
    readonly property real position: dragPosition !== null ? dragPosition : selectedIndex
    // Halves round upward.
    readonly property int highlighted: dragPosition !== null ? Math.floor(dragPosition + 0.5) : selectedIndex

    function clampIndex(i) {
        return Math.max(0, Math.min(count - 1, i))
    }
    function indexAt(x) {
        return clampIndex(Math.floor((x - 3) / segmentWidth))
    }
    function select(index) {
        if (index === selectedIndex)
            return
        hapticRequested("selectionClick")
        if (typeof changeHandler === "function")
            changeHandler(index)
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: accessibleName

    implicitHeight: 40
    implicitWidth: 240

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.surfaceContainerHighest
        border.width: 1
        border.color: Theme.outlineVariant
    }

    Rectangle {
        id: thumb
        objectName: "vask-segmented-thumb"
        x: 3 + root.position * root.segmentWidth
        y: 3
        width: root.segmentWidth
        height: root.height - 6
        radius: 17
        color: Theme.surface
        border.width: 1
        border.color: Theme.outlineVariant
        Behavior on x {
            enabled: root.dragPosition === null
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
    }

    Repeater {
        model: root.labels
        Text {
            required property int index
            required property var modelData
            x: 3 + index * root.segmentWidth
            y: 3
            width: root.segmentWidth
            height: root.height - 6
            leftPadding: 6
            rightPadding: 6
            text: modelData
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.type.labelLarge.family
            font.pixelSize: Theme.type.labelLarge.pixelSize
            font.weight: index === root.highlighted ? 600 : 500
            color: index === root.highlighted ? Theme.onSurface : Theme.onSurfaceVariant
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData
            Accessible.checkable: true
            Accessible.checked: index === root.selectedIndex
            Accessible.onPressAction: root.select(index)
            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
    }

    TapHandler {
        onTapped: (point) => root.select(root.indexAt(point.position.x))
    }
    DragHandler {
        id: drag
        target: null
        yAxis.enabled: false
        onActiveChanged: if (active) root.dragPosition = root.selectedIndex
        onCentroidChanged: {
            if (active)
                root.dragPosition = Math.max(0, Math.min(root.count - 1,
                    (centroid.position.x - 3) / root.segmentWidth - 0.5))
        }
        // Qt turns `active` off before it reports a cancel, so the choice is made only when the
        // grab ends by a release; a stolen grab drops the drag.
        onGrabChanged: (transition, point) => {
            if (transition === PointerDevice.UngrabExclusive && root.dragPosition !== null) {
                const index = root.clampIndex(Math.round(root.dragPosition))
                root.dragPosition = null
                root.select(index)
            } else if (transition === PointerDevice.CancelGrabExclusive) {
                root.dragPosition = null
            }
        }
        onCanceled: root.dragPosition = null
    }
}
