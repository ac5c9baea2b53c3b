import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Planner

// One occurrence of a block on the selected day.
VaskCard {
    id: root
    required property string blockId
    required property string label
    required property string timeText
    required property string projectKey
    required property color projectColor
    required property bool past
    required property date date
    required property int index
    property var editHandler: null
    objectName: "planner-occurrence-" + index
    contentPadding: 14

    RowLayout {
        spacing: 8
        Rectangle {
            Layout.preferredWidth: 4
            Layout.fillHeight: true
            Layout.minimumHeight: 36
            radius: 2
            color: root.past ? Theme.outlineVariant : root.projectColor
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "planner-occurrence-label"
                width: parent.width
                text: root.label
                textFormat: Text.PlainText
                font: Theme.type.titleSmall
                color: root.past ? Theme.tovrin.muted : Theme.onSurface
                elide: Text.ElideRight
            }
            Text {
                objectName: "planner-occurrence-time"
                width: parent.width
                text: root.timeText
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.WordWrap
            }
        }
        Text {
            text: root.projectKey
            textFormat: Text.PlainText
            font: Theme.type.labelMedium
            color: root.projectColor
        }
        VaskIconButton {
            objectName: "planner-edit-" + root.index
            Accessible.role: Accessible.Button
            Accessible.name: "Edit planned time"
            icon: "edit"
            tooltip: "Edit planned time"
            size: 40
            pressHandler: () => { if (root.editHandler) root.editHandler(root.date, root.blockId) }
        }
        VaskIconButton {
            objectName: "planner-remove-" + root.index
            Accessible.role: Accessible.Button
            Accessible.name: "Remove block"
            icon: "delete_outline"
            tooltip: "Remove block"
            size: 40
            pressHandler: () => PlannerNotifier.deleteBlock(root.blockId)
        }
    }
}
