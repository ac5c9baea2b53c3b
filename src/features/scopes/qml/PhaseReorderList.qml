import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// Phases are dragged within their scope; every scope lists its phases here.
ListView {
    id: list

    property Item view
    property Component phaseRow

    objectName: "phase-reorder-list"
    clip: true
    spacing: 8
    boundsBehavior: Flickable.StopAtBounds
    model: view.notifier.scopes
    leftMargin: 16
    rightMargin: 16
    bottomMargin: 24

    header: ReorderHint {
        width: list.width - list.leftMargin - list.rightMargin
        text: "Drag phases within each scope. Scopes stay in place."
    }

    delegate: Column {
        id: block
        required property var model
        width: list.width - list.leftMargin - list.rightMargin
        spacing: 4

        ScopeSection {
            width: parent.width
            scopeId: block.model.scopeId
            name: block.model.name
            status: block.model.status
            phaseCount: block.model.phaseCount
            doneCount: block.model.doneCount
            taskCount: block.model.taskCount
            interactive: false
        }

        VaskReorderableList {
            objectName: "phase-reorder-" + block.model.scopeId
            visible: block.model.phaseCount > 0
            width: parent.width
            height: contentHeight
            interactive: false
            spacing: 6
            rows: block.model.phases
            handleKey: (row, index) => "phase-drag-handle-" + row.phaseId
            rowDelegate: Component {
                Loader {
                    property var rowData
                    objectName: rowData ? "reorder-phase-" + rowData.phaseId : ""
                    sourceComponent: list.phaseRow
                    onLoaded: item.phase = Qt.binding(() => rowData)
                }
            }
            onReordered: (from, to) => list.view.reorderPhases(block.model.scopeId, from, to)
        }
    }
}
