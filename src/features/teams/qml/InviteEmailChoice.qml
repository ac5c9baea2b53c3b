import QtQuick
import Tovrin.Core
import Tovrin.Teams

// Whether the invited address can join the account, by how it relates to the account.
VaskCard {
    id: card
    objectName: "invite-email-choice"

    property InviteNotifier invite: null
    readonly property string relationship: invite ? invite.relationship : ""
    readonly property string email: invite ? invite.recipientEmail : ""

    Column {
        width: parent ? parent.width : 0
        spacing: 10

        Row {
            visible: card.relationship === "used"
            width: parent.width
            spacing: 10
            VaskIcon { name: "error_outline"; size: 20; color: Theme.error }
            Text {
                objectName: "invite-email-used"
                width: parent.width - 30
                text: card.email + " already belongs to another Tovrin account. You can still accept this invitation, but it cannot be added here until it is removed from that account."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.type.bodyMediumColor
            }
        }

        Text {
            objectName: "invite-email-known"
            visible: card.relationship === "primary" || card.relationship === "secondary"
            width: parent.width
            text: card.email + " is already on this account. Project emails will continue using its current routing."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.type.bodyMediumColor
        }

        Column {
            visible: card.relationship === "available"
            width: parent.width
            spacing: 10

            Row {
                width: parent.width
                spacing: 12
                Column {
                    width: parent.width - addSwitch.width - 12
                    spacing: 2
                    Text {
                        width: parent.width
                        text: "Add the invited email to this account?"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.labelLarge
                        color: Theme.type.labelLargeColor
                    }
                    Text {
                        width: parent.width
                        text: card.email
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.bodySmall
                        color: Theme.type.bodySmallColor
                    }
                }
                VaskSwitch {
                    id: addSwitch
                    objectName: "invite-add-email"
                    anchors.verticalCenter: parent.verticalCenter
                    value: card.invite ? card.invite.addInvitedEmail : false
                    accessibleName: "Add the invited email to this account"
                    changeHandler: on => card.invite.setAddInvitedEmail(on)
                }
            }

            // The field owns its text: it starts as "Work" each time the card is made.
            VaskTextField {
                objectName: "invite-email-label"
                visible: card.invite !== null && card.invite.addInvitedEmail
                width: parent.width
                label: "Label"
                hint: "Work, Business, Personal…"
                text: "Work"
                maximumLength: 32
                changeHandler: value => card.invite.setEmailLabel(value)
            }
            Text {
                visible: card.invite !== null && card.invite.addInvitedEmail
                width: parent.width
                text: "No extra code is needed because this invitation came through that mailbox."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall
                color: Theme.type.bodySmallColor
            }
        }
    }
}
