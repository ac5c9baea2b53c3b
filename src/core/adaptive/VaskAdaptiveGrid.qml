import QtQuick
import Tovrin.Core

// Children flow left to right in cells of equal width: `expandedColumns` per row in expanded
// windows, one otherwise. Heights are the children's own.
Item {
    id: root

    property int expandedColumns: 2
    property real spacing: 8
    property real runSpacing: 8

    readonly property int columns: VaskLayoutSize.of(Window.width) === VaskLayoutSize.Expanded
        ? Math.max(1, expandedColumns) : 1
    readonly property real cellWidth: Math.max(0, (width - spacing * (columns - 1)) / columns)
    property real laidOutHeight: 0

    implicitHeight: laidOutHeight

    function relayout() {
        let column = 0, y = 0, rowHeight = 0, any = false
        for (let i = 0; i < children.length; ++i) {
            const cell = children[i]
            if (!cell.visible)
                continue
            if (column === columns) {
                column = 0
                y += rowHeight + runSpacing
                rowHeight = 0
            }
            cell.width = cellWidth
            cell.x = column * (cellWidth + spacing)
            cell.y = y
            rowHeight = Math.max(rowHeight, cell.height)
            ++column
            any = true
        }
        laidOutHeight = any ? y + rowHeight : 0
    }

    onCellWidthChanged: Qt.callLater(relayout)
    onRunSpacingChanged: Qt.callLater(relayout)
    onChildrenChanged: {
        for (let i = 0; i < children.length; ++i) {
            children[i].heightChanged.disconnect(relayoutLater)
            children[i].heightChanged.connect(relayoutLater)
            children[i].visibleChanged.disconnect(relayoutLater)
            children[i].visibleChanged.connect(relayoutLater)
        }
        Qt.callLater(relayout)
    }
    function relayoutLater() {
        Qt.callLater(relayout)
    }
    Component.onCompleted: relayout()
    // The children outlive the grid's functions while they are torn down with it, and still
    // report their size and visibility.
    Component.onDestruction: {
        for (let i = 0; i < children.length; ++i) {
            children[i].heightChanged.disconnect(relayoutLater)
            children[i].visibleChanged.disconnect(relayoutLater)
        }
    }
}
