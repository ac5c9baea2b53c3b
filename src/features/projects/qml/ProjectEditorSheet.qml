import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Projects

// Creates a project, or edits one: name (with its key preview), description, tags from the
// shared catalog (new ones made here) and colour. Its choices live as long as the sheet.
VaskSheetLayout {
    id: root

    property string projectId
    property ProjectsNotifier projects: null
    property bool submitting: false

    function submit() {
        if (!form.validate() || root.submitting)
            return
        root.submitting = true
        editor.submit(nameField.text, descriptionField.text, failure => {
            root.submitting = false
            if (failure.length > 0)
                Toasts.showErrorToast(failure)
            else
                VaskSheet.close(root, true)
        })
    }
    function addTag() {
        editor.addTag(newTagField.text, refusal => {
            if (refusal.length > 0)
                Toasts.showErrorToast(refusal)
            else
                newTagField.text = ""
        })
    }

    objectName: "project-editor-sheet"
    title: editor.title
    subtitle: editor.subtitle

    ProjectEditorNotifier {
        id: editor
        projectId: root.projectId
        projects: root.projects
    }
    // The fields start from the stored project once; afterwards they hold what the user types.
    Component.onCompleted: {
        nameField.text = editor.initialName
        descriptionField.text = editor.initialDescription
    }

    VaskForm {
        id: form
        spacing: 16

        VaskTextField {
            id: nameField
            objectName: "project-editor-name"
            width: parent.width
            label: "Name"
            autofocus: true
            inputMethodHints: Qt.ImhNone
            changeHandler: value => editor.setName(value)
            submitHandler: () => root.submit()
            validator: value => editor.validateName(value || "")
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
        Text {
            objectName: "project-editor-key-preview"
            width: parent.width
            text: editor.keyPreview
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        VaskTextField {
            id: descriptionField
            objectName: "project-editor-description"
            width: parent.width
            label: "Description (optional)"
            maxLines: 2
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
        Text {
            text: "Project tags"
            textFormat: Text.PlainText
            font: Theme.type.labelLarge
            color: Theme.onSurfaceVariant
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: editor.tagChips
                Item {
                    id: cell
                    required property string name
                    required property string label
                    required property color color
                    required property bool selected
                    width: chip.width
                    height: chip.height
                    VaskChip {
                        id: chip
                        objectName: "project-editor-tag-" + cell.name
                        label: cell.label
                        accentColor: cell.color
                        selected: cell.selected
                        selectionHandler: () => editor.toggleTag(cell.name)
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: cell.label
                        Accessible.checkable: true
                        Accessible.checked: cell.selected
                    }
                }
            }
        }
        RowLayout {
            width: parent.width
            spacing: 8
            VaskTextField {
                id: newTagField
                objectName: "project-editor-new-tag"
                Layout.fillWidth: true
                hint: "Create a project tag"
                submitHandler: () => root.addTag()
                Accessible.role: Accessible.EditableText
                Accessible.name: hint
            }
            VaskIconButton {
                objectName: "project-editor-add-tag"
                icon: "add"
                tooltip: "Create project tag"
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
                pressHandler: root.addTag
            }
        }
        ProjectColorSwatches {
            width: parent.width
            choices: editor.colorChoices
            selected: editor.color
            selectHandler: value => editor.selectColor(value)
        }
    }

    footer: VaskButton {
        objectName: "project-editor-submit"
        label: editor.editing ? "Save" : "Create"
        loading: editor.saving
        pressHandler: root.submit
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}
