import QtQuick
import Tovrin.Core
import Tovrin.Account

// Chooses the address of one project's notifications. Closes with true once chosen; a failure
// keeps it open.
VaskSheetLayout {
    id: sheet
    objectName: "project-email-sheet"

    property string projectId
    readonly property AccountEmailsNotifier emails: AccountEmailsNotifier

    title: "Project email"
    subtitle: "Review requests, mentions and release decisions for this project will go here."

    VaskCard {
        width: parent ? parent.width : 0
        contentPadding: 4

        Column {
            width: parent ? parent.width : 0

            Repeater {
                model: sheet.emails.emails
                delegate: VaskListTile {
                    required property string email
                    required property string subtitle
                    required property var projectIds

                    readonly property bool used: projectIds.indexOf(sheet.projectId) >= 0

                    objectName: "project-email-" + email
                    width: parent ? parent.width : 0
                    enabled: !sheet.emails.saving
                    title: email
                    subtitle: subtitle
                    trailing: VaskIcon {
                        name: "check"
                        size: 20
                        color: Theme.primary
                        opacity: parent && parent.used ? 1 : 0
                    }
                    tapHandler: () => sheet.emails.startSetProjectEmail(email, sheet.projectId, chosen => {
                        if (chosen === true)
                            VaskSheet.close(sheet, true)
                    })
                    Accessible.role: Accessible.Button
                    Accessible.name: email
                    Accessible.checked: used
                }
            }
        }
    }
}
