import QtQuick
import Tovrin.Core
import Tovrin.Teams

// The invitations waiting for the signed-in account, above the projects; no space while none wait.
Column {
    id: section
    objectName: "waiting-invites-section"

    readonly property WaitingInvitesNotifier invites: state.notifier
    readonly property int count: invites ? invites.invites.count : 0
    readonly property real innerWidth: width - leftPadding - rightPadding

    visible: count > 0
    height: count > 0 ? implicitHeight : 0
    spacing: 12

    WaitingInvitesSectionState { id: state }

    SectionHeader { width: section.innerWidth; title: section.invites ? section.invites.header : "" }

    Repeater {
        model: section.invites ? section.invites.invites : null
        delegate: WaitingInviteCard {
            required property var model
            objectName: "waiting-invite-" + model.id
            width: section.innerWidth
            inviteId: model.id
            projectName: model.projectName
            sentence: model.sentence
            expiryLabel: model.expiryLabel
            joinLabel: model.joinLabel
            busy: model.busy
            joinHandler: section.invites.accepting ? null : () => section.invites.startAccept(model.id)
        }
    }

    Text {
        objectName: "waiting-invites-message"
        visible: section.invites !== null && section.invites.message.length > 0
        width: section.innerWidth
        text: section.invites ? section.invites.message : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.error
    }
}
