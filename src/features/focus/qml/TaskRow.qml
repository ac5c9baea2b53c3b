import QtQuick
import Tovrin.Core
import Tovrin.Focus

// The task the next session is for; opens the task picker.
VaskCard {
    id: root
    objectName: "focus-task-row"
    contentPadding: 16
    tapHandler: () => VaskSheet.show(root, root.picker, {}, picked => {
        if (picked === undefined)
            return
        FocusNotifier.selectTask(picked)
    })
    Accessible.role: Accessible.Button
    Accessible.name: "Task: " + FocusNotifier.selectedTaskTitle

    Column {
        spacing: 2
        Text {
            objectName: "focus-task-title"
            width: parent.width
            text: FocusNotifier.selectedTaskTitle
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Text {
            objectName: "focus-task-key"
            width: parent.width
            text: FocusNotifier.selectedTaskKey
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
        }
    }

    // Held in a property: the card's default property takes its one content item.
    readonly property Component picker: Component {
        TaskPickerSheet {}
    }
}
