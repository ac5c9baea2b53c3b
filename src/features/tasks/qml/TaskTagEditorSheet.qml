import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// "New tag": one name, checked against the project's tags. Closes with the new tag's id; a
// refusal (for example a view-only project) keeps it open and reaches the project page.
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskTagEditorSheet.qml"),
//                    { projectId: id }, tagId => { … })
VaskSheetLayout {
    id: sheet
    objectName: "task-tag-editor-sheet"

    property alias projectId: editor.projectId

    function submit() {
        if (name.validate())
            editor.submit(name.text)
    }

    title: "New tag"
    subtitle: "Tags are shared across this project."

    TaskTagEditorState {
        id: editor
        onCreated: tagId => VaskSheet.close(sheet, tagId)
    }

    VaskTextField {
        id: name
        objectName: "task-tag-editor-name"
        width: parent ? parent.width : 0
        label: "Name"
        autofocus: true
        inputMethodHints: Qt.ImhNone
        validator: text => editor.validate(text || "")
        submitHandler: () => sheet.submit()
        Accessible.role: Accessible.EditableText
        Accessible.name: "Name"
    }

    footer: VaskButton {
        objectName: "task-tag-editor-create"
        label: "Create tag"
        loading: editor.busy
        pressHandler: () => sheet.submit()
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}
