import QtQuick
import Tovrin.Core
import Tovrin.Account

// Adds an address in two steps: the address and its label, then the code sent to it. Closes
// with true once the address is on the account.
VaskSheetLayout {
    id: sheet
    objectName: "add-secondary-email-sheet"

    readonly property AccountEmailsNotifier emails: AccountEmailsNotifier

    function submit() {
        if (emails.saving)
            return
        if (!emails.codeSent) {
            if (addressForm.validate())
                emails.startRequestCode(emailField.text, labelField.text, () => {})
            return
        }
        if (codeForm.validate())
            emails.startConfirmCode(codeField.text, added => { if (added === true) VaskSheet.close(sheet, true) })
    }

    title: emails.codeSent ? "Confirm this email" : "Add another email"
    subtitle: emails.codeSent ? "Enter the code sent to " + emails.pendingEmail + "."
                              : "Label it so you can recognize where notifications go."

    VaskForm {
        id: addressForm
        visible: !sheet.emails.codeSent
        width: parent ? parent.width : 0
        spacing: 12

        VaskTextField {
            id: emailField
            objectName: "secondary-email-field"
            width: parent.width
            label: "Email"
            autofocus: !sheet.emails.codeSent
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            validator: text => sheet.emails.validateEmail(text || "")
            submitHandler: () => sheet.submit()
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
        VaskTextField {
            id: labelField
            objectName: "secondary-email-label"
            width: parent.width
            text: "Work"
            label: "Label"
            hint: "Work, Business, Personal…"
            maximumLength: 32
            validator: text => sheet.emails.validateLabel(text || "")
            submitHandler: () => sheet.submit()
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
    }

    VaskForm {
        id: codeForm
        visible: sheet.emails.codeSent
        width: parent ? parent.width : 0

        VaskTextField {
            id: codeField
            objectName: "secondary-email-code"
            width: parent.width
            label: "6-digit code"
            autofocus: sheet.emails.codeSent
            maximumLength: 6
            inputMethodHints: Qt.ImhDigitsOnly
            validator: text => sheet.emails.validateCode(text || "")
            submitHandler: () => sheet.submit()
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
        // The field appears only at the second step: take the focus then.
        onVisibleChanged: if (visible && codeField.field) codeField.field.forceActiveFocus()
    }

    Text {
        objectName: "secondary-email-message"
        visible: sheet.emails.message.length > 0
        width: parent ? parent.width : 0
        text: sheet.emails.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.error
    }

    footer: VaskButton {
        objectName: "secondary-email-continue"
        label: sheet.emails.saving ? "Saving…" : sheet.emails.codeSent ? "Add email" : "Send code"
        pressHandler: sheet.emails.saving ? null : () => sheet.submit()
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}
