import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The task's tags as chips to tick, and "Create a tag", which puts the new tag on the task.
Column {
    id: picker

    required property TaskDetailState detail
    readonly property bool hasTags: detail.tagChoices.count > 0

    spacing: 10

    VaskLoadState {
        objectName: "task-tag-picker-load"
        width: parent.width
        compact: true
        load: picker.detail.tagsLoad
        errorTitle: "This project\u2019s tags could not be read"
        retryHandler: () => picker.detail.retryTags()
    }
    Text {
        objectName: "task-tag-picker-hint"
        visible: picker.detail.tagsLoad === LoadState.Ready
        width: parent.width
        text: picker.hasTags ? "Tap a tag to add or remove it." : "No tags yet. Create one for this project."
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }

    Flow {
        width: parent.width
        spacing: 6
        visible: picker.hasTags && picker.detail.tagsLoad === LoadState.Ready
        Repeater {
            model: picker.detail.tagChoices
            VaskChip {
                required property var modelData
                objectName: "task-tag-choice-" + modelData.id
                label: modelData.name
                accentColor: modelData.color
                selected: modelData.selected
                selectionHandler: () => picker.detail.toggleTag(modelData.id)
                Accessible.role: Accessible.CheckBox
                Accessible.name: label
            }
        }
    }

    VaskButton {
        objectName: "task-tag-create"
        width: parent.width
        label: "Create a tag"
        emphasis: VaskButtonEmphasis.Secondary
        pressHandler: () => VaskSheet.show(picker, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskTagEditorSheet.qml"),
                                           { projectId: picker.detail.projectId }, tagId => {
            if (typeof tagId === "string" && tagId.length > 0)
                picker.detail.toggleTag(tagId)
        })
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}
