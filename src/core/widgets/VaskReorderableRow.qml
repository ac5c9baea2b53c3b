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
    readonly property var rowData: Array.isArray(listView.rows) ? model.modelData : model

    objectName: typeof listView.rowKey === "function" ? listView.rowKey(rowData, index) : ""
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
                // Between two rows (the list's spacing) the row stays where it is.
                if (target < 0 && p.y >= 0 && p.y < row.listView.contentHeight)
                    return
                if (target < 0)
                    target = p.y < 0 ? 0 : count - 1
                if (target !== row.visualIndex)
                    row.visualModel.items.move(row.visualIndex, target)
            }
        }
    }
}
