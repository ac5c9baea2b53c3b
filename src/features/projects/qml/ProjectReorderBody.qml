import QtQuick
import Tovrin.Core
import Tovrin.Projects

// Reorder mode: every active project, whatever the filters, dragged by its handle into the
// priority order. Each drop is stored at once.
VaskConstrainedContent {
    id: root

    required property ProjectsNotifier projects

    objectName: "project-reorder-body"
    contentWidth: VaskContentWidth.Working
    fillHeight: true

    child: Item {
        Text {
            id: hint
            objectName: "project-reorder-hint"
            x: 20
            width: parent.width - 40
            text: "Drag active projects into your priority order."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        VaskReorderableList {
            objectName: "project-reorder-list"
            anchors.top: hint.bottom
            anchors.topMargin: 12
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.rightMargin: 12
            spacing: 8
            rows: root.projects.reorderProjects
            rowKey: (row, index) => "reorder-project-" + row.projectId
            handleKey: (row, index) => "project-drag-handle-" + row.projectId
            handleName: "Drag to reorder"
            onReordered: (from, to) => root.projects.moveActive(from, to)
            rowDelegate: Component {
                ProjectCard {
                    property var rowData
                    projectId: rowData ? rowData.projectId : ""
                    name: rowData ? rowData.name : ""
                    projectKey: rowData ? rowData.projectKey : ""
                    description: rowData ? rowData.description : ""
                    projectColor: rowData ? rowData.color : "transparent"
                    status: rowData ? rowData.status : "active"
                    health: rowData ? rowData.health : "moving"
                    openCount: rowData ? rowData.openCount : 0
                    doneCount: rowData ? rowData.doneCount : 0
                    tags: rowData ? rowData.tags : []
                    countsRead: root.projects.countsLoad === LoadState.Ready
                    healthRead: root.projects.healthLoad === LoadState.Ready
                    access: rowData ? rowData.access : ""
                }
            }
        }
    }
}
