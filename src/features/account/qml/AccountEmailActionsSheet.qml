import QtQuick
import Tovrin.Core
import Tovrin.Account

// One address: its label, and for an address that is not primary, making it primary or
// removing it. Closes with true after a change.
VaskSheetLayout {
    id: sheet
    objectName: "account-email-actions-sheet"

    property string email
    property string label
    property bool isPrimary: false
    readonly property AccountEmailsNotifier emails: AccountEmailsNotifier

    function closeOn(changed) {
        if (changed === true)
            VaskSheet.close(sheet, true)
    }

    function saveLabel() {
        if (!emails.saving && form.validate())
            emails.startUpdateLabel(email, labelField.text, changed => sheet.closeOn(changed))
    }

    function confirmRemove() {
        VaskDialogs.showVaskConfirm(sheet, "Remove " + email + "?",
                                    "It will stop receiving project notifications and can then be used on another Tovrin account.",
                                    "Remove", true, confirmed => {
            if (confirmed === true)
                sheet.emails.startRemove(sheet.email, changed => sheet.closeOn(changed))
        })
    }

    title: isPrimary ? "Primary email" : "Email settings"
    subtitle: email

    VaskForm {
        id: form
        width: parent ? parent.width : 0
        spacing: 12

        VaskTextField {
            id: labelField
            objectName: "account-email-label-field"
            width: parent.width
            text: sheet.label
            label: "Label"
            maximumLength: 32
            validator: text => sheet.emails.validateLabel(text || "")
            submitHandler: () => sheet.saveLabel()
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
        VaskButton {
            objectName: "save-email-label"
            width: parent.width
            label: sheet.emails.saving ? "Saving…" : "Save label"
            pressHandler: sheet.emails.saving ? null : () => sheet.saveLabel()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }

    // Only an address that is not primary can be made primary or removed.
    Column {
        visible: !sheet.isPrimary
        width: parent ? parent.width : 0
        topPadding: 4
        spacing: 12

        VaskButton {
            objectName: "make-email-primary"
            visible: !sheet.isPrimary
            width: parent.width
            label: "Make primary"
            icon: "star"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: sheet.emails.saving ? null : () => sheet.emails.startMakePrimary(sheet.email, changed => sheet.closeOn(changed))
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskButton {
            objectName: "remove-secondary-email"
            visible: !sheet.isPrimary
            width: parent.width
            label: "Remove email"
            icon: "delete"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: sheet.emails.saving ? null : () => sheet.confirmRemove()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }

    Text {
        objectName: "account-email-message"
        visible: sheet.emails.message.length > 0
        width: parent ? parent.width : 0
        text: sheet.emails.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.error
    }
}
