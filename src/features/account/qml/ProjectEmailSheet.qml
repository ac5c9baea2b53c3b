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
                    id: row
                    required property var model
                    readonly property bool used: model.projectIds.indexOf(sheet.projectId) >= 0

                    objectName: "project-email-" + model.email
                    width: parent ? parent.width : 0
                    enabled: !sheet.emails.saving
                    title: model.email
                    subtitle: model.subtitle
                    trailing: VaskIcon {
                        name: "check"
                        size: 20
                        color: Theme.primary
                        opacity: row.used ? 1 : 0
                    }
                    tapHandler: () => sheet.emails.startSetProjectEmail(row.model.email, sheet.projectId, chosen => {
                        if (chosen === true)
                            VaskSheet.close(sheet, true)
                    })
                    Accessible.role: Accessible.Button
                    Accessible.name: model.email
                    Accessible.checked: used
                }
            }
        }
    }
}
