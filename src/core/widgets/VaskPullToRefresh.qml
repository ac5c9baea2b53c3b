import QtQuick
import Tovrin.Core

// Pull-to-refresh for a Flickable or ListView: pulling its top down by `threshold` or more and
// letting go calls `refreshHandler`; the indicator spins while `refreshing` is true.
//
//     ListView { id: tasks; … }
//     VaskPullToRefresh { flickable: tasks; refreshing: notifier.syncing; refreshHandler: () => notifier.sync() }
//
// Place it over the flickable (it takes the flickable's geometry and no input).
Item {
    id: root

    property Flickable flickable
    property bool refreshing: false
    property var refreshHandler: null
    property real threshold: 64
    readonly property real pull: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0
    property bool armed: false
    property string indicatorObjectName: "pull-to-refresh-indicator"

    x: flickable ? flickable.x : 0
    y: flickable ? flickable.y : 0
    width: flickable ? flickable.width : 0
    height: flickable ? flickable.height : 0
    clip: true

    onFlickableChanged: {
        if (flickable)
            flickable.boundsBehavior = Flickable.DragOverBounds
    }
    onPullChanged: if (flickable && flickable.dragging) armed = pull >= threshold

    Connections {
        target: root.flickable
        function onDraggingChanged() {
            if (root.flickable.dragging || !root.armed)
                return
            root.armed = false
            if (!root.refreshing && typeof root.refreshHandler === "function")
                root.refreshHandler()
        }
    }

    Rectangle {
        objectName: root.indicatorObjectName
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.refreshing ? 12 : Math.min(root.pull, root.threshold) - height - 4
        visible: root.refreshing || root.pull > 0
        width: 36
        height: 36
        radius: 18
        color: Theme.surfaceContainerHigh
        border.width: 1
        border.color: Theme.outlineVariant

        VaskSpinner {
            anchors.centerIn: parent
            running: root.refreshing
            color: Theme.primary
            rotation: root.refreshing ? 0 : root.pull / root.threshold * 270
            opacity: root.refreshing || root.armed ? 1 : 0.5
        }
    }
}
