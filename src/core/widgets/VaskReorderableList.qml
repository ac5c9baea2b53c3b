import QtQuick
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
    property var rowKey: null
    property var handleKey: null
    property string handleName: "Drag to reorder"
    property bool scrolls: true
    property real handleWidth: 44
    property real handleIconSize: 20

    // The row being dragged, and where it would land (counted without it); -1 between drags.
    property int draggingFrom: -1
    property int dropIndex: -1
    // How far the rows it passes step aside: the dragged row's height and the spacing.
    property real dragStep: 0
    property bool animateSteps: false

    signal reordered(int oldIndex, int newIndex)

    interactive: scrolls && draggingFrom < 0
    implicitHeight: scrolls ? 0 : contentHeight
    clip: scrolls
    boundsBehavior: Flickable.StopAtBounds

    // The rows are never moved in the view while a drag runs (a moved delegate order drifts
    // from the model's once the caller moves the model); they only stand aside.
    model: view.rows
    delegate: VaskReorderableRow {
        listView: view
    }

    function startDrag(index, step) {
        draggingFrom = index
        dropIndex = index
        dragStep = step
        animateSteps = true
    }

    // The place under `contentY` while a row is dragged, or the ends past them. Between two rows
    // (the spacing) the place stays what it was.
    function updateDrop(contentY) {
        let target = indexAt(width / 2, contentY)
        if (target < 0 && contentY >= 0 && contentY < contentHeight)
            return
        if (target < 0)
            target = contentY < 0 ? 0 : count - 1
        dropIndex = target
    }

    // How far the row at `index` stands aside for the dragged one.
    function displacement(index) {
        if (draggingFrom < 0 || dropIndex < 0 || index === draggingFrom)
            return 0
        if (draggingFrom < dropIndex && index > draggingFrom && index <= dropIndex)
            return -dragStep
        if (draggingFrom > dropIndex && index >= dropIndex && index < draggingFrom)
            return dragStep
        return 0
    }

    // Ends a drag: every row back in its own place, and the move reported.
    function finishDrag() {
        const from = draggingFrom
        const to = dropIndex
        animateSteps = false
        draggingFrom = -1
        dropIndex = -1
        if (from < 0 || to < 0 || to === from)
            return
        reordered(from, to)
    }
}
