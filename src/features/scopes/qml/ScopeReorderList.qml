import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// Whole scopes are dragged into delivery order; no phases show here.
Item {
    id: root

    property Item view

    ReorderHint {
        id: hint
        x: 16
        width: parent.width - 32
        text: "Drag scopes into delivery order. Phases stay in place."
    }

    VaskReorderableList {
        objectName: "scope-reorder-list"
        anchors {
            top: hint.bottom
            left: parent.left
            right: parent.right
            bottom: parent.bottom
            leftMargin: 16
            rightMargin: 16
        }
        spacing: 6
        rows: root.view.notifier.scopes
        handleKey: (row, index) => "scope-drag-handle-" + row.scopeId
        rowDelegate: Component {
            ScopeSection {
                property var rowData
                objectName: rowData ? "reorder-scope-" + rowData.scopeId : ""
                scopeId: rowData ? rowData.scopeId : ""
                name: rowData ? rowData.name : ""
                status: rowData ? rowData.status : ""
                phaseCount: rowData ? rowData.phaseCount : 0
                doneCount: rowData ? rowData.doneCount : 0
                taskCount: rowData ? rowData.taskCount : 0
                interactive: false
            }
        }
        onReordered: (from, to) => root.view.reorderScopes(from, to)
    }
}
