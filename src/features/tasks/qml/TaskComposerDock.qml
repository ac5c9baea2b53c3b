import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The panel under the task list: the top-level drop zone while a subtask is dragged, then the
// quick-add field.
Rectangle {
    id: dock

    required property TaskTreeNotifier tree

    implicitHeight: column.implicitHeight + 1
    color: Theme.surface

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }

    Column {
        id: column
        y: 1
        width: parent.width

        Rectangle {
            id: zone
            objectName: "task-root-drop-zone"
            visible: dock.tree.draggingHasParent
            width: parent.width
            height: visible ? 56 : 0
            color: Qt.alpha(Theme.primary, rootDrop.containsDrag ? 0.18 : 0.08)
            Behavior on color { ColorAnimation { duration: 180 } }

            Row {
                anchors.centerIn: parent
                spacing: 8
                VaskIcon {
                    name: "vertical_align_top"
                    size: 18
                    color: Theme.primary
                }
                Text {
                    text: rootDrop.containsDrag ? "Release to make it a top-level task"
                                                : "Drop here to make it a top-level task"
                    textFormat: Text.PlainText
                    font.family: Theme.type.labelLarge.family
                    font.pixelSize: Theme.type.labelLarge.pixelSize
                    font.weight: 700
                    color: Theme.primary
                }
            }

            DropArea {
                id: rootDrop
                anchors.fill: parent
                keys: ["tovrin-task"]
                onDropped: drop => {
                    const dragged = dock.tree.draggingTaskId
                    if (dragged.length > 0) {
                        dock.tree.moveToRoot(dragged)
                        drop.accept()
                    }
                    dock.tree.endDragging()
                }
            }
        }

        TaskQuickAdd {
            width: parent.width
            tree: dock.tree
        }
    }
}
