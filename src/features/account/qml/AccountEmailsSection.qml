import QtQuick
import Tovrin.Core
import Tovrin.Account

// "Email addresses" on the account page: every address of the account, the row that adds
// another, and what an address may be used for.
Column {
    id: section
    objectName: "account-emails-section"

    readonly property AccountEmailsNotifier emails: AccountEmailsNotifier

    spacing: 12

    Component { id: addSheet; AddSecondaryEmailSheet {} }
    Component { id: actionsSheet; AccountEmailActionsSheet {} }

    // Loads again every time the section is shown, after its first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: section.emails.startLoad()
    }

    SectionHeader { width: parent.width; title: "Email addresses" }

    VaskSpinner {
        objectName: "account-emails-loading"
        visible: section.emails.loading && section.emails.emails.count === 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: 28
        height: 28
        color: Theme.primary
    }

    VaskCard {
        objectName: "account-emails-card"
        // No addresses read yet: the spinner while reading, the failure and "Try again" after.
        visible: !((section.emails.loading || section.emails.loadFailed) && section.emails.emails.count === 0)
        width: parent.width
        contentPadding: 4

        Column {
            width: parent ? parent.width : 0

            Repeater {
                model: section.emails.emails
                delegate: VaskListTile {
                    id: row
                    required property var model

                    objectName: "account-email-" + model.email
                    width: parent ? parent.width : 0
                    title: model.email
                    subtitle: model.subtitle
                    leading: VaskIcon {
                        name: row.model.isPrimary ? "mark_email_read" : "alternate_email"
                        size: 22
                        color: row.model.isPrimary ? Theme.primary : Theme.onSurfaceVariant
                    }
                    trailing: VaskIcon { name: "chevron_right"; size: 18; color: Theme.onSurfaceVariant }
                    tapHandler: () => VaskSheet.show(section, actionsSheet, {
                        email: row.model.email, label: row.model.label, isPrimary: row.model.isPrimary
                    })
                    Accessible.role: Accessible.Button
                    Accessible.name: model.email
                }
            }
            VaskListTile {
                objectName: "add-secondary-email"
                width: parent.width
                title: "Add another email"
                subtitle: "Use it for selected project notifications"
                leading: VaskIcon { name: "add"; size: 22; color: Theme.primary }
                trailing: VaskIcon { name: "chevron_right"; size: 18; color: Theme.onSurfaceVariant }
                tapHandler: () => {
                    section.emails.resetAddFlow()
                    VaskSheet.show(section, addSheet, {})
                }
                Accessible.role: Accessible.Button
                Accessible.name: title
            }
        }
    }

    Text {
        objectName: "account-emails-message"
        visible: section.emails.message.length > 0 && !section.emails.saving
        width: parent.width
        text: section.emails.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.error
    }

    VaskButton {
        objectName: "account-emails-retry"
        visible: section.emails.loadFailed && !section.emails.loading
        label: "Try again"
        icon: "refresh"
        emphasis: VaskButtonEmphasis.Secondary
        pressHandler: () => section.emails.startLoad()
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    Text {
        width: parent.width
        text: "An email can belong to only one Tovrin account. Remove it here before using it to create another account."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall
        color: Theme.tovrin.muted
    }
}
