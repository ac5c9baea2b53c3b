import QtQuick
import Tovrin.Core
import Tovrin.Teams

// One member's role, removal and (for the owner) the hand-over. Works on the member as the page
// showed it when opened ({userId, title, secondary, roleName}).
VaskSheetLayout {
    id: sheet
    objectName: "member-role-sheet"

    property ProjectMembersNotifier people: null
    property bool viewerIsOwner: false
    property var member: ({})
    readonly property var life: ({ open: true })
    readonly property bool sending: people !== null && people.isSending
    readonly property string label: member.title || ""

    title: label
    subtitle: member.secondary && member.secondary.length > 0 ? member.secondary : "On this project"
    footer: VaskButton {
        objectName: "save-member-role"
        label: sheet.sending ? "Saving…" : "Save role"
        pressHandler: sheet.sending ? null : sheet.save
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    Component.onDestruction: life.open = false

    // Runs the change; success closes the sheet with the toast, a failure keeps it open.
    function run(start, success) {
        const life = sheet.life
        start(failure => {
            if (!life.open)
                return
            if (failure.length > 0) {
                Toasts.showErrorToast(failure)
                return
            }
            Toasts.showSuccessToast(success)
            VaskSheet.close(sheet, true)
        })
    }

    function save() {
        const chosen = roleChoice.role
        // Unchanged: nothing to send.
        if (chosen === sheet.member.roleName) {
            VaskSheet.close(sheet, false)
            return
        }
        const label = roleChoice.labels[roleChoice.roles.indexOf(chosen)].toLowerCase()
        run(done => sheet.people.startChangeRole(chosen, sheet.member.userId, done), sheet.label + " is now a " + label)
    }

    function remove() {
        VaskDialogs.showVaskConfirm(sheet, "Remove " + sheet.label + "?",
                                    "They lose access to this project on every device. The work they did stays exactly where it is.",
                                    "Remove", true, confirmed => {
            if (confirmed === true && sheet.life.open)
                run(done => sheet.people.startRemoveMember(sheet.member.userId, done), sheet.label + " was removed")
        })
    }

    function handOver() {
        VaskDialogs.showVaskConfirm(sheet, "Hand the project to " + sheet.label + "?",
                                    "They become the owner and you become a maintainer. Only they will be able to hand it back.",
                                    "Hand it over", true, confirmed => {
            if (confirmed === true && sheet.life.open)
                run(done => sheet.people.startTransferOwnership(sheet.member.userId, done), sheet.label + " owns this project now")
        })
    }

    RoleChoice {
        id: roleChoice
        choiceName: "member-role"
        role: ["maintainer", "contributor", "viewer"].indexOf(sheet.member.roleName) >= 0 ? sheet.member.roleName : "contributor"
        enabled: !sheet.sending
    }
    Item { implicitHeight: 20 }
    VaskButtonStack {
        VaskButton {
            objectName: "transfer-ownership"
            visible: sheet.viewerIsOwner
            emphasis: VaskButtonEmphasis.Secondary
            icon: "workspace_premium"
            label: "Make owner"
            pressHandler: sheet.sending ? null : sheet.handOver
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskButton {
            objectName: "remove-member"
            emphasis: VaskButtonEmphasis.Danger
            icon: "person_remove"
            label: "Remove from project"
            pressHandler: sheet.sending ? null : sheet.remove
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}
