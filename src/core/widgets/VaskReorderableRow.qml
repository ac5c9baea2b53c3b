import QtQuick
import Tovrin.Core

// One row of a VaskReorderableList: the caller's row and a drag handle on its right. While a
// row is dragged it follows the pointer and the rows it passes step aside; none moves in the
// list until the caller moves its model.
Item {
    id: row

    required property var listView
    required property int index
    required property var model
    readonly property bool dragging: drag.active
    readonly property var rowData: Array.isArray(listView.rows) ? model.modelData : model
    property real dragOffset: 0

    objectName: typeof listView.rowKey === "function" ? listView.rowKey(rowData, index) : ""
    width: listView.width
    height: Math.max(content.item ? content.item.implicitHeight : 0, 48)
    z: dragging ? 10 : 0

    transform: Translate {
        y: row.dragging ? row.dragOffset : row.listView.displacement(row.index)
        Behavior on y {
            enabled: row.listView.animateSteps && !row.dragging
            NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.surfaceContainerHigh
        opacity: row.dragging ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    Loader {
        id: content
        width: parent.width - handle.width
        height: parent.height
        sourceComponent: row.listView.rowDelegate
        onLoaded: {
            if ("rowIndex" in item)
                item.rowIndex = Qt.binding(() => row.index)
            if ("rowData" in item)
                item.rowData = Qt.binding(() => row.rowData)
        }
    }

    Item {
        id: handle
        objectName: typeof row.listView.handleKey === "function" ? row.listView.handleKey(row.rowData, row.index)
                                                                   : "reorder-handle-" + row.index
        anchors.right: parent.right
        width: row.listView.handleWidth
        height: parent.height
        Accessible.role: Accessible.Button
        Accessible.name: row.listView.handleName

        VaskIcon {
            anchors.centerIn: parent
            name: "drag_indicator"
            size: row.listView.handleIconSize
            color: Theme.onSurfaceVariant
        }
        HoverHandler {
            cursorShape: row.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        }
        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onActiveChanged: {
                if (active) {
                    row.dragOffset = 0
                    row.listView.startDrag(row.index, row.height + row.listView.spacing)
                } else {
                    row.listView.finishDrag()
                    row.dragOffset = 0
                }
            }
            onCentroidChanged: {
                if (!active)
                    return
                row.dragOffset = centroid.scenePosition.y - centroid.scenePressPosition.y
                const p = row.listView.contentItem.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
                row.listView.updateDrop(p.y)
            }
        }
    }
}
