import QtQuick
import Tovrin.Core
import Tovrin.Account

// The account's display name. Closes with true once saved; a failure shows a toast and keeps
// the text.
//
//     VaskSheet.show(item, sheetComponent, { currentName: name }, saved => { … })
VaskSheetLayout {
    id: sheet
    objectName: "profile-name-sheet"

    property string currentName

    function submit() {
        if (!state.saving && form.validate())
            state.save(nameField.text)
    }

    title: currentName.length > 0 ? "Profile name" : "Add profile name"
    subtitle: "Shown on your Tovrin account."

    ProfileNameState {
        id: state
        onSaved: VaskSheet.close(sheet, true)
    }

    VaskForm {
        id: form
        width: parent ? parent.width : 0
        spacing: 8

        VaskTextField {
            id: nameField
            objectName: "profile-name-field"
            width: parent.width
            text: sheet.currentName
            label: "Name (optional)"
            autofocus: true
            maximumLength: 80
            inputMethodHints: Qt.ImhNone
            validator: text => state.validate(text || "")
            submitHandler: () => sheet.submit()
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
        Text {
            width: parent.width
            text: "Leave it empty to remove your name. Your email remains the sign-in address."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.tovrin.muted
        }
    }

    footer: VaskButton {
        objectName: "profile-name-save"
        label: state.saving ? "Saving…" : "Save"
        pressHandler: state.saving ? null : () => sheet.submit()
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}
