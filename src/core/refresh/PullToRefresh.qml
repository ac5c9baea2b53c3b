import QtQuick
import Tovrin.Core

// Pull-to-refresh around a screen's scrolling list: pulling the list down past its top and letting
// go runs one sync (no toast on success); the spinner stays until the refresh completes.
Item {
    id: root

    required property SyncRefresh refresher
    // The scrolling list directly inside.
    property Flickable flickable
    default property alias content: holder.data

    readonly property real threshold: 64
    property bool refreshing: false
    readonly property real pull: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0

    function start() {
        if (root.refreshing)
            return
        root.refreshing = true
        root.refresher.refresh(false, () => { root.refreshing = false })
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Connections {
        target: root.flickable
        function onDragEnded() {
            if (root.pull >= root.threshold)
                root.start()
        }
    }

    Rectangle {
        id: indicator
        objectName: "sync-refresh-indicator"
        width: 40
        height: 40
        radius: 20
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.refreshing ? 16 : Math.min(root.pull, root.threshold) - height
        visible: root.refreshing || root.pull > 0
        color: Theme.surfaceContainerHigh
        border.color: Theme.outlineVariant

        Canvas {
            id: arc
            anchors.centerIn: parent
            width: 22
            height: 22
            property real sweep: root.refreshing ? 1.5 * Math.PI : 1.8 * Math.PI * Math.min(1, root.pull / root.threshold)
            property color stroke: Theme.primary
            onSweepChanged: requestPaint()
            onStrokeChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2.5
                ctx.lineCap = "round"
                ctx.strokeStyle = stroke
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2 - 2, -Math.PI / 2, -Math.PI / 2 + sweep)
                ctx.stroke()
            }
            RotationAnimation on rotation {
                running: root.refreshing
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 900
            }
        }
    }
}
