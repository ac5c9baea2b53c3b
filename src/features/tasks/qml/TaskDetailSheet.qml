import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// One task's notes, tags, reminder and phase. Open it for a task of a project:
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskDetailSheet.qml"),
//                    { projectId: p, taskId: t })
//
// Title, key and the notes' first text are those of the task as it was when the sheet opened;
// the other sections follow the live task.
VaskSheetLayout {
    id: sheet
    objectName: "task-detail-sheet"

    property alias projectId: detail.projectId
    property alias taskId: detail.taskId
    readonly property TaskDetailState detailState: detail

    function saveNotes() {
        if (notes.field)
            detail.saveNotes(notes.text)
    }

    title: detail.title
    subtitle: detail.taskKey

    TaskDetailState {
        id: detail
    }

    // Notes still being typed are kept when the sheet goes, however it is closed, and when the
    // window closes with the sheet open.
    Connections {
        target: sheet.host
        ignoreUnknownSignals: true
        function onFinished() { sheet.saveNotes() }
    }
    Connections {
        target: PendingEdits
        function onCommitRequested() { sheet.saveNotes() }
    }

    Column {
        spacing: 18

        VaskLoadState {
            objectName: "task-detail-load"
            width: parent.width
            load: detail.taskLoad
            errorTitle: "This task could not be read"
            retryHandler: () => detail.retryTags()
        }
        Text {
            objectName: "task-detail-gone"
            visible: detail.taskLoad === LoadState.Ready && !detail.present
            width: parent.width
            text: "That task is no longer here."
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.error
            wrapMode: Text.Wrap
        }

        SectionHeader { width: parent.width; title: "Details" }
        VaskTextField {
            id: notes
            objectName: "task-detail-notes"
            width: parent.width
            label: "Notes"
            hint: "What this involves, links, decisions…"
            maxLines: 6
            text: detail.initialNotes
            enabled: detail.present
            inputMethodHints: Qt.ImhNoAutoUppercase
            Accessible.role: Accessible.EditableText
            Accessible.name: "Notes"
            // A view-only project's notes can be read and copied, not changed.
            Binding {
                target: notes.field
                when: notes.field !== null
                property: "readOnly"
                value: !detail.writable
            }
            Connections {
                target: notes.field
                ignoreUnknownSignals: true
                function onActiveFocusChanged() {
                    if (notes.field && !notes.field.activeFocus)
                        sheet.saveNotes()
                }
            }
        }

        SectionHeader { width: parent.width; title: "Tags"; visible: detail.present }
        TaskTagPicker {
            width: parent.width
            visible: detail.present
            detail: detail
        }

        SectionHeader { width: parent.width; title: "Remind me"; visible: detail.present }
        TaskReminderPicker {
            width: parent.width
            visible: detail.present
            detail: detail
        }

        SectionHeader { width: parent.width; title: "Ships in"; visible: detail.present }
        TaskPhasePicker {
            width: parent.width
            visible: detail.present
            detail: detail
        }

        TaskFilesSection {
            width: parent.width
            visible: detail.present
            detail: detail
        }
    }
}
