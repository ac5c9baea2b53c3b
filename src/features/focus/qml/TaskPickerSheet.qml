import QtQuick
import Tovrin.Core
import Tovrin.Focus

// Picks the session's task: closes with a task id, with "" for no specific task, or is
// dismissed. Offers the open tasks of the selected project.
VaskSheetLayout {
    id: sheet
    objectName: "task-picker-sheet"
    title: "Work on"
    subtitle: "Pick the task this session is for."

    TaskPickerState {
        id: picker
        focus: FocusNotifier
        query: search.text
    }

    VaskTextField {
        id: search
        objectName: "task-picker-search"
        hint: "Search tasks"
        prefixIcon: "search"
        autofocus: true
        Accessible.role: Accessible.EditableText
        Accessible.name: "Search tasks"
    }
    Item { height: 12 }
    VaskCard {
        objectName: "task-picker-none"
        contentPadding: 16
        tapHandler: () => VaskSheet.close(sheet, "")
        Accessible.role: Accessible.Button
        Accessible.name: "No specific task"
        Text {
            text: "No specific task"
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: picker.selectedTaskId.length === 0 ? Theme.primary : Theme.onSurface
        }
    }
    Item { height: 12 }
    VaskLoadState {
        objectName: "task-picker-load"
        compact: true
        load: FocusNotifier.tasksLoadState
        errorTitle: "This project's tasks could not be read"
        retryHandler: () => FocusNotifier.retryTasks()
    }
    Column {
        visible: FocusNotifier.tasksLoadState === LoadState.Ready
        spacing: 8
        Repeater {
            model: picker.results
            VaskCard {
                required property string taskId
                required property string title
                required property string key
                required property bool selected
                objectName: "task-picker-result"
                width: parent ? parent.width : 0
                contentPadding: 16
                borderColor: selected ? Theme.primary : undefined
                tapHandler: () => VaskSheet.close(sheet, taskId)
                Accessible.role: Accessible.Button
                Accessible.name: title
                Column {
                    spacing: 2
                    Text {
                        width: parent.width
                        text: title
                        textFormat: Text.PlainText
                        font: Theme.type.titleSmall
                        color: selected ? Theme.primary : Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: key
                        textFormat: Text.PlainText
                        font: Theme.type.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
    Text {
        objectName: "task-picker-no-match"
        visible: FocusNotifier.tasksLoadState === LoadState.Ready && picker.noMatchText.length > 0
        horizontalAlignment: Text.AlignHCenter
        topPadding: 16
        text: picker.noMatchText
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }
}
