import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Invite to <project>": an address and a role. Open it for the page's project:
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Teams/qml/InviteMemberSheet.qml"),
//                    { people: notifier, projectName: name })
VaskSheetLayout {
    id: sheet
    objectName: "invite-member-sheet"

    property ProjectMembersNotifier people: null
    property string projectName
    // Cleared when the sheet goes, so an answer that arrives later shows no toast.
    readonly property var life: ({ open: true })
    readonly property bool sending: people !== null && people.isSending

    title: "Invite to " + projectName
    subtitle: "They get an email with a link back into Tovrin."
    footer: VaskButton {
        objectName: "send-invite"
        label: sheet.sending ? "Sending…" : "Send invitation"
        pressHandler: sheet.sending ? null : sheet.send
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    Component.onDestruction: life.open = false

    function send() {
        if (sheet.sending || !form.validate())
            return
        const email = emailField.text.trim()
        const life = sheet.life
        sheet.people.startInvite(emailField.text, sheet.projectName, roleChoice.role, failure => {
            if (!life.open)
                return
            if (failure.length > 0) {
                Toasts.showErrorToast(failure)
                return
            }
            Toasts.showSuccessToast("Invitation sent to " + email)
            VaskSheet.close(sheet, true)
        })
    }

    VaskForm {
        id: form
        width: parent ? parent.width : 0
        VaskTextField {
            id: emailField
            objectName: "invite-email"
            width: parent.width
            label: "Email address"
            hint: "name@example.com"
            autofocus: true
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            validator: text => TeamAccess.validateEmail(text)
            submitHandler: () => sheet.send()
        }
    }
    Item { implicitHeight: 16 }
    Text {
        text: "Role"
        textFormat: Text.PlainText
        font: Theme.type.labelMedium
        color: Theme.onSurfaceVariant
    }
    Item { implicitHeight: 8 }
    RoleChoice {
        id: roleChoice
        choiceName: "invite-role"
        role: "contributor"
        enabled: !sheet.sending
    }
}
