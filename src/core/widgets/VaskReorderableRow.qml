import QtQuick
import QtQml.Models
import Tovrin.Core

// One row of a VaskReorderableList: the caller's row and a drag handle on its right.
Item {
    id: row

    required property var listView
    required property var visualModel
    required property int index
    required property var model
    readonly property int visualIndex: DelegateModel.itemsIndex
    readonly property bool dragging: drag.active

    width: listView.width
    height: Math.max(content.item ? content.item.implicitHeight : 0, 48)
    z: dragging ? 10 : 0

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
                item.rowData = Qt.binding(() => Array.isArray(row.listView.rows) ? row.model.modelData : row.model)
        }
    }

    Item {
        id: handle
        objectName: "reorder-handle-" + row.index
        anchors.right: parent.right
        width: 44
        height: parent.height

        VaskIcon {
            anchors.centerIn: parent
            name: "drag_indicator"
            size: 20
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
                if (active)
                    row.listView.draggingFrom = row.visualIndex
                else
                    row.listView.finishDrag(row.visualIndex)
            }
            onCentroidChanged: {
                if (!active)
                    return
                const p = row.listView.contentItem.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
                const count = row.listView.count
                let target = row.listView.indexAt(row.listView.width / 2, p.y)
                if (target < 0)
                    target = p.y < 0 ? 0 : count - 1
                if (target !== row.visualIndex)
                    row.visualModel.items.move(row.visualIndex, target)
            }
        }
    }
}
