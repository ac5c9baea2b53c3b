import QtQuick
import QtQml.Models
import Tovrin.Core

// A list whose rows are reordered by dragging their handle (and only the handle).
// A finished drag reports reordered(oldIndex, newIndex), where newIndex is the row's final place
// counted in the list without the dragged row: dragging the first of three rows to the end
// reports 0 and 2. A drop on the row's own place reports nothing. The list itself never changes
// its model: the caller moves the row (take out at oldIndex, insert at newIndex).
//
//     VaskReorderableList {
//         rows: notifier.phases
//         rowDelegate: Component { VaskListTile { property var rowData; title: rowData ? rowData.name : "" } }
//         onReordered: (from, to) => notifier.movePhase(from, to)
//     }
//
// Each row gets `rowIndex` (its index in the model) and `rowData` (the model's roles, or the
// element itself for an array) when it declares them; both are set just after the row is
// created, so bindings on them should allow a moment without a value. Handles are
// "reorder-handle-<index>" unless `handleKey(rowData, index)` names them; `rowKey(rowData, index)`
// names the rows. With `scrolls` false the list takes its full height and leaves scrolling to the
// page around it (a sheet body, say).
ListView {
    id: view

    property var rows
    property Component rowDelegate
    property int draggingFrom: -1
    property var rowKey: null
    property var handleKey: null
    property string handleName: "Drag to reorder"
    property bool scrolls: true
    property real handleWidth: 44
    property real handleIconSize: 20

    signal reordered(int oldIndex, int newIndex)

    interactive: scrolls && draggingFrom < 0
    implicitHeight: scrolls ? 0 : contentHeight
    clip: scrolls
    boundsBehavior: Flickable.StopAtBounds

    model: DelegateModel {
        id: visual
        model: view.rows
        delegate: VaskReorderableRow {
            listView: view
            visualModel: visual
        }
    }

    moveDisplaced: Transition {
        NumberAnimation { properties: "y"; duration: 150; easing.type: Easing.OutCubic }
    }

    // Finishes a drag: puts the row back where the model has it and reports the move.
    function finishDrag(finalIndex) {
        const from = draggingFrom
        draggingFrom = -1
        if (from < 0 || finalIndex === from)
            return
        visual.items.move(finalIndex, from)
        reordered(from, finalIndex)
    }
}
